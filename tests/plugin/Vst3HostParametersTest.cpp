// The synthesiser's parameters as a host sees them through JUCE's VST3 hosting: their defaults,
// and automation heard in the block that carries it with no message-loop turn.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "TestBuildPaths.h"
#include "support/HostedPluginState.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Vst3HostParametersTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** The built plug-in's description, read once per process: a scan creates and initialises
        an instance of its own, which would double the cost of every new instance. Empty when
        the bundle does not hold exactly one plug-in.
    */
    const juce::OwnedArray<juce::PluginDescription>& describedMorvel()
    {
        static const auto types = []
        {
            auto found = std::make_unique<juce::OwnedArray<juce::PluginDescription>>();
            juce::VST3PluginFormat format;
            format.findAllTypesForFile (*found, juce::File (MORVEL_VST3_BUNDLE).getFullPathName());
            return found;
        }();

        return *types;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadMorvel()
    {
        const auto& types = describedMorvel();

        if (types.size() != 1)
            return {};

        juce::VST3PluginFormat format;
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

    /** Runs work on a thread of its own, as a host hands states over from its threads, while the
        message loop turns (the hosting locks the message manager for state calls). False when
        it has not ended within 30 s.
    */
    bool runOnHostThread (const std::function<void()>& work)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] { work(); done = true; });
        const auto ended = runMessageLoopUntil ([&] { return done.load(); }, 30000);
        host.join();
        return ended;
    }

    /** Plays silent blocks (on this thread, holding the callback lock, as the hosts' parameter
        hand-over needs blocks) with the message loop turning between them, for about ms.
    */
    void playSilence (juce::AudioPluginInstance& instance, int ms)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer none;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (juce::Time::getMillisecondCounter() < end)
        {
            buffer.clear();

            {
                const juce::ScopedLock sl (instance.getCallbackLock());
                instance.processBlock (buffer, none);
            }

            runMessageLoopFor (5);
        }
    }

    /** Plays note 60 (held for ten blocks, then its release) on this thread, holding the
        callback lock; true when it sounds. An instrument takes no notes while it loads a state.
    */
    bool playsANote (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto peak = 0.0f;

        for (int b = 0; b < 50; ++b)
        {
            buffer.clear();
            midi.clear();

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            if (b == 10)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            {
                const juce::ScopedLock sl (instance.getCallbackLock());
                instance.processBlock (buffer, midi);
            }

            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }

        return peak > 1.0e-4f;
    }

    /** Hands a saved state to the instance from a thread of the host's own, as a host reopening
        a project does, then plays a note with the message loop turning between tries until the
        instance plays it: its load is over. False when either has not happened within 30 s.
    */
    /** A new instance prepared at the tests' rate and block size and past its start-up work; null
        when it could not be loaded or did not settle.
    */
    std::unique_ptr<juce::AudioPluginInstance> loadSettledMorvel()
    {
        auto instance = loadMorvel();

        if (instance == nullptr)
            return {};

        instance->prepareToPlay (rate, blockSize);
        return settle (*instance) ? std::move (instance) : nullptr;
    }

    /** The state of a project saved from the instance, which then stops, as a host closing it. */
    juce::MemoryBlock saveAndClose (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        instance.releaseResources();
        return saved;
    }

    bool reopen (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state, const std::function<void()>& atOnce = {})
    {
        const auto handed = runOnHostThread ([&]
        {
            instance.setStateInformation (state.getData(), (int) state.getSize());

            if (atOnce != nullptr)
                atOnce();
        });

        return handed && runMessageLoopUntil ([&]
        {
            runMessageLoopFor (10);
            return playsANote (instance);
        }, 30000);
    }

    const int reopenVelocities[] = { 32, 64, 100 };
    constexpr int blocksPerNote = 80, heldBlocks = 40;

    /** Note 60 at each of reopenVelocities, one after another, each held for heldBlocks and
        followed by its release: both channels of every block, rendered on an audio thread that
        holds the callback lock, with no message-loop turn.
    */
    std::vector<float> playVelocities (juce::AudioPluginInstance& instance)
    {
        std::vector<float> out;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (const auto velocity : reopenVelocities)
            {
                for (int b = 0; b < blocksPerNote; ++b)
                {
                    buffer.clear();
                    midi.clear();

                    if (b == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity), 0);

                    if (b == heldBlocks)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

                    {
                        const juce::ScopedLock sl (instance.getCallbackLock());
                        instance.processBlock (buffer, midi);
                    }

                    out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                    out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
                }
            }
        });

        audio.join();
        return out;
    }

    /** The peak of the note at velocity index v in a render of playVelocities. */
    float notePeak (const std::vector<float>& render, size_t v)
    {
        const auto length = (size_t) (blocksPerNote * 2 * blockSize);
        auto peak = 0.0f;

        for (auto i = v * length; i < (v + 1) * length && i < render.size(); ++i)
            peak = std::max (peak, std::abs (render[i]));

        return peak;
    }

    /** What is played around a parameter's change. */
    enum class Play
    {
        heldNote,       // a note from the first block on, held
        releasedNote,   // that note, released in the block of the change
        bentNote,       // that note, the pitch wheel moving in the block of the change
        glide,          // that note released and another struck in the block of the change
        chord           // a 12-note chord struck in the block of the change (nothing before),
                        // released chordBlocks later
    };

    /** One automated parameter: the host value it is set to, what is played around it, and
        another parameter both renders set first (where the first is heard only through it).
    */
    struct AutomationCase
    {
        const char* name;
        float hostValue;
        Play play = Play::heldNote;
        const char* with = nullptr;
        float withValue = 0.0f;
    };

    std::ostream& operator<< (std::ostream& out, const AutomationCase& c)   { return out << c.name << " " << c.hostValue; }

    constexpr int blocksBeforeTheChange = 8, blocksAfterTheChange = 40, chordBlocks = 16;
    const int chordNotes[] = { 36, 43, 48, 52, 55, 59, 62, 64, 67, 71, 74, 79 };

    /** The events of block b of a render of the case. */
    void addEvents (const AutomationCase& change, int b, juce::MidiBuffer& midi)
    {
        const auto changeBlock = b == blocksBeforeTheChange;

        if (change.play == Play::chord)
        {
            for (const auto note : chordNotes)
            {
                if (changeBlock)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
                else if (b == blocksBeforeTheChange + chordBlocks)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }

            return;
        }

        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);

        if (! changeBlock)
            return;

        if (change.play == Play::releasedNote || change.play == Play::glide)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

        if (change.play == Play::glide)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);

        if (change.play == Play::bentNote)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    }

    /** Renders a fresh instance, with the case's events, the host setting the parameter with
        the block after blocksBeforeTheChange when setParameter is true. Blocks run on an audio
        thread holding the instance's callback lock, and no message loop turns from the first
        block on.
    */
    std::vector<float> render (const AutomationCase& change, bool setParameter)
    {
        auto instance = loadMorvel();

        if (instance == nullptr)
            return {};

        instance->prepareToPlay (rate, blockSize);

        auto* parameter = findParameter (*instance, change.name);
        auto* with = change.with != nullptr ? findParameter (*instance, change.with) : nullptr;

        if (parameter == nullptr || (change.with != nullptr && with == nullptr))
            return {};

        if (with != nullptr)
            with->setValueNotifyingHost (change.withValue);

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

        std::vector<float> out;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocksBeforeTheChange + blocksAfterTheChange; ++b)
            {
                buffer.clear();
                midi.clear();
                addEvents (change, b, midi);

                if (b == blocksBeforeTheChange && setParameter)
                    parameter->setValue (change.hostValue);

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

    /** The render of a fresh instance with the case's events and no automation. Every case with
        the same events and the same other parameter has the same one: it is rendered once per
        process (the cases run in a few processes, tests/CMakeLists.txt), as it is by the first
        such case, after that case's automated render.
    */
    const std::vector<float>& referenceRender (const AutomationCase& change)
    {
        static std::map<std::tuple<Play, std::string, float>, std::vector<float>> renders;
        const auto key = std::make_tuple (change.play, std::string (change.with != nullptr ? change.with : ""), change.withValue);

        if (const auto found = renders.find (key); found != renders.end())
            return found->second;

        auto reference = render (change, false);

        if (reference.empty())
        {
            static const std::vector<float> none;
            return none;
        }

        return renders[key] = std::move (reference);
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
            // The plug-in builds its wavetables on a thread of its own that the message thread
            // wakes, into data its instances share while any of them is alive: a note played here,
            // with the message loop turning, until it sounds steadily has them ready before the
            // compared renders, which then start from the same tables. This instance stays alive
            // until the suite ends, so the plug-in's shared data (its wavetables, its library, its
            // message thread) is built once per process rather than once per render.
            warm = loadMorvel();

            if (warm == nullptr)
                return;

            auto* instance = warm.get();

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

        static void TearDownTestSuite()
        {
            warm.reset();
        }

        static inline std::unique_ptr<juce::AudioPluginInstance> warm;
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
    const auto& reference = referenceRender (c);
    ASSERT_FALSE (automated.empty()) << "no parameter " << c.name;
    ASSERT_EQ (automated.size(), reference.size());

    // Until the change the two instances play the same samples...
    EXPECT_EQ (largestDifference (automated, reference, 0, blocksBeforeTheChange), 0.0f);

    // ...and the block that carries the change already sounds different (a chord's envelopes
    // and release: the blocks after it).
    const auto lastHeard = c.play == Play::chord ? blocksBeforeTheChange + blocksAfterTheChange : blocksBeforeTheChange + 1;
    EXPECT_GT (largestDifference (automated, reference, blocksBeforeTheChange, lastHeard), 1.0e-4f);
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
    AutomationCase { "Release", 1.0f, Play::releasedNote },
    AutomationCase { "Volume", 0.0f },
    AutomationCase { "Pitch Bend Amount", 1.0f, Play::bentNote }));

