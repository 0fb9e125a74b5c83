/*
 * Tests a cascade of state-variable sections and its linear variant against a closed-form
 * response, against the curve it reports for display, and against separately built cascades that
 * should sound the same. Cascades come from one builder that leaves them just past a control tick,
 * with the structure for their mode and slope in place. The later tests then move the mode or the
 * knobs away from that point, where kept values could go stale. The last group renders whole knob
 * sequences with and without caches and compares the two.
 */
#include <gtest/gtest.h>

#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/FilterMeasurement.h"
#include "support/RenderBothWays.h"

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

using namespace FilterMeasurement;

namespace
{
    std::unique_ptr<CleanSVF> makeCascade (bool linear, int mode, float cutoff, float knob2, float spread, float slope,
                                           float channel = 0.0f)
    {
        std::unique_ptr<CleanSVF> svf = linear ? std::make_unique<LinearSVF>() : std::make_unique<CleanSVF>();
        svf->setChannel (channel);
        prepare (*svf);
        svf->setFilterMode (mode);
        // Restarting the counter makes the next setParameters call a control tick, so the section
        // structure follows the slope at once. Otherwise it could wait for a later call, and the
        // tests would measure the structure from before.
        svf->restartControlCounter();
        svf->setParameters (cutoff, knob2, spread, slope);
        return svf;
    }

    // The qualities rise with the section index: two sections give 1 / (2 cos 22.5°) = 0.5412 and
    // 1 / (2 cos 67.5°) = 1.3066. Their product is 0.7071, as it is for any count, which puts the
    // plain cascade at -3 dB at the cutoff.
    double butterworthQ (int count, int section)
    {
        return 1.0 / (2.0 * std::cos ((2.0 * section + 1.0) * juce::MathConstants<double>::pi / (4.0 * count)));
    }

    /** The textbook response: whole sections of the analog state-variable prototype with Butterworth
        qualities, the resonance knob's -3..24 dB (+3 dB) shared among the sections, the band-pass
        normalised to unit peak, shelves and peak splitting their boost evenly.
    */
    double analyticCascade (int mode, double f, double fc, int sections, double knob2, double slope)
    {
        const auto w = warpedRatio (f, fc);
        const auto shelf = mode >= 5 && mode <= 7;
        // The sqrt (2) cancels the Butterworth -3 dB, so the low-pass gain at the cutoff equals
        // the knob's own level whatever the section count. Knob 3 gives 3 * 2.7 - 3 = 5.1 dB
        // there, whether one section carries it or eight share it.
        const auto r = shelf ? 1.0 : std::pow (10.0, ((knob2 * 2.7 - 3.0) / 20.0 + std::log10 (std::sqrt (2.0))) / sections);
        const auto boost = shelf ? std::pow (10.0, knob2 / 20.0 / sections) : 1.0;
        // The peak mode reads the slope knob as its width: 12 gives Q 0.707, 48 about 4.69 and 96
        // exactly 10. The boost then scales that quality, so 12 dB at slope 96 works with 10 *
        // 10^0.3, about 19.95.
        const auto peakQ = (slope / 12.0 - 1.0) / 7.0 * 9.293 + 0.707;
        double product = 1.0;

        for (int i = 0; i < sections; ++i)
        {
            const auto q = mode == 7 ? peakQ * std::pow (10.0, knob2 / 40.0) : r * butterworthQ (sections, i);
            const std::complex<double> d (1.0 - w * w, w / q);
            // The band-pass carries the factor w / q, so it is 1 at the cutoff whatever the
            // quality. That is why the peak mode reaches exactly its boost there: 1 + (boost - 1)
            // * 1.
            const auto lp = 1.0 / d, hp = -w * w / d, bp = std::complex<double> (0.0, w / q) / d;
            std::complex<double> h;

            switch (mode)
            {
                case 2:  h = hp; break;
                case 3:  h = bp; break;
                case 4:  h = lp + hp; break;
                case 5:  h = 1.0 + (boost - 1.0) * lp; break;
                case 6:  h = 1.0 + (boost - 1.0) * hp; break;
                case 7:  h = 1.0 + (boost - 1.0) * bp; break;
                default: h = lp; break;
            }

            product *= std::abs (h);
        }

        return product;
    }

