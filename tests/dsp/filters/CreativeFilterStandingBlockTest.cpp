#include <gtest/gtest.h>

#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/FilterMeasurement.h"
#include "support/BlockSchedule.h"
#include "support/RenderBothWays.h"

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// A voice's filter at rest gets the same held blocks again and again: the cutoff held past an
// end of its range by a buffer of one value, the other knobs settled. Whatever reaches the filter
// between such blocks is heard as it is without the render caches.

namespace CreativeFilterStandingBlockTestFile
{

namespace
{
    /** What reaches the filter before a block: a change of its own, and the buffers handed over. */
    struct Between
    {
        std::function<void (CreativeFilter&)> change = [] (CreativeFilter&) {};
        float cutoff = 5000.0f;             // the cutoff buffer's one value
        bool cutoffMoves = false;           // a cutoff buffer that moves within the block
        int coverage = 64;                  // how much of the block the buffers cover
        std::optional<float> resonance;     // a resonance buffer held at this value
        bool caches = true;                 // the render caches on for the block
        bool targetsFollow = true;          // the buffers' knobs' targets set to their values, as a voice sets them
        int nonFiniteAt = -1;               // a sample of the right channel that is NaN (-1: none)
    };

    struct StandingBlockCase
    {
        const char* name;
        std::function<Between (int block)> between;
        int numBlocks = 12;
    };

    void PrintTo (const StandingBlockCase& c, std::ostream* os)     { *os << c.name; }

    constexpr int blockLength = 64;

    /** Stereo noise through the clean cascade in held blocks, every block's output in a row. */
    std::vector<float> filterHeldBlocks (const StandingBlockCase& c, bool cachesOn)
    {
        CreativeFilter filter;
        filter.prepare ({ FilterMeasurement::sampleRate, (juce::uint32) blockLength, 2 });
        filter.setFilterMode (1);
        filter.setCutoff (1000.0f);
        filter.setResonance (2.0f);
        filter.setDrive (0.0f);
        filter.setSlope (24.0f);
        filter.reset();

        juce::Random random (61);
        juce::AudioBuffer<float> buffer (2, blockLength);
        std::vector<float> out, cutoffs (blockLength), resonances (blockLength);

        for (int b = 0; b < c.numBlocks; ++b)
        {
            const auto in = c.between (b);
            const RenderCaches::ScopedSetting caches (cachesOn && in.caches);

            if (in.targetsFollow)
            {
                filter.setCutoff (in.cutoffMoves ? in.cutoff + 40.0f * (float) (blockLength - 1) : in.cutoff);

                if (in.resonance)
                    filter.setResonance (*in.resonance);
            }

            in.change (filter);

            for (int i = 0; i < blockLength; ++i)
            {
                cutoffs[(size_t) i] = in.cutoffMoves ? in.cutoff + 40.0f * (float) i : in.cutoff;
                resonances[(size_t) i] = in.resonance.value_or (0.0f);

                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            }

            if (in.nonFiniteAt >= 0)
                buffer.setSample (1, in.nonFiniteAt, std::numeric_limits<float>::quiet_NaN());

            filter.setModulationBuffers (cutoffs.data(), in.resonance ? resonances.data() : nullptr, nullptr, nullptr, in.coverage);
            filter.setModulationHeld ({ ! in.cutoffMoves, in.resonance.has_value(), false, false });

            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockLength);
        }

        return out;
    }

    class CreativeFilterStandingBlocks : public ::testing::TestWithParam<StandingBlockCase> {};
}

TEST_P (CreativeFilterStandingBlocks, WhatReachesTheFilterBetweenHeldBlocksIsHeardAsInThePlainRender)
{
    const auto& c = GetParam();
    const auto cached = filterHeldBlocks (c, true);
    const auto plain = filterHeldBlocks (c, false);
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// Each change reaches the filter after a few held blocks of the same inputs.
INSTANTIATE_TEST_SUITE_P (Changes, CreativeFilterStandingBlocks, ::testing::Values (
    StandingBlockCase { "nothing",                  [] (int) { return Between {}; } },
    StandingBlockCase { "cutoffHeldAnew",           fromBlock (5, Between { .cutoff = 7000.0f }) },
    StandingBlockCase { "cutoffHeldAnewForABlock",  atBlock (5, Between { .cutoff = 7000.0f }) },
    StandingBlockCase { "cutoffHeldAnewUnderItsTarget", atBlock (5, Between { .cutoff = 7000.0f, .targetsFollow = false }) },
    StandingBlockCase { "cutoffMovesForABlock",     atBlock (5, Between { .cutoffMoves = true }) },
    StandingBlockCase { "buffersCoverHalfABlock",   atBlock (5, Between { .coverage = 32 }) },
    StandingBlockCase { "resonanceHeldByABuffer",   fromBlock (5, Between { .resonance = 0.5f }) },
    // A buffer's value of 0 is what no buffer leaves in the inputs' values.
    StandingBlockCase { "resonanceBufferAtZero",    fromBlock (5, Between { .resonance = 0.0f, .targetsFollow = false }) },
    StandingBlockCase { "resonanceTargetMoves",     atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setResonance (4.0f); })) },
    StandingBlockCase { "slopeTargetMoves",         atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setSlope (48.0f); })) },
    StandingBlockCase { "driveTargetMoves",         atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setDrive (30.0f); })) },
    StandingBlockCase { "cutoffTargetMoves",        atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setCutoff (300.0f); })) },
    StandingBlockCase { "modeChanges",              atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setFilterMode (3); })) },
    StandingBlockCase { "snapRequested",            [] (int b)
                                                    {
                                                        return changing<Between> ([b] (CreativeFilter& f)
                                                        {
                                                            if (b == 4) f.setResonance (4.0f);
                                                            if (b == 5) f.requestSnap();
                                                        });
                                                    } },
    StandingBlockCase { "circuitChanges",           atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setType (0); })) },
    StandingBlockCase { "circuitTakenAtOnce",       atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.setType (0); f.applyPendingTypeNow(); })) },
    StandingBlockCase { "preparedAtAnotherRate",    atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.prepare ({ 96000.0, (juce::uint32) blockLength, 2 }); })) },
    StandingBlockCase { "reset",                    atBlock (5, changing<Between> ([] (CreativeFilter& f) { f.reset(); })) },
    // Sections switched off fade at every control tick, standing blocks' ticks too: heard when
    // they are switched on again.
    StandingBlockCase { "slopeDownAndUpAcrossTicks", [] (int b)
                                                    {
                                                        return changing<Between> ([b] (CreativeFilter& f)
                                                        {
                                                            if (b == 2) f.setSlope (12.0f);
                                                            if (b == 150) f.setSlope (24.0f);
                                                        });
                                                    }, 200 },
    StandingBlockCase { "cachesOffForABlock",       atBlock (5, Between { .cutoff = 7000.0f, .caches = false }) },
    // The right channel alone goes bad: silenced from there, both circuits sound again after.
    StandingBlockCase { "nonFiniteEarlyOnTheRight", atBlock (5, Between { .nonFiniteAt = 5 }) },
    StandingBlockCase { "nonFiniteLastOnTheRight",  atBlock (5, Between { .nonFiniteAt = blockLength - 1 }) }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace CreativeFilterStandingBlockTestFile
