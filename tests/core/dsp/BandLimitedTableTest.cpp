#include <gtest/gtest.h>

#include "core/dsp/BandLimitedTable.h"

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
    /** Magnitudes of the DFT of x (double precision), normalised by the DC magnitude. */
    std::vector<double> normalisedMagnitudes (const std::vector<double>& x)
    {
        const auto n = x.size();
        std::vector<double> result (n);

        for (size_t k = 0; k < n; ++k)
        {
            std::complex<double> sum;

            for (size_t i = 0; i < n; ++i)
                sum += x[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) (k * i) / (double) n);

            result[k] = std::abs (sum);
        }

        const auto dc = result[0];

        for (auto& m : result)
            m /= dc;

        return result;
    }
}

//==============================================================================
TEST (BandLimitedTable, SharedStepFallsFromOneToItsFirstResidual)
{
    const auto& step = BandLimitedTable::getSharedStep();
    ASSERT_EQ (step.size(), 161);
    EXPECT_NEAR (step[0], 1.0f, 1.0e-6f);

    // step[i] = 1 + r[0] - r[i] with r the normalised running sum: the last value is r[0], the
    // first (small) value of the minimum-phase impulse.
    EXPECT_LT (std::abs (step[160]), 1.0e-3f);

    // The step happens within its first three zero crossings and settles towards 0 after.
    EXPECT_GT (step[8], 0.9f);
    EXPECT_LT (step[24], 0.2f);

    for (int i = 64; i < 161; ++i)
        EXPECT_LT (std::abs (step[i]), 0.05f) << i;
}

TEST (BandLimitedTable, StepIsTheIntegralOfAMinimumPhaseSincWithTheSameSpectrum)
{
    const auto& step = BandLimitedTable::getSharedStep();
    const auto n = (size_t) step.size();

    // The impulse behind the step: r[0], then the successive drops of the step.
    std::vector<double> impulse (n);
    impulse[0] = step[(int) n - 1];

    for (size_t i = 1; i < n; ++i)
        impulse[i] = (double) step[(int) i - 1] - (double) step[(int) i];

    // The Blackman-windowed sinc of +-9 zero crossings it was made from.
    std::vector<double> sinc (n);

    for (size_t i = 0; i < n; ++i)
    {
        const auto t = -9.0 + 18.0 * (double) i / (double) (n - 1);
        const auto a = 2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1);
        const auto s = t == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
        sinc[i] = s * (0.42 - 0.5 * std::cos (a) + 0.08 * std::cos (2.0 * a));
    }

    // Turning a filter minimum-phase keeps its magnitude response.
    const auto impulseMagnitudes = normalisedMagnitudes (impulse);
    const auto sincMagnitudes = normalisedMagnitudes (sinc);

    for (size_t k = 0; k <= n / 2; ++k)
        EXPECT_NEAR (impulseMagnitudes[k], sincMagnitudes[k], 1.0e-4) << "bin " << k;

    // ... while moving its energy to the start: with equal total energy (Parseval), every leading
    // stretch of a minimum-phase impulse holds at least as much energy as the linear-phase sinc's
    // (up to the small time aliasing of transforms no longer than the step).
    auto sincScale = 0.0;

    for (auto v : sinc)
        sincScale += v;

    auto impulseEnergy = 0.0, sincEnergy = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        impulseEnergy += impulse[i] * impulse[i];
        sincEnergy += (sinc[i] / sincScale) * (sinc[i] / sincScale);
        EXPECT_GE (impulseEnergy, sincEnergy - 2.0e-3 * 0.106) << i;
    }

    EXPECT_NEAR (impulseEnergy, sincEnergy, 1.0e-6);
}

TEST (BandLimitedTable, NewTableIsTheSharedStep)
{
    BandLimitedTable table;
    const auto& step = BandLimitedTable::getSharedStep();

    ASSERT_EQ (table.getLength(), step.size());
    EXPECT_EQ (table.getTable().getNumChannels(), 1);

    for (int i = 0; i < step.size(); ++i)
        EXPECT_EQ (table.getTable().getSample (0, i), step[i]);
}

