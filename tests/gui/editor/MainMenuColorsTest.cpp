// The main menu's "Colors" item, chosen as a person chooses it: a real click on the menu button and
// a real click on the item, through the X server, in the synthesiser's editor in the standalone
// window. The colour panel opens, stays open, and its sliders re-seed the program's colours.

#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/editor/ColorShifter.h"
#include "gui/editor/CustomMenuItem.h"
#include "gui/look/StyleSheet.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeInput.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int mainMenuColorsWaitMs = 30000;

    /** The menu item component showing a text, in any menu window on the desktop. */
    juce::Component* findShownMenuItem (const juce::String& text)
    {
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
        {
            if (auto* item = dynamic_cast<CustomMenuItem*> (&c); item != nullptr && item->text == text && item->isShowing())
                return item;

            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;

            return nullptr;
        };

        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = find (*desktop.getComponent (i)))
                return found;

        return nullptr;
    }

    ColorShifter* findColorShifter (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* shifter = dynamic_cast<ColorShifter*> (child))
                return shifter;

        return nullptr;
    }
}

TEST (MainMenuColors, TheItemOpensTheColourPanelWhichStaysAndReseedsTheColours)
{
    FakeInput x;

    if (! x.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    RunningSynthEditor running (false);
    auto& editor = dynamic_cast<AP_Editor&> (running.getEditor());
    auto& layout = editor.getLayout();
    running.window->setTopLeftPosition (0, 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return running.window->getScreenPosition() == juce::Point<int>(); }, mainMenuColorsWaitMs));
    x.focus ((juce::uint64) (juce::pointer_sized_uint) running.window->getPeer()->getNativeHandle());
    runMessageLoopFor (300);

    const auto seedBefore = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId);

    // The program's seed comes back after the test, whatever it ends with.
    struct SeedRestorer
    {
        ~SeedRestorer()
        {
            if (auto* sheet = dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
                sheet->setColourScheme (seed);
        }

        juce::Colour seed;
    } restorer { seedBefore };

    // No click of the menu lands on a control beneath it.
    const auto parameterValues = [&]
    {
        std::vector<float> values;

        for (int i = 0; i < running.synth->params.size(); ++i)
            values.push_back (running.synth->params[i]->getValue());

        return values;
    };
    const auto valuesBefore = parameterValues();

    // The menu button, then the item.
    x.click (layout.menuButton.getScreenBounds().getCentre());
    juce::Component* item = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (item = findShownMenuItem ("Colors")) != nullptr; }, mainMenuColorsWaitMs))
        << "the main menu opens and shows \"Colors\"";
    runMessageLoopFor (300);   // a menu takes no click in its first moments
    x.click (item->getScreenBounds().getCentre());

    ColorShifter* shifter = nullptr;
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (shifter = findColorShifter (layout)) != nullptr && shifter->isShowing(); }, mainMenuColorsWaitMs))
        << "choosing \"Colors\" opens the colour panel";

    juce::Component::SafePointer<ColorShifter> safe (shifter);
    runMessageLoopUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, mainMenuColorsWaitMs);
    runMessageLoopFor (1000);   // ten of its focus checks
    ASSERT_NE (safe, nullptr) << "the panel closed again by itself";
    ASSERT_TRUE (safe->isShowing());
    EXPECT_TRUE (safe->hasKeyboardFocus (true));
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId), seedBefore)
        << "opening it changes no colour";
    EXPECT_EQ (parameterValues(), valuesBefore) << "a click of the menu reached a control";

    // A click on the hue slider a quarter along re-seeds the colours; the panel stays.
    const auto hueBounds = safe->hueSlider.getScreenBounds();
    const auto target = hueBounds.getX() + hueBounds.getWidth() / 4;
    x.click ({ target, hueBounds.getCentreY() });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return safe != nullptr && std::abs (safe->hueSlider.getValue() - 0.25) < 0.1; }, mainMenuColorsWaitMs))
        << "the hue slider takes the click";

    const auto seed = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::seedColourId);
    EXPECT_NE (seed, seedBefore);
    EXPECT_NEAR (seed.getHue(), (float) safe->hueSlider.getValue(), 0.01f);
    EXPECT_EQ (layout.getSeed(), seed) << "the editor keeps the seed it shows";

    runMessageLoopFor (500);
    ASSERT_NE (safe, nullptr);

    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_TRUE (saveComponentSnapshot (editor, getSnapshotFolder().getChildFile ("MainMenuColors@" + juce::String ((int) scale) + "x.png"), scale));
}
