// Cost of the processor's state: building the state tree and writing the host's chunk, and
// reading a chunk back and applying it to the parameters, channel strips and modulation, for a
// processor of 500 parameters and 3 x 8 linked sources (envelopes, meta knobs, MIDI sources);
// each against a plain deep copy of the same tree. And the preset-file search
// over a folder of 10,000 presets against one listing of that folder.

#include <benchmark/benchmark.h>

#include "framework/processor/InternalPlugin.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/ValueTreeData.h"
#include "support/RatioReport.h"

namespace
{
    // Saves and restores the state of one large processor, and searches one large folder. The
    // three state benchmarks share the instance from processor(), and the two folder benchmarks
    // share the files from presetFolder(); both are made on first use, before a timed loop starts.
    // A chunk goes out through getStateInformation and comes back through ValueTreeData::read and
    // applyParameters, which hands the tree to the parameters, the two strips and the modulation.
    class LargeProcessor final : public InternalPlugin
    {
    public:
        explicit LargeProcessor (int numParams)
            : InternalPlugin (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo(), true)
                                               .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            loadDefaultPresetOnPrepare = false;

            for (int i = 0; i < numParams; ++i)
            {
                auto* p = params.add (new MidiParam ("Param " + juce::String (i), juce::NormalisableRange<float> (0.0f, 100.0f)));
                // Spreads the values over 0 to 99, inside the range of 0 to 100: parameter 250
                // gets 50.
                p->setPlainValue ((float) (i % 100));
            }

            // Each list links to parameters of its own: 0 to 7, 100 to 107 and 200 to 207. The
            // highest index is 207, so numParams has to be at least 208.
            for (int i = 0; i < numSourcesPerList; ++i)
            {
                createMod (AutoMod::adsrType)->addLink (params[i], 0.5f);
                addMetaMod()->addLink (params[100 + i], -0.3f);
                // The first argument wraps at 6, so sources 6 and 7 get 0 and 1 again; the names
                // stay distinct.
                modulation.addMidiMod (i % 6, "MIDI " + juce::String (i), false)->addLink (params[200 + i], 0.25f);
            }
        }

        const juce::String getName() const override              { return "Bench Processor"; }
        void prepareToProcess (double, int) override             {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override             { return nullptr; }

        /** The parameter and channel-strip steps of applying a state (what the load job does). */
        void applyParameters (const juce::ValueTree& tree)
        {
            for (auto* p : params)
                p->loadState (tree);

            // The strips get their own child, while parameters and modulation get the whole tree.
            // getChildWithName gives an invalid tree when there is no such child.
            inNode.loadState (tree.getChildWithName ("inNode"));
            outNode.loadState (tree.getChildWithName ("outNode"));
            modulation.loadState (tree);
        }

        static constexpr int numSourcesPerList = 8;
    };

    constexpr int numParams = 500;

    LargeProcessor& processor()
    {
        // Built on the first call and kept until the program ends, so its state carries over from
        // one benchmark to the next.
        static LargeProcessor p (numParams);
        return p;
    }

    void BM_StateTreeCopyBaseline (benchmark::State& state)
    {
        const auto tree = processor().createStateTree (false);

        for (auto _ : state)
        {
            auto copy = tree.createCopy();
            benchmark::DoNotOptimize (copy);
        }
    }

    void BM_CreateStateAndWriteChunk (benchmark::State& state)
    {
        auto& p = processor();

        for (auto _ : state)
        {
            // A new block each pass, so allocating its memory is part of the measured time.
            juce::MemoryBlock chunk;
            p.getStateInformation (chunk);
            benchmark::DoNotOptimize (chunk.getData());
        }

    }

    void BM_ReadChunkAndApply (benchmark::State& state)
    {
        auto& p = processor();
        juce::MemoryBlock chunk;
        // The chunk comes from the same processor, so applying it repeatedly puts back the values
        // it was saved with.
        p.getStateInformation (chunk);

        for (auto _ : state)
        {
            const auto root = ValueTreeData::read (chunk.getData(), chunk.getSize());
            p.applyParameters (root.getChildWithName (p.getStateTreeType()));
            benchmark::DoNotOptimize (root);
        }
    }

    //==============================================================================
    /** A preset folder of one product with 10,000 presets in 20 packs, made once. */
    const juce::File& presetFolder()
    {
        static const juce::File folder = []
        {
            auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-preset-bench");

            // Preset 9999 is the last file written, and 9999 % 20 is 19, hence Pack 19. If it
            // exists, an earlier run got to the end and its files are used again; after a run that
            // was cut short it is absent, and all are written anew.
            if (root.getChildFile ("Pack 19/Preset 9999.fx").existsAsFile())
                return root;

            for (int i = 0; i < 10000; ++i)
            {
                const auto file = root.getChildFile ("Pack " + juce::String (i % 20)).getChildFile ("Preset " + juce::String (i) + ".fx");
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("<Preset/>");
            }

            return root;
        }();

        return folder;
    }

    void BM_ListPresetFolderBaseline (benchmark::State& state)
    {
        // Fetched before the loop, so that writing the files is not timed.
        const auto& folder = presetFolder();

        for (auto _ : state)
        {
            int n = 0;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.fx", juce::File::findFiles))
                n += entry.isDirectory() ? 0 : 1;

            benchmark::DoNotOptimize (n);
        }
    }

    void BM_FindPresetFileIn10000 (benchmark::State& state)
    {
        const auto& folder = presetFolder();

        for (auto _ : state)
        {
            // The file with this number lies in Pack 0, as 5000 % 20 is 0. Building the name is
            // part of the measured time.
            const auto found = PresetFiles::findFilesNamed (folder, toProperName ("preset 5000") + ".fx");
            benchmark::DoNotOptimize (found.size());
        }
    }
}

BENCHMARK (BM_StateTreeCopyBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateStateAndWriteChunk)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadChunkAndApply)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ListPresetFolderBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FindPresetFileIn10000)->Unit (benchmark::kMillisecond);

MORVEL_BENCHMARK_RATIO (BM_CreateStateAndWriteChunk, BM_StateTreeCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_ReadChunkAndApply, BM_StateTreeCopyBaseline);
MORVEL_BENCHMARK_RATIO (BM_FindPresetFileIn10000, BM_ListPresetFolderBaseline);
