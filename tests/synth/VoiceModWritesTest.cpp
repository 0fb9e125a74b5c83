#include "synth/VoiceModWrites.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace VoiceModWritesTestFile
{
namespace
{
    constexpr int length = 64;
    constexpr int target = 3;                   // the voice parameter whose buffer the voices write

    /** One link's share as a voice pass adds it. */
    struct Term
    {
        bool filled = false;
        int source = 0;                         // which of the sources' samples (not filled)
        float depth = 0.0f, value = 0.0f;
        AutoMod::OutputName output;
        bool own = true;                        // false: a link resolved to another parameter's value
    };

    /** One voice's pass over the target's buffer. */
    struct Pass
    {
        std::uint64_t block = 5;
        int numSamples = length;
        int buffer = 0;                         // which of the two buffers is the target's
        std::vector<Term> terms;
    };

    struct Buffers
    {
        Buffers()
        {
            for (auto& b : samples)
                b.assign ((size_t) length, 7.0f);      // what an earlier block left

            for (int s = 0; s < 2; ++s)
                for (int i = 0; i < length; ++i)
                    sources[(size_t) s].push_back ((float) std::sin (0.1 * i + 2.0 * s) * (s == 0 ? 0.5f : 0.8f));
        }

        std::array<std::vector<float>, 2> samples;
        std::array<std::vector<float>, 2> sources;
    };

    void run (VoiceBufferRecipes& recipes, bool shares, Buffers& b, const Pass& pass)
    {
        VoiceModWrites writes (recipes, shares, pass.block, pass.numSamples);
        auto* own = b.samples[(size_t) pass.buffer].data();
        writes.startHeld (target, own);

        for (const auto& t : pass.terms)
            writes.add (target, own, t.own, t.filled, b.sources[(size_t) t.source].data(), t.depth, t.value, t.output);

        writes.finish();
    }

    std::vector<std::uint32_t> bitsOf (const std::vector<float>& samples, int n)
    {
        std::vector<std::uint32_t> bits;

        for (int i = 0; i < n; ++i)
            bits.push_back (std::bit_cast<std::uint32_t> (samples[(size_t) i]));

        return bits;
    }

    constexpr AutoMod::OutputName lfoRead { 9, 1 }, nextLfoRead { 9, 2 };

    const Term aFill { true, 0, 0.0f, 0.25f, {} };
    const Term lfoSamples { false, 0, 0.5f, 0.0f, lfoRead };

    Pass pass (std::vector<Term> terms)       { Pass p; p.terms = std::move (terms); return p; }
}

// The voices of a block write the buffers of their parameters one after the other, each right
// before it renders. A voice whose writes would leave a buffer as the voice before left it does
// not write it again; whatever differs in what the samples come from (the block, the buffer, the
// length, a source's samples, a depth, a filled value, a write into the buffer for another
// parameter), the second voice's buffer holds what its own writes give, bit for bit.
TEST (VoiceModWrites, ASecondVoiceLeavesTheBufferAsItsOwnWritesWouldLeaveIt)
{
    struct Case
    {
        const char* name;
        Pass first, second;
        bool clearedBetween;                    // the processor's pass clears the buffers at a block's start
    };

    const auto base = pass ({ aFill, lfoSamples });

    const auto withBlock = [&] (std::uint64_t block)      { auto p = base; p.block = block; return p; };
    const auto withLength = [&] (int n)                   { auto p = base; p.numSamples = n; return p; };
    const auto withBuffer = [&] (int buffer)              { auto p = base; p.buffer = buffer; return p; };

    const Case cases[] = {
        { "nothing", base, base, false },
        { "the next block", base, withBlock (6), true },
        { "another buffer", base, withBuffer (1), false },
        { "a longer block", withLength (32), base, false },
        { "another read of the source", base, pass ({ aFill, { false, 1, 0.5f, 0.0f, nextLfoRead } }), false },
        { "another depth", base, pass ({ aFill, { false, 0, 0.3f, 0.0f, lfoRead } }), false },
        { "another filled value", base, pass ({ { true, 0, 0.0f, 0.75f, {} }, lfoSamples }), false },
        { "sources that name nothing", pass ({ aFill, { false, 0, 0.5f, 0.0f, {} } }),
                                       pass ({ aFill, { false, 1, 0.5f, 0.0f, {} } }), false },
        { "a link of another parameter into this buffer", base,
          pass ({ aFill, lfoSamples, { false, 1, 0.5f, 0.0f, nextLfoRead, false } }), false },
        { "another depth, and a link of another parameter into this buffer", base,
          pass ({ aFill, { false, 0, 0.3f, 0.0f, lfoRead }, { false, 1, 0.5f, 0.0f, nextLfoRead, false } }), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        VoiceBufferRecipes recipes;
        Buffers shared;

        run (recipes, true, shared, c.first);

        if (c.clearedBetween)
            for (auto& s : shared.samples)
                std::fill (s.begin(), s.end(), 0.0f);

        run (recipes, true, shared, c.second);

        // The second voice's writes made at once, on buffers as the first voice left them.
        VoiceBufferRecipes none;
        Buffers plain;
        run (none, false, plain, c.first);

        if (c.clearedBetween)
            for (auto& s : plain.samples)
                std::fill (s.begin(), s.end(), 0.0f);

        run (none, false, plain, c.second);

        for (int b = 0; b < 2; ++b)
            EXPECT_EQ (bitsOf (shared.samples[(size_t) b], length), bitsOf (plain.samples[(size_t) b], length)) << "buffer " << b;
    }
}

// More buffers and writes than wait for the end of a pass, some of them the voice before left as
// they are: every buffer ends as the writes made at once leave it.
TEST (VoiceModWrites, ManyBuffersAndWritesEndAsWritesMadeAtOnceLeaveThem)
{
    constexpr int numBuffers = 24;

    struct Rig
    {
        std::vector<std::vector<float>> buffers = std::vector<std::vector<float>> (numBuffers, std::vector<float> (length, 7.0f));
        std::vector<float> source = std::vector<float> (length);
        VoiceBufferRecipes recipes;

        Rig()
        {
            for (int i = 0; i < length; ++i)
                source[(size_t) i] = (float) std::cos (0.05 * i);
        }

        void voice (bool shares, int voiceIndex)
        {
            VoiceModWrites writes (recipes, shares, 3, length);

            for (int p = 0; p < numBuffers; ++p)
                writes.startHeld (p, buffers[(size_t) p].data());

            for (int k = 0; k < VoiceBufferRecipes::maxTerms + 1; ++k)
            {
                for (int p = 0; p < numBuffers; ++p)
                {
                    if (k > p % (VoiceBufferRecipes::maxTerms + 1))
                        continue;

                    // Even buffers get the same writes from every voice; odd ones differ by voice.
                    const auto depth = 0.1f * (float) (k + 1) + (p % 2 == 1 ? 0.01f * (float) voiceIndex : 0.0f);
                    const auto filled = (k + p) % 3 == 0;
                    writes.add (p, buffers[(size_t) p].data(), true, filled, source.data(), depth, depth * 0.5f,
                                { 4, (std::uint64_t) (k + 1) });
                }
            }

            writes.finish();
        }
    };

    Rig shared, plain;

    for (int v = 0; v < 3; ++v)
    {
        shared.voice (true, v);
        plain.voice (false, v);

        for (int p = 0; p < numBuffers; ++p)
            ASSERT_EQ (bitsOf (shared.buffers[(size_t) p], length), bitsOf (plain.buffers[(size_t) p], length)) << "voice " << v << ", buffer " << p;
    }
}

} // namespace VoiceModWritesTestFile
