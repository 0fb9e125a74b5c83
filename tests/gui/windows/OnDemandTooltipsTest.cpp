// The program's tooltips: a tip shows as the mouse moves over a window, and while the mouse stays
// away or rests there is no tooltip window (whose polls of the mouse's position are round trips to
// the display, ten and more a second).

#include "gui/windows/OnDemandTooltips.h"
#include "support/FakeInput.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace OnDemandTooltipsTest
{
namespace
{
    constexpr int generousMs = 30000;

    /** A window whose one button has a tip. */
    struct TippedWindow : public juce::Component
    {
        TippedWindow()
        {
            button.setTooltip ("Poly");
            addAndMakeVisible (button);
            setBounds (100, 100, 300, 200);
            addToDesktop (0);
            setVisible (true);
        }

        void resized() override                      { button.setBounds (getLocalBounds()); }
        void paint (juce::Graphics& g) override      { g.fillAll (juce::Colours::darkgrey); }

        juce::TextButton button { "poly" };
    };
}

TEST (OnDemandTooltips, ATipShowsAsTheMouseMovesInAndTheWindowGoesWhileItStaysAway)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension";

    input.moveOffTheWindows();
    TippedWindow window;
    OnDemandTooltips tips (100, 1000, 3000);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing(); }, generousMs));

    // Tips show only in the application that has the focus.
    input.focus ((juce::uint64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, generousMs));

    // Whatever the window's showing brought (an entering pointer), the tooltip window goes once
    // the mouse is quiet, and stays away while the mouse does.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tips.getTooltipWindow() == nullptr; }, generousMs));
    auto madeWhileAway = false;
    runMessageLoopUntil ([&] { madeWhileAway = madeWhileAway || tips.getTooltipWindow() != nullptr; return false; }, 1500);
    EXPECT_FALSE (madeWhileAway);

    // The mouse moves onto the button: its tip shows after the delay.
    const auto centre = window.button.localPointToGlobal (window.button.getLocalBounds().getCentre());
    input.moveTo (centre * juce::Desktop::getInstance().getGlobalScaleFactor());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return tips.getTooltipWindow() != nullptr && tips.getTooltipWindow()->isVisible(); }, generousMs))
        << "no tip over the button: " << (tips.getTooltipWindow() != nullptr ? "a hidden tooltip window" : "no tooltip window");

    // The mouse rests there: the tip has been read, and the window goes.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return tips.getTooltipWindow() == nullptr; }, generousMs));
    input.moveOffTheWindows();
}

} // namespace OnDemandTooltipsTest
