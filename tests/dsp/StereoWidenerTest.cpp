/*
 * Runs two different tones through the widener and compares its output with their mono mix, 512
 * samples late. The left channel has to stay that mix at either width tested, while the right
 * equals it at width 0 and departs from it at width 1. Each widener is prepared before widen sets
 * its width and band and feeds it.
 */
#include "dsp/StereoWidener.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** Two different tones, left and right, through the widener in blocks of 256. */
    juce::AudioBuffer<float> widen (StereoWidener& widener, float width, int length)
    {
        juce::AudioBuffer<float> audio (2, length);

        for (int i = 0; i < length; ++i)
        {
            audio.setSample (0, i, 0.4f * (float) std::sin (0.05 * i));
            audio.setSample (1, i, 0.3f * (float) std::sin (0.013 * i + 1.0));
        }

        widener.setWidth (width);
        widener.setBand (100.0f, 10000.0f);

        for (int start = 0; start < length; start += 256)
        {
            // The view shares the memory of audio, so process works in place; jmin shortens the
            // last block when length is no multiple of 256.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, juce::jmin (256, length - start));
            widener.process (view);
        }

        return audio;
    }

    // Repeats the tones of widen, so the two must be changed together.
    float monoInput (int i)
    {
        return 0.5f * (0.4f * (float) std::sin (0.05 * i) + 0.3f * (float) std::sin (0.013 * i + 1.0));
    }
}

TEST (StereoWidener, AtWidthZeroBothChannelsAreTheMonoInputDelayedByTheTransform)
{
    StereoWidener widener;
    widener.prepare ({ 48000.0, 256, 2 });
    ASSERT_EQ (widener.getLatencySamples(), 512);

    const auto out = widen (widener, 0.0f, 8192);

    // The first 2048 samples are skipped, leaving the 512 of delay and the start-up time to pass.
    for (int i = 2048; i < 8192; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
        ASSERT_NEAR (out.getSample (0, i), monoInput (i - 512), 1.0e-4f) << i;
    }
}

TEST (StereoWidener, AtFullWidthTheRightChannelMovesAwayWhileTheLeftStaysTheMonoInput)
{
    StereoWidener widener;
    widener.prepare ({ 48000.0, 256, 2 });
    const auto out = widen (widener, 1.0f, 8192);

    auto apart = 0.0f;

    for (int i = 2048; i < 8192; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), monoInput (i - 512), 1.0e-4f) << i;
        apart = juce::jmax (apart, std::abs (out.getSample (1, i) - out.getSample (0, i)));
    }

    EXPECT_GT (apart, 0.05f);
}

// An offline render plays the same every time: the phases come from a fixed seed, never the clock.
TEST (StereoWidener, EveryInstanceWidensAlike)
{
    StereoWidener first, second;
    first.prepare ({ 48000.0, 256, 2 });
    second.prepare ({ 48000.0, 256, 2 });
    const auto a = widen (first, 1.0f, 8192);
    const auto b = widen (second, 1.0f, 8192);

    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (a.getSample (1, i), b.getSample (1, i)) << i;
}
