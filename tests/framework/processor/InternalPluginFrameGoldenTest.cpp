// The block frame's output, bit for bit, for processors that are not masters: the fade-in after
// prepare, channel strips that move (pan, volume, mute), a processor that always mixes dry and wet,
// and host blocks longer than the prepared size. The expected values are fingerprints of the
// output's bits recorded from the frame that copied every block into its own work buffer: the
// frame must go on producing exactly the same samples.

#include "framework/processor/TestProcessors.h"
#include "support/SampleFingerprint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct FrameCase
    {
        const char* name;
        bool alwaysMix, inEffectSlot;
        int preparedBlock;
        std::uint64_t expected;
    };

    void PrintTo (const FrameCase& c, std::ostream* os)   { *os << c.name; }

    std::vector<float> renderCase (const FrameCase& c)
    {
        TestProcessor processor (2);
        processor.alwaysMix = c.alwaysMix;
        processor.inEffectSlot = c.inEffectSlot;
        processor.process = [] (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, std::tanh (3.0f * buffer.getSample (ch, i)));
        };

        processor.prepareToPlay (48000.0, c.preparedBlock);
        processor.mixParam.setPlainValue (70.0f);

        std::vector<float> rendered;
        const int lengths[] = { 64, 64, 100, 512, 37, 1500, 64, 256, 256, 700 };
        int phase = 0;

        for (int round = 0; round < 12; ++round)
        {
            if (round == 4)  processor.inNode.pan.setPlainValue (-40.0f);
            if (round == 6)  processor.outNode.volume.setPlainValue (-7.5f);
            if (round == 8)  processor.outNode.mute.setPlainValue (1.0f);
            if (round == 9)  processor.outNode.mute.setPlainValue (0.0f);
            if (round == 10) processor.mixParam.setPlainValue (30.0f);

            for (const auto length : lengths)
            {
                juce::AudioBuffer<float> buffer (2, length);
                juce::MidiBuffer midi;

                for (int i = 0; i < length; ++i, ++phase)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.6f * (float) std::sin (0.011 * phase + ch));

                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    rendered.insert (rendered.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + length);
            }
        }

        return rendered;
    }

    const FrameCase frameCases[] = {
        { "plainProcessor",        false, false, 512, 0xc9e97c1324f63aabull },
        { "alwaysMixing",          true,  false, 256, 0xdb0099e5bd29b6d0ull },
        { "inAnEffectSlot",        false, true,  512, 0xc9e97c1324f63aabull },
        { "smallPreparedBlock",    false, false, 64, 0x2c4f95b3cd555f65ull },
    };
}

class FrameGolden : public ::testing::TestWithParam<FrameCase> {};

TEST_P (FrameGolden, ProcessesToTheRecordedSamplesBitForBit)
{
    const auto& c = GetParam();
    const auto hash = sampleFingerprint (renderCase (c));
    EXPECT_EQ (hash, c.expected) << c.name << ": 0x" << std::hex << hash << "ull";
}

INSTANTIATE_TEST_SUITE_P (Processors, FrameGolden, ::testing::ValuesIn (frameCases),
                          [] (const auto& info) { return std::string (info.param.name); });
