// What a user does, raced against a real audio thread on a master processor: loading states,
// choosing and clearing slot effects, adding slots, modulation, MIDI learn, knobs, host saves,
// ranges. The run lasts MORVEL_STRESS_SECONDS seconds (3 unless set; the sanitizer runs use 60).
//
// The first master is a stereo processor that passes its input through the block frame, shows
// "Mix" and "Enabled" to the host and keeps its effect chain in its extra state, made master as
// the entry function makes the main processor: a burst anywhere in the chain reaches the
// measurement unmasked by the voices. The last test races the same edits, and the filter's,
// against the instrument itself as the entry function makes it, playing its voices.

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/GainProcessor.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace EditingStressTestFile
{
namespace
{
    class PassThroughMaster final : public InternalPlugin
    {
    public:
        PassThroughMaster()
            : InternalPlugin (BusesProperties()
                                  .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
            processorTypeId = 34;
            params.add (new MidiParam ("Mix", &mixParam));
            params.add (new MidiParam ("Enabled", &enabledParam));
        }

        const juce::String getName() const override { return "Morvel"; }
        void prepareToProcess (double, int) override {}
        void processInternal (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::Component* createProcessorUI() override { return nullptr; }

        void saveExtraState (juce::ValueTree tree) override
        {
            if (auto* host = getEffectsHost())
                host->saveState (tree);
        }

        void loadExtraState (juce::ValueTree tree) override
        {
            if (auto* host = getEffectsHost())
                host->restoreState (tree);
        }
    };

    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    /** Above this, a block after the master limiter is a burst. The limiter looks ahead and
        holds full scale from the first sample, whatever the edits do: only the oversampler's
        filters may overshoot it a little.
    */
    constexpr float burstLevel = 1.5f, editBurstLevel = burstLevel, instrumentBurstLevel = burstLevel;

    /** The edit runs keep learned controllers in the lower half. A controller learned while far
        from the parameter's value moves it there at its next message: with a gain stage learned
        on it, a jump from -30 dB to +24 dB would be a legitimate step the limiter cannot catch at
        once. The lower half still snaps learned values, within the level the states play at.
    */
    constexpr int highestLearnedController = 64;

    juce::PluginDescription gainDescription()                { return nativeEffectDescription (GainProcessor::typeId); }

    std::unique_ptr<InternalPlugin> makeMorvel()
    {
        std::unique_ptr<InternalPlugin> morvel (new PassThroughMaster());
        morvel->setAsMasterProcessor (true);
        morvel->registerParameters();
        morvel->prepareToPlay (sampleRate, blockSize);
        return morvel;
    }

    /** Waits until the processor has applied its last state and every slot has rejoined the chain. */
    bool waitUntilSettled (InternalPlugin& morvel, int timeoutMs = 10000)
    {
        auto* host = morvel.getEffectsHost();

        return runMessageLoopUntil ([&]
        {
            if (morvel.isLoading() || morvel.stateLoadPending.load() || host->hasPendingRestore() || host->isAnySlotLoading())
                return false;

            for (int i = 0; i < host->getNumSlots(); ++i)
            {
                auto* effect = host->getEffect (i);

                if (effect->isHeldOut())
                    return false;

                if (auto* native = effect->getNativeProcessor(); native != nullptr && (native->isLoading() || native->stateLoadPending.load()))
                    return false;
            }

            return true;
        }, timeoutMs);
    }

    /** The instrument as the entry function makes it, prepared. */
    std::unique_ptr<InternalPlugin> makeInstrument()
    {
        std::unique_ptr<InternalPlugin> instrument (dynamic_cast<MorvelAP*> (createPluginFilter()));
        instrument->prepareToPlay (sampleRate, blockSize);
        return instrument;
    }

    /** A state of the given master: its "Mix" (where the master shows it to the host) and, in the
        first slots, gain stages at the given levels; the instrument's "Filter Freq" too.
    */
    juce::MemoryBlock stateWith (std::unique_ptr<InternalPlugin> morvel, float mix, std::initializer_list<float> slotGainsDb,
                                 float filterFreq = 0.5f)
    {
        auto* host = morvel->getEffectsHost();
        morvel->mixParam.setPlainValue (mix);

        if (auto* instrument = dynamic_cast<MorvelAP*> (morvel.get()))
            instrument->params[MorvelAP::filterFreqIndex]->setValue (filterFreq);
        int slot = 0;

        for (const auto gainDb : slotGainsDb)
        {
            host->getSlot (slot)->setPluginDescription (gainDescription(), true);
            runMessageLoopUntil ([&] { return host->getEffect (slot)->getNativeProcessor() != nullptr; });
            host->getEffect (slot)->getNativeProcessor()->params[0]->setPlainValue (gainDb);
            ++slot;
        }

        waitUntilSettled (*morvel);
        juce::MemoryBlock chunk;
        morvel->getStateInformation (chunk);
        return chunk;
    }

    juce::MemoryBlock stateWith (float mix, std::initializer_list<float> slotGainsDb)
    {
        return stateWith (makeMorvel(), mix, slotGainsDb);
    }

    //==============================================================================
    /** The audio thread: a 220 Hz sine at 0.25 with notes, a mapped controller, program changes
        and automation of "Mix", measuring what leaves the master limiter.
    */
    class AudioThreadRun
    {
    public:
        AudioThreadRun (InternalPlugin& m, float burstLevelToUse, int highestControllerValue = 127)
            : morvel (m), burstAt (burstLevelToUse), highestController (highestControllerValue)
        {
            midi.ensureSize (2048);
        }

        void start()
        {
            stop = false;
            thread = std::thread ([this] { while (! stop.load()) block (true); });
        }

        void finish()
        {
            stop = true;
            thread.join();
        }

        /** On a thread of its own: every note off, then blocks without edits. */
        void releaseNotesAndRun (int blocks)
        {
            runOnAudioThread ([&]
            {
                midi.clear();

                for (int n = 0; n < 128; ++n)
                    if (std::exchange (on[(size_t) n], false))
                        midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);

                process();

                for (int i = 0; i < blocks; ++i)
                    block (false);
            });
        }

        std::atomic<int> blocks { 0 }, nonFinite { 0 }, bursts { 0 };
        std::atomic<float> peak { 0.0f };

    private:
        void block (bool edits)
        {
            midi.clear();

            if (edits)
            {
                const auto note = 48 + random.nextInt (24);

                if (on[(size_t) note])
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 1);
                    on[(size_t) note] = false;
                }
                else if (std::count (on.begin(), on.end(), true) < 8)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 1);
                    on[(size_t) note] = true;
                }

                // A controller moved by hand: a step or none per block.
                controller = juce::jlimit (0, highestController, controller + random.nextInt (3) - 1);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, controller), 2);

                if (random.nextInt (40) == 0)
                    midi.addEvent (juce::MidiMessage::programChange (1, random.nextInt (128)), 3);

                morvel.mixParam.setValue (0.5f + 0.5f * random.nextFloat());
            }

            process();
        }

        void process()
        {
            auto* out = buffer.getWritePointer (0);

            for (int i = 0; i < blockSize; ++i)
                out[i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) (phase + i) / sampleRate);

            buffer.copyFrom (1, 0, buffer, 0, 0, blockSize);
            phase = (phase + blockSize) % (int) sampleRate;

            {
                // As a host calls it: under the processing lock, and silent while suspended.
                const juce::ScopedLock sl (morvel.getCallbackLock());

                if (morvel.isSuspended())
                    buffer.clear();
                else
                    morvel.processBlock (buffer, midi);
            }

            auto blockPeak = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = buffer.getSample (ch, i);

                    if (! std::isfinite (x))
                        ++nonFinite;
                    else
                        blockPeak = juce::jmax (blockPeak, std::abs (x));
                }
            }

            // The first blocks are the processor's own fade-in and the limiter settling.
            if (++blocks > 40)
            {
                peak = juce::jmax (peak.load(), blockPeak);

                if (blockPeak > burstAt)
                    ++bursts;
            }
        }

        InternalPlugin& morvel;
        const float burstAt;
        const int highestController;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        juce::Random random { 1 };
        std::array<bool, 128> on {};
        int phase = 0, controller = 64;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    //==============================================================================
    /** What a race edits with: the two states it loads at random, the effects it chooses for
        slots, the highest level a slot's gain knob is stepped to and how many of the master's
        first parameters modulation sources are added to.
    */
    struct RaceMaterial
    {
        std::array<juce::MemoryBlock, 2> states;
        std::vector<juce::PluginDescription> effects;
        float highestSlotGainDb = 24.0f;
        int numModulatedParams = 1;
    };

    constexpr int numSharedEdits = 10;

    /** One of the edits every race makes, chosen by which (0 .. numSharedEdits - 1). */
    void makeSharedEdit (int which, InternalPlugin& morvel, const RaceMaterial& material, juce::Random& random)
    {
        auto* host = morvel.getEffectsHost();
        const auto slot = random.nextInt (host->getNumSlots());
        auto* native = host->getEffect (slot)->getNativeProcessor();

        switch (which)
        {
            case 0:
            {
                const auto& chunk = material.states[(size_t) random.nextInt (2)];
                morvel.setStateInformation (chunk.getData(), (int) chunk.getSize());
                break;
            }

            case 1:
                host->getSlot (slot)->setPluginDescription (material.effects[(size_t) random.nextInt ((int) material.effects.size())],
                                                            random.nextBool());
                break;

            case 2:  host->getSlot (slot)->clearEffect(); break;
            case 3:  if (host->getNumSlots() < EffectsHost::maxRestoredSlots) host->getSlot (host->getNumSlots()); break;

            case 4:
                if (random.nextBool())
                    morvel.getModForParam (AutoMod::adsrType, morvel.params[random.nextInt (material.numModulatedParams)]);
                else if (morvel.modulation.getNumMods() > 0)
                    morvel.removeMod (random.nextInt (morvel.modulation.getNumMods()));
                break;

            case 5:
            {
                auto* macro = host->getSlot (slot)->params[random.nextInt (4)];

                if (random.nextBool())
                    macro->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 20, 64), {}));
                else
                    macro->clearMappings();
                break;
            }

            case 6:
                // A knob of the slot's effect: a filter's circuit or cutoff, a gain stage's level.
                if (auto* filter = dynamic_cast<FlowFilterProcessor*> (native))
                {
                    if (random.nextBool())
                        filter->setTopology (random.nextInt (19));
                    else
                        filter->params[FlowFilterProcessor::freqIndex]->setValue (random.nextFloat());
                }
                else if (native != nullptr)
                {
                    auto* level = native->params[0];
                    level->setPlainValue (juce::jlimit (-30.0f, material.highestSlotGainDb,
                                                        level->getPlainValue() + 2.0f * (random.nextFloat() - 0.5f)));
                }
                break;

            case 7:
            {
                juce::MemoryBlock saved;
                morvel.getStateInformation (saved);
                break;
            }

            case 8:
            {
                // The range is written again (as a load or a host's refresh does): the values stay.
                auto* macro = host->getSlot (slot)->params[random.nextInt (4)];
                const auto range = macro->getCurrentRange();
                macro->setRange (range.start, range.end);
                break;
            }

            default: morvel.forgetPreset ("Not There"); break;
        }
    }

    /** Makes random edits for stressSeconds(): the shared ones, and numOwnEdits of the master's
        own through ownEdit (given 0 .. numOwnEdits - 1).
    */
    void raceEdits (InternalPlugin& morvel, const RaceMaterial& material, juce::Random& random,
                    int numOwnEdits = 0, const std::function<void (int)>& ownEdit = {})
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();

        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const auto which = random.nextInt (numSharedEdits + numOwnEdits);

            if (which < numSharedEdits)
                makeSharedEdit (which, morvel, material, random);
            else
                ownEdit (which - numSharedEdits);

            runMessageLoopFor (random.nextInt (4));
        }
    }

    /** After a race: loads the last state, releases every note the audio thread played and checks
        what every race must leave: blocks played, no non-finite sample, no burst, the last state's
        first slot level, and no note left counted in the master or any slot.
    */
    void expectTheLastStateWins (InternalPlugin& morvel, AudioThreadRun& audio, const juce::MemoryBlock& last,
                                 float lastSlotGainDb)
    {
        auto* host = morvel.getEffectsHost();
        morvel.setStateInformation (last.getData(), (int) last.getSize());
        ASSERT_TRUE (waitUntilSettled (morvel));
        audio.releaseNotesAndRun (20);
        runMessageLoopFor (50);

        EXPECT_GT (audio.blocks.load(), 100);
        EXPECT_EQ (audio.nonFinite.load(), 0);
        EXPECT_EQ (audio.bursts.load(), 0) << "peak " << audio.peak.load();
        ASSERT_NE (host->getEffect (0)->getNativeProcessor(), nullptr);
        EXPECT_NEAR (host->getEffect (0)->getNativeProcessor()->params[0]->getPlainValue(), lastSlotGainDb, 1.0e-3f);
        EXPECT_EQ (morvel.activeNoteCount.load(), 0);

        for (int i = 0; i < host->getNumSlots(); ++i)
            if (auto* native = host->getEffect (i)->getNativeProcessor())
                EXPECT_EQ (native->activeNoteCount.load(), 0) << "slot " << i;
    }
}

