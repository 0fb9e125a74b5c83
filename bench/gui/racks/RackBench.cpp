// The racks' costs on the message thread: the effect menu built from 1,000 known plug-ins against a
// plain menu of the same 1,000 items; one pass of updateButtons over every container of two
// modulation rows of 16 sources each (what one application mouse move costs, goal 0.2 ms); and the
// link viewer's add-source entries for a parameter with 16 sources.

#include <benchmark/benchmark.h>

#include "framework/processor/InternalPlugin.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/racks/EffectMenu.h"
#include "gui/racks/ModContainer.h"
#include "gui/racks/ModRow.h"
#include "support/KnownEffects.h"
#include "support/RatioReport.h"

namespace
{
    // Four cases time menu building and modulation editing without opening a window. The two menu
    // cases take the same generated plug-in list, so their ratio leaves out the cost of making it.
    // The two source cases share a helper that fills a processor with LFOs, and build their
    // components on it before timing starts.
    constexpr int numKnown = 1000;
    constexpr int numSources = 16;

    void BM_PlainMenu1000Items (benchmark::State& state)
    {
        const auto list = makeKnownEffects (numKnown);

        for (auto _ : state)
        {
            juce::PopupMenu menu;

            // Base plus index gives each item its own non-zero id; PopupMenu keeps 0 for "nothing
            // chosen".
            for (int i = 0; i < list.size(); ++i)
                menu.addItem (0x324503f4 + i, list.getReference (i).name);

            menu.addSeparator();
            benchmark::DoNotOptimize (menu.getNumItems());
        }
    }

    void BM_EffectMenu1000Plugins (benchmark::State& state)
    {
        const auto list = makeKnownEffects (numKnown);

        for (auto _ : state)
        {
            auto menu = EffectMenu::build (list);
            benchmark::DoNotOptimize (menu.getNumItems());
        }
    }

    std::unique_ptr<InternalPlugin> processorWithSources()
    {
        std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (40));
        processor->setModType (0, AutoMod::lfoType);

        // Looping on the count, not a fixed number of calls, reaches 16 whatever the processor
        // starts with. It relies on createMod raising the count, or it would never end.
        while (processor->modulation.getNumMods() < numSources)
            processor->createMod (AutoMod::lfoType);

        return processor;
    }

    void BM_UpdateButtons16SourcesTwoRows (benchmark::State& state)
    {
        auto processor = processorWithSources();
        // Both rows hold the same raw processor pointer. Being declared after the processor, they
        // are destroyed before it.
        ModRow first (processor.get()), second (processor.get());

        for (auto* row : { &first, &second })
        {
            row->setSize (1200, 210);
            row->refreshContainers();
        }

        // Without containers the loops below would do nothing and report a very fast time. The
        // error marks the run as failed, and the benchmark loop then makes no passes.
        if (first.getNumContainers() == 0)
            state.SkipWithError ("no containers");

        // One pass covers both rows: with 16 containers in each, that is 32 updateButtons calls
        // per reported time.
        for (auto _ : state)
            for (auto* row : { &first, &second })
                for (int i = 0; i < row->getNumContainers(); ++i)
                    row->getContainer (i)->updateButtons();
    }

    void BM_LinkViewerAddEntries16Sources (benchmark::State& state)
    {
        auto processor = processorWithSources();
        ModLinkViewer viewer (processor.get(), processor->params[2]);

        for (auto _ : state)
        {
            // The entries are built afresh in each pass, while the viewer and its processor stay
            // the same.
            auto entries = viewer.getAddModEntries();
            benchmark::DoNotOptimize (entries.size());
        }
    }
}

BENCHMARK (BM_PlainMenu1000Items)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectMenu1000Plugins)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_UpdateButtons16SourcesTwoRows)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LinkViewerAddEntries16Sources)->Unit (benchmark::kMicrosecond);

MORVEL_BENCHMARK_RATIO (BM_EffectMenu1000Plugins, BM_PlainMenu1000Items);
