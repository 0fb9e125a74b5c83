// What the synthesiser's open editor costs the process while the program otherwise waits: the
// standalone window with the editor on the virtual display, its processor played by a running
// silent device, and the process's CPU time (every thread: message, audio, drawing) over 10 s of
// the message loop, against an empty window of the same size. Idle: nothing plays; held note: one
// note sounds, so the scope and the meters move. Widths from the smallest scale to a window 3840
// pixels wide (a width the display cannot take is shrunk to fit it: the counters give the size
// measured). The time reported is CPU seconds per 10 s; "cpu_percent" the share of one core, and
// "scope_fps" the scope's frames that reached the screen per second (its 30, less what a loaded
// machine drops: compare the work per frame).
//
// The input latency: a real click (through the X server's test extension) on the synthesiser's
// "poly" button, timed to the moment the button's state changed and to the first paint of the
// button's area after that ("latency_state_ms", "latency_picture_ms": the worst of several
// clicks, while the device runs and nothing plays, or while a held note moves the scope).
//
// Run on a virtual display large enough for the widest case, e.g.
//   xvfb-run -a -s "-screen 0 3840x2880x24" build/bench/morvel_bench --benchmark_filter='WindowCpu|ClickLatency'

#include <benchmark/benchmark.h>

#include "gui/RunningSynthEditor.h"
#include "gui/editor/AP_Editor.h"
#include "gui/synth/MorvelUI.h"
#include "support/FakeInput.h"
#include "support/MessageLoop.h"
#include "support/RatioReport.h"

#include <sys/resource.h>

namespace
{
    constexpr int measuredMs = 10000, settleMs = 3000;

    double processCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    /** Runs the message loop for the measured time; returns the CPU seconds the process used.
        The loop sleeps between messages as the program's own does: a loop that woke every
        millisecond to look for them would cost the empty window alone about a tenth of a core.
    */
    double measure (benchmark::State& state, juce::Rectangle<int> windowBounds, const SynthOscScope* scope = nullptr)
    {
        // The pointer away from the windows, as a user's is while the editor idles: left in the
        // display's middle (where the virtual display starts it) it would hover a wide window,
        // whose tooltip window and pointer polls would then live into the measured time.
        FakeInput().moveOffTheWindows();

        sleepOnMessageLoopFor (settleMs);
        const auto startCpu = processCpuSeconds();
        const auto startWall = juce::Time::getMillisecondCounterHiRes();
        const auto startFrames = scope != nullptr ? scope->getFramesComposed() : 0;
        sleepOnMessageLoopFor (measuredMs);
        const auto cpu = processCpuSeconds() - startCpu;
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - startWall) * 0.001;

        state.counters["cpu_percent"] = 100.0 * cpu / wall;

        // A loaded machine may show fewer of the scope's frames: the work per frame compares.
        if (scope != nullptr)
            state.counters["scope_fps"] = (double) (scope->getFramesComposed() - startFrames) / wall;

