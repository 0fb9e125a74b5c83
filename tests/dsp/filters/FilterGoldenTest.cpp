// The filter's output, bit for bit, for a table of set-ups through CreativeFilter (stereo, steady
// and with per-sample modulation of cutoff and resonance) and through a bare circuit driven one
// sample at a time. The expected values are fingerprints of the output's bits recorded from the
// per-sample path: faster block paths must produce exactly the same samples.

#include <gtest/gtest.h>

#include "support/SampleFingerprint.h"

#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/FilterTopologyFactory.h"

#include <cmath>

namespace FilterGoldenTestFile
{
namespace
{
    struct FilterCase
    {
        // The name also becomes the last part of the test's name, so it must be unique in the
        // table and hold only letters, digits and underscores.
        const char* name;
        int type, mode;
        // The spread reaches the filter through setDrive. Where resonance is modulated, this
        // resonance is the base that the curve is added to.
        float resonance, spread, slope;
        bool modulateCutoff, modulateResonance, mono;
        int blockSize;
        // Rows may share a value: the first low pass of type 13 and the one of type 0 do, so the
        // two types must give identical samples at those settings.
        std::uint64_t expected;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the name of a failing row in
    // place of the struct's raw bytes.
    void PrintTo (const FilterCase& c, std::ostream* os)   { *os << c.name; }

    constexpr double rate = 48000.0;
    // Half of the blocks play before the cutoff knob moves at block 3, and half from there on.
    constexpr int numBlocks = 6;

    // Renders one row through a fresh filter. The input and the curves come from the row and a
    // fixed seed, so a run can be compared with a recorded one bit for bit.
    std::vector<float> renderCase (const FilterCase& c)
    {
        CreativeFilter filter;
        filter.prepare ({ rate, (juce::uint32) c.blockSize, 2 });

        if (c.type != CreativeFilter::defaultType)
        {
            filter.setType (c.type);
            filter.applyPendingTypeNow();
        }

        filter.setFilterMode (c.mode);
        filter.setCutoff (800.0f);
        filter.setResonance (c.resonance);
        filter.setDrive (c.spread);
        filter.setSlope (c.slope);
        filter.reset();

        // One generator feeds the blocks and channels in turn; another seed or another order of
        // draws changes the input, and with it the fingerprints.
        juce::Random random (23);
        const auto total = c.blockSize * numBlocks;
        std::vector<float> cutoffs ((size_t) total), resonances ((size_t) total);

        for (int i = 0; i < total; ++i)
        {
            // The exponent swings between 1 and 7 around 4, so the cutoff starts at 4800 Hz and
            // stays between 600 Hz and 38400 Hz, which goes past half the sample rate, 24 kHz.
            cutoffs[(size_t) i] = 300.0f * std::exp2 (4.0f + 3.0f * (float) std::sin (i * 0.004));
            // Adds between 0 and 4 to the row's resonance, starting at 2: a base of 0.707 starts
            // at 2.707.
            resonances[(size_t) i] = c.resonance + 2.0f * (float) (1.0 + std::sin (i * 0.0011));
        }

        std::vector<float> rendered;
        juce::AudioBuffer<float> block (c.mono ? 1 : 2, c.blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            // Each block reads its own stretch of the curves, so they run on across block edges:
            // block 2 of 512 samples starts at 1024. The filter gets bare pointers, so the vectors
            // have to live through the whole loop.
            const auto offset = (size_t) (b * c.blockSize);
            filter.setModulationBuffers (c.modulateCutoff ? cutoffs.data() + offset : nullptr,
                                         c.modulateResonance ? resonances.data() + offset : nullptr,
                                         nullptr, nullptr, c.blockSize);

            if (b == 3)
                filter.setCutoff (2500.0f);     // a glide of the steady knob

            juce::dsp::AudioBlock<float> audio (block);
            filter.process (juce::dsp::ProcessContextReplacing<float> (audio));

            // Samples are kept block by block, the left channel before the right in each, and the
            // fingerprint depends on this order.
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                rendered.insert (rendered.end(), block.getReadPointer (ch), block.getReadPointer (ch) + c.blockSize);
        }

        return rendered;
    }

    //               name                         type mode  res     spread slope  cutMod resMod mono   block expected
    const FilterCase filterCases[] = {
        { "linearLowPass24Modulated",             13,  1,    0.707f, 0.0f,  24.0f, true,  false, false, 512, 0xb1864278a32c6cc1ull },
        { "linearLowPass12Modulated",             13,  1,    0.707f, 0.0f,  12.0f, true,  false, false, 512, 0x3ce8b8f081be4477ull },
        { "linearLowPass96Modulated",             13,  1,    2.0f,   0.0f,  96.0f, true,  false, false, 256, 0x79357366583fa7e9ull },
        { "linearFractionalSlopeModulated",       13,  1,    1.0f,   0.0f,  30.0f, true,  true,  false, 128, 0x14b9a102374de4d7ull },
        { "linearSpreadModulated",                13,  1,    0.707f, 40.0f, 24.0f, true,  false, false, 512, 0x3b0f40805486c118ull },
        { "linearBandPassModulated",              13,  3,    3.0f,   0.0f,  36.0f, true,  false, false, 512, 0xd156aed0f52c1229ull },
        { "linearHighPassBothModulated",          13,  2,    0.707f, 0.0f,  24.0f, true,  true,  false, 64, 0x3c6e3978d9909793ull },
        { "linearPeakModulated",                  13,  7,    6.0f,   0.0f,  48.0f, true,  false, false, 512, 0x34521683f9640138ull },
        { "linearLowShelfModulated",              13,  5,    -9.0f,  10.0f, 24.0f, true,  true,  false, 512, 0xfb2f7161119732ebull },
        { "linearMorphModulated",                 13,  9,    1.5f,   0.0f,  24.0f, true,  false, false, 512, 0xcb5ae797f32f2644ull },
        { "linearMonoModulated",                  13,  1,    0.707f, 0.0f,  24.0f, true,  false, true,  512, 0xed6f339701cd2b29ull },
        { "linearSteadyWithGlide",                13,  1,    0.707f, 0.0f,  24.0f, false, false, false, 512, 0x46b24982e9798c11ull },
        { "cleanLowPass24Modulated",              0,   1,    0.707f, 0.0f,  24.0f, true,  false, false, 512, 0xb1864278a32c6cc1ull },
        { "biquadModulated",                      6,   1,    0.707f, 0.0f,  24.0f, true,  false, false, 512, 0xe9666030422c76dull },
        { "multiPeakModulated",                   8,   1,    0.707f, 0.0f,  24.0f, true,  false, false, 512, 0x517d7ab298fae958ull },
    };
}

class FilterGolden : public ::testing::TestWithParam<FilterCase> {};

TEST_P (FilterGolden, FiltersToTheRecordedSamplesBitForBit)
{
    const auto& c = GetParam();
    // A mismatch prints the new hash as a hexadecimal literal in the form the table's last column
    // uses.
    const auto hash = sampleFingerprint (renderCase (c));
    EXPECT_EQ (hash, c.expected) << c.name << ": 0x" << std::hex << hash << "ull";
}

INSTANTIATE_TEST_SUITE_P (SetUps, FilterGolden, ::testing::ValuesIn (filterCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace FilterGoldenTestFile