// Every synthesiser parameter a user sees, moved to each end of its range that is not where a new
// instance has it, heard in a chord struck with the change (the portamento in a glide, the bend
// range in a bend); a parameter heard only through another has that one set first:
// - the filter envelope's shape and the LFO with the cutoff lowered (a new instance's envelope
//   holds it at the top of its range), and the cutoff's top with the envelope off ("Filter Env
//   Str" 0); the attack slope's bottom from the cutoff's bottom: from 0.3 its fast start reaches
//   the top within the part of the attack that the gain envelope still holds quiet;
// - "Filter Drive" below 1 with the cutoff lowered: the default circuit spreads the two channels'
//   cutoffs by it (1 is 1 % of an octave), which a cutoff held at the top of the range never shows;
// - the overtones of oscillators 2 and 3 with their wave synced above the cycle ("Tone"): they
//   play a sine, which has no overtones to keep or drop at any band limit;
// - the unison's shape with a stack of voices.
INSTANTIATE_TEST_SUITE_P (EveryParameterAtBothEnds, Vst3HostAutomation, ::testing::Values (
    AutomationCase { "Volume", 0.0f, Play::chord },
    AutomationCase { "Volume", 1.0f, Play::chord },
    AutomationCase { "Voice Gain", 0.0f, Play::chord },
    AutomationCase { "Voice Gain", 1.0f, Play::chord },
    AutomationCase { "Pan", 0.0f, Play::chord },
    AutomationCase { "Pan", 1.0f, Play::chord },
    AutomationCase { "Attack", 0.0f, Play::chord },
    AutomationCase { "Attack", 1.0f, Play::chord },
    AutomationCase { "Decay", 0.0f, Play::chord },
    AutomationCase { "Decay", 1.0f, Play::chord },
    AutomationCase { "Sustain", 0.0f, Play::chord },
    AutomationCase { "Sustain", 1.0f, Play::chord },
    AutomationCase { "Release", 0.0f, Play::chord },
    AutomationCase { "Release", 1.0f, Play::chord },
    AutomationCase { "Attack Slope", 0.0f, Play::chord },
    AutomationCase { "Attack Slope", 1.0f, Play::chord },
    AutomationCase { "Decay Slope", 0.0f, Play::chord },
    AutomationCase { "Decay Slope", 1.0f, Play::chord },
    AutomationCase { "Release Slope", 0.0f, Play::chord },
    AutomationCase { "Release Slope", 1.0f, Play::chord },
    AutomationCase { "Filter Mix", 0.0f, Play::chord },
    AutomationCase { "Filter Freq", 0.0f, Play::chord },
    AutomationCase { "Filter Res", 0.0f, Play::chord },
    AutomationCase { "Filter Res", 1.0f, Play::chord },
    AutomationCase { "Filter Drive", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Drive", 1.0f, Play::chord },
    AutomationCase { "Filter Slope", 0.0f, Play::chord },
    AutomationCase { "Filter Slope", 1.0f, Play::chord },
    AutomationCase { "Freq", 0.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Freq", 1.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Amp", 0.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Amp", 1.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Skew", 0.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Skew", 1.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Phase", 0.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Phase", 1.0f, Play::chord, "Filter Freq", 0.4f },
    AutomationCase { "Filter Env Attack", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Attack", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Decay", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Decay", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Sustain", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Sustain", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Release", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Release", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Str", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Env Str", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Freq", 1.0f, Play::chord, "Filter Env Str", 0.0f },
    AutomationCase { "Filter Attack Slope", 0.0f, Play::chord, "Filter Freq", 0.0f },
    AutomationCase { "Filter Attack Slope", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Decay Slope", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Decay Slope", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Release Slope", 0.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Filter Release Slope", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Detune Env", 0.0f, Play::chord },
    AutomationCase { "Detune Env", 1.0f, Play::chord },
    AutomationCase { "Detune Decay", 1.0f, Play::chord, "Detune Env", 1.0f },
    AutomationCase { "V1 Volume", 0.0f, Play::chord },
    AutomationCase { "V2 Volume", 0.0f, Play::chord },
    AutomationCase { "V3 Volume", 0.0f, Play::chord },
    AutomationCase { "V1 Pan", 0.0f, Play::chord },
    AutomationCase { "V1 Pan", 1.0f, Play::chord },
    AutomationCase { "V2 Pan", 0.0f, Play::chord },
    AutomationCase { "V2 Pan", 1.0f, Play::chord },
    AutomationCase { "V3 Pan", 0.0f, Play::chord },
    AutomationCase { "V3 Pan", 1.0f, Play::chord },
    AutomationCase { "V1 Octave", 0.0f, Play::chord },
    AutomationCase { "V1 Octave", 1.0f, Play::chord },
    AutomationCase { "V2 Octave", 0.0f, Play::chord },
    AutomationCase { "V2 Octave", 1.0f, Play::chord },
    AutomationCase { "V3 Octave", 0.0f, Play::chord },
    AutomationCase { "V3 Octave", 1.0f, Play::chord },
    AutomationCase { "V1 Semi", 0.0f, Play::chord },
    AutomationCase { "V1 Semi", 1.0f, Play::chord },
    AutomationCase { "V2 Semi", 0.0f, Play::chord },
    AutomationCase { "V2 Semi", 1.0f, Play::chord },
    AutomationCase { "V3 Semi", 0.0f, Play::chord },
    AutomationCase { "V3 Semi", 1.0f, Play::chord },
    AutomationCase { "V1 Fine", 0.0f, Play::chord },
    AutomationCase { "V1 Fine", 1.0f, Play::chord },
    AutomationCase { "V2 Fine", 0.0f, Play::chord },
    AutomationCase { "V2 Fine", 1.0f, Play::chord },
    AutomationCase { "V3 Fine", 0.0f, Play::chord },
    AutomationCase { "V3 Fine", 1.0f, Play::chord },
    AutomationCase { "V1 Tone", 1.0f, Play::chord },
    AutomationCase { "V2 Tone", 1.0f, Play::chord },
    AutomationCase { "V3 Tone", 1.0f, Play::chord },
    AutomationCase { "V1 Skew", 0.0f, Play::chord },
    AutomationCase { "V1 Skew", 1.0f, Play::chord },
    AutomationCase { "V2 Skew", 0.0f, Play::chord },
    AutomationCase { "V2 Skew", 1.0f, Play::chord },
    AutomationCase { "V3 Skew", 0.0f, Play::chord },
    AutomationCase { "V3 Skew", 1.0f, Play::chord },
    AutomationCase { "V1 Phase", 0.0f, Play::chord },
    AutomationCase { "V1 Phase", 1.0f, Play::chord },
    AutomationCase { "V2 Phase", 0.0f, Play::chord },
    AutomationCase { "V2 Phase", 1.0f, Play::chord },
    AutomationCase { "V3 Phase", 0.0f, Play::chord },
    AutomationCase { "V3 Phase", 1.0f, Play::chord },
    AutomationCase { "V1 Overtones", 1.0f, Play::chord },
    AutomationCase { "V2 Overtones", 1.0f, Play::chord, "V2 Tone", 1.0f },
    AutomationCase { "V3 Overtones", 1.0f, Play::chord, "V3 Tone", 1.0f },
    AutomationCase { "Unison Stack", 1.0f, Play::chord },
    AutomationCase { "Unison Detune", 0.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Detune", 1.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Spread", 0.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Gravity", 1.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Focus", 0.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Focus", 1.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Drift", 0.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Drift", 1.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Clarity", 0.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Unison Clarity", 1.0f, Play::chord, "Unison Stack", 1.0f },
    AutomationCase { "Pitch Bend", 0.0f, Play::chord },
    AutomationCase { "Pitch Bend", 1.0f, Play::chord },
    AutomationCase { "Mod Wheel", 1.0f, Play::chord, "Filter Freq", 0.3f },
    AutomationCase { "Pitch Bend Amount", 0.0f, Play::bentNote },
    AutomationCase { "Portamento Speed", 0.0f, Play::glide }));

TEST (Vst3HostOscillatorVolumes, AtTheirMinimumAChordIsSilent)
{
    // The host moves every oscillator's volume to the bottom of its range before a pre-roll.
    auto instance = loadMorvel();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, blockSize);

    for (auto* name : { "V1 Volume", "V2 Volume", "V3 Volume" })
    {
        auto* volume = findParameter (*instance, name);
        ASSERT_NE (volume, nullptr) << name;
        volume->setValueNotifyingHost (0.0f);
    }

    ASSERT_TRUE (settle (*instance));

    // A chord, rendered offline with no message-loop turn.
    auto peak = 0.0f;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const AutomationCase chord { "V1 Volume", 0.0f, Play::chord };

        for (int b = 0; b < blocksBeforeTheChange + blocksAfterTheChange; ++b)
        {
            buffer.clear();
            midi.clear();
            addEvents (chord, b, midi);

            {
                const juce::ScopedLock sl (instance->getCallbackLock());
                instance->processBlock (buffer, midi);
            }

            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }
    });

    audio.join();
    instance->releaseResources();
    EXPECT_LT (juce::Decibels::gainToDecibels (peak, -240.0f), -90.0f);
}

//==============================================================================
TEST (Vst3ReopenedProject, PlaysTheSameSamplesAndSavesTheSameBytes)
{
    auto saving = loadSettledMorvel();
    ASSERT_NE (saving, nullptr);

    // The same history as the reopened instance: one note played before.
    ASSERT_TRUE (playsANote (*saving));
    const auto played = playVelocities (*saving);
    ASSERT_GT (notePeak (played, 0), 1.0e-4f) << "the softest note sounds";

    const auto saved = saveAndClose (*saving);

    // The host reopens the project: a new instance, the state handed over from a thread of the
    // host's own.
    auto reopened = loadSettledMorvel();
    ASSERT_NE (reopened, nullptr);
    ASSERT_TRUE (reopen (*reopened, saved));

    const auto replayed = playVelocities (*reopened);
    ASSERT_EQ (replayed.size(), played.size());

    for (size_t v = 0; v < std::size (reopenVelocities); ++v)
        EXPECT_EQ (notePeak (replayed, v), notePeak (played, v))
            << "velocity " << reopenVelocities[v] << ": "
            << juce::Decibels::gainToDecibels (notePeak (replayed, v) / notePeak (played, v)) << " dB";

    EXPECT_TRUE (replayed == played);

    // Saved again, the reopened project is the same bytes.
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);
    EXPECT_EQ (pluginStateInside (savedAgain).toXmlString(), pluginStateInside (saved).toXmlString());
    EXPECT_TRUE (savedAgain == saved);
    reopened->releaseResources();
}

