#pragma once

#include <cstddef>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>

/** Runs work on a thread of its own, as a host's audio callback runs (never the message thread,
    so every isMessageThread() branch takes its audio side), and returns when it has finished.
    The calling (message) thread waits meanwhile; what work posts to it runs afterwards.
*/
void runOnAudioThread (const std::function<void()>& work);

/** Runs work on an audio thread as above: warmUpRuns times first, then once more counting the
    allocations it makes there, which it returns (always 0 where AllocationCounter::isCounting()
    is false: the work still runs, for the sanitizers).
*/
std::size_t allocationsOnAudioThread (const std::function<void()>& work, int warmUpRuns = 1);

/** Runs warmUp and then counted on an audio thread, and returns the allocations that counted
    makes there (always 0 where AllocationCounter::isCounting() is false). What counted uses is
    best made before, on the calling thread, or in warmUp.
*/
std::size_t allocationsOnAudioThread (const std::function<void()>& warmUp, const std::function<void()>& counted);

/** Block MIDI that drives parameters the way a player and a host do: a note on and off, a
    controller (cc, on channel 1) whose value moves with block, a program change that steps
    up or down, and a pitch bend. Fits in 256 reserved bytes.
*/
void fillDrivingMidi (juce::MidiBuffer& midi, int block, int cc = 20);
