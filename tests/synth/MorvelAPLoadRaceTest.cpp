// What hosts and editors ask the instrument from their own threads while a state loads: the
// built-in modulation sources, the names of its slot parameters, and what leaves its MIDI output.

#include "effects/processors/eq/FlowFilterProcessor.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/processor/GainProcessor.h"
#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>


namespace MorvelAPLoadRaceTestFile
{
namespace
{
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;

    /** A state of a new instrument with the given effect in every slot. */
    juce::MemoryBlock stateWithEffect (int typeId)
    {
        auto instrument = makePreparedInstrument (sampleRate, blockSize);
        auto* host = instrument->getEffectsHost();

        for (int slot = 0; slot < MorvelAP::numSlots; ++slot)
        {
            host->getSlot (slot)->setPluginDescription (nativeEffectDescription (typeId), true);
            runMessageLoopUntil ([&] { return host->getEffect (slot)->getNativeProcessor() != nullptr; });
        }

        waitUntilInstrumentSettled (*instrument);
        juce::MemoryBlock chunk;
        instrument->getStateInformation (chunk);
        return chunk;
    }

    void load (MorvelAP& instrument, const juce::MemoryBlock& chunk)
    {
        instrument.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    constexpr int numLoads = 12;
}

//==============================================================================
// A host's thread reads the names of the slot parameters (and the macros they show) and an
// editor's the built-in sources, while states with other effects load and rename the slots.
TEST (MorvelAPLoadRace, NamesAndBuiltInSourcesAreReadWholeWhileStatesLoad)
{
    const std::array<juce::MemoryBlock, 2> states { stateWithEffect (GainProcessor::typeId),
                                                    stateWithEffect (FlowFilterProcessor::typeId) };
    auto instrument = makePreparedInstrument (sampleRate, blockSize);
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    auto* host = instrument->getEffectsHost();

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, missingSources { 0 }, emptyNames { 0 };

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            for (int i = MorvelAP::firstSlotParamIndex; i < MorvelAP::firstSlotParamIndex + 4 * MorvelAP::numSlots; ++i)
            {
                auto* p = instrument->params[i];

                if (p->getName (64).isEmpty() || p->getChildName().toString().isEmpty())
                    ++emptyNames;
            }

            for (int slot = 0; slot < MorvelAP::numSlots; ++slot)
                for (auto* macro : host->getSlot (slot)->params)
                    if (macro->getChildName().toString().isEmpty())
                        ++emptyNames;

            for (const auto& source : { instrument->getFilterLFO(), instrument->getGainEnvelope(), instrument->getFilterEnvelope() })
                if (source == nullptr)
                    ++missingSources;

            ++reads;
        }
    });

    for (int i = 0; i < numLoads; ++i)
    {
        load (*instrument, states[(size_t) (i % 2)]);
        ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    }

    runMessageLoopUntil ([&] { return reads.load() > 10; }, 10000);
    stop = true;
    reader.join();

    EXPECT_GT (reads.load(), 10);
    EXPECT_EQ (missingSources.load(), 0);
    EXPECT_EQ (emptyNames.load(), 0);

    // The last state put a filter in every slot: the host names its parameters after it.
    runMessageLoopUntil ([&] { return instrument->params[MorvelAP::firstSlotParamIndex]->getName (64).contains ("Filter"); }, 5000);

    for (int slot = 0; slot < MorvelAP::numSlots; ++slot)
        EXPECT_TRUE (instrument->params[MorvelAP::firstSlotParamIndex + 4 * slot]->getName (64).contains ("Filter"))
            << instrument->params[MorvelAP::firstSlotParamIndex + 4 * slot]->getName (64);
}

//==============================================================================
// Notes played while states load: the MIDI output leaves no note on (the instrument takes its
// notes, loading or not).
TEST (MorvelAPLoadRace, TheMidiOutputLeavesNoNoteOnThroughStateLoads)
{
    const std::array<juce::MemoryBlock, 2> states { stateWithEffect (GainProcessor::typeId),
                                                    stateWithEffect (FlowFilterProcessor::typeId) };
    auto instrument = makePreparedInstrument (sampleRate, blockSize);
    ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));

    std::array<int, 128> outputBalance {};     // note-ons minus note-offs on the output, per key
    std::array<bool, 128> held {};
    std::atomic<bool> stop { false };
    std::atomic<int> notesPlayedWhileLoading { 0 };

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    juce::Random random (7);

    auto playBlock = [&] (bool strike)
    {
        midi.clear();

        if (strike)
        {
            const auto note = 48 + random.nextInt (24);

            if (held[(size_t) note])
            {
                midi.addEvent (juce::MidiMessage::noteOff (1, note), 1);
                held[(size_t) note] = false;
            }
            else if (std::count (held.begin(), held.end(), true) < 8)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 1);
                held[(size_t) note] = true;
            }
        }
        else
        {
            for (int n = 0; n < 128; ++n)
                if (std::exchange (held[(size_t) n], false))
                    midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
        }

        const auto loadingBefore = instrument->isLoading();
        const auto hadNotes = ! midi.isEmpty();
        buffer.clear();

        {
            const juce::ScopedLock sl (instrument->getCallbackLock());
            instrument->processBlock (buffer, midi);
        }

        if (loadingBefore && hadNotes && instrument->isLoading())
            ++notesPlayedWhileLoading;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();

            if (m.isNoteOn())
                ++outputBalance[(size_t) m.getNoteNumber()];
            else if (m.isNoteOff())
                --outputBalance[(size_t) m.getNoteNumber()];
        }
    };

    std::thread audio ([&] { while (! stop.load()) playBlock (true); });

    // Loads until notes have met loading blocks often enough (bounded by the number of loads).
    for (int i = 0; i < 20 * numLoads && notesPlayedWhileLoading.load() < 40; ++i)
    {
        load (*instrument, states[(size_t) (i % 2)]);
        ASSERT_TRUE (waitUntilInstrumentSettled (*instrument));
    }

    stop = true;
    audio.join();
    runOnAudioThread ([&] { playBlock (false); });

    EXPECT_GE (notesPlayedWhileLoading.load(), 40);

    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (outputBalance[(size_t) n], 0) << "note " << n;
}

} // namespace MorvelAPLoadRaceTestFile
