/*
 * Checks two comb filters, partly by reading back their derived settings and partly by measuring
 * what they play. The two make helpers build a prepared filter with its mode and knobs set, so
 * tests can go straight to getters or sound. Pitch and overtones are read from an impulse response
 * scanned by frequency, decay from the energy still coming out under silent input. The filters
 * hold their ringing between calls, so each case builds a fresh one and the order of samples fed
 * to it matters.
 */
#include <gtest/gtest.h>

#include "dsp/filters/AdvancedComb.h"
#include "dsp/filters/CombResonator.h"
#include "dsp/filters/FilterMeasurement.h"

using namespace FilterMeasurement;

namespace
{
    // The defaults leave the loop plain: drive 50 is an input gain of 1 and brightness 100 the
    // highest damping corner, as the travel test below confirms.
    std::unique_ptr<CombResonator> makeComb (float pitch, float resonance, float drive = 50.0f, float brightness = 100.0f, int mode = 1)
    {
        auto comb = std::make_unique<CombResonator>();
        prepare (*comb);
        comb->setFilterMode (mode);
        comb->setParameters (pitch, resonance, drive, brightness);
        return comb;
    }

    /** The frequency and level of the largest response in a range, from a long impulse response. */
    std::pair<double, double> strongest (const std::vector<float>& response, double low, double high)
    {
        // A silent response never beats level 0, so the result is then the low end of the range
        // with level 0. Peaks are found only to the 0.25 Hz grid, which starts at low, so
        // tolerances must allow for that.
        double best = low, bestLevel = 0.0;

        for (auto f = low; f <= high; f += 0.25)
        {
            const auto level = magnitudeAt (response, f);

            if (level > bestLevel)
            {
                bestLevel = level;
                best = f;
            }
        }

        return { best, bestLevel };
    }

    // Feeds silence, so the sum holds only what the circuit was still ringing with. It advances
    // the circuit by n samples.
    double energy (FilterTopology& circuit, int n)
    {
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += juce::square ((double) circuit.processSample (0.0f));

        return sum;
    }
}

//==============================================================================
TEST (CombResonator, PitchFollowsTheCutoffWithinTwentyHertzAndNinetyPercentOfNyquist)
{
    // At 44100 Hz the delay is the rate over the pitch: 441 Hz gives 100 samples. A cutoff of 10
    // is raised to 20 Hz (2205 samples), and 30000 is lowered to 0.9 * 22050 = 19845 Hz.
    const struct { float cutoff, pitch, delay; } cases[] = {
        { 10.0f, 20.0f, 2205.0f }, { 20.0f, 20.0f, 2205.0f }, { 441.0f, 441.0f, 100.0f },
        { 30000.0f, 19845.0f, 44100.0f / 19845.0f }
    };

    for (const auto& c : cases)
    {
        const auto comb = makeComb (c.cutoff, 1.0f);
        EXPECT_FLOAT_EQ (comb->getPitch(), c.pitch) << c.cutoff;
        EXPECT_FLOAT_EQ (comb->getDelaySamples(), c.delay) << c.cutoff;
    }
}

TEST (CombResonator, RingsAtItsPitchAndItsOvertones)
{
    for (const auto pitch : { 110.0f, 441.0f, 1000.0f })
    {
        const auto comb = makeComb (pitch, 20.0f);
        const auto response = impulseResponse (*comb, 65536);

        EXPECT_NEAR (strongest (response, pitch * 0.9, pitch * 1.1).first, pitch, pitch * 0.002) << pitch;
        // The DC blocker's phase lead shrinks with frequency, so the overtones sit a little flat.
        EXPECT_NEAR (strongest (response, pitch * 1.9, pitch * 2.1).first, pitch * 2.0, pitch * 0.08) << pitch;

        // Halfway between two harmonics the delayed signal returns in opposite phase and cancels,
        // so the response there must be far below the peak.
        EXPECT_GT (toDb (magnitudeAt (response, pitch)) - toDb (magnitudeAt (response, pitch * 1.5)), 30.0) << pitch;
    }
}

