/*
 * Runs test work on a fresh thread and counts its allocations there. The warm-up and the counted
 * work share one runOnAudioThread call, so thread-local state set up by the first is still there
 * for the second.
 */
#include "support/AudioThread.h"

#include "support/AllocationCounter.h"

#include <thread>

void runOnAudioThread (const std::function<void()>& work)
{
    std::thread audio (work);
    audio.join();
}

std::size_t allocationsOnAudioThread (const std::function<void()>& work, int warmUpRuns)
{
    return allocationsOnAudioThread ([&]
    {
        for (int i = 0; i < warmUpRuns; ++i)
            work();
    }, work);
}

std::size_t allocationsOnAudioThread (const std::function<void()>& warmUp, const std::function<void()>& counted)
{
    std::size_t count = 0;

    runOnAudioThread ([&]
    {
        warmUp();
        // Made only after warmUp returns, so first-use allocations stay out of the count.
        const AllocationCounter allocations;
        counted();
        count = allocations.count();
    });

    return count;
}

void fillDrivingMidi (juce::MidiBuffer& midi, int block, int cc)
{
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 12, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, cc, (block * 7) % 128), 3);
    // Programs cycle 10, 11, 10, 9 over four blocks: block 3 gives 10 - 1 = 9.
    midi.addEvent (juce::MidiMessage::programChange (1, 10 + (block % 4 < 2 ? block % 2 : -(block % 2))), 5);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, (block * 997) % 16384), 7);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block % 12), 9);
}