//==============================================================================
// The waits below ask the processor whether it loads all the time, as editors do: the question
// must never make a slot pass a block dry (and then jump back to full wet past the limiter).
TEST (EditingStress, ReloadingALoudStateGivesNoBurstAfterTheLimiter)
{
    const auto loud = stateWith (100.0f, { 24.0f });
    const auto louder = stateWith (100.0f, { 24.0f, 6.0f });

    auto morvel = makeMorvel();
    morvel->setStateInformation (loud.getData(), (int) loud.getSize());
    ASSERT_TRUE (waitUntilSettled (*morvel));

    AudioThreadRun audio (*morvel, burstLevel);
    audio.start();
    runMessageLoopUntil ([&] { return audio.blocks.load() > 100; }, 5000);

    for (int i = 0; i < 6; ++i)
    {
        const auto& chunk = i % 2 == 0 ? loud : louder;
        morvel->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitUntilSettled (*morvel));
        runMessageLoopFor (100);
    }

    audio.finish();
    EXPECT_EQ (audio.nonFinite.load(), 0);
    EXPECT_EQ (audio.bursts.load(), 0) << "peak " << audio.peak.load();
}

TEST (EditingStress, EveryEditRacesTheAudioThreadAndTheLastStateWins)
{
    const RaceMaterial material { { stateWith (100.0f, { 24.0f }), stateWith (80.0f, { 6.0f, 6.0f, 0.0f }) },
                                  { gainDescription() } };
    const auto last = stateWith (37.0f, { 12.0f });

    auto morvel = makeMorvel();
    ASSERT_TRUE (waitUntilSettled (*morvel));

    AudioThreadRun audio (*morvel, editBurstLevel, highestLearnedController);
    audio.start();
    juce::Random random (2);
    raceEdits (*morvel, material, random);
    audio.finish();

    expectTheLastStateWins (*morvel, audio, last, 12.0f);
    EXPECT_NEAR (morvel->mixParam.getPlainValue(), 37.0f, 1.0e-3f);
}

