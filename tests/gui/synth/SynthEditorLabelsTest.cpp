// The knob labels of the synthesiser's editor as the standalone program shows them: a label shows
// its knob's value only when the value changes after the editor is up (the user or the host), never
// for the editor's own start. The filter's LFO moves the cutoff's played value from the start, and
// every change message of the cutoff (a refresh, a rename) once showed that as a change, as if
// the program were changing the sound by itself.

#include "gui/RunningSynthEditor.h"
#include "gui/controls/TW_Slider.h"
#include "gui/editor/AP_Editor.h"
#include "gui/synth/MorvelUI.h"
#include "support/ComponentSnapshot.h"
#include "support/FakeInput.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

// Named, as other test files of the batched build hold helpers of the same names.
namespace SynthEditorLabelsTestFile
{
namespace
{
    constexpr int generousMs = scaledForSanitizers (30000);

    /** The editor's sliders whose labels show their names. */
    std::vector<TW_Slider*> labelledSliders (juce::Component& root)
    {
        std::vector<TW_Slider*> found;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (auto* s = dynamic_cast<TW_Slider*> (&c); s != nullptr && s->getLabel().isVisible())
                found.push_back (s);

            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (root);
        return found;
    }

    /** Notes every label that shows anything but its name, each time the message loop looks. */
    struct ShownValues
    {
        void look (const std::vector<TW_Slider*>& sliders)
        {
            for (auto* s : sliders)
                if (const auto& label = s->getLabel(); label.getText() != label.getNameText())
                    seen.insert ((label.getNameText() + " showed " + label.getText()).toStdString());
        }

        std::set<std::string> seen;
    };

    void saveEditorPictures (RunningSynthEditor& running, const juce::String& name)
    {
        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_TRUE (saveComponentSnapshot (running.getEditor(), getSnapshotFolder().getChildFile (name + "@" + juce::String ((int) scale) + "x.png"), scale));
    }
}

TEST (SynthEditorLabels, TheEditorsStartShowsNoValueAndAHostChangeShowsOne)
{
    FakeInput input;

    if (! input.isOpen())
        GTEST_SKIP() << "needs a display with the test extension: the test command runs the suite under Xvfb";

    // The pointer waits off the window: a knob it hovers shows its value, as it should.
    const auto offTheWindow = input.moveOffTheWindows();

    RunningSynthEditor running;
    ASSERT_TRUE (running.window->isShowing());
    auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());
    ASSERT_NE (panel, nullptr);

    // Every knob's label, shown or in a panel not shown yet (the filter's, behind the browser).
    const auto sliders = labelledSliders (running.getEditor());
    ASSERT_FALSE (sliders.empty());
    ShownValues shown;

    // Until the editor's start has settled (the scope's trail has faded, the wave pictures are
    // drawn, and half a second passes with nothing painted), looking at the labels at every turn
    // of the message loop; then longer than a label shows a value: one shown late in the start
    // still shows.
    auto* scope = running.findScope();
    ASSERT_NE (scope, nullptr);
    auto quietSince = juce::Time::getMillisecondCounter();
    running.probe.clear();

    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        shown.look (sliders);
        const auto now = juce::Time::getMillisecondCounter();

        if (! running.probe.areas.empty() || ! scope->isSettled() || scope->hasNewFrame() || WavetableManager::getInstance()->hasWorkPending())
        {
            running.probe.clear();
            quietSince = now;
        }

        return now - quietSince >= 500;
    }, generousMs)) << "the editor still paints by itself";

    const auto lookFor = [&] (int milliseconds) { runMessageLoopUntil ([&] { shown.look (sliders); return false; }, milliseconds); };
    lookFor (1500);

    // The filter's knobs come out from behind the browser, with a real click on "Browse" (they
    // slide in for 300 ms; the cutoff's knob and the response graph then follow the filter LFO).
    auto& browse = panel->getPanelButton (MorvelUI::browseButton);
    ASSERT_TRUE (browse.getToggleState());
    input.click (browse.getScreenBounds().getCentre());
    ASSERT_TRUE (runMessageLoopUntil ([&] { shown.look (sliders); return ! browse.getToggleState(); }, generousMs));
    input.moveTo (offTheWindow);

    auto* resKnob = panel->getSlider (MorvelAP::filterResIndex);
    ASSERT_NE (resKnob, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { shown.look (sliders); return resKnob->isShowing(); }, generousMs));
    lookFor (1500);

    for (const auto& s : shown.seen)
        ADD_FAILURE() << s << " with no change made";

    saveEditorPictures (running, "SynthEditorLabelsAtStart");

    // A host's change, from a thread of its own: the knob's label shows the new value.
    auto* res = running.synth->params[MorvelAP::filterResIndex];
    ASSERT_EQ (resKnob->getParam(), res);
    auto& label = resKnob->getLabel();
    const auto target = res->getValue() < 0.5f ? 0.8f : 0.2f;

    std::thread host ([&] { res->setValue (target); });
    host.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return label.getText() != label.getNameText(); }, generousMs))
        << "the label of " << label.getNameText() << " shows the host's value";
    EXPECT_EQ (label.getText(), NameAndValueLabel::formatValue (res));

    saveEditorPictures (running, "SynthEditorLabelsAfterAHostChange");
}

} // namespace SynthEditorLabelsTestFile
