// A host that renders as fast as it can right after it has created, prepared or restored the
// plug-in (an offline bounce or freeze just after a project opens) hears every note whole: the
// first note sounds from its first block as it does once the plug-in has had time to settle.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "TestBuildPaths.h"
#include "support/AudioThread.h"
#include "support/HostedPluginState.h"
#include "support/MessageLoop.h"
#include "synth/VoiceTestSupport.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Vst3FirstNoteTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = 94;     // just over a second

    /** The built plug-in, described once (a scan creates an instance of its own). */
    struct Deliverable
    {
        Deliverable()
        {
            format.findAllTypesForFile (types, juce::File (MORVEL_VST3_BUNDLE).getFullPathName());
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            if (types.size() != 1)
                return {};

            juce::String error;
            return format.createInstanceFromDescription (*types[0], rate, blockSize, error);
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
    };

    /** Like playHeldA440, for an instance that may still be loading a state: note 69 is offered
        in every block until the first block whose output sounds (a loading instrument is silent
        and takes no notes), and is held from there; returns channel 0 from that block on, or
        nothing when no block sounds within the time-out.
    */
    std::vector<float> playHeldA440AsSoonAsItIsTaken (juce::AudioPluginInstance& instance, int timeoutMs = 30000)
    {
        std::vector<float> played;
        played.reserve ((size_t) (numBlocks * blockSize));

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (played.size() < (size_t) (numBlocks * blockSize))
            {
                buffer.clear();
                midi.clear();

                if (played.empty())
                {
                    if (juce::Time::getMillisecondCounter() > end)
                        return;

                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
                }

                {
                    const juce::ScopedLock lock (instance.getCallbackLock());
                    instance.processBlock (buffer, midi);
                }

                if (! played.empty() || buffer.getMagnitude (0, 0, blockSize) > 1.0e-5f)
                    played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        });

        return played;
    }

    /** Renders blocks on an audio thread, holding the instance's callback lock around each one
        as hosts do; note 69 starts in the first block and is held. Returns channel 0.
    */
    std::vector<float> playHeldA440 (juce::AudioPluginInstance& instance, int blocks = numBlocks)
    {
        std::vector<float> played;
        played.reserve ((size_t) (blocks * blockSize));

        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                midi.clear();

                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);

                {
                    const juce::ScopedLock lock (instance.getCallbackLock());
                    instance.processBlock (buffer, midi);
                }

                played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }
        });

        return played;
    }

    /** Releases every note and renders until the output is silent again (bounded). */
    void releaseAndSettle (juce::AudioPluginInstance& instance)
    {
        runOnAudioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            for (int b = 0; b < 2000; ++b)
            {
                buffer.clear();

                {
                    const juce::ScopedLock lock (instance.getCallbackLock());
                    instance.processBlock (buffer, midi);
                }

                midi.clear();

                if (b > 10 && buffer.getMagnitude (0, 0, blockSize) < 1.0e-6f)
                    return;
            }
        });
    }

    /** The level of a held note past its first 100 ms: the note's onset (and the fade-in that
        follows a state load) are left out, so notes compare by what they hold.
    */
    double rmsDecibels (const std::vector<float>& samples)
    {
        const auto skip = juce::jmin (samples.size(), (size_t) (rate * 0.1));
        double sum = 0.0;

        for (auto i = skip; i < samples.size(); ++i)
            sum += (double) samples[i] * samples[i];

        const auto rms = std::sqrt (sum / (double) juce::jmax ((size_t) 1, samples.size() - skip));
        return 20.0 * std::log10 (juce::jmax (rms, 1.0e-12));
    }

    /** The level a held note has once the plug-in has settled: probe notes are played (with the
        message loop turning between them) until two in a row sound at the same level.
    */
    double settledLevel (juce::AudioPluginInstance& instance)
    {
        auto previous = -240.0;
        auto level = -240.0;

        runMessageLoopUntil ([&]
        {
            previous = level;
            level = rmsDecibels (playHeldA440 (instance));
            releaseAndSettle (instance);
            runMessageLoopFor (50);
            return level > -60.0 && std::abs (level - previous) < 0.05;
        }, 60000);

        return level;
    }

    /** The host's state with the plug-in's own state replaced. */
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::ValueTree& pluginState)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return {};

        juce::MemoryOutputStream stream;
        pluginState.writeToStream (stream);

        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (stream.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    /** The level a held note settles at in a fresh instance, with a state restored first when
        one is given.
    */
    double referenceLevel (Deliverable& plugin, const juce::MemoryBlock* state = nullptr)
    {
        auto settled = plugin.createInstance();

        if (settled == nullptr)
            return -240.0;

        settled->prepareToPlay (rate, blockSize);

        if (state != nullptr)
            settled->setStateInformation (state->getData(), (int) state->getSize());

        const auto level = settledLevel (*settled);
        settled->releaseResources();
        return level;
    }

    /** The instance's state with its three oscillators set to other wave shapes than the default. */
    juce::MemoryBlock stateWithOtherWaveShapes (juce::AudioPluginInstance& instance, int& shapesChanged)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        auto state = pluginStateInside (hostState).createCopy();
        shapesChanged = 0;
        const int newTypes[] = { 1, 3, 2 };

        // Wherever the state keeps the oscillators' settings: each "waveType<n>" child.
        std::function<void (juce::ValueTree)> edit = [&] (juce::ValueTree tree)
        {
            for (int n = 0; n < 3; ++n)
            {
                if (tree.getType().toString() == "waveType" + juce::String (n) && tree.hasProperty ("waveType"))
                {
                    tree.setProperty ("waveType", newTypes[n], nullptr);
                    ++shapesChanged;
                }
            }

            for (auto child : tree)
                edit (child);
        };

        edit (state);
        return withPluginState (hostState, state);
    }
}

