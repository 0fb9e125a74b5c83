/*
 * Measures the gain that SimpleLimiter applies, mostly by feeding constant levels and dividing
 * output by input, and compares it with values worked out by hand. Together the tests fix the
 * shape of the gain curve: an immediate cut on a fresh limiter, a ramped attack afterwards, a
 * hold, and a linear release that ends on unity. The gain state lives in the limiter and carries
 * over from one process call to the next, so each test builds its own limiter and the order of its
 * calls matters. The later tests cover settings restored from a ValueTree, including missing and
 * unusable values, and allocation during processing.
 */
#include <gtest/gtest.h>

#include "core/dsp/SimpleLimiter.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float minus6dB = 0.50118723f;     // 10^(-6/20)

    // A new AudioBuffer has undefined contents, so every channel is filled before it is returned.
    juce::AudioBuffer<float> constantBuffer (int channels, int length, float value)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);

        return buffer;
    }

    /** Runs one sample through the limiter and returns the gain it applied. */
    float gainForSample (SimpleLimiter& limiter, float value)
    {
        // A block of one sample moves the limiter's state on by exactly one sample, so consecutive
        // calls trace the gain sample by sample.
        auto buffer = constantBuffer (1, 1, value);
        limiter.process (buffer);
        // The value must not be zero, as the gain is found by division; a negative one works,
        // since the sign cancels.
        return buffer.getSample (0, 0) / value;
    }
}

//==============================================================================
TEST (SimpleLimiter, CutsTheFirstLoudSampleAtOnceThenRampsLaterPeaks)
{
    SimpleLimiter limiter;
    EXPECT_FLOAT_EQ (gainForSample (limiter, 1.0f), minus6dB);

    // After a quiet passage (longer than the hold) the gain has recovered, and a new peak ramps
    // down over the attack time of 100 samples.
    SimpleLimiter recovered;
    // These samples take the limiter out of its fresh state, in which a loud sample would be cut
    // at once.
    auto quiet = constantBuffer (1, 60, 0.1f);
    recovered.process (quiet);
    EXPECT_EQ (recovered.getGain(), 1.0f);

    // One sample covers a hundredth of the way down: (1 - 0.50119) / 100 is about 0.00499, so the
    // gain is about 0.99501.
    EXPECT_NEAR (gainForSample (recovered, 1.0f), 1.0f - (1.0f - minus6dB) / 100.0f, 1.0e-6f);
}

// The noise stays within ±0.5, just under the threshold of about 0.50119, so the gain has no
// reason to leave 1.
TEST (SimpleLimiter, LeavesSignalsBelowTheThresholdBitExact)
{
    SimpleLimiter limiter;
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 20000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

    // process works in place, so the input has to be copied first.
    juce::AudioBuffer<float> original (buffer);
    limiter.process (buffer);

    // memcmp compares bits, so even a zero that changed its sign would fail, which a float
    // comparison would let through.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c),
                                sizeof (float) * (size_t) buffer.getNumSamples()), 0);

    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST (SimpleLimiter, DisabledLeavesBufferAndStateAlone)
{
    SimpleLimiter limiter;
    limiter.enabled = false;

    // 500 loud samples are ten times the default hold, plenty to disturb the state if a disabled
    // limiter still followed its input.
    auto loud = constantBuffer (2, 500, 1.0f);
    limiter.process (loud);
    EXPECT_EQ (loud.findMinMax (0, 0, 500), juce::Range<float> (1.0f, 1.0f));
    EXPECT_EQ (limiter.getGain(), 1.0f);

    // Still a fresh limiter: the first loud sample once enabled is cut at once.
    limiter.enabled = true;
    EXPECT_FLOAT_EQ (gainForSample (limiter, 1.0f), minus6dB);
}

TEST (SimpleLimiter, HoldsTheGainForTheHoldLengthThenReleasesLinearly)
{
    SimpleLimiter limiter;
    // The defaults, written out here rather than read from the limiter, so a changed default fails
    // this test.
    constexpr int hold = 50, release = 10000;

    auto buffer = constantBuffer (1, hold + release + 200, 0.25f);   // -12 dB, below the threshold
    buffer.setSample (0, 0, 1.0f);                                     // one 0 dB peak
    limiter.process (buffer);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), minus6dB);

    // The peak at sample 0 counts as the first held sample, so the hold covers samples 0 to 49.
    for (int i = 1; i < hold; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i) / 0.25f, minus6dB) << i;

    const auto step = (1.0f - minus6dB) / (float) release;

    // Sample 50 has already risen by one step, hence k + 1. For k = 9700 the expected gain is
    // about 0.985. The tolerance leaves room for rounding that builds up along the float ramp.
    for (int k = 0; k < release; k += 97)
        ASSERT_NEAR (buffer.getSample (0, hold + k) / 0.25f, minus6dB + step * (float) (k + 1), 2.0e-4f) << k;

    // A step is about 5e-5, so the tolerance above would miss a release that starts a sample early
    // or late. This one is finer than a step and catches it.
    EXPECT_NEAR (buffer.getSample (0, hold) / 0.25f, minus6dB + step, 1.0e-6f);

    // The ramp ends on unity, after which the signal passes bit-exact.
    for (int i = hold + release - 1; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.25f) << i;
}

