#include "dsp/FlangerComb.h"

#include <gtest/gtest.h>

#include <vector>

TEST (FlangerComb, AtTheTopOfItsSweepItAddsHalfTheInputDelayedByTheBaseDelay)
{
    // A wave at +1 holds the delay at 1.5 ms (72 samples at 48 kHz), whatever the depth; without
    // feedback and with the stereo image left alone, out = 0.5 x in + 0.5 x in 72 samples ago.
    FlangerComb comb;
    comb.prepare ({ 48000.0, 256, 2 });
    comb.setFeedbackPercent (0.0f);
    comb.setSpreadPercent (100.0f);
    comb.setDepthMs (8.0f);

    const std::vector<float> wave (256, 1.0f);
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 10, -1.0f);
    comb.process (block, wave.data());

    for (int i = 0; i < 256; ++i)
    {
        const auto left = i == 0 ? 0.5f : i == 72 ? 0.5f : 0.0f;
        const auto right = i == 10 ? -0.5f : i == 82 ? -0.5f : 0.0f;
        ASSERT_FLOAT_EQ (block.getSample (0, i), left) << i;
        ASSERT_FLOAT_EQ (block.getSample (1, i), right) << i;
    }
}
