// The LFO editor's answer to its graph's "is the wave heard?", asked at every display refresh of
// a held note while the phase moves: the editor sits in a synthesiser's rack row under the
// containers and viewports of the real rack, its LFO linked to two parameters.

#include <benchmark/benchmark.h>

#include "framework/modulation/WaveGenMod.h"
#include "gui/mod_editors/ModSlotHost.h"
#include "gui/mod_editors/WaveGenModUI.h"
#include "synth/MorvelAP.h"

#include <array>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    struct SynthRow : public juce::Component,
                      public ModSlotHost
    {
        InternalPlugin* getModSlotProcessor() const override      { return processor; }
        InternalPlugin* processor = nullptr;
    };

    void BM_WaveGenModUIIsHeard (benchmark::State& state)
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        WaveGenMod::Ptr lfo (new WaveGenMod());
        lfo->addLink (synth->params[0], 0.5f);
        lfo->addLink (synth->params[1], 0.25f);

        SynthRow row;
        row.processor = synth.get();
        std::array<juce::Component, 5> between;     // viewport, its content, container, ...
        juce::Component* parent = &row;

        for (auto& c : between)
        {
            parent->addAndMakeVisible (c);
            parent = &c;
        }

        WaveGenModUI ui (*lfo);
        parent->addAndMakeVisible (ui);

        for (auto _ : state)
            benchmark::DoNotOptimize (ui.graph.isHeard());

        lfo->removeAllLinks();
    }
}

BENCHMARK (BM_WaveGenModUIIsHeard)->Unit (benchmark::kNanosecond);
