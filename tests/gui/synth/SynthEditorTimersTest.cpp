// The timers an open synthesiser editor runs while nothing plays. JUCE's timer thread is woken
// for every timer callback it hands over at its own moment (and wakes the message thread): in a
// virtual machine each wake costs about as much as a small paint, so the views that poll while
// the editor idles run on one shared tick (PollTimer) rather than on timers of their own.

#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Layout.h"
#include "gui/editor/ColorShifter.h"
#include "gui/editor/MetronomeDisplay.h"
#include "gui/editor/MetronomeWidget.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/editor/NotificationScreen.h"
#include "gui/editor/WaveformComboBox.h"
#include "gui/keyboard/TW_MidiKeyboardComponent.h"
#include "gui/look/PollTimer.h"
#include "gui/mod_editors/ADSRModUI.h"
#include "gui/mod_editors/AudioModUI.h"
#include "gui/mod_editors/CurveModUI.h"
#include "gui/mod_editors/EnvFollModUI.h"
#include "gui/racks/ModRow.h"
#include "gui/synth/MPE_NoteDisplay.h"
#include "gui/synth/MorvelUI.h"
#include "gui/synth/XYSynthPad.h"
#include "support/ThreadWrites.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace
{
    template <typename View>
    void expectPollsOnTheSharedTick (const char* name)
    {
        // A private base counts: what matters is which timer the view starts.
        EXPECT_TRUE ((std::is_base_of_v<PollTimer, View>)) << name;
        EXPECT_FALSE ((std::is_base_of_v<juce::Timer, View>)) << name << " runs a juce::Timer of its own";
    }
}

TEST (SynthEditorTimers, TheViewsThatPollWhileTheEditorIdlesShareOneTick)
{
    // The wave pickers, the envelopes' trigger levels, the modulation rows, the panels, the
    // keyboard and its note display, the metronome: each polled on a timer of its own.
    expectPollsOnTheSharedTick<WaveformComboBox> ("WaveformComboBox");
    expectPollsOnTheSharedTick<ADSRModUI::TriggerLevel> ("ADSRModUI::TriggerLevel");
    expectPollsOnTheSharedTick<ModRow> ("ModRow");
    expectPollsOnTheSharedTick<MorvelUI> ("MorvelUI");
    expectPollsOnTheSharedTick<AP_Layout> ("AP_Layout");
    expectPollsOnTheSharedTick<TW_MidiKeyboardComponent> ("TW_MidiKeyboardComponent");
    expectPollsOnTheSharedTick<MPE_NoteDisplay> ("MPE_NoteDisplay");
    expectPollsOnTheSharedTick<MetronomeWidget> ("MetronomeWidget");
    expectPollsOnTheSharedTick<MetronomeDisplay> ("MetronomeDisplay");
    expectPollsOnTheSharedTick<NotificationScreen> ("NotificationScreen");
    expectPollsOnTheSharedTick<ColorShifter> ("ColorShifter");
    expectPollsOnTheSharedTick<ModLinkViewer> ("ModLinkViewer");
    expectPollsOnTheSharedTick<CurveModUI> ("CurveModUI");
    expectPollsOnTheSharedTick<EnvFollModUI::RangeTrigger> ("EnvFollModUI::RangeTrigger");
    expectPollsOnTheSharedTick<AudioModUI::Meter> ("AudioModUI::Meter");
    expectPollsOnTheSharedTick<XYSynthPad> ("XYSynthPad");

    // With the editor open the shared tick runs, so their polls do.
    RunningSynthEditor running;
    const auto ticks = PollTimer::getNumTicks();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return PollTimer::getNumTicks() > ticks + 3; }, 30000));
}

// Beside the window's display refresh (a timer of the windowing code's own, 60-75 a second), each
// poll of the idle editor woke the message thread at its own moment: the views' shared tick, the
// parameters' sync, the wave generators' relay, program-change steps, every processor's
// modulation garbage, the tooltips' and the desktop's pointer polls (round trips to the display,
// as was the note display's look at whether its window is minimised). Counted as the messages
// JUCE's timer thread posts (each a wake of the message thread) and the writes of the message
// thread itself (its own posts and its requests to the display), per refresh of the window.
TEST (SynthEditorTimers, AnIdleEditorWakesLittleBesideItsWindowsRefresh)
{
    RunningSynthEditor running;
    std::string why;
    ASSERT_TRUE (running.settle (why)) << why;

    auto refreshes = 0;
    const juce::VBlankAttachment counter (&running.getEditor(), [&] { ++refreshes; });
    const auto timerPosts = ThreadWrites::ofThreadNamed ("JUCE Timer");
    const auto messageWrites = ThreadWrites::ofThisThread();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return refreshes >= 300; }, 60000));

    const auto posts = (double) (ThreadWrites::ofThreadNamed ("JUCE Timer") - timerPosts) / refreshes;
    const auto written = (double) (ThreadWrites::ofThisThread() - messageWrites) / refreshes;
    EXPECT_LT (posts, 1.25) << "timer posts per refresh";
    EXPECT_LT (written, 0.25) << "message thread writes per refresh";
}