    // The section count is written out here and not asked of the filter, so a cascade that runs
    // the wrong number of sections shows up as a response that misses the reference.
    struct ResponseCase
    {
        int mode;
        float slope;
        int sections;       // whole sections the slope gives in this mode
        float knob2;        // resonance, or boost in dB in the shelf modes
        float cutoff;
    };

    // Shelf modes 5 and 6 use fewer sections for steeper slopes: 96 dB gives one, 96 * 4 / 7 four.
    const ResponseCase responseCases[] = {
        { 1, 12.0f, 1, 0.707f, 1000.0f }, { 1, 24.0f, 2, 0.707f, 1000.0f }, { 1, 48.0f, 4, 3.0f, 1000.0f }, { 1, 96.0f, 8, 0.707f, 1000.0f },
        { 2, 12.0f, 1, 0.707f, 1000.0f }, { 2, 24.0f, 2, 5.0f, 2000.0f },   { 2, 48.0f, 4, 0.707f, 1000.0f }, { 2, 96.0f, 8, 0.707f, 5000.0f },
        { 3, 12.0f, 1, 0.707f, 1000.0f }, { 3, 24.0f, 2, 4.0f, 1000.0f },   { 3, 48.0f, 4, 0.707f, 3000.0f }, { 3, 96.0f, 8, 0.707f, 1000.0f },
        { 4, 12.0f, 1, 0.707f, 1000.0f }, { 4, 24.0f, 2, 0.707f, 1000.0f }, { 4, 48.0f, 4, 2.0f, 1000.0f },   { 4, 96.0f, 8, 0.707f, 1000.0f },
        { 5, 96.0f, 1, 12.0f, 1000.0f },  { 5, 96.0f * 4.0f / 7.0f, 4, -9.0f, 500.0f }, { 5, 96.0f * 6.0f / 7.0f, 2, 6.0f, 1000.0f },
        { 6, 96.0f, 1, 12.0f, 1000.0f },  { 6, 96.0f * 4.0f / 7.0f, 4, -9.0f, 4000.0f }, { 6, 96.0f * 6.0f / 7.0f, 2, 6.0f, 1000.0f },
        { 7, 12.0f, 1, 9.0f, 1000.0f },   { 7, 48.0f, 1, -6.0f, 2000.0f },  { 7, 96.0f, 1, 12.0f, 1000.0f },
    };
}

//==============================================================================
TEST (CleanSVF, SectionQualitiesFollowTheButterworthTableForTheSlope)
{
    auto one = makeCascade (false, 1, 1000.0f, 0.707f, 0.0f, 12.0f);
    EXPECT_EQ (one->getActiveStages(), 1);
    EXPECT_NEAR (one->getStageQ (0), 0.7071f, 1e-4f);

    auto two = makeCascade (false, 1, 1000.0f, 0.707f, 0.0f, 24.0f);
    EXPECT_EQ (two->getActiveStages(), 2);
    EXPECT_NEAR (two->getStageQ (0), 0.5412f, 1e-4f);
    EXPECT_NEAR (two->getStageQ (1), 1.3066f, 1e-4f);

    // 18 dB is one and a half sections: the second runs at half amount but already has the quality
    // it would have in a full two-section cascade, so the qualities come from the count rounded
    // up.
    auto half = makeCascade (false, 1, 1000.0f, 0.707f, 0.0f, 18.0f);
    EXPECT_EQ (half->getActiveStages(), 2);
    EXPECT_NEAR (half->getStageAmount (0), 1.0f, 1e-6f);
    EXPECT_NEAR (half->getStageAmount (1), 0.5f, 1e-5f);
    EXPECT_NEAR (half->getStageQ (1), 1.3066f, 1e-4f);
}