//==============================================================================
struct LengthCase
{
    float factor, cutoff;
    int length;
};

class BandLimitedTableLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P (BandLimitedTableLength, FollowsTheCutoff)
{
    const auto [factor, cutoff, length] = GetParam();
    BandLimitedTable table;
    table.setOversamplingFactor (factor);
    table.setCutoff (cutoff);

    EXPECT_EQ (table.getLength(), length);
    EXPECT_EQ (table.getTable().getSample (0, 0), BandLimitedTable::getSharedStep()[0]);
}

// The wave-table builder's eleven octave bands (factor 4), and the cutoff clamps.
INSTANTIATE_TEST_SUITE_P (Cases, BandLimitedTableLength, ::testing::Values (
    LengthCase { 4.0f, 0.9f, 89 },       LengthCase { 4.0f, 0.45f, 178 },
    LengthCase { 4.0f, 0.225f, 357 },    LengthCase { 4.0f, 0.112f, 718 },
    LengthCase { 4.0f, 0.056f, 1437 },   LengthCase { 4.0f, 0.028f, 2875 },
    LengthCase { 4.0f, 0.014f, 5750 },   LengthCase { 4.0f, 0.007f, 11500 },
    LengthCase { 4.0f, 0.0035f, 23000 }, LengthCase { 4.0f, 0.00175f, 46000 },
    LengthCase { 4.0f, 0.000875f, 80500 },
    LengthCase { 8.0f, 0.5f, 80 },
    LengthCase { 4.0f, 2.0f, 80 },       LengthCase { 8.0f, 2.0f, 40 },
    LengthCase { 4.0f, 0.0001f, 80500 }));

TEST (BandLimitedTable, CutoffIsClamped)
{
    BandLimitedTable table;
    table.setCutoff (0.0001f);
    EXPECT_EQ (table.getCutoff(), 0.001f);
    table.setCutoff (2.0f);
    EXPECT_EQ (table.getCutoff(), 1.0f);
    table.setCutoff (std::nanf (""));
    EXPECT_EQ (table.getCutoff(), 0.001f);

    table.setOversamplingFactor (0.0f);
    EXPECT_EQ (table.getOversamplingFactor(), 1.0f);
    table.setOversamplingFactor (std::nanf (""));
    EXPECT_EQ (table.getOversamplingFactor(), 8.0f);
}

TEST (BandLimitedTable, ResamplesByLinearInterpolationWithoutReadingPastTheEnd)
{
    const auto& step = BandLimitedTable::getSharedStep();
    BandLimitedTable table;
    table.setOversamplingFactor (4.0f);

    // Cutoff 0.5 at factor 4 gives the step's own length: an exact copy.
    table.setCutoff (0.5f);
    ASSERT_EQ (table.getLength(), 161);

    for (int i = 0; i < 161; ++i)
        EXPECT_EQ (table.getTable().getSample (0, i), step[i]);

    // Half of it gives twice the length: the step's samples with their midpoints between, and
    // the last value held at the step's end.
    table.setCutoff (0.25f);
    ASSERT_EQ (table.getLength(), 322);

    for (int i = 0; i < 160; ++i)
    {
        EXPECT_FLOAT_EQ (table.getTable().getSample (0, 2 * i), step[i]);
        EXPECT_FLOAT_EQ (table.getTable().getSample (0, 2 * i + 1), 0.5f * (step[i] + step[i + 1]));
    }

    EXPECT_FLOAT_EQ (table.getTable().getSample (0, 320), step[160]);
    EXPECT_FLOAT_EQ (table.getTable().getSample (0, 321), step[160]);
}

TEST (BandLimitedTable, ConcurrentFirstUsesShareOneStep)
{
    std::vector<const juce::Array<float>*> seen (8, nullptr);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&seen, t]
        {
            BandLimitedTable table;
            table.setCutoff (0.3f);
            seen[t] = &BandLimitedTable::getSharedStep();
        });

    for (auto& thread : threads)
        thread.join();

    for (auto* step : seen)
    {
        EXPECT_EQ (step, &BandLimitedTable::getSharedStep());
        EXPECT_EQ (step->size(), 161);
    }
}