TEST (Vst3ReopenedProject, EveryParameterComesBackWithItsOwnValue)
{
    auto saving = loadSettledMorvel();
    ASSERT_NE (saving, nullptr);

    const auto& parameters = saving->getParameters();
    ASSERT_GE (parameters.size(), 83);

    // Every parameter a value of its own, none of them its default; the host hands them over
    // with its next blocks.
    for (int i = 0; i < 83; ++i)
        parameters[i]->setValueNotifyingHost (0.05f + 0.9f * std::fmod (0.618034f * (float) (i + 1), 1.0f));

    playSilence (*saving, 500);

    std::vector<float> before;

    for (int i = 0; i < 83; ++i)
        before.push_back (parameters[i]->getValue());

    for (int i = 0; i < 83; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_NE (before[(size_t) i], before[(size_t) j]) << parameters[i]->getName (64) << " and " << parameters[j]->getName (64);

    const auto saved = saveAndClose (*saving);

    auto reopened = loadSettledMorvel();
    ASSERT_NE (reopened, nullptr);
    // The host reads the parameters right after handing the state over, and again once the
    // plug-in has applied the rest of the state on its own threads.
    const auto& restored = reopened->getParameters();
    std::vector<float> atOnce;

    ASSERT_TRUE (reopen (*reopened, saved, [&]
    {
        for (int i = 0; i < 83; ++i)
            atOnce.push_back (restored[i]->getValue());
    }));

    // The state keeps values in the parameters' units: one may come back a float's rounding
    // step away, never another parameter's value or another step of its own.
    constexpr auto roundingStep = 1.0e-6f;

    for (int i = 0; i < 83; ++i)
        EXPECT_NEAR (atOnce[(size_t) i], before[(size_t) i], roundingStep) << "at once: " << restored[i]->getName (64);

    for (int i = 0; i < 83; ++i)
        EXPECT_NEAR (restored[i]->getValue(), before[(size_t) i], roundingStep) << restored[i]->getName (64);

    reopened->releaseResources();
}

namespace
{
    /** The sustain percentage a host state's sustain (its child childName) plays when loaded: its
        stored value, or the level of its stored dB (-100 dB and below are silence); -1 when it
        holds none.
    */
    float storedSustainPercent (const juce::MemoryBlock& hostState, const char* childName)
    {
        const auto child = pluginStateInside (hostState).getChildWithName ("Morvel").getChildWithName (childName);

        if (! child.hasProperty ("value"))
            return -1.0f;

        const auto value = (float) child["value"];

        if (child["units"].toString() != "dB")
            return value;

        return value > -100.0f ? 100.0f * std::pow (10.0f, value * 0.05f) : 0.0f;
    }

    /** The percentage a host shows for the instance's parameter; -1 when it has none. */
    float shownPercent (juce::AudioPluginInstance& instance, const char* name)
    {
        auto* sustain = findParameter (instance, name);
        return sustain != nullptr ? sustain->getText (sustain->getValue(), 20).getFloatValue() : -1.0f;
    }
}

// An older project kept an envelope's sustain as a level in dB; the synthesiser plays that level as
// a percentage. The host reads the parameters the moment it has handed the state over, and may
// save the project then: both give the percentage played, as they do once the load is over.
TEST (Vst3ReopenedProject, ASustainStoredInDecibelsShowsThePercentagePlayedAtOnce)
{
    const struct { const char* what; const char* name; const char* child; const char* envelope; double storedDb, low, high; } cases[] = {
        { "-6 dB over -100..0",   "Sustain",            "Sustain",          "mod1", -6.0,   -100.0, 0.0 },
        { "-40 dB over -60..0",   "Sustain",            "Sustain",          "mod1", -40.0,  -60.0,  0.0 },
        { "-100 dB, silence",     "Sustain",            "Sustain",          "mod1", -100.0, -100.0, 0.0 },
        { "-12 dB over -100..0",  "Filter Env Sustain", "FilterEnvSustain", "mod2", -12.0,  -100.0, 0.0 },
    };

    auto saving = loadSettledMorvel();
    ASSERT_NE (saving, nullptr);
    const auto saved = saveAndClose (*saving);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = c.storedDb > -100.0 ? 100.0f * std::pow (10.0f, (float) c.storedDb * 0.05f) : 0.0f;
        const auto tolerance = 1.0e-4f * expected + 1.0e-4f;

        // The synthesiser's parameter and its envelope's own sustain, in dB.
        auto state = pluginStateInside (saved).createCopy();
        const auto morvel = state.getChildWithName ("Morvel");

        for (auto child : { morvel.getChildWithName (c.child), morvel.getChildWithName (c.envelope).getChildWithName ("Sustain") })
        {
            ASSERT_TRUE (child.isValid());
            child.setProperty ("units", "dB", nullptr);
            child.setProperty ("value", c.storedDb, nullptr);

            for (auto* property : { "UnQ_Prop_CurrentRange_min", "UnQ_Prop_MaxRange_min" })
                child.setProperty (property, c.low, nullptr);

            for (auto* property : { "UnQ_Prop_CurrentRange_max", "UnQ_Prop_MaxRange_max" })
                child.setProperty (property, c.high, nullptr);
        }

        const auto handed = withPluginState (saved, state);
        ASSERT_GT (handed.getSize(), 0u);

        auto reopened = loadSettledMorvel();
        ASSERT_NE (reopened, nullptr);

        auto shownAtOnce = -1.0f;
        juce::MemoryBlock savedAtOnce;

        ASSERT_TRUE (reopen (*reopened, handed, [&]
        {
            shownAtOnce = shownPercent (*reopened, c.name);
            reopened->getStateInformation (savedAtOnce);
        }));

        EXPECT_NEAR (shownAtOnce, expected, tolerance) << "what a host reads at once";
        EXPECT_NEAR (storedSustainPercent (savedAtOnce, c.child), expected, tolerance) << "what a save at once plays";
        EXPECT_NEAR (shownPercent (*reopened, c.name), expected, tolerance) << "what a host reads once loaded";

        juce::MemoryBlock savedOnceLoaded;
        reopened->getStateInformation (savedOnceLoaded);
        EXPECT_NEAR (storedSustainPercent (savedOnceLoaded, c.child), expected, tolerance) << "what a save once loaded plays";

        reopened->releaseResources();
    }
}

