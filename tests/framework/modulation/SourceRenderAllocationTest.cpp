// Every modulation source renders its blocks on the audio thread without allocating, its last
// value is always its last block's own, and the processor's modulation lists build each of them
// by type.

#include "framework/modulation/AudioMod.h"
#include "framework/modulation/CurveMod.h"
#include "framework/modulation/EnvFollMod.h"
#include "framework/modulation/ModulationLists.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/modulation/SourceTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace SourceRenderAllocationTestFile
{
namespace
{
    // Renders modulation sources in blocks of changing length, compares the last values they leave
    // in a ModState, and counts allocations while they run. The pairs of name and factory declared
    // here feed the first two tests, which build a fresh source for each run and prepare it before
    // any block. A source that follows an audio buffer is run separately. The last two tests go
    // through ModulationLists: one creates sources by type, the other saves a list, loads it under
    // a second owner and saves it again.
    struct SourceKind { const char* name; std::function<AutoMod::Ptr()> make; };

    /** Every source that writes samples of its own, in the settings that take different paths. */
    std::vector<SourceKind> sampleWritingSources()
    {
        return {
            { "lfo",      [] { return AutoMod::Ptr (new WaveGenMod()); } },
            { "lfo sync", [] { AutoMod::Ptr m (new WaveGenMod()); m->syncParam->setValue (1.0f); return m; } },
            { "follower", [] { return AutoMod::Ptr (new EnvFollMod()); } },
            { "sequence", [] { return AutoMod::Ptr (new SeqMod()); } },
            { "curve",    [] { return AutoMod::Ptr (new CurveMod()); } },
            { "one-shot", [] { AutoMod::Ptr m (new CurveMod()); m->loopModeParam->setValue (0.0f); return m; } },
        };
    }
}

TEST (ModulationSources, TheLastValueAfterAShorterBlockIsThatBlocksOwn)
{
    // Block sums, link amounts and the voices' block-rate values read a source's last value. A
    // 16-sample block after a 64-sample one must not leave samples 16..63 of the longer block
    // behind for them to read.
    for (const auto& s : sampleWritingSources())
    {
        // Both ways to finish the short block are tried, each on a fresh source, so both follow
        // the same 64 samples.
        for (const bool lastOnly : { false, true })
        {
            auto source = s.make();
            SourceTest::prepare (*source, 48000.0, 120.0, 4.0, 3.0);
            AutoMod::ModState state;
            state.inputLevel = 0.9f;        // above the one-shot's trigger level

            state.blockSize = 64;
            source->process (state);
            state.blockSize = 16;

            if (lastOnly)
                source->processLastValue (state);
            else
                source->process (state);

            ASSERT_EQ (state.output.size(), 16u) << s.name << (lastOnly ? " last value" : "");
            EXPECT_EQ (state.getLastOutput(), state.output[15]) << s.name;
        }
    }

    // The LFO's last value is the one a fresh LFO renders at the same phase.
    WaveGenMod lfo, fresh;

    for (auto* m : { &lfo, &fresh })
    {
        m->amp->setPlainValue (100.0f);
        m->freq->setPlainValue (7.0f);
        SourceTest::prepare (*m);
    }

    AutoMod::ModState state, freshState;
    state.blockSize = 64;
    lfo.process (state);
    state.blockSize = 16;
    // The fresh LFO renders samples 0 to 79 in one go. The other renders 64 and then handles 16
    // more, so index 15 of its second block is sample 64 + 15 = 79, the same point of the wave.
    freshState.blockSize = 64 + 16;
    lfo.processLastValue (state);
    fresh.process (freshState);

    // A tolerance is needed because the first LFO's phase was stored between its two blocks, which
    // can round it differently.
    EXPECT_NEAR (state.getLastOutput(), freshState.getLastOutput(), 1.0e-5f);
}

TEST (ModulationSources, RenderWithoutAllocatingOnTheAudioThread)
{
    for (const auto& s : sampleWritingSources())
    {
        auto source = s.make();
        SourceTest::prepare (*source, 48000.0, 120.0, 4.0, 3.0);
        AutoMod::ModState::Ptr state (new AutoMod::ModState());
        source->addState (state.get());
        state->inputLevel = 0.9f;

        std::size_t allocations = 0;

        SourceTest::onAudioThread ([&]
        {
            // Warm-up outside the count: buffers may grow here, up to the 8192 samples of the
            // longest block below. Ending on 100 makes the counted loop start from a short block.
            for (int blockSize : { 512, 8192, 100 })
            {
                state->blockSize = blockSize;
                source->process (*state);
            }

            AllocationCounter counter;

            for (int i = 0; i < 50; ++i)
            {
                // 25 short and 25 long blocks alternate. Storage given up on a short block would
                // show as an allocation on the next long one.
                state->blockSize = i % 2 == 0 ? 512 : 8192;
                source->process (*state);
            }

            allocations = counter.count();
        });

        EXPECT_EQ (allocations, 0u) << s.name;
        source->removeState (state.get());
    }

    // This source takes an audio buffer in processAudio instead of a ModState, hence its own run:
    // one call to settle, then 50 counted ones.
    AudioMod follower;
    follower.speed->setPlainValue (2.0f);
    follower.step->setPlainValue (0.0625f);
    juce::AudioBuffer<float> buffer (2, 8192);
    buffer.clear();
    std::size_t allocations = 0;

    SourceTest::onAudioThread ([&]
    {
        follower.processAudio (buffer, 48000.0, 120.0, nullptr, nullptr, 0);
        AllocationCounter counter;

        for (int i = 0; i < 50; ++i)
            follower.processAudio (buffer, 48000.0, 120.0, nullptr, nullptr, 0);

        allocations = counter.count();
    });

    EXPECT_EQ (allocations, 0u) << "audio follower";
}

TEST (ModulationSources, TheListsBuildEverySourceType)
{
    ObjectWithParamArray owner;
    ModulationLists lists (owner);

    // The cast checks the class that was really built; getModType alone could report the right
    // number from the wrong class.
    const struct { int type; std::function<bool (AutoMod*)> isRightClass; } cases[] = {
        { AutoMod::lfoType,              [] (AutoMod* m) { return dynamic_cast<WaveGenMod*> (m) != nullptr; } },
        { AutoMod::envelopeFollowerType, [] (AutoMod* m) { return dynamic_cast<EnvFollMod*> (m) != nullptr; } },
        { AutoMod::sequencerType,        [] (AutoMod* m) { return dynamic_cast<SeqMod*> (m) != nullptr; } },
        { AutoMod::curveType,            [] (AutoMod* m) { return dynamic_cast<CurveMod*> (m) != nullptr; } },
        { AutoMod::audioFollowerType,    [] (AutoMod* m) { return dynamic_cast<AudioMod*> (m) != nullptr; } },
    };

    for (const auto& c : cases)
    {
        auto source = lists.createMod (c.type);
        ASSERT_NE (source, nullptr) << c.type;
        EXPECT_TRUE (c.isRightClass (source.get())) << c.type;
        EXPECT_EQ (source->getModType(), c.type);
    }
}

TEST (ModulationSources, EverySourceRoundTripsThroughTheListsState)
{
    ObjectWithParamArray owner;
    auto* target = owner.params.add (std::make_unique<MidiParam> ("P", juce::NormalisableRange<float> (0.0f, 1.0f)));

    ModulationLists lists (owner);
    const int types[] = { AutoMod::lfoType, AutoMod::envelopeFollowerType, AutoMod::sequencerType,
                          AutoMod::curveType, AutoMod::audioFollowerType };

    lists.setNumMods ((int) std::size (types));

    for (int i = 0; i < (int) std::size (types); ++i)
    {
        lists.setModType (i, types[i]);
        // Amounts differ by slot, 0.25 for the first and 0.5 for the second, so the links are not
        // interchangeable.
        lists.getMod (i)->addLink (target, 0.25f * (float) (i + 1));
    }

    juce::ValueTree saved ("state");
    lists.saveState (saved);

    ObjectWithParamArray otherOwner;
    // The second owner needs a parameter of the same name for the loaded links to attach to.
    otherOwner.params.add (std::make_unique<MidiParam> ("P", juce::NormalisableRange<float> (0.0f, 1.0f)));
    ModulationLists restored (otherOwner);
    // A ValueTree is a shared handle, so the copy keeps loading from touching the tree that is
    // compared below.
    restored.loadState (saved.createCopy());

    juce::ValueTree again ("state");
    restored.saveState (again);
    EXPECT_TRUE (again.isEquivalentTo (saved)) << again.toXmlString() << "\n" << saved.toXmlString();

    for (int i = 0; i < (int) std::size (types); ++i)
    {
        // Checked against the original types as well, because two saves that both lost the same
        // thing would still be equivalent.
        EXPECT_EQ (restored.getMod (i)->getModType(), types[i]);
        EXPECT_EQ (restored.getMod (i)->getNumLinks(), 1);
    }
}

} // namespace SourceRenderAllocationTestFile