TEST (CombResonator, SmallRetunesKeepTheRingingAndJumpsClearIt)
{
    // From 440 Hz, moves of 20 Hz (about 4.5 %) keep the ringing and moves of 40 Hz (about 9 %)
    // clear it; the exact threshold is not pinned.
    const struct { float to; bool keeps; } cases[] = { { 460.0f, true }, { 420.0f, true }, { 480.0f, false }, { 400.0f, false } };

    for (const auto& c : cases)
    {
        const auto comb = makeComb (440.0f, 18.0f);
        comb->processSample (1.0f);

        for (int i = 0; i < 1000; ++i)
            comb->processSample (0.0f);

        // Repeats the other knobs' values from makeComb, so the pitch is all that changes.
        comb->setParameters (c.to, 18.0f, 50.0f, 100.0f);
        const auto left = energy (*comb, 4410);

        if (c.keeps)
            EXPECT_GT (left, 0.01) << c.to;
        else
            EXPECT_LT (left, 1e-6) << c.to;
    }
}

TEST (CombResonator, SoundsTheSameInEveryMode)
{
    juce::Random random (3);
    std::vector<float> noise (4096);

    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;

    std::vector<float> reference;

    for (int mode = 0; mode <= 11; ++mode)
    {
        const auto comb = makeComb (300.0f, 10.0f, 60.0f, 70.0f, mode);
        auto out = noise;
        comb->processBlock (out.data(), (int) out.size());

        // Mode 0 supplies the reference; later modes must equal it exactly, without tolerance.
        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ (out, reference) << mode;
    }
}

TEST (CombResonator, DriveAndBrightnessActOverTheirWholeTravel)
{
    // Both knobs act exponentially: the gain is 0.1 * 100^(knob / 100) and the corner 20 *
    // 1000^(knob / 100). Knob 75 gives 3.16228 and 3556.56 Hz; knob 100 would give 20000 Hz, but
    // the corner stops at 19845.
    const struct { float knob, gain, corner; } cases[] = {
        { 0.0f, 0.1f, 20.0f }, { 50.0f, 1.0f, 632.456f }, { 75.0f, 3.16228f, 3556.56f }, { 100.0f, 10.0f, 19845.0f }
    };

    for (const auto& c : cases)
    {
        const auto comb = makeComb (440.0f, 1.0f, c.knob, c.knob);
        EXPECT_NEAR (comb->getInputGain(), c.gain, c.gain * 1e-4f) << c.knob;
        EXPECT_NEAR (comb->getDampingCutoff(), c.corner, c.corner * 1e-4f) << c.knob;
    }

    // A darker loop damps the overtones' ringing: their peaks fall well below the bright loop's.
    const auto overtonePeak = [] (float brightness)
    {
        const auto comb = makeComb (220.0f, 20.0f, 50.0f, brightness);
        // The range surrounds the tenth harmonic of 220 Hz, 2200 Hz.
        return toDb (strongest (impulseResponse (*comb, 65536), 2100.0, 2300.0).second);
    };

    EXPECT_GT (overtonePeak (100.0f) - overtonePeak (40.0f), 20.0);
}

//==============================================================================
namespace
{
    std::unique_ptr<AdvancedComb> makeAdvanced (int mode, float cutoff, float tone, float third, float tuning)
    {
        auto comb = std::make_unique<AdvancedComb>();
        prepare (*comb);
        comb->setFilterMode (mode);
        comb->setParameters (cutoff, tone, third, tuning);
        return comb;
    }
}

