#include "effects/processors/common/SectionMixFrame.h"

#include <gtest/gtest.h>

namespace
{
    struct FrameCase
    {
        int latency;
        float mix;
    };

    class SectionMixFrameTest : public ::testing::TestWithParam<FrameCase> {};
}

// A section that silences its block: what is heard is the input, faded from full to (1 - mix)
// over the first 50 ms, and afterwards (1 - mix) times the input held back by the latency.
TEST_P (SectionMixFrameTest, MixesASectionWithItsInputHeldBackByItsLatencyAfterFadingIn)
{
    const auto [latency, mix] = GetParam();
    constexpr int length = 9600, block = 480;       // 200 ms at 48 kHz

    SectionMixFrame frame;
    frame.prepare (48000.0, block, latency, mix);

    juce::AudioBuffer<float> audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.5f + 0.001f * (float) i);

    const juce::AudioBuffer<float> input (audio);

    for (int start = 0; start < length; start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, block);
        frame.process (view, mix, [] (juce::AudioBuffer<float>& b) { b.clear(); });
    }

    EXPECT_EQ (audio.getSample (0, 0), latency == 0 ? input.getSample (0, 0) : 0.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 4800; i < length; ++i)
            ASSERT_NEAR (audio.getSample (c, i), (1.0f - mix) * input.getSample (c, i - latency), 1.0e-5f) << c << " " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, SectionMixFrameTest,
                          ::testing::Values (FrameCase { 0, 0.25f }, FrameCase { 512, 0.7f }, FrameCase { 0, 1.0f }));