TEST (CleanSVF, MeasuredResponseMatchesDisplayAndAnalyticForEveryMode)
{
    for (const auto linear : { false, true })
    {
        for (const auto& c : responseCases)
        {
            SCOPED_TRACE (juce::String (linear ? "LinearSVF" : "CleanSVF") + " mode " + juce::String (c.mode)
                          + " slope " + juce::String (c.slope) + " knob2 " + juce::String (c.knob2));

            // The spread stays at 0 because the reference knows one cutoff; any detuning would
            // shift the measured curve away from it.
            auto svf = makeCascade (linear, c.mode, c.cutoff, c.knob2, 0.0f, c.slope);
            const auto response = impulseResponse (*svf);

            for (const auto f : logFrequencies())
            {
                const auto analytic = toDb (analyticCascade (c.mode, f, c.cutoff, c.sections, c.knob2, c.slope));

                if (analytic < -60.0)
                    continue;

                const auto measured = toDb (magnitudeAt (response, f));
                EXPECT_NEAR (measured, analytic, 0.2) << f << " Hz";
                EXPECT_NEAR (measured, toDb (svf->getMagnitudeForFrequency ((float) f, (float) sampleRate)), 0.2) << f << " Hz";
            }
        }
    }
}

TEST (CleanSVF, ModesOutsideTheMenuRunAsLowPass)
{
    juce::Random random (3);
    std::vector<float> noise (2048);

    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    // Builds a new cascade for each mode and filters a copy of the noise, so the runs start from
    // the same state and input and can be compared exactly.
    const auto run = [&] (int mode)
    {
        auto svf = makeCascade (false, mode, 1500.0f, 2.0f, 0.0f, 36.0f);
        auto out = noise;
        svf->processBlock (out.data(), (int) out.size());
        return out;
    };

    const auto lowPass = run (1);

    for (const auto mode : { 0, 8, 99, -4 })
        EXPECT_EQ (run (mode), lowPass) << "mode " << mode;
}

TEST (CleanSVF, SpreadDetunesLeftDownAndRightUpByHalfTheSpreadInOctaves)
{
    juce::Random random (7);
    std::vector<float> noise (4096);

    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    const auto run = [&] (float cutoff, float spread, float channel)
    {
        auto svf = makeCascade (false, 1, cutoff, 0.707f, spread, 24.0f, channel);
        auto out = noise;

        for (auto& x : out)
            x = svf->processSample (x);

        return out;
    };

    const auto left = run (1000.0f, 100.0f, 0.0f), right = run (1000.0f, 100.0f, 1.0f);
    // Spread 100 puts the channels one octave apart, half to each side: 1000 / sqrt (2) = 707.107
    // Hz on the left and 1000 * sqrt (2) = 1414.214 Hz on the right. The tolerance covers the
    // rounding of these typed cutoffs.
    const auto lower = run (707.107f, 0.0f, 0.0f), upper = run (1414.214f, 0.0f, 0.0f);

    for (size_t i = 0; i < noise.size(); ++i)
    {
        ASSERT_NEAR (left[i], lower[i], 1e-5f) << i;
        ASSERT_NEAR (right[i], upper[i], 1e-5f) << i;
    }
}

TEST (CleanSVF, ShelfPeakAndLimitsAtTheExtremes)
{
    auto highShelf = makeCascade (false, 6, 1000.0f, 12.0f, 0.0f, 96.0f);
    EXPECT_EQ (highShelf->getActiveStages(), 1);
    EXPECT_NEAR (toDb (magnitudeAt (impulseResponse (*highShelf), 15000.0)), 12.0, 0.1);

    auto peak = makeCascade (false, 7, 1000.0f, 0.0f, 0.0f, 96.0f);
    EXPECT_NEAR (peak->getPeakQ(), 10.0f, 1e-4f);
    EXPECT_NEAR (peak->getEffectiveStageQ (0), 10.0f, 1e-3f);

    auto boostedPeak = makeCascade (false, 7, 1000.0f, 12.0f, 0.0f, 96.0f);
    EXPECT_NEAR (toDb (magnitudeAt (impulseResponse (*boostedPeak), 1000.0)), 12.0, 0.05);

    auto top = makeCascade (false, 1, 25000.0f, 0.707f, 0.0f, 12.0f);
    // A cutoff of 25 kHz lies above half the 44.1 kHz rate, where the bilinear mapping has no
    // meaning. It is held at 0.49 of the rate, 0.49 * 44100 = 21609 Hz.
    EXPECT_NEAR (top->getEffectiveCutoff(), 21609.0f, 0.01f);
}

