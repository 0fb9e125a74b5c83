// The framework's own layout of 1,000 plug-ins as menu items (what the effect menu used before it
// built its items itself; compare BM_EffectMenu1000Plugins and BM_PlainMenu1000Items in RackBench).
//
// What a slot change costs the effects rack's panel on the message thread: the panel re-points
// its knobs, buttons and selector at the slot's new effect (one refresh, as the slot's change
// message brings it), alternating between two built-in effects. The panel refreshes only while
// it may paint, so this runs on a window (under xvfb-run).

#include <benchmark/benchmark.h>

#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/state/MySharedData.h"
#include "gui/racks/EffectPanel.h"
#include "support/KnownEffects.h"
#include "support/MessageLoop.h"

#include <cstdlib>

namespace
{
    void BM_FrameworkPluginMenu1000Plugins (benchmark::State& state)
    {
        const auto list = makeKnownEffects (1000);

        for (auto _ : state)
        {
            juce::PopupMenu menu;
            juce::KnownPluginList::addToMenu (menu, list, juce::KnownPluginList::sortByManufacturer);   // the default sort
            benchmark::DoNotOptimize (menu.getNumItems());
        }
    }

    void BM_EffectPanelRefreshPerSlotChange (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("needs a display (xvfb-run)");
            return;
        }

        MySharedData::installLookAndFeel();
        auto shared = MySharedData::getInstance();
        const auto wasOnScreen = shared->editorOnScreen.exchange (true);

        {
            EffectsHost host (nullptr);
            host.addSlot();
            auto slot = host.getSlot (0);

            const auto& entries = NativeEffectList::getEntries();
            const juce::PluginDescription effects[] { NativeEffectList::createDescription (entries[0].name, entries[0].typeId),
                                                      NativeEffectList::createDescription (entries[1].name, entries[1].typeId) };

            EffectPanel panel (slot);
            panel.setBounds (0, 0, 100, 200);
            panel.addToDesktop (0);
            panel.setVisible (true);
            runMessageLoopUntil ([&] { return panel.isReadyToPaint(); }, 3000);

            if (! panel.isReadyToPaint())
                state.SkipWithError ("the panel never came on screen");

            int k = 0;

            for (auto _ : state)
            {
                state.PauseTiming();
                slot->setPluginDescription (effects[k++ % 2], true);
                slot->updateEffect();
                state.ResumeTiming();

                panel.refresh();
            }

            panel.removeFromDesktop();
        }

        shared->editorOnScreen = wasOnScreen;
    }
}

BENCHMARK (BM_FrameworkPluginMenu1000Plugins)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EffectPanelRefreshPerSlotChange)->Unit (benchmark::kMicrosecond)->Iterations (200);
