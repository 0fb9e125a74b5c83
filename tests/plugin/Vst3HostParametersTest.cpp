// The synthesiser's parameters as a host sees them through JUCE's VST3 hosting: their defaults,
// and automation heard in the block that carries it with no message-loop turn.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> loadMorvel()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (MORVEL_VST3_BUNDLE).getFullPathName());

        if (types.size() != 1)
            return {};

        juce::String error;
        return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return p;

        return nullptr;
    }

    /** Runs silent blocks (with an input the synthesiser must not pass) while the message loop
        turns, until the new instance's start-up work is over: its output has stayed silent for
        ten blocks in a row. False when it never settles.
    */
    bool settle (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        int quietBlocks = 0, index = 0;

        return runMessageLoopUntil ([&]
        {
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.5f * std::sin (0.01f * (float) (index * blockSize + i)));

            ++index;

            {
                const juce::ScopedLock sl (instance.getCallbackLock());
                instance.processBlock (buffer, none);
            }

            quietBlocks = buffer.getMagnitude (0, blockSize) < 1.0e-6f ? quietBlocks + 1 : 0;
            return quietBlocks >= 10;
        }, 30000);
    }

    /** One automated parameter: the host value it is set to, and what is played around it. */
    struct AutomationCase
    {
        const char* name;
        float hostValue;
        bool releaseWithTheChange = false;   // the note ends in the block of the change
        bool bendWithTheChange = false;      // the pitch wheel moves in the block of the change
    };

    std::ostream& operator<< (std::ostream& out, const AutomationCase& c)   { return out << c.name; }

    constexpr int blocksBeforeTheChange = 8, blocksAfterTheChange = 4;

    /** Renders a note on a fresh instance, with the case's events in the block after
        blocksBeforeTheChange; the host sets the parameter with that block when setParameter is
        true. Blocks run on an audio thread holding the instance's callback lock, and no message
        loop turns from the first block on.
    */
    std::vector<float> render (const AutomationCase& change, bool setParameter)
    {
        auto instance = loadMorvel();

        if (instance == nullptr)
            return {};

        instance->prepareToPlay (rate, blockSize);

        // The new instance settles (its start-up work on the message thread, the fade-in after
        // it) through a fixed number of silent blocks, so both renders start at the same place.
        {
            juce::AudioBuffer<float> silence (2, blockSize);
            juce::MidiBuffer none;

            for (int b = 0; b < 100; ++b)
            {
                silence.clear();

                {
                    const juce::ScopedLock sl (instance->getCallbackLock());
                    instance->processBlock (silence, none);
                }

                runMessageLoopFor (5);
            }
        }

        auto* parameter = findParameter (*instance, change.name);

        if (parameter == nullptr)
            return {};

        std::vector<float> out;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocksBeforeTheChange + blocksAfterTheChange; ++b)
            {
                buffer.clear();
                midi.clear();

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);

                if (b == blocksBeforeTheChange)
                {
                    if (setParameter)
                        parameter->setValue (change.hostValue);

                    if (change.releaseWithTheChange)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

                    if (change.bendWithTheChange)
                        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
                }

                {
                    const juce::ScopedLock sl (instance->getCallbackLock());
                    instance->processBlock (buffer, midi);
                }

                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
            }
        });

        audio.join();
        instance->releaseResources();
        return out;
    }

    /** The largest difference between two renders over the stereo blocks [first, last). */
    float largestDifference (const std::vector<float>& a, const std::vector<float>& b, int first, int last)
    {
        auto largest = 0.0f;

        for (auto i = (size_t) (first * 2 * blockSize); i < (size_t) (last * 2 * blockSize) && i < a.size() && i < b.size(); ++i)
            largest = std::max (largest, std::abs (a[i] - b[i]));

        return largest;
    }

    class Vst3HostAutomation : public ::testing::TestWithParam<AutomationCase>
    {
    protected:
        static void SetUpTestSuite()
        {
            // The plug-in builds its wavetables once per process, on a thread of its own that the
            // message thread wakes: a note played here, with the message loop turning, until it
            // sounds steadily has them ready before the compared renders, which then start from
            // the same tables.
            auto instance = loadMorvel();

            if (instance == nullptr)
                return;

            instance->prepareToPlay (rate, blockSize);

            if (! settle (*instance))
                return;

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            int soundingBlocks = 0, index = 0;

            runMessageLoopUntil ([&]
            {
                buffer.clear();
                midi.clear();

                if (index++ == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);

                {
                    const juce::ScopedLock sl (instance->getCallbackLock());
                    instance->processBlock (buffer, midi);
                }

                soundingBlocks = buffer.getMagnitude (0, blockSize) > 0.01f ? soundingBlocks + 1 : 0;
                return soundingBlocks >= 20;
            }, 30000);

            instance->releaseResources();
        }
    };
}

//==============================================================================
TEST (Vst3HostDefaults, EveryParameterDefaultsToTheValueANewInstanceHas)
{
    auto instance = loadMorvel();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 83);

    // A host's "reset to default" leaves a new instance's sound as it is.
    for (int i = 0; i < 83; ++i)
        EXPECT_NEAR (parameters[i]->getDefaultValue(), parameters[i]->getValue(), 1.0e-4f)
            << i << " " << parameters[i]->getName (64);
}

TEST_P (Vst3HostAutomation, IsHeardInTheBlockThatCarriesIt)
{
    const auto& c = GetParam();

    const auto automated = render (c, true);
    const auto reference = render (c, false);
    ASSERT_FALSE (automated.empty()) << "no parameter " << c.name;
    ASSERT_EQ (automated.size(), reference.size());

    // Until the change the two instances play the same samples...
    EXPECT_EQ (largestDifference (automated, reference, 0, blocksBeforeTheChange), 0.0f);

    // ...and the block that carries the change already sounds different.
    EXPECT_GT (largestDifference (automated, reference, blocksBeforeTheChange, blocksBeforeTheChange + 1), 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (SynthesiserParameters, Vst3HostAutomation, ::testing::Values (
    AutomationCase { "V1 Volume", 0.0f },
    AutomationCase { "V2 Volume", 0.0f },
    AutomationCase { "V3 Volume", 0.0f },
    AutomationCase { "V1 Pan", 0.0f },
    AutomationCase { "V1 Tone", 1.0f },
    AutomationCase { "V1 Skew", 1.0f },
    AutomationCase { "V1 Overtones", 1.0f },
    AutomationCase { "Filter Freq", 0.05f },
    AutomationCase { "Unison Stack", 1.0f },
    AutomationCase { "V2 Pan", 1.0f },
    AutomationCase { "V3 Tone", 1.0f },
    AutomationCase { "Release", 1.0f, true },
    AutomationCase { "Volume", 0.0f },
    AutomationCase { "Pitch Bend Amount", 1.0f, false, true }));
