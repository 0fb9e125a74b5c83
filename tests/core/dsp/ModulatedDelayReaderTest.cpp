/*
 * Checks ModulatedDelayReader, which walks a table by one increment per output sample,
 * interpolating and optionally low-pass filtering on the way. The tests without the filter pin
 * down positions, interpolation and behaviour at the table's ends by exact comparison. Those with
 * it check how the cutoff follows the speed, and that the filter runs over the table samples
 * rather than the outputs. A reader keeps its position-dependent state and filters between calls,
 * so most tests start from a new one through makeReader. The last tests cover hostile numbers and
 * allocation.
 */
#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "core/dsp/ModulatedDelayReader.h"
#include "support/AllocationCounter.h"

#include <limits>

namespace
{
    juce::Array<float> constantIncrements (int count, float increment)
    {
        juce::Array<float> increments;

        for (int i = 0; i < count; ++i)
            increments.add (increment);

        return increments;
    }

    // Yields one output per increment. Output 0 is taken at start, and increment s moves the
    // position on after output s, so output s sits at start plus the increments before it.
    std::vector<float> readWith (ModulatedDelayReader& reader, std::vector<float>& table, float start,
                                 const juce::Array<float>& increments, bool wrap)
    {
        std::vector<float> out ((size_t) increments.size());
        reader.read (out.data(), table.data(), (int) table.size(), start, increments, wrap);
        return out;
    }

    ModulatedDelayReader makeReader (bool filterOn)
    {
        ModulatedDelayReader reader;
        reader.filterOn = filterOn;
        reader.reset (0.0f);
        return reader;
    }
}

//==============================================================================
TEST (ModulatedDelayReader, UnitIncrementsCopyTheTable)
{
    auto table = dsptest::noise (256, 1);
    auto reader = makeReader (false);
    const auto out = readWith (reader, table, 10.0f, constantIncrements (100, 1.0f), false);

    for (int s = 0; s < 100; ++s)
        ASSERT_EQ (out[(size_t) s], table[(size_t) (10 + s)]) << s;
}

TEST (ModulatedDelayReader, HalfIncrementsInterpolateNeighbours)
{
    auto table = dsptest::noise (256, 2);
    auto reader = makeReader (false);
    const auto out = readWith (reader, table, 4.0f, constantIncrements (100, 0.5f), false);

    for (int s = 0; s < 50; ++s)
    {
        // Even outputs land on whole positions and must match exactly; odd ones lie halfway and
        // must be the mean of the two neighbours.
        ASSERT_EQ (out[(size_t) (2 * s)], table[(size_t) (4 + s)]);
        ASSERT_FLOAT_EQ (out[(size_t) (2 * s + 1)], 0.5f * (table[(size_t) (4 + s)] + table[(size_t) (5 + s)]));
    }
}

struct EdgeCase
{
    float start, increment;
    bool wrap;
    std::vector<int> indices;
};

class ModulatedDelayReaderEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P (ModulatedDelayReaderEdges, WrapOrHoldAtTheEnds)
{
    const auto& c = GetParam();
    std::vector<float> table { 10, 11, 12, 13, 14, 15, 16, 17 };
    auto reader = makeReader (false);
    const auto out = readWith (reader, table, c.start, constantIncrements ((int) c.indices.size(), c.increment), c.wrap);

    for (size_t s = 0; s < c.indices.size(); ++s)
        EXPECT_EQ (out[s], table[(size_t) c.indices[s]]) << s;
}

// Positions are whole numbers, so each output equals one table entry. When wrapping, start 2 with
// step 3 visits 2, 5, 8, 11, 14, read as 2, 5, 0, 3, 6. When holding, only the read index is
// limited, not the position: start 9 goes 9, 8, 7, 6, 5 and reads 7, 7, 7, 6, 5.
INSTANTIATE_TEST_SUITE_P (Cases, ModulatedDelayReaderEdges, ::testing::Values (
    EdgeCase { 6.0f, 1.0f, true, { 6, 7, 0, 1, 2 } },
    EdgeCase { 6.0f, 1.0f, false, { 6, 7, 7, 7, 7 } },
    EdgeCase { 1.0f, -1.0f, true, { 1, 0, 7, 6, 5 } },
    EdgeCase { 1.0f, -1.0f, false, { 1, 0, 0, 0, 0 } },
    EdgeCase { 5.0f, -1.0f, false, { 5, 4, 3, 2, 1 } },
    EdgeCase { 2.0f, 3.0f, true, { 2, 5, 0, 3, 6 } },
    EdgeCase { -3.0f, 1.0f, true, { 0, 1, 2 } },           // a negative start is read from 0
    EdgeCase { 20.0f, 1.0f, true, { 4, 5, 6 } },           // a start past the end wraps
    EdgeCase { 9.0f, -1.0f, false, { 7, 7, 7, 6, 5 } },
    EdgeCase { 1.0e9f, -1.0f, false, { 7, 7, 7 } }));

