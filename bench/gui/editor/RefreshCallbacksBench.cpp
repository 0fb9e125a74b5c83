// One display refresh of every refresh-driven view of the synthesiser's editor (the standalone
// window 3832 pixels wide, the device stopped, nothing playing): what the refresh callbacks cost
// when they find nothing new to show. Between two refreshes the message thread paints megabytes
// of pixels, which leave little of the views in the processor's caches: each refresh comes
// after going through 32 MB (not measured), 16 ms of the refresh's clock after the last.

#include <benchmark/benchmark.h>

#include "gui/RunningSynthEditor.h"
#include "gui/look/SyncRepaintComponent.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
    void BM_EditorRefreshCallbacksFindingNothingNew (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        RunningSynthEditor running (false);
        running.setEditorWidth ((int) state.range (0));

        std::vector<SyncRepaintComponent*> views;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            if (auto* view = dynamic_cast<SyncRepaintComponent*> (&c))
                views.push_back (view);

            for (auto* child : c.getChildren())
                collect (*child);
        };
        collect (running.getEditor());

        std::vector<char> elsewhere (32 << 20);
        auto now = TW_VBlankAttachment::now();
        auto repaints = 0;

        // The first refreshes paint what the views never painted.
        for (int i = 0; i < 10; ++i)
            for (auto* view : views)
                view->onVBlank (now += 0.016);

        for (auto _ : state)
        {
            state.PauseTiming();
            std::fill (elsewhere.begin(), elsewhere.end(), (char) repaints);
            benchmark::ClobberMemory();
            now += 0.016;
            state.ResumeTiming();

            for (auto* view : views)
                repaints += view->onVBlank (now) ? 1 : 0;
        }

        state.counters["views"] = (double) views.size();
        state.counters["repaints"] = (double) repaints;
    }
}

BENCHMARK (BM_EditorRefreshCallbacksFindingNothingNew)->Arg (3832)->Iterations (300)->Unit (benchmark::kMicrosecond);
