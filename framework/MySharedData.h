#pragma once

#include "framework/CustomPlayHead.h"
#include "framework/MidiHistory.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

class ObjectWithParamArray;

/** The process-wide shared state: one object per process, handed out as a shared pointer and
    destroyed with its last holder, so every processor and editor in one host shares it.

    This holds what the parameters and the processors' block frame need of it: the list of live
    processors (read under its lock by parameters that look for their master processor's copy),
    the recent MIDI history that the MIDI monitor shows, the shared transport and keyboard, the
    processing rate the master processor runs at, the "No Audio Processing" switch and the
    signed-in account.
*/
class MySharedData
{
public:
    MySharedData() = default;
    ~MySharedData() = default;

    /** The shared object, created when none exists. Any thread. */
    static std::shared_ptr<MySharedData> getInstance();

    /** The shared object when one exists, else null (never creates one). Any thread. */
    static std::shared_ptr<MySharedData> getExistingInstance();

    /** Adds a processor to the live list (once). */
    void registerPlugin (ObjectWithParamArray* processor);

    /** Removes every occurrence of a processor from the live list. */
    void unregisterPlugin (ObjectWithParamArray* processor);

    juce::Array<ObjectWithParamArray*> liveProcessors;
    juce::CriticalSection liveProcessorsLock;

    MidiHistory midiHistory;

    //==============================================================================
    /** The rate the master processor was last prepared with (its processing rate), or the
        audio device's rate (44100 Hz until a device is set up) before that. Any thread.
    */
    double getSampleRate() const noexcept;

    /** The processing block size the master processor was last prepared with (512 before). */
    int getBlockSize() const noexcept;

    /** Called by the master processor's prepare with its processing rate and block size. */
    void setProcessingSpec (double processingRate, int processingBlockSize) noexcept;

    /** Admin switch: while set, every processor's block is silenced. Read by the audio thread. */
    std::atomic<bool> noAudioProcessing { false };

    /** The transport every master processor drives and tempo-synced code reads. */
    CustomPlayHead playHead;

    /** The process-wide on-screen keyboard. */
    juce::MidiKeyboardState keyboardState;

    //==============================================================================
    /** The account address that stands for nobody being signed in. */
    static constexpr const char* anonymousEmail = "anonymous@tarnwick.invalid";

    /** The signed-in account's "email", or anonymousEmail when there is none. Message thread. */
    juce::String getUserEmail() const;

    /** The signed-in account (empty while nobody is signed in). Message thread. */
    juce::ValueTree userData { "userData" };

private:
    std::atomic<float> hostSampleRate { 0.0f };
    std::atomic<int> processingBlockSize { 0 };
    float deviceSampleRate = 44100.0f;
    int deviceBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE (MySharedData)
};