//==============================================================================
TEST (ModulatedDelayReader, TurningAroundReloadsTheRawPair)
{
    auto table = dsptest::noise (256, 3);
    auto reader = makeReader (true);

    // Four steps of 2 lead from 100 to 108, where the sign flips. Output 4 is taken there from a
    // freshly loaded pair, and output 5, at 106, has been through the filter again.
    juce::Array<float> increments { 2.0f, 2.0f, 2.0f, 2.0f, -2.0f, -2.0f, -2.0f };
    const auto out = readWith (reader, table, 100.0f, increments, true);

    // The position is 108 at the turn: the output is the unfiltered table sample there.
    EXPECT_EQ (out[4], table[108]);
    EXPECT_NE (out[5], table[106]);
}

struct ResponseCase
{
    float speed;
    double tableFrequency;      // cycles per table sample
    double cutoff;              // expected cutoff, cycles per sample
};

class ModulatedDelayReaderResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P (ModulatedDelayReaderResponse, IsAFourthOrderLowPassAtTheSpeedsCutoff)
{
    const auto [speed, f, cutoff] = GetParam();
    const int numOutputs = 4000;
    // The table covers every position up to speed * 3999 with 64 samples to spare, so holding at
    // the end never affects the measurement.
    auto table = dsptest::sine ((int) (numOutputs * speed) + 64, f);
    auto reader = makeReader (true);

    const auto out = readWith (reader, table, 0.0f, constantIncrements (numOutputs, speed), false);

    // Measured over the table's time axis: output sample s sits at table position speed * s.
    const int settle = 1000, count = 2000;
    // Each listed case gives a whole number of cycles in the 2000 measured samples, for example
    // 0.1 * 3 * 2000 = 600, so the correlation is free of leakage.
    const auto outputFrequency = f * speed;
    const auto measured = dsptest::amplitudeAt (out.data(), settle, count, outputFrequency);
    // Two second-order sections in series multiply their gains: at the cutoff each gives 0.707,
    // together 0.5, which is the -6 dB of the third case.
    const auto expected = dsptest::butterworthGain (f, cutoff, 2) * dsptest::butterworthGain (f, cutoff, 2);

    EXPECT_NEAR (juce::Decibels::gainToDecibels (measured), juce::Decibels::gainToDecibels (expected), 0.05);
    EXPECT_NEAR (reader.getCutoffFraction(), cutoff, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Cases, ModulatedDelayReaderResponse, ::testing::Values (
    ResponseCase { 1.0f, 0.1, 0.45 },
    ResponseCase { 1.0f, 0.3, 0.45 },
    ResponseCase { 1.0f, 0.45, 0.45 },              // -6 dB at the cutoff
    ResponseCase { 3.0f, 0.1, 1.0 / 6.0 },          // filtered on the table, then decimated
    ResponseCase { 3.0f, 0.15, 1.0 / 6.0 },
    ResponseCase { 2.0f, 0.2, 0.25 }));

TEST (ModulatedDelayReader, FastPathFiltersEveryTableSamplePassedOver)
{
    auto table = dsptest::noise (1000, 4);
    auto reader = makeReader (true);
    const auto out = readWith (reader, table, 0.0f, constantIncrements (300, 3.0f), false);

    // The reference: the same two sections at 1/6 of the rate, run over the table from index 2
    // (the first pair is read raw), sampled at every third index.
    juce::dsp::StateVariableTPTFilter<float> reference[2];

    for (auto& section : reference)
    {
        section.prepare ({ 48000.0, 1024, 1 });
        // 8000 / 48000 is the 1/6 expected at speed 3. Only this ratio matters, not the rate
        // itself.
        section.setCutoffFrequency (8000.0f);
    }

    std::vector<float> filtered (table.size());

    for (size_t i = 2; i < table.size(); ++i)
        filtered[i] = reference[1].processSample (0, reference[0].processSample (0, table[i]));

    // The pair at indices 0 and 1 is loaded raw and output 0 is its first sample. Filtering starts
    // at index 2 from zero state, so comparison with the reference starts at output 1, index 3.
    EXPECT_EQ (out[0], table[0]);

    for (int s = 1; s < 300; ++s)
        ASSERT_FLOAT_EQ (out[(size_t) s], filtered[(size_t) (3 * s)]) << s;
}

TEST (ModulatedDelayReader, SmallSpeedChangesKeepTheCutoff)
{
    // The cutoff is half the speed, or half its reciprocal above 1, held within 0.025 and 0.45.
    // Small changes are ignored by their absolute size in speed: 0.504 is 0.8 % above 0.5 and
    // keeps the old cutoff, whereas 3.02 is only 0.7 % above 3.0 but updates it.
    const std::pair<float, float> steps[] = { { 0.5f, 0.25f }, { 0.504f, 0.25f }, { 0.52f, 0.26f },
                                              { 3.0f, 1.0f / 6.0f }, { 3.005f, 1.0f / 6.0f },
                                              { 3.02f, 0.5f / 3.02f }, { 100.0f, 0.025f },
                                              { 0.0f, 0.025f }, { 1.0f, 0.45f } };
    auto table = dsptest::noise (64, 5);
    auto reader = makeReader (true);

    for (const auto& [speed, cutoff] : steps)
    {
        std::vector<float> out (1);
        // One reader serves all the steps, since keeping a cutoff depends on the speed applied
        // before; the braces make a one-element increment array.
        reader.read (out.data(), table.data(), 64, 10.0f, { speed }, true);
        EXPECT_FLOAT_EQ (reader.getCutoffFraction(), cutoff) << speed;
    }
}

TEST (ModulatedDelayReader, ResetSilencesPointsAndFilters)
{
    auto loud = dsptest::noise (512, 6);
    std::vector<float> silence (512, 0.0f);
    auto reader = makeReader (true);

    readWith (reader, loud, 0.0f, constantIncrements (100, 1.0f), true);
    reader.reset (0.0f);
    // The second table is pure silence, so anything non-zero must come from points or filter state
    // left over from the loud read.
    const auto out = readWith (reader, silence, 0.0f, constantIncrements (100, 1.0f), true);

    for (auto v : out)
        ASSERT_EQ (v, 0.0f);
}

//==============================================================================
TEST (ModulatedDelayReader, BadInputNeverReadsOutsideTheTable)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    dsptest::GuardedTable table (dsptest::noise (32, 7));

