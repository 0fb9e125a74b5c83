#include <gtest/gtest.h>

#include "dsp/filters/FlowFilter.h"
#include "dsp/filters/FilterMeasurement.h"
#include "support/BlockSchedule.h"
#include "support/RenderBothWays.h"

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// A voice hands its filter the same knob values block after block, the cutoff held by a buffer of
// one value. Whatever moves between such blocks, in the values handed over or in the targets set
// from elsewhere, is heard as it is without the render caches.

namespace FlowFilterHandedKnobsTestFile
{

namespace
{
    /** What reaches the filter before a block: a change of its own, and the knobs handed over. */
    struct Handed
    {
        std::function<void (FlowFilter&)> change = [] (FlowFilter&) {};
        float cutoff = 5000.0f;
        float resonance = 2.0f;
        float drive = 10.0f;
        float slope = 24.0f;
        bool caches = true;     // the render caches on for the block
    };

    struct HandedKnobsCase
    {
        const char* name;
        std::function<Handed (int block)> handed;
        int numBlocks = 12;
    };

    void PrintTo (const HandedKnobsCase& c, std::ostream* os)     { *os << c.name; }

    constexpr int blockLength = 64;

    /** Stereo noise through the clean cascade, the knobs handed over as a voice hands them, every
        block's output in a row.
    */
    std::vector<float> filterHandedBlocks (const HandedKnobsCase& c, bool cachesOn)
    {
        FlowFilter filter;
        filter.prepare ({ FilterMeasurement::sampleRate, (juce::uint32) blockLength, 2 });
        filter.setFilterMode (1);
        filter.reset();

        juce::Random random (29);
        juce::AudioBuffer<float> buffer (2, blockLength);
        std::vector<float> out, cutoffs (blockLength);

        for (int b = 0; b < c.numBlocks; ++b)
        {
            const auto in = c.handed (b);
            const RenderCaches::ScopedSetting caches (cachesOn && in.caches);

            in.change (filter);

            for (int i = 0; i < blockLength; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            std::fill (cutoffs.begin(), cutoffs.end(), in.cutoff);

            FlowFilter::KnobValues knobs;
            knobs.values = { in.cutoff, in.resonance, in.drive, in.slope };
            knobs.perSample[0] = cutoffs.data();
            knobs.heldOver[0] = true;

            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (knobs, juce::dsp::ProcessContextReplacing<float> (block));

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockLength);
        }

        return out;
    }

    class FlowFilterHandedKnobs : public ::testing::TestWithParam<HandedKnobsCase> {};
}

TEST_P (FlowFilterHandedKnobs, WhatMovesBetweenBlocksOfTheSameKnobsIsHeardAsInThePlainRender)
{
    const auto& c = GetParam();
    const auto cached = filterHandedBlocks (c, true);
    const auto plain = filterHandedBlocks (c, false);
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// Each change reaches the filter after a few blocks of the same knobs.
INSTANTIATE_TEST_SUITE_P (Changes, FlowFilterHandedKnobs, ::testing::Values (
    HandedKnobsCase { "nothing",                    [] (int) { return Handed {}; } },
    HandedKnobsCase { "cutoffHandedAnew",           fromBlock (5, Handed { .cutoff = 7000.0f }) },
    HandedKnobsCase { "cutoffHandedAnewForABlock",  atBlock (5, Handed { .cutoff = 7000.0f }) },
    HandedKnobsCase { "resonanceHandedAnew",        fromBlock (5, Handed { .resonance = 4.0f }) },
    HandedKnobsCase { "resonanceHandedForABlock",   atBlock (5, Handed { .resonance = 4.0f }) },
    HandedKnobsCase { "driveHandedAnew",            fromBlock (5, Handed { .drive = 40.0f }) },
    HandedKnobsCase { "slopeHandedAnew",            fromBlock (5, Handed { .slope = 48.0f }) },
    // -0 and 0 are one target: handed after each other they leave it as it is.
    HandedKnobsCase { "resonanceSignFlipsAtZero",   [] (int b) { return Handed { .resonance = b % 2 == 0 ? 0.0f : -0.0f }; } },
    // A value the targets refuse leaves them where the last one set them.
    HandedKnobsCase { "resonanceNotFinite",         fromBlock (5, Handed { .resonance = std::numeric_limits<float>::quiet_NaN() }) },
    HandedKnobsCase { "driveNotFiniteForABlock",    atBlock (5, Handed { .drive = std::numeric_limits<float>::infinity() }) },
    // Targets set from elsewhere between blocks: the next block's knobs set them back.
    HandedKnobsCase { "cutoffTargetSetElsewhere",   atBlock (5, changing<Handed> ([] (FlowFilter& f) { f.setCutoff (300.0f); })) },
    HandedKnobsCase { "resonanceTargetSetElsewhere", atBlock (5, changing<Handed> ([] (FlowFilter& f) { f.setResonance (6.0f); })) },
    HandedKnobsCase { "driveTargetSetElsewhere",    atBlock (5, changing<Handed> ([] (FlowFilter& f) { f.setDrive (60.0f); })) },
    HandedKnobsCase { "targetsSetElsewhereAndBack", atBlock (5, changing<Handed> ([] (FlowFilter& f) { f.setDrive (60.0f); f.setDrive (10.0f); })) },
    HandedKnobsCase { "snapRequested",              [] (int b)
                                                    {
                                                        return changing<Handed> ([b] (FlowFilter& f)
                                                        {
                                                            if (b == 4) f.setResonance (6.0f);
                                                            if (b == 5) f.requestSnap();
                                                        });
                                                    } },
    HandedKnobsCase { "reset",                      atBlock (5, changing<Handed> ([] (FlowFilter& f) { f.reset(); })) },
    HandedKnobsCase { "cachesOffForABlock",         atBlock (5, Handed { .cutoff = 7000.0f, .caches = false }) },
    HandedKnobsCase { "targetSetWhileCachesOff",    [] (int b)
                                                    {
                                                        auto handed = changing<Handed> ([b] (FlowFilter& f) { if (b == 5) f.setResonance (6.0f); });
                                                        handed.caches = b != 5;
                                                        return handed;
                                                    } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace FlowFilterHandedKnobsTestFile
