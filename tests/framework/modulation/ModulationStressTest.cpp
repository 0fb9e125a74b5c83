// The editing thread adds, retypes and removes sources and links while an audio thread runs
// 100,000 blocks through every pass. Meant for the ThreadSanitizer build as much as for the
// plain one: no data race, no crash, and afterwards no parameter left modulated.

#include <gtest/gtest.h>

#include "framework/modulation/ModulationTestSources.h"

#include <atomic>
#include <random>
#include <thread>

// The two threads stop each other. The audio thread runs until it has done numBlocks blocks and
// has seen minEdits edits, and the editing loop runs until the audio thread sets audioFinished.
// The editing loop must therefore count every pass in editsDone, or the test would never end.
TEST (ModulationStress, EditsRaceOneHundredThousandBlocks)
{
    constexpr int numBlocks = 100000;
    constexpr int numParams = 8;
    constexpr int numVoices = 2;
    constexpr int minEdits = 3000;

    ModulationRig rig (numParams);
    rig.lists->setNumVoices (numVoices);
    rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true)->addLink (rig.param (7), 0.5f);
    rig.context.isInstrument = true;
    rig.context.activeNotes = 1;

    for (int s = 0; s < 6; ++s)
        rig.lists->createMod (s % 2 == 0 ? AutoMod::adsrType : AutoMod::lfoType)->addLink (rig.param (s), 0.5f);

    std::atomic<int> blocksDone { 0 }, editsDone { 0 };
    std::atomic<bool> audioFinished { false };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        // A copy of its own, so that no block reads rig.context across threads.
        auto context = rig.context;

        // At least numBlocks blocks, and as many more as the edits take.
        for (int block = 0; block < numBlocks || editsDone.load (std::memory_order_relaxed) < minEdits; ++block)
        {
            const auto voice = block % numVoices;

            if (block % 50 == 0)
                rig.lists->startVoice (voice, { 0.7f, 0.2f, 0.1f, 0.0f }, true);

            if (block % 50 == 25)
                rig.lists->stopVoice (voice, true, 0.3f);

            rig.lists->processModulation (buffer, context);
            rig.lists->processAudioRateModulation (buffer, context);
            rig.lists->renderVoice (voice, 64, context);
            rig.lists->applyVoiceModulation (voice, *rig.param (6)->getValueObject(), true, 64);
            rig.lists->applyBlockModulation (context);
            rig.lists->publishModulation();

            blocksDone.store (block + 1, std::memory_order_relaxed);
        }

        // Set after the last block, so the edits go on for as long as blocks are running.
        audioFinished = true;
    });

    // This thread is the message thread: it edits, and frees what the audio thread has left.
    std::mt19937 random (1234);
    // The result lies from 0 to n - 1. n must not be zero, as it is the divisor of a remainder.
    auto pick = [&random] (int n) { return (int) (random() % (unsigned) n); };
    const int types[] = { AutoMod::emptySlotType, AutoMod::lfoType, AutoMod::adsrType, AutoMod::audioFollowerType };
    int edits = 0;

    while (! audioFinished.load())
    {
        // Draws 0 to 5 have their own case; 6, 7 and 8 fall to the default, so about a third of
        // the passes edit a source in place.
        switch (pick (9))
        {
            // The limit keeps random additions from growing the list without end.
            case 0:  if (rig.lists->getNumMods() < 12) rig.lists->createMod (types[pick (4)]); break;
            case 1:  rig.lists->setModType (pick (rig.lists->getNumMods()), types[pick (4)]); break;
            case 2:  rig.lists->removeMod (pick (rig.lists->getNumMods())); break;
            case 3:  rig.lists->removeModLinksInRange (pick (numParams), 2); break;
            case 4:
                if (rig.lists->getNumMods (ModulationLists::metaList) < 3)
                    rig.lists->addMetaMod()->addLink (rig.param (pick (numParams)), 0.3f);
                break;
            // Gives 2 or 3 voices, never fewer, so voices 0 and 1 of the audio thread stay in
            // range.
            case 5:  rig.lists->setNumVoices (numVoices + pick (2)); break;
            default:
            {
                auto source = rig.lists->getMod (pick (rig.lists->getNumMods()));

                if (source == nullptr)
                    break;

                // The link count is checked before it goes to pick, which cannot take zero. New
                // links get a depth of -0.5, -0.25, 0, 0.25 or 0.5, and go to parameters 0 to 5.
                if (pick (3) == 0 && source->getNumLinks() > 0)
                    source->removeLink (pick (source->getNumLinks()));
                else if (pick (2) == 0)
                    source->setEnabled (! source->isEnabled());
                else
                    source->addLink (rig.param (pick (numParams - 2)), (float) pick (5) * 0.25f - 0.5f);

                break;
            }
        }

        // Counts passes, including those that changed nothing. Relaxed order is enough because the
        // number hands over no other data.
        editsDone.store (++edits, std::memory_order_relaxed);

        if (edits % 16 == 0)
            rig.lists->collectGarbage();
    }

    // From here on this thread has the lists to itself, so it may run blocks too.
    audio.join();
    EXPECT_GE (blocksDone.load(), numBlocks);
    EXPECT_GE (edits, minEdits);

    // Everything goes: every parameter returns to its host value.
    rig.lists->setNumMods (1);
    rig.lists->removeMod (0);
    rig.lists->removeModLinksInRange (0, numParams);
    rig.runBlock();
    rig.runBlock();

    // Leaves out the last two parameters: 6 took the voice modulation and 7 the velocity link. The
    // expected 50 is the value the rig gave each parameter.
    for (int i = 0; i < numParams - 2; ++i)
    {
        auto* vo = rig.param (i)->getValueObject();
        EXPECT_NEAR (rig.param (i)->getPlainValue(), 50.0f, 1.0e-3f) << i;
        EXPECT_EQ (vo->getBlockModOffset(), 0.0f) << i;
        EXPECT_EQ (vo->modSourceCount, 0) << i;
    }

    rig.lists->collectGarbage();
}
