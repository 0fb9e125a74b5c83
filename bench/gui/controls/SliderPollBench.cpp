// One tick of the sliders' shared poll in the synthesiser's editor (the standalone window 3832
// pixels wide, the device stopped, nothing playing), against every slider's own look at its
// value (what each tick did before the poll kept to the sliders whose modulation shows). Between
// two ticks the message thread paints megabytes of pixels, which leave little of the sliders and
// their values in the processor's caches: each tick comes after going through 32 MB (not
// measured).

#include <benchmark/benchmark.h>

#include "gui/RunningSynthEditor.h"
#include "gui/controls/SliderPoll.h"
#include "gui/controls/TW_Slider.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
    template <typename Tick>
    void pollAfterPainting (benchmark::State& state, Tick&& tick)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        RunningSynthEditor running (false);
        running.setEditorWidth ((int) state.range (0));

        std::vector<TW_Slider*> sliders;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (auto* s = dynamic_cast<TW_Slider*> (&c))
                sliders.push_back (s);

            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (running.getEditor());

        std::vector<char> elsewhere (32 << 20);
        SliderPoll::get().poll();

        for (auto _ : state)
        {
            state.PauseTiming();
            std::fill (elsewhere.begin(), elsewhere.end(), (char) state.iterations());
            benchmark::ClobberMemory();
            state.ResumeTiming();

            tick (sliders);
        }

        state.counters["editor_sliders"] = (double) sliders.size();
        state.counters["process_sliders"] = (double) SliderPoll::get().getNumSliders();
    }

    void BM_EditorSliderPollTick (benchmark::State& state)
    {
        pollAfterPainting (state, [&] (const std::vector<TW_Slider*>&)
        {
            SliderPoll::get().poll();
            state.counters["polled"] = (double) SliderPoll::get().getNumPolledLastTick();
        });
    }

    void BM_EditorEverySlidersModulationLook (benchmark::State& state)
    {
        pollAfterPainting (state, [] (const std::vector<TW_Slider*>& sliders)
        {
            for (auto* s : sliders)
                benchmark::DoNotOptimize (s->pollModulation());
        });
    }
}

BENCHMARK (BM_EditorSliderPollTick)->Arg (3832)->Iterations (300)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorEverySlidersModulationLook)->Arg (3832)->Iterations (300)->Unit (benchmark::kMicrosecond);