TEST (AdvancedComb, TuningSpansMidiNotesTwentyFourToOneHundredAndEight)
{
    // The note is 24 + 8.4 * tuning, so tuning 5 is note 66, 369.994 Hz. Tunings outside 0 to 10
    // give the pitch of the nearer end.
    const struct { float tuning, pitch; } cases[] = { { 0.0f, 32.7032f }, { 5.0f, 369.994f }, { 10.0f, 4186.01f }, { -3.0f, 32.7032f }, { 12.0f, 4186.01f } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (AdvancedComb::pitchForTuning (c.tuning), c.pitch, c.pitch * 1e-5f) << c.tuning;
        EXPECT_NEAR (makeAdvanced (1, 1000.0f, 66.0f, 1.0f, c.tuning)->getPitch(), c.pitch, c.pitch * 1e-5f) << c.tuning;
    }
}

TEST (AdvancedComb, FeedbackIsLimitedByTheLoopFiltersPeakGain)
{
    // The limit is 0.99 over the loop filter's resonant peak 1 / (k sqrt (1 - k^2 / 4)) (1 from
    // k = sqrt 2 up), in the shelf modes 1 + |boost - 1| times that peak.
    const struct { int mode; float third; float loopDamping; float effective; } cases[] = {
        { 1, 0.5f, 2.0f, 0.99f }, { 1, 4.0f, 0.25f, 0.245567f }, { 3, 1.0f, 1.0f, 0.857365f },
        // Shelf modes: the boost is the third knob; the loop keeps the default shape's damping.
        { 5, 0.0f, 1.0f, 0.99f }, { 7, 12.0f, 1.0f, 0.222866f }, { 6, -24.0f, 1.0f, 0.475576f }
    };

    for (const auto& c : cases)
    {
        const auto comb = makeAdvanced (c.mode, 1000.0f, 100.0f, c.third, 5.0f);
        // The requested feedback stays 0.99 throughout; only the effective value gives way to the
        // peak.
        EXPECT_FLOAT_EQ (comb->getFeedback(), 0.99f);
        EXPECT_NEAR (comb->getLoopDamping(), c.loopDamping, 1e-6f) << c.mode << " " << c.third;
        EXPECT_NEAR (comb->getEffectiveFeedback(), c.effective, 1e-4f) << c.mode << " " << c.third;
    }
}

TEST (AdvancedComb, ShelfModesRingAndDieAwayAtEveryBoost)
{
    for (const auto mode : { 5, 6, 7, 11 })
    {
        for (const auto boost : { -24.0f, 0.0f, 24.0f })
        {
            SCOPED_TRACE ("mode " + juce::String (mode) + " boost " + juce::String (boost));
            const auto comb = makeAdvanced (mode, 2000.0f, 100.0f, boost, 5.0f);
            juce::Random random (7);
            double during = 0.0;

            for (int i = 0; i < 4410; ++i)
            {
                const auto y = comb->processSample (random.nextFloat() - 0.5f);
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 2.5f);
                during += (double) y * y;
            }

            EXPECT_GT (during, 1e-3);

            // Ten seconds is about 3700 trips round the 119-sample loop. Even at the largest
            // feedback, 0.99 a trip, that leaves around 1e-16 of the level.
            for (int i = 0; i < 441000; ++i)
                comb->processSample (0.0f);

            EXPECT_LT (energy (*comb, 4410), 1e-9);
        }
    }
}

TEST (AdvancedComb, OutputsOnlyTheRingingNotTheDryInput)
{
    const auto comb = makeAdvanced (1, 5000.0f, 66.0f, 1.0f, 5.0f);
    const auto response = impulseResponse (*comb, 4096);
    const auto firstSound = std::find_if (response.begin(), response.end(), [] (float y) { return y != 0.0f; }) - response.begin();

    // The first sound comes out after the loop's delay (about 119 samples at 370 Hz).
    EXPECT_GT (firstSound, 100);
    // An entirely silent response puts firstSound at 4096, so it fails here rather than passing
    // unnoticed.
    EXPECT_LT (firstSound, (long) comb->getDelaySamples() + 2);
}