TEST (SimpleLimiter, ReleaseEndsExactlyAtUnityAndNeverPassesIt)
{
    // Release lengths whose float ramps add up to more than the distance to unity.
    for (const auto release : { 4410.0f, 10000.0f, 22050.0f, 44100.0f, 12345.0f })
    {
        SimpleLimiter limiter;
        limiter.setRelease (release);
        // Read from the limiter, since the hold follows the attack and not the release set here.
        const auto hold = limiter.getHoldLength();

        auto buffer = constantBuffer (2, hold + (int) release + 500, 0.25f);
        // Only channel 0 gets the peak. Channel 1 stays at 0.25 and shares the gain, so its output
        // shows the whole release curve without the peak.
        buffer.setSample (0, 0, 1.0f);
        limiter.process (buffer);

        float largest = 0.0f;

        for (int i = 1; i < buffer.getNumSamples(); ++i)
            largest = juce::jmax (largest, buffer.getSample (1, i));

        EXPECT_LE (largest, 0.25f) << "release " << release << ": the limiter amplified";

        for (int i = hold + (int) release; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (1, i), 0.25f) << "release " << release << ", sample " << i;

        EXPECT_EQ (limiter.getGain(), 1.0f);
    }
}

TEST (SimpleLimiter, LinksChannelsToTheLoudest)
{
    SimpleLimiter limiter;
    juce::AudioBuffer<float> buffer (2, 1);
    buffer.setSample (0, 0, 0.9f);
    buffer.setSample (1, 0, -0.1f);
    limiter.process (buffer);

    // 0.9 is about -0.92 dB, so reaching -6 dB takes about -5.08 dB, a gain of 0.5569. The quiet
    // channel gets the same gain and becomes about -0.0557.
    const auto expectedGain = std::pow (10.0f, (-6.0f - 20.0f * std::log10 (0.9f)) / 20.0f);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.9f * expectedGain, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, 0), -0.1f * expectedGain, 1.0e-6f);
}

TEST (SimpleLimiter, AttackSetsTheHoldToHalfOfIt)
{
    // Pairs of attack and expected hold. The half is rounded down: 44.1 gives 22.05, so 22, and
    // 1001 gives 500. A negative attack gives no hold, and NaN ends up with the default of 50.
    const std::pair<float, int> cases[] = { { 0.5f, 0 }, { 44.1f, 22 }, { 100.0f, 50 }, { 1001.0f, 500 },
                                            { -10.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 50 } };

    for (const auto& [attack, hold] : cases)
    {
        SimpleLimiter limiter;
        limiter.setAttack (attack);
        EXPECT_EQ (limiter.getHoldLength(), hold) << attack;
    }

    // With no hold the level is taken at every sample: the gain recovers right after a peak.
    SimpleLimiter limiter;
    limiter.setAttack (0.5f);
    limiter.setRelease (0.0f);
    EXPECT_FLOAT_EQ (gainForSample (limiter, 1.0f), minus6dB);
    EXPECT_EQ (gainForSample (limiter, 0.25f), 1.0f);
}

TEST (SimpleLimiter, ThresholdChangesApplyToTheHeldPeak)
{
    SimpleLimiter limiter;
    limiter.setThreshold (0.0f);
    // At a threshold of 0 dB a full-scale sample just passes, so the gain is still 1 when the
    // threshold drops.
    EXPECT_EQ (gainForSample (limiter, 1.0f), 1.0f);

    limiter.setThreshold (-12.0f);
    // Without an attack the gain gets to the new threshold within one sample, about 0.251, instead
    // of ramping towards it.
    limiter.setAttack (0.0f);
    EXPECT_NEAR (gainForSample (limiter, 1.0f), std::pow (10.0f, -12.0f / 20.0f), 1.0e-6f);
}

TEST (SimpleLimiter, ZeroChannelBuffersStillAdvanceTheHold)
{
    SimpleLimiter limiter;
    limiter.setRelease (0.0f);
    EXPECT_FLOAT_EQ (gainForSample (limiter, 1.0f), minus6dB);

    // 60 samples outlast the hold of 50, and a release of 0 then brings the gain back at once. If
    // a buffer without channels were skipped, the quiet sample below would still be cut.
    juce::AudioBuffer<float> noChannels (0, 60);
    limiter.process (noChannels);
    EXPECT_EQ (gainForSample (limiter, 0.25f), 1.0f);
}