//==============================================================================
/** Twenty fresh instances in all, five to a test (each test also settles a reference instance),
    so that each test stays well within its time-out on a loaded machine. Each instance is the
    only one alive: it starts with none of its wavetables built.
*/
class Vst3FirstNote : public ::testing::TestWithParam<int>
{
protected:
    static constexpr int runsPerTest = 5;

    Deliverable plugin;
};

INSTANTIATE_TEST_SUITE_P (FiveRuns, Vst3FirstNote, ::testing::Range (0, 4));

TEST_P (Vst3FirstNote, ANoteInTheFirstBlockAfterPrepareSoundsWhole)
{
    const auto reference = referenceLevel (plugin);
    ASSERT_GT (reference, -60.0);

    for (int n = 0; n < runsPerTest; ++n)
    {
        const auto run = GetParam() * runsPerTest + n;
        auto instance = plugin.createInstance();
        ASSERT_NE (instance, nullptr);

        // No wait and no message-loop turn between prepare and the note.
        instance->prepareToPlay (rate, blockSize);
        const auto played = playHeldA440 (*instance);
        instance->releaseResources();

        EXPECT_NEAR (rmsDecibels (played), reference, 0.5) << "run " << run;
        EXPECT_NEAR (voice_test::peakFrequency (played.data() + 16384, 16384, rate), 440.0, 1.0) << "run " << run;
    }
}

TEST_P (Vst3FirstNote, ANoteRightAfterAStateLoadThatChangesTheWaveShapesSoundsWhole)
{
    juce::MemoryBlock otherShapes;

    {
        auto probe = plugin.createInstance();
        ASSERT_NE (probe, nullptr);
        probe->prepareToPlay (rate, blockSize);
        int shapesChanged = 0;
        otherShapes = stateWithOtherWaveShapes (*probe, shapesChanged);
        probe->releaseResources();
        ASSERT_EQ (shapesChanged, 3) << "the state holds the three oscillators' wave shapes";
    }

    const auto reference = referenceLevel (plugin, &otherShapes);
    ASSERT_GT (reference, -60.0);

    for (int n = 0; n < runsPerTest; ++n)
    {
        const auto run = GetParam() * runsPerTest + n;
        auto instance = plugin.createInstance();
        ASSERT_NE (instance, nullptr);

        instance->prepareToPlay (rate, blockSize);

        // The state is applied on the plug-in's load thread while the instrument stays silent: the
        // note starts in the first block after the load has ended, with no time given to anything else.
        instance->setStateInformation (otherShapes.getData(), (int) otherShapes.getSize());
        const auto played = playHeldA440AsSoonAsItIsTaken (*instance);
        instance->releaseResources();
        ASSERT_FALSE (played.empty()) << "run " << run << ": the instrument never took the note";

        EXPECT_NEAR (rmsDecibels (played), reference, 0.5) << "run " << run;
        EXPECT_NEAR (voice_test::peakFrequency (played.data() + 16384, 16384, rate), 440.0, 1.0) << "run " << run;
    }
}

} // namespace Vst3FirstNoteTestFile