TEST (CleanSVF, PeakBelowItsSlopeRangeKeepsAPositiveQuality)
{
    // Slope 1 (an owner's initial value) would give a negative peak quality.
    auto peak = makeCascade (false, 7, 1000.0f, 6.0f, 0.0f, 1.0f);
    // The straight line through the slope range would give (1 / 12 - 1) / 7 * 9.293 + 0.707, about
    // -0.51, at slope 1. The quality stays at its slope 12 value instead, and the peak still
    // reaches its full boost.
    EXPECT_NEAR (peak->getPeakQ(), 0.707f, 1e-4f);
    EXPECT_NEAR (toDb (magnitudeAt (impulseResponse (*peak), 1000.0)), 6.0, 0.05);
}

TEST (CleanSVF, SlopesBeyondTheKnobStayWithinEightSections)
{
    // At 12 dB per section, a slope of 200 would ask for 17 sections. The display is checked as
    // well as the audio, since it has to cope with the same slopes.
    for (const auto slope : { 97.0f, 200.0f, 1.0e6f, -50.0f })
    {
        auto svf = makeCascade (false, 1, 1000.0f, 0.707f, 0.0f, slope);
        EXPECT_LE (svf->getActiveStages(), 8);

        for (const auto h : impulseResponse (*svf, 4096))
            ASSERT_TRUE (std::isfinite (h)) << slope;

        EXPECT_TRUE (std::isfinite (svf->getMagnitudeForFrequency (1000.0f, 44100.0f))) << slope;
    }
}

TEST (CleanSVF, ModeChangeIsHeardAtOnceWithSteadyKnobs)
{
    for (const auto linear : { false, true })
    {
        for (const auto newMode : { 2, 6, 7 })
        {
            auto svf = makeCascade (linear, 1, 1000.0f, 3.0f, 0.0f, 48.0f);

            // Knobs held: the control counter is mid-period when the mode changes.
            for (int i = 0; i < 10; ++i)
                svf->setParameters (1000.0f, 3.0f, 0.0f, 48.0f);

            // The builder's call was a tick and ten more followed, so the next is still far off.
            // The new mode also reads the knobs anew: 3 is a resonance in mode 2 but a boost in dB
            // in modes 6 and 7. Waiting for the tick would leave the old structure sounding and
            // break the exact match with the reference.
            svf->setFilterMode (newMode);

            auto reference = makeCascade (linear, newMode, 1000.0f, 3.0f, 0.0f, 48.0f);
            EXPECT_EQ (impulseResponse (*svf, 2048), impulseResponse (*reference, 2048))
                << (linear ? "linear" : "clean") << " mode " << newMode;
        }
    }
}

TEST (LinearSVF, DisplayIgnoresTheSpreadWhileTheAudioIsDetuned)
{
    auto linear = makeCascade (true, 1, 1000.0f, 0.707f, 100.0f, 24.0f);
    auto unspread = makeCascade (true, 1, 1000.0f, 0.707f, 0.0f, 24.0f);
    auto clean = makeCascade (false, 1, 1000.0f, 0.707f, 100.0f, 24.0f);

    EXPECT_FLOAT_EQ (linear->getMagnitudeForFrequency (2000.0f, 44100.0f), unspread->getMagnitudeForFrequency (2000.0f, 44100.0f));
    // The left channel's cutoff drops half an octave to 707 Hz. On a 24 dB per octave slope that
    // is about 12 dB less at 2 kHz, roughly a quarter of the magnitude, so the bound of one half
    // leaves ample room.
    EXPECT_LT (clean->getMagnitudeForFrequency (2000.0f, 44100.0f), 0.5f * linear->getMagnitudeForFrequency (2000.0f, 44100.0f));
}

namespace
{
    /** Knobs held for a stretch of a stream, set again every few samples as a voice sets them. */
    struct KnobStretch
    {
        float cutoff, resonance, spread, slope;
        double rate = 0.0;          // prepared at this rate first (0: as before)
    };

    struct KnobSequence
    {
        // Also becomes part of the test's name, so it has to be unique in the list and made of
        // letters, digits and underscores.
        const char* name;
        int mode;
        float channel;
        std::vector<KnobStretch> stretches;
    };