TEST (EditingStress, TheInstrumentPlaysThroughEveryEditAndTheLastStateWins)
{
    const RaceMaterial material { { stateWith (makeInstrument(), 100.0f, { 0.0f }, 0.8f),
                                    stateWith (makeInstrument(), 100.0f, { -6.0f, 0.0f, 0.0f }, 0.3f) },
                                  { gainDescription(), nativeEffectDescription (FlowFilterProcessor::typeId) },
                                  0.0f, MorvelAP::numParameters };
    const auto last = stateWith (makeInstrument(), 100.0f, { -3.0f }, 0.625f);

    auto morvel = makeInstrument();
    auto& instrument = dynamic_cast<MorvelAP&> (*morvel);
    ASSERT_TRUE (waitUntilSettled (*morvel));

    AudioThreadRun audio (*morvel, instrumentBurstLevel, highestLearnedController);
    audio.start();
    juce::Random random (3);

    // The instrument's own: links of its filter envelope onto its knobs and back, and "Filter Freq".
    raceEdits (*morvel, material, random, 2, [&] (int which)
    {
        if (which == 1)
        {
            instrument.params[MorvelAP::filterFreqIndex]->setValue (random.nextFloat());
            return;
        }

        if (auto envelope = instrument.getFilterEnvelope(); envelope != nullptr)
        {
            if (random.nextBool() || envelope->getNumLinks() == 0)
                envelope->addLink (instrument.params[random.nextInt (MorvelAP::numParameters)], random.nextFloat() - 0.5f);
            else
                envelope->removeLink (random.nextInt (envelope->getNumLinks()));
        }
    });

    audio.finish();

    expectTheLastStateWins (*morvel, audio, last, -3.0f);
    EXPECT_NEAR (instrument.params[MorvelAP::filterFreqIndex]->getValue(), 0.625f, 1.0e-3f);
    EXPECT_EQ (instrument.getMPEInstrument().getNumPlayingNotes(), 0);
}

} // namespace EditingStressTestFile
