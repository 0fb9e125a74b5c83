/*
 * Runs constant-level blocks through a gain stage and compares the samples that come out with the
 * gain worked out from its decibel setting. The fixture prepares one stereo processor at 48 kHz
 * with blocks of 480 samples, or 10 ms. Tests on settled levels first run enough blocks to get
 * past the fade-in and the gain ramp, because both would otherwise colour the result. The fade-in
 * test builds a processor of its own, as it needs the level set before prepare and the output from
 * the very first sample.
 */
#include "framework/processor/GainProcessor.h"

#include <gtest/gtest.h>

namespace
{
    class GainProcessorTest : public ::testing::Test
    {
    protected:
        GainProcessorTest()
        {
            gain.loadDefaultPresetOnPrepare = false;
            gain.prepareToPlay (48000.0, 480);
        }

        MidiParam& gainParam()                                   { return *gain.params[0]; }

        /** One block of a constant input; returns the output. */
        juce::AudioBuffer<float> run (float input, int samples = 480)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            juce::MidiBuffer midi;

            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, samples);

            gain.processBlock (buffer, midi);
            return buffer;
        }

        // Ten blocks are 100 ms, which outlasts both the 50 ms fade-in after prepare and the
        // one-block ramp of a gain change.
        void settle()
        {
            for (int i = 0; i < 10; ++i)
                run (1.0f);
        }

        GainProcessor gain;
    };
}

TEST_F (GainProcessorTest, GainTable)
{
    struct Case { double dB, linear; };

    // A plain conversion of -100 dB gives 0.00001, ten times the tolerance, so that row holds the
    // bottom of the range to true silence.
    for (const auto& c : { Case { -100.0, 0.0 }, Case { -120.0, 0.0 }, Case { 0.0, 1.0 },
                           Case { 24.0, 15.848932 }, Case { -6.0, 0.501187 } })
        EXPECT_NEAR (GainProcessor::gainForDb (c.dB), c.linear, 1e-6) << c.dB << " dB";
}

TEST_F (GainProcessorTest, SettledBlocksAreScaledByTheGain)
{
    for (const auto dB : { 0.0f, 24.0f, -100.0f })
    {
        gainParam().setPlainValue (dB);
        settle();

        // At +24 dB an input of 0.01 comes out near 0.158, so the loudest setting stays well below
        // full scale.
        const auto out = run (0.01f);
        const auto expected = 0.01f * (float) GainProcessor::gainForDb (dB);

        EXPECT_NEAR (out.getSample (0, 0), expected, 1e-6f) << dB << " dB";
        EXPECT_NEAR (out.getSample (1, 479), expected, 1e-6f) << dB << " dB";
    }
}

TEST_F (GainProcessorTest, ChangeBetweenBlocksIsOneLinearRamp)
{
    settle();
    gainParam().setPlainValue (-6.0f);

    const auto out = run (1.0f);
    const auto g = (float) GainProcessor::gainForDb (-6.0);

    // The ramp leaves the old gain at sample 0 and would reach the new one at sample 480, the
    // first of the next block. At sample 222 the expected value is 1 - 0.4988 x 222 / 480, about
    // 0.769.
    for (int i = 0; i < 480; i += 37)
        EXPECT_NEAR (out.getSample (0, i), 1.0f + (g - 1.0f) * (float) i / 480.0f, 1e-5f) << i;

    const auto next = run (1.0f);
    EXPECT_NEAR (next.getSample (1, 0), g, 1e-6f);
}

TEST_F (GainProcessorTest, DefaultIsZeroDecibelsAtTheMiddleOfTheControl)
{
    auto& p = gainParam();

    // The host sees the default where the skewed range puts it: the middle of the control.
    EXPECT_NEAR (p.getDefaultValue(), 0.5f, 1e-5f);

    p.setNormalisedValue (0.5f, false, 0.0f);
    EXPECT_NEAR (p.getPlainValue(), 0.0f, 1e-3f);
    EXPECT_EQ (p.getLabel(), "dB");
}

TEST_F (GainProcessorTest, FadesInOver50msFromTheDrySignal)
{
    // At -100 dB the processed signal is silence, so the output is the frame's crossfade alone.
    GainProcessor fresh;
    fresh.loadDefaultPresetOnPrepare = false;
    // Set before prepare, since a later change would ramp over a block and blend with the fade
    // measured here.
    fresh.params[0]->setPlainValue (-100.0f);
    fresh.prepareToPlay (48000.0, 480);

    std::vector<float> out;

    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, 480);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, 480);
        fresh.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 480);
    }

    EXPECT_FLOAT_EQ (out[0], 1.0f);

    // 50 ms at 48 kHz is 2400 samples, or five blocks: the last of them must still be above zero,
    // and the three remaining blocks must be silent.
    for (size_t i = 1; i < 2400; ++i)
        ASSERT_LE (out[i], out[i - 1]) << i;

    EXPECT_GT (out[2399], 0.0f);

    for (size_t i = 2400; i < out.size(); ++i)
        ASSERT_NEAR (out[i], 0.0f, 1e-7f) << i;
}

TEST_F (GainProcessorTest, DescribesItselfAsTheNativeGain)
{
    juce::PluginDescription d;
    gain.fillInPluginDescription (d);

    EXPECT_EQ (d.name, "Gain");
    EXPECT_EQ (d.uniqueId, 43);
    EXPECT_EQ (d.category, "Native");
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (gain.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (gain.getBus (false, 0)->getName(), "Out");
}