//==============================================================================
namespace
{
    /** Renders what a host's export renders: non-realtime, blocks of 1024 to 8192 samples one
        after another on an audio thread holding the callback lock, each with notes, the pitch
        wheel, the mod wheel's controller and automation of random parameters, while the message
        thread turns; the parameter at skippedParameter (if any) is left where it is. Returns the
        largest magnitude of the output (-1 when it was not finite).
    */
    float exportRender (juce::AudioPluginInstance& instance, int seed, int numBlocks, int skippedParameter = -1)
    {
        constexpr int largestBlock = 8192;
        auto largest = 0.0f;
        std::atomic<bool> done { false };

        std::thread audio ([&]
        {
            juce::Random random (seed);
            juce::AudioBuffer<float> buffer (2, largestBlock);
            juce::MidiBuffer midi;
            const auto& parameters = instance.getParameters();

            for (int b = 0; b < numBlocks && largest >= 0.0f; ++b)
            {
                const auto length = 1024 + random.nextInt (largestBlock - 1024 + 1);
                buffer.setSize (2, length, false, false, true);
                buffer.clear();
                midi.clear();

                for (int e = 0; e < 6; ++e)
                {
                    const auto note = 36 + random.nextInt (48);
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (1 + random.nextInt (127))), random.nextInt (length));
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (48)), random.nextInt (length));
                }

                midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), random.nextInt (length));
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), random.nextInt (length));

                for (int a = 0; a < 8; ++a)
                    if (const auto index = random.nextInt (juce::jmin (83, parameters.size())); index != skippedParameter)
                        parameters[index]->setValue (random.nextFloat());

                {
                    const juce::ScopedLock sl (instance.getCallbackLock());
                    instance.processBlock (buffer, midi);
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        largest = std::isfinite (buffer.getSample (c, i)) && largest >= 0.0f
                                    ? std::max (largest, std::abs (buffer.getSample (c, i))) : -1.0f;
            }

            done = true;
        });

        runMessageLoopUntil ([&] { return done.load(); }, 240000);
        audio.join();
        return largest;
    }
}

TEST (Vst3Export, RendersLargeNonRealtimeBlocksWithAutomationAndNotesAgainAndAgain)
{
    juce::MemoryBlock session;

    for (int run = 0; run < 4; ++run)
    {
        SCOPED_TRACE (run);
        auto instance = loadMorvel();
        ASSERT_NE (instance, nullptr);
        instance->setNonRealtime (true);
        instance->prepareToPlay (rate, 8192);

        // Every other export is of a reopened session.
        if (run % 2 == 1)
            ASSERT_TRUE (reopen (*instance, session));

        const auto largest = exportRender (*instance, run, 120);
        EXPECT_GE (largest, 0.0f) << "the output is finite";
        EXPECT_GT (largest, 1.0e-3f) << "the export sounds";

        instance->getStateInformation (session);
        instance->releaseResources();
    }
}

