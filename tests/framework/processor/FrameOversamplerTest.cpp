#include "framework/processor/FrameOversampler.h"

#include "core/dsp/RenderCaches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
    /** One host block handed to the oversampler: its channels, its length, and what its input
        holds (the same value in every sample, 0 for silence).
    */
    struct FrameOversamplerBlock
    {
        int channels, length;
        float input;
    };

    /** What the oversampler gave over a run of blocks: every oversampled block as handed up, and
        every host block it gave back down after a tone was added to the oversampled one (as the
        instrument's voices add theirs).
    */
    struct FrameOversamplerRun
    {
        std::vector<float> up, down;
        int passedOver = 0;
        int handedCleared = 0;      // blocks whose view counted as cleared
    };

    FrameOversamplerRun runFrameOversampler (const std::vector<FrameOversamplerBlock>& blocks, bool caches)
    {
        const RenderCaches::ScopedSetting setting (caches);
        constexpr int factor = 2, maxBlock = 64;
        FrameOversampler oversampler (2, factor, maxBlock);
        FrameOversamplerRun run;
        juce::AudioBuffer<float> host (2, maxBlock), up;
        int toneSample = 0;

        for (const auto& block : blocks)
        {
            for (int c = 0; c < block.channels; ++c)
                juce::FloatVectorOperations::fill (host.getWritePointer (c), block.input, block.length);

            const juce::dsp::AudioBlock<float> in (host.getArrayOfWritePointers(), (size_t) block.channels, 0, (size_t) block.length);
            oversampler.processSamplesUp (in, up);

            EXPECT_EQ (up.getNumChannels(), block.channels);
            EXPECT_EQ (up.getNumSamples(), block.length * factor);
            run.handedCleared += up.hasBeenCleared() ? 1 : 0;

            for (int c = 0; c < block.channels; ++c)
            {
                const auto* handed = up.getReadPointer (c);
                run.up.insert (run.up.end(), handed, handed + up.getNumSamples());

                // A cleared view holds zeros: the tone is written through it, as voices add theirs.
                auto* samples = up.getWritePointer (c);

                for (int i = 0; i < up.getNumSamples(); ++i)
                    samples[i] += 0.25f * std::sin (0.05f * (float) (toneSample + i) + (float) c);
            }

            toneSample += up.getNumSamples();

            juce::dsp::AudioBlock<float> out (host.getArrayOfWritePointers(), (size_t) block.channels, 0, (size_t) block.length);
            oversampler.processSamplesDown (out);

            for (int c = 0; c < block.channels; ++c)
                run.down.insert (run.down.end(), host.getReadPointer (c), host.getReadPointer (c) + block.length);
        }

        run.passedOver = oversampler.getNumSilentBlocksPassedOver();
        return run;
    }

    std::vector<FrameOversamplerBlock> oversamplerBlocksRepeated (FrameOversamplerBlock block, int times)
    {
        return std::vector<FrameOversamplerBlock> ((size_t) times, block);
    }

    std::vector<FrameOversamplerBlock> oversamplerBlocksJoined (std::vector<FrameOversamplerBlock> a, const std::vector<FrameOversamplerBlock>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    bool oversampledSameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

// A silent input is cleared instead of filtered only while the up stages are at rest: everything
// handed up and down is, bit for bit, what filtering every block gives (the render caches off),
// and only the blocks passed over are handed up as cleared.
TEST (FrameOversampler, PassesOverSilenceOnlyWhileItsFiltersRestAndGivesWhatFilteringGives)
{
    const auto silent = FrameOversamplerBlock { 2, 64, 0.0f };

    struct Case
    {
        const char* name;
        std::vector<FrameOversamplerBlock> blocks;
        int passedOver;         // with the caches on
    };

    const Case cases[] = {
        // The first block finds where the stages write; every silent block after it is passed over.
        { "silence", oversamplerBlocksRepeated (silent, 20), 19 },
        { "silence in blocks of 1, 7 and 64", { { 2, 1, 0.0f }, { 2, 7, 0.0f }, { 2, 64, 0.0f }, { 2, 1, 0.0f } }, 3 },
        // A sound leaves the filters ringing: the silence after it is filtered.
        { "a sound, then silence", oversamplerBlocksJoined ({ { 2, 64, 0.5f } }, oversamplerBlocksRepeated (silent, 20)), 0 },
        { "silence, a sound, silence", oversamplerBlocksJoined (oversamplerBlocksJoined (oversamplerBlocksRepeated (silent, 5), { { 2, 7, 0.5f } }), oversamplerBlocksRepeated (silent, 10)), 4 },
        // -0 is not +0: the stages' output would carry its sign.
        { "-0 after silence", oversamplerBlocksJoined (oversamplerBlocksRepeated (silent, 3), oversamplerBlocksRepeated ({ 2, 64, -0.0f }, 3)), 2 },
        { "the smallest number after silence", oversamplerBlocksJoined (oversamplerBlocksRepeated (silent, 3), oversamplerBlocksRepeated ({ 2, 64, std::numeric_limits<float>::denorm_min() }, 3)), 2 },
        // A channel the stages never filtered rests too.
        { "one channel, then two", oversamplerBlocksJoined (oversamplerBlocksRepeated ({ 1, 64, 0.0f }, 3), oversamplerBlocksRepeated (silent, 3)), 5 },
        { "one channel, then a sound in two", oversamplerBlocksJoined (oversamplerBlocksRepeated ({ 1, 64, 0.0f }, 3), { { 2, 64, 0.5f }, silent }), 2 },
    };

    for (const auto& c : cases)
    {
        const auto kept = runFrameOversampler (c.blocks, true);
        const auto plain = runFrameOversampler (c.blocks, false);

        EXPECT_TRUE (oversampledSameBits (kept.up, plain.up)) << c.name;
        EXPECT_TRUE (oversampledSameBits (kept.down, plain.down)) << c.name;
        EXPECT_EQ (kept.passedOver, c.passedOver) << c.name;
        EXPECT_EQ (plain.passedOver, 0) << c.name;

        // Exactly the blocks passed over are handed as cleared: what reads them may skip its clear.
        EXPECT_EQ (kept.handedCleared, c.passedOver) << c.name;
        EXPECT_EQ (plain.handedCleared, 0) << c.name;
    }
}