    void PrintTo (const KnobSequence& s, std::ostream* os)     { *os << s.name; }

    /** Noise through the cascade, each stretch 2048 samples long with its knobs set before every
        piece of 16 samples (so the structure's control ticks pass within each stretch).
    */
    std::vector<float> filterThrough (const KnobSequence& s)
    {
        // The cascade and the noise generator are created inside the function, so rendering a
        // sequence twice starts from the same state and draws the same samples. Moving either
        // outside would make the two renders differ for reasons unrelated to the caches.
        auto svf = makeCascade (false, s.mode, s.stretches.front().cutoff, s.stretches.front().resonance,
                                s.stretches.front().spread, s.stretches.front().slope, s.channel);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> out;

        for (const auto& k : s.stretches)
        {
            // Preparing again in mid-stream changes the rate under an unchanged cutoff, so terms
            // kept from the old rate no longer hold even though the knobs compare equal.
            if (k.rate > 0.0)
                prepare (*svf, k.rate);

            // 128 pieces make 128 knob calls per stretch, enough for two control ticks at one
            // every 64 calls.
            for (int piece = 0; piece < 2048 / 16; ++piece)
            {
                float samples[16];

                for (auto& x : samples)
                    x = noise (random);

                svf->setParameters (k.cutoff, k.resonance, k.spread, k.slope);
                svf->processBlock (samples, 16);
                out.insert (out.end(), samples, samples + 16);
            }
        }

        return out;
    }

    class CleanSVFKeptTerms : public ::testing::TestWithParam<KnobSequence> {};
}

TEST_P (CleanSVFKeptTerms, KnobsSetAgainKeepTheTermsAndAnyMoveWorksThemOutAsThePlainFilterDoes)
{
    const auto& s = GetParam();
    const auto [kept, plain] = renderWithAndWithoutCaches ([&s] { return filterThrough (s); });
    expectPlaysAsThePlainRender (kept, plain, s.name);
}

// Most sequences hold the cutoff while something else moves, which would expose terms kept on the
// strength of the cutoff alone. Those that return to their first setting also catch terms left
// over from the middle stretch. The spread case uses the right channel, where 80 raises the cutoff
// by 0.4 octave to about 1320 Hz.
INSTANTIATE_TEST_SUITE_P (Moves, CleanSVFKeptTerms, ::testing::Values (
    KnobSequence { "cutoffMovesAndComesBack",   1, 0.0f, { { 1000.0f, 0.707f, 0.0f, 24.0f }, { 1500.0f, 0.707f, 0.0f, 24.0f },
                                                           { 1000.0f, 0.707f, 0.0f, 24.0f } } },
    KnobSequence { "resonanceMovesAtOneCutoff", 1, 0.0f, { { 1000.0f, 0.707f, 0.0f, 24.0f }, { 1000.0f, 6.0f, 0.0f, 24.0f },
                                                           { 1000.0f, 0.707f, 0.0f, 24.0f } } },
    KnobSequence { "boostMovesAtOneCutoff",     5, 0.0f, { { 1000.0f, 6.0f, 0.0f, 48.0f }, { 1000.0f, -9.0f, 0.0f, 48.0f } } },
    KnobSequence { "slopeMovesAtOneCutoff",     1, 0.0f, { { 1000.0f, 2.0f, 0.0f, 24.0f }, { 1000.0f, 2.0f, 0.0f, 60.0f },
                                                           { 1000.0f, 2.0f, 0.0f, 24.0f } } },
    KnobSequence { "spreadMovesAtOneCutoff",    2, 1.0f, { { 1000.0f, 0.707f, 0.0f, 24.0f }, { 1000.0f, 0.707f, 80.0f, 24.0f },
                                                           { 1000.0f, 0.707f, 0.0f, 24.0f } } },
    KnobSequence { "rateMovesAtOneCutoff",      1, 0.0f, { { 12000.0f, 0.707f, 0.0f, 24.0f }, { 12000.0f, 0.707f, 0.0f, 24.0f, 96000.0 },
                                                           { 12000.0f, 0.707f, 0.0f, 24.0f, 44100.0 } } }),
    [] (const auto& info) { return std::string (info.param.name); });
