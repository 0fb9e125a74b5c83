#include "effects/processors/reverb/CaveglassProcessor.h"

#include "effects/processors/ImpulseTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::AudioBuffer<float> sineBlock (int n, float level, int& phase)
    {
        juce::AudioBuffer<float> b (2, n);

        for (int i = 0; i < n; ++i, ++phase)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, level * std::sin ((float) phase * 2.0f * juce::MathConstants<float>::pi * 440.0f / 48000.0f));

        return b;
    }

    /** The peak of the output for some blocks of a 440 Hz sine at the level, through processBlock
        as a host calls it (holding the callback lock).
    */
    float peakThrough (CaveglassProcessor& p, float level, int blocks, int& phase)
    {
        auto peak = 0.0f;
        juce::MidiBuffer midi;

        for (int k = 0; k < blocks; ++k)
        {
            auto b = sineBlock (512, level, phase);
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (b, midi);
            peak = juce::jmax (peak, b.getMagnitude (0, 512));   // every channel
        }

        return peak;
    }
}

TEST (CaveglassFeedback, ARunawayInputSilencesTheOutputUntilTheFlagIsCleared)
{
    const ImpulseTest::ClipFile clip ("Feedback Room.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);
    CaveglassProcessor p;
    ASSERT_TRUE (p.loadImpulseFromPath (clip.file.getFullPathName()));
    p.prepareToPlay (48000.0, 512);
    int phase = 0;

    EXPECT_FALSE (p.isFeedbackDetected());
    EXPECT_GT (peakThrough (p, 0.25f, 40, phase), 0.02f);   // it plays
    EXPECT_FALSE (p.isFeedbackDetected());

    // A block far beyond full scale (+28 dBFS) is what a loop through the reverb builds up to.
    EXPECT_EQ (peakThrough (p, 25.0f, 1, phase), 0.0f);
    EXPECT_TRUE (p.isFeedbackDetected());

    // Silent while the flag stays, whatever comes in.
    EXPECT_EQ (peakThrough (p, 0.25f, 20, phase), 0.0f);

    p.setFeedbackDetected (false);
    EXPECT_GT (peakThrough (p, 0.25f, 40, phase), 0.02f);
    EXPECT_FALSE (p.isFeedbackDetected());
}