    const float starts[] = { 0.0f, -1.0f, -1.0e6f, 31.9f, 32.0f, 1.0e9f, nan, -inf, inf };
    const juce::Array<float> incrementSets[] = {
        { 1.0f, 1.0f, 1.0f }, { -40.0f, -40.0f, -40.0f, 5.0f }, { 1.0e9f, -1.0e9f, 3.0e7f },
        { nan, 1.0f, inf, -inf, 2.5f }, { -0.3f, -0.3f, -70.0f, 0.2f }, { 16.5f, -16.5f, 16.5f }
    };

    for (const auto filterOn : { false, true })
        for (const auto wrap : { false, true })
            for (const auto start : starts)
                for (const auto& increments : incrementSets)
                {
                    auto reader = makeReader (filterOn);
                    std::vector<float> out ((size_t) increments.size());
                    reader.read (out.data(), table.data(), table.size(), start, increments, wrap);
                    // The second read starts with whatever state the bad input left in the reader,
                    // so a stored NaN or infinity would show up in its output.
                    reader.read (out.data(), table.data(), table.size(), start, increments, wrap);

                    // The table lies within -1 to 1 and the guards hold 42, so 2 separates the two
                    // while leaving room for filter overshoot. A NaN fails as well, because it
                    // compares false.
                    for (auto v : out)
                        ASSERT_LT (std::abs (v), 2.0f) << "start " << start << " wrap " << wrap << " filter " << filterOn;
                }

    ModulatedDelayReader reader;
    // Filled with ones so that the zeros expected below prove that an empty table still gets its
    // output written.
    std::vector<float> out (3, 1.0f);
    EXPECT_EQ (reader.read (out.data(), nullptr, 0, 0.0f, { 1.0f, 2.0f, 3.0f }, true), 0.0);
    EXPECT_EQ (out, std::vector<float> (3, 0.0f));
}

TEST (ModulatedDelayReader, ReadDoesNotAllocate)
{
    auto table = dsptest::noise (4096, 8);
    auto reader = makeReader (true);
    juce::Array<float> increments;

    // Speeds run from 0.5 to just under 3.5, so the counted reads cross speed 1 and keep changing
    // the cutoff.
    for (int i = 0; i < 512; ++i)
        increments.add (0.5f + 3.0f * (float) i / 512.0f);

    std::vector<float> out (512);

    AllocationCounter allocations;

    // Each block advances about 1022 samples, so the last one, starting at 3500, also wraps past
    // the end of the table.
    for (int block = 0; block < 8; ++block)
        reader.read (out.data(), table.data(), 4096, (float) (block * 500 % 4096), increments, true);

    EXPECT_EQ (allocations.count(), 0u);
}