//==============================================================================
TEST (SimpleLimiter, RestoreLeavesTheHoldLengthAlone)
{
    SimpleLimiter limiter;
    juce::ValueTree tree ("limiter");
    tree.setProperty ("limAtt", 1000.0, nullptr);
    limiter.restoreState (tree);

    EXPECT_EQ (limiter.getAttack(), 1000.0f);
    // setAttack (1000) would have made the hold 500. Restoring changes the attack but not the
    // hold, so the two need not match afterwards.
    EXPECT_EQ (limiter.getHoldLength(), 50);
}

TEST (SimpleLimiter, RestoreFallsBackOnMissingValues)
{
    SimpleLimiter limiter;
    // Switched off first, so the check below proves that restoring writes the flag and does not
    // merely leave it as it was.
    limiter.enabled = false;
    limiter.restoreState (juce::ValueTree ("limiter"));

    EXPECT_TRUE (limiter.enabled);
    EXPECT_EQ (limiter.getThreshold(), -6.0f);
    // Not the 100 samples over which a fresh limiter ramps: restoring an empty tree differs from
    // constructing a limiter.
    EXPECT_EQ (limiter.getAttack(), 250.0f);
    EXPECT_EQ (limiter.getRelease(), 10000.0f);
}

// One stored property and the settings expected after restoring it. The other two properties are
// missing from the tree, so they take their fallbacks.
struct BadRestoreCase
{
    const char* property;
    double stored;
    float threshold, attack, release;
};

class SimpleLimiterBadRestore : public ::testing::TestWithParam<BadRestoreCase> {};

TEST_P (SimpleLimiterBadRestore, GivesSafeSettingsAndFiniteAudio)
{
    const auto& c = GetParam();
    juce::ValueTree tree ("limiter");
    tree.setProperty (c.property, c.stored, nullptr);

    SimpleLimiter limiter;
    limiter.restoreState (tree);

    EXPECT_EQ (limiter.getThreshold(), c.threshold);
    EXPECT_EQ (limiter.getAttack(), c.attack);
    EXPECT_EQ (limiter.getRelease(), c.release);

    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, 4096);

    // Each 1000 samples hold 500 of noise up to ±2 and 500 up to ±0.1, so the gain is driven both
    // down and back up with the restored settings.
    for (int i = 0; i < 4096; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * (i % 1000 < 500 ? 2.0f : 0.1f));

    limiter.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << i;
}

constexpr auto storedNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto storedInf = std::numeric_limits<double>::infinity();

// Non-finite values give the fallback, finite ones are clamped: the threshold to -60..0 dB, the
// attack to 0..1e8, the release to no less than 0. So a release of -1 becomes 0, but minus
// infinity becomes 10000.
INSTANTIATE_TEST_SUITE_P (Cases, SimpleLimiterBadRestore, ::testing::Values (
    BadRestoreCase { "limThreshold", storedNaN, -6.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limThreshold", storedInf, -6.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limThreshold", 12.0, 0.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limThreshold", -500.0, -60.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limAtt", storedNaN, -6.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limAtt", -5.0, -6.0f, 0.0f, 10000.0f },
    BadRestoreCase { "limAtt", 1.0e30, -6.0f, 1.0e8f, 10000.0f },
    BadRestoreCase { "limRel", -storedInf, -6.0f, 250.0f, 10000.0f },
    BadRestoreCase { "limRel", -1.0, -6.0f, 250.0f, 0.0f }));

TEST (SimpleLimiter, StateRoundTripsByteForByte)
{
    // No setting here equals its fallback, so a property lost on the way would show.
    SimpleLimiter limiter;
    limiter.enabled = false;
    limiter.setThreshold (-3.5f);
    limiter.setAttack (441.0f);
    limiter.setRelease (22050.0f);

    juce::ValueTree saved ("limiter");
    limiter.saveState (saved);

    SimpleLimiter restored;
    restored.restoreState (saved);
    juce::ValueTree savedAgain ("limiter");
    restored.saveState (savedAgain);

    // Comparing the streams also covers the order and the stored types of the properties, which
    // comparing values would not.
    juce::MemoryOutputStream first, second;
    saved.writeToStream (first);
    savedAgain.writeToStream (second);
    EXPECT_EQ (first.getMemoryBlock(), second.getMemoryBlock());

    EXPECT_FALSE (restored.enabled);
    EXPECT_EQ (restored.getThreshold(), -3.5f);
    EXPECT_EQ (restored.getAttack(), 441.0f);
    EXPECT_EQ (restored.getRelease(), 22050.0f);
}

TEST (SimpleLimiter, ProcessDoesNotAllocate)
{
    SimpleLimiter limiter;
    // Made before the counter, so that its own memory is not counted.
    auto buffer = constantBuffer (2, 1024, 1.0f);

    AllocationCounter allocations;

    for (int block = 0; block < 20; ++block)
    {
        buffer.applyGain (block % 2 == 0 ? 4.0f : 0.1f);
        limiter.process (buffer);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
