// The sliders' shared poll: it looks at every slider's value again only when a modulation may
// have started somewhere, so a knob that showed none must still show one from the next tick on,
// whichever way it starts, and changes from the host still reach the knob.

#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/SliderPoll.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/PollTimer.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    /** Runs the message loop until the shared tick has run n more times. */
    bool runTicks (int n)
    {
        const auto start = PollTimer::getNumTicks();
        return runMessageLoopUntil ([&] { return PollTimer::getNumTicks() - start >= n; }, 30000);
    }

    /** Waits until the knob has asked for no repaint over two ticks (a label shows its value
        briefly after it appears), then starts counting afresh.
    */
    bool settle (RepaintCounter& asked)
    {
        return runMessageLoopUntil ([&] { asked.reset(); return runTicks (2) && asked.get() == 0; }, 30000);
    }

    /** Runs a change on a thread of its own, as the audio thread or a host's would make it. */
    void onAnotherThread (const std::function<void()>& change)
    {
        std::thread (change).join();
    }

    /** A knob on screen among idle ones, its value at rest, past the poll's first look. */
    struct QuietKnobs
    {
        QuietKnobs()
        {
            knob.setSize (60, 70);
            runMessageLoopUntil ([this] { return knob.isReadyToPaint(); }, 30000);

            for (int i = 0; i < 40; ++i)
            {
                params.push_back (std::make_unique<MidiParam> ("Idle " + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));
                idle.push_back (std::make_unique<TW_Slider> (params.back().get()));
            }

            runTicks (2);
        }

        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;    // the knob follows its parameter only then
        MidiParam param { "Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f) };
        TW_Slider knob { &param };
        MouseDriver window { knob, { 10, 10 }, { 200, 200 } };
        std::vector<std::unique_ptr<MidiParam>> params;
        std::vector<std::unique_ptr<TW_Slider>> idle;
    };
}

TEST (SliderPoll, AKnobThatShowedNoModulationShowsItFromTheNextTick)
{
    struct Case
    {
        const char* name;
        std::function<void (ParameterValueObject&)> start;
        std::function<bool (TW_Slider&)> shows;
    };

    const auto showsHistory = [] (TW_Slider& k) { return k.getModHistory().count > 0; };
    const Case cases[] {
        { "a block offset", [] (ParameterValueObject& vo) { vo.setBlockModOffset (0.25f); },
          [] (TW_Slider& k) { return k.getParam()->isModulated(); } },
        { "a block's per-sample extremes", [] (ParameterValueObject& vo) { vo.setModulationExtremes (-0.1f, 0.2f); }, showsHistory },
        { "extremes widened by audio-rate modulation", [] (ParameterValueObject& vo) { vo.widenModulationExtremes (-0.3f, 0.0f); }, showsHistory },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuietKnobs knobs;
        RepaintCounter asked (knobs.knob);
        ASSERT_TRUE (settle (asked)) << "a knob at rest asks for nothing";

        auto& vo = *knobs.param.getValueObject();
        onAnotherThread ([&] { c.start (vo); });
        ASSERT_TRUE (runTicks (1));

        EXPECT_TRUE (c.shows (knobs.knob));
        EXPECT_GE (asked.get(), 1) << "the knob repaints to show it";

        vo.setBlockModOffset (0.0f);
        vo.setModulationExtremes (0.0f, 0.0f);
    }
}

TEST (SliderPoll, AKnobFollowsAValueObjectReplacedByOneAlreadyModulated)
{
    QuietKnobs knobs;

    // A value shared from elsewhere, modulated before the knob's parameter takes it.
    MidiParam other ("Other", juce::NormalisableRange<float> (0.0f, 1.0f));
    other.getValueObject()->setModulationExtremes (-0.2f, 0.2f);
    ASSERT_TRUE (runTicks (2));
    ASSERT_EQ (knobs.knob.getModHistory().count, 0);

    knobs.param.setValueObject (other.getValueObject());
    ASSERT_TRUE (runTicks (1));
    EXPECT_GT (knobs.knob.getModHistory().count, 0);

    other.getValueObject()->setModulationExtremes (0.0f, 0.0f);
}

TEST (SliderPoll, AHostChangeOfTheValueReachesTheKnob)
{
    QuietKnobs knobs;
    RepaintCounter asked (knobs.knob);
    ASSERT_TRUE (settle (asked)) << "a knob at rest asks for nothing";

    onAnotherThread ([&] { knobs.param.setValueNotifyingHost (0.75f); });

    // The parameters' sync hands the change to the message thread at a tick; the knob repaints
    // from its change message in the same turn of the loop or the next.
    ASSERT_TRUE (runTicks (2));
    EXPECT_GE (asked.get(), 1);
    EXPECT_NEAR (knobs.param.getValue(), 0.75f, 1.0e-6f);
}

TEST (SliderPoll, ATickWithNoNewModulationLooksOnlyAtTheKnobsThatShowSome)
{
    QuietKnobs knobs;
    ASSERT_TRUE (runTicks (1));
    EXPECT_EQ (SliderPoll::get().getNumPolledLastTick(), 0) << "of " << SliderPoll::get().getNumSliders() << " resting knobs";

    auto& vo = *knobs.param.getValueObject();
    vo.setBlockModOffset (0.1f);
    ASSERT_TRUE (runTicks (1));
    EXPECT_EQ (SliderPoll::get().getNumPolledLastTick(), SliderPoll::get().getNumSliders()) << "a start looks at every knob once";

    // While it moves, the modulated knob alone, also when the value's writers leave it at 0
    // between blocks (a voice and the processor's own pass, each with its own sum).
    for (int block = 0; block < 6; ++block)
    {
        vo.setBlockModOffset (block % 2 == 0 ? 0.0f : 0.2f);
        ASSERT_TRUE (runTicks (1));
        EXPECT_EQ (SliderPoll::get().getNumPolledLastTick(), 1) << "block " << block;
    }

    // Stopped, it is still looked at (it may start again without a new count); the resting
    // knobs are not.
    vo.setBlockModOffset (0.0f);
    ASSERT_TRUE (runTicks (3));
    EXPECT_EQ (SliderPoll::get().getNumPolledLastTick(), 1);
}