// The master's limiter holds full scale through an export whatever the host's automation does to
// the sound; only the output strip's "Volume", which follows the limiter, may lift the level past
// it, by its +6 dB at most. At 96 kHz no oversampler's filter follows the limiter either (at lower
// rates its band limit may lift a limited peak a little).
TEST (Vst3Export, OnlyTheOutputVolumeAfterTheLimiterTakesAnExportPastFullScale)
{
    constexpr double limiterRate = 96000.0;
    constexpr int volume = 0;   // the output strip's "Volume"
    const float volumeGain = juce::Decibels::decibelsToGain (6.0f);

    const struct { const char* what; int skippedParameter; float largestPeak; } cases[] = {
        { "every parameter but Volume automated", volume, 1.0f + 1.0e-5f },
        { "every parameter automated",            -1,                   volumeGain * (1.0f + 1.0e-5f) },
    };

    for (const auto& c : cases)
    {
        for (int run = 0; run < 2; ++run)
        {
            SCOPED_TRACE (juce::String (c.what) + ", run " + juce::String (run));
            const auto& types = describedMorvel();
            ASSERT_EQ (types.size(), 1);

            juce::VST3PluginFormat format;
            juce::String error;
            auto instance = format.createInstanceFromDescription (*types[0], limiterRate, 8192, error);
            ASSERT_NE (instance, nullptr) << error;
            ASSERT_EQ (instance->getParameters()[volume]->getName (64), "Volume");
            instance->setNonRealtime (true);
            instance->prepareToPlay (limiterRate, 8192);

            const auto largest = exportRender (*instance, run, 120, c.skippedParameter);
            instance->releaseResources();

            EXPECT_GT (largest, 0.1f) << "the export sounds";
            EXPECT_LE (largest, c.largestPeak);
        }
    }
}

} // namespace Vst3HostParametersTestFile