        state.counters["window_w"] = windowBounds.getWidth();
        state.counters["window_h"] = windowBounds.getHeight();
        return cpu;
    }

    void editorCpu (benchmark::State& state, bool holdNote)
    {
        for (auto _ : state)
        {
            RunningSynthEditor running;
            running.setEditorWidth ((int) state.range (0));

            if (holdNote)
                running.sendNote (57, true);

            state.SetIterationTime (measure (state, running.window->getBounds(), running.findScope()));

            if (holdNote)
                running.sendNote (57, false);
        }
    }

    void BM_EditorIdleWindowCpu (benchmark::State& state)        { editorCpu (state, false); }
    void BM_EditorHeldNoteWindowCpu (benchmark::State& state)    { editorCpu (state, true); }

    /** An empty window of the size the editor's window takes at that width. */
    void BM_EmptyWindowCpu (benchmark::State& state)
    {
        juce::Rectangle<int> bounds;

        {
            RunningSynthEditor sizing (false);
            sizing.setEditorWidth ((int) state.range (0));
            bounds = sizing.window->getBounds();
        }

        for (auto _ : state)
        {
            juce::DocumentWindow window ("Morvel", juce::Colours::black, juce::DocumentWindow::allButtons, true);
            window.setResizable (true, false);
            window.setBounds (bounds);
            window.setVisible (true);
            state.SetIterationTime (measure (state, window.getBounds()));
        }
    }

    /** Notes when a button is clicked (its state changes with the click). */
    struct ClickTime : private juce::Button::Listener
    {
        ClickTime (juce::Button& b, double& t) : button (b), time (t)   { button.addListener (this); }
        ~ClickTime() override                                            { button.removeListener (this); }

        void buttonClicked (juce::Button*) override                     { time = juce::Time::getMillisecondCounterHiRes(); }

        juce::Button& button;
        double& time;
    };

    /** Clicks the poly button a few times; the worst times from the click to its new state and
        to the first paint over it after that.
    */
    void clickLatency (benchmark::State& state, bool holdNote)
    {
        FakeInput input;

        if (! input.isOpen())
        {
            state.SkipWithError ("needs a display with the test extension");
            return;
        }

        for (auto _ : state)
        {
            RunningSynthEditor running;
            running.setEditorWidth ((int) state.range (0));

            auto* panel = dynamic_cast<MorvelUI*> (dynamic_cast<AP_Editor&> (running.getEditor()).getProcessorPanel());

            if (panel == nullptr)
            {
                state.SkipWithError ("no synthesiser panel");
                return;
            }

            // The whole window on the display, so the click lands on the button.
            running.window->setTopLeftPosition (0, 0);
            auto& button = panel->getPolyButton();
            running.probe.watched = { running.window->getLocalArea (&button, button.getLocalBounds()) };
            if (holdNote)
                running.sendNote (57, true);

            runMessageLoopFor (settleMs);

            double worstState = 0.0, worstPicture = 0.0;
            constexpr int clicks = 6;

            // Timed where they happen: the button's click and the first paint over it once its
            // state changed. (The loop here looks only between turns of the message loop, and
            // one turn can hold the click, its paint and more.)
            auto was = button.getToggleState();
            double changed = 0.0, painted = 0.0;
            ClickTime clickTime (button, changed);
            running.probe.countWhen = [&]
            {
                if (button.getToggleState() == was)
                    return false;

                if (painted == 0.0)
                    painted = juce::Time::getMillisecondCounterHiRes();

                return true;
            };

            for (int k = 0; k < clicks; ++k)
            {
                was = button.getToggleState();
                changed = painted = 0.0;
                running.probe.clear();
                const auto start = juce::Time::getMillisecondCounterHiRes();
                input.click (button.localPointToGlobal (button.getLocalBounds().getCentre()) * juce::Desktop::getInstance().getGlobalScaleFactor());

                runMessageLoopUntil ([&] { return button.getToggleState() != was && running.probe.watchedPaints > 0; }, 30000);

                if (changed == 0.0 || painted == 0.0)
                    changed = painted = juce::Time::getMillisecondCounterHiRes();

                worstState = juce::jmax (worstState, changed - start);
                worstPicture = juce::jmax (worstPicture, painted - start);
                runMessageLoopFor (200);
            }

            running.probe.countWhen = nullptr;

            if (holdNote)
                running.sendNote (57, false);

            state.counters["latency_state_ms"] = worstState;
            state.counters["latency_picture_ms"] = worstPicture;
            state.counters["window_w"] = running.window->getWidth();
            state.SetIterationTime (worstPicture * 0.001);
        }
    }

    void BM_EditorClickLatency (benchmark::State& state)             { clickLatency (state, false); }
    void BM_EditorHeldNoteClickLatency (benchmark::State& state)     { clickLatency (state, true); }

    void widths (benchmark::internal::Benchmark* b)
    {
        for (const auto w : { 978, 1086, 1400, 2715, 3832 })
            b->Arg (w);

        b->Iterations (1)->Repetitions (1)->UseManualTime()->Unit (benchmark::kMillisecond);
    }

    /** The latency up to a window 3840 pixels wide (a display of 3840 x 2880 takes it whole). */
    void latencyWidths (benchmark::internal::Benchmark* b)
    {
        for (const auto w : { 978, 1400, 2715, 3832 })
            b->Arg (w);

        b->Iterations (1)->Repetitions (1)->UseManualTime()->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (BM_EmptyWindowCpu)->Apply (widths);
BENCHMARK (BM_EditorIdleWindowCpu)->Apply (widths);
BENCHMARK (BM_EditorHeldNoteWindowCpu)->Apply (widths);
BENCHMARK (BM_EditorClickLatency)->Apply (latencyWidths);
BENCHMARK (BM_EditorHeldNoteClickLatency)->Apply (latencyWidths);

MORVEL_BENCHMARK_RATIO (BM_EditorIdleWindowCpu, BM_EmptyWindowCpu);
MORVEL_BENCHMARK_RATIO (BM_EditorHeldNoteWindowCpu, BM_EmptyWindowCpu);
