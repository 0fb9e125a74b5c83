#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "core/realtime/RetireList.h"
#include "core/realtime/SingleSlotMailbox.h"
#include "framework/processor/InternalPlugin.h"

#include <atomic>

/** Convolves a stereo signal with an impulse response read from an audio file ("Impulse Tester").

    The engine is juce::dsp::Convolution (zero latency, one response for both channels, trimmed,
    normalised, at most 3 seconds at the shared sample rate). Only the convolution reverb nests it;
    the factory does not create it. The processor remembers the file loaded last: a prepare at a new
    (truncated) sample rate reloads it, a save writes it, and a state names its impulse by file name
    in the clip folder (ImpulseFiles), fetched from the store when it is not there.

    Threads: loadImpulse, loadStoredImpulse, reset and the state operations run on the message
    thread or a state-loading thread. A load reads the file there and hands the samples to the
    audio thread through a single-slot mailbox; processInternal passes them to the engine itself
    (the engine's loads must not race its processing), so nothing allocates, waits or reads a file
    on the audio thread. A reset is an atomic request the audio thread carries out.
*/
class ConvolutionProcessor : public InternalPlugin
{
public:
    ConvolutionProcessor();
    ~ConvolutionProcessor() override;

    static constexpr int typeId = 36;
    static constexpr double maxImpulseSeconds = 3.0;

    enum ParameterIndex { mixIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Impulse Tester"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;

    /** Clears the engine's running state (the response stays) and forgets the file. */
    void reset() override;

    juce::Component* createProcessorUI() override            { return createConvolutionPanel (*this); }

    //==============================================================================
    /** Loads the response of an audio file the user picked (any folder). False, with the previous
        response kept, when the file does not exist, has no audio extension or cannot be read.
    */
    bool loadImpulse (const juce::File& file);

    /** Loads the response a preset or state names: the stored name as a file name in the clip
        folder, else the preset's own clip (its name with "_" for spaces, ".wav"); when neither is
        there and the stored name is usable, asks the store for the preset's clip. Names that try
        to leave the clip folder load nothing and ask for nothing.
    */
    void loadStoredImpulse (const juce::String& storedName, const juce::String& presetName);

    /** A finished download the web client reports: the URL of the local file (a "file:" URL),
        the file's full path and when the reply arrived.
    */
    struct DownloadedClip
    {
        juce::String url, path;
        juce::int64 timeMs = 0;
    };

    /** Loads the newest downloaded clip not handled before, once: the replies (oldest first) are
        visited newest first, only "file" replies count, and a reply whose file is gone ends the
        scan. Only clips inside the clip folder load. True when a clip was loaded. Message thread.
    */
    bool loadDownloadedClips (const juce::Array<DownloadedClip>& replies);

    /** The file loaded last (empty after reset). */
    juce::String getImpulsePath() const;

    /** True while a loaded response waits for the audio thread to take it. */
    bool hasPendingImpulse() const noexcept                  { return pendingImpulses.hasItem(); }

    /** The length of the response the engine runs, as the audio thread last saw it (0 before any). */
    int getEngineImpulseLength() const noexcept              { return engineImpulseLength.load (std::memory_order_relaxed); }

    /** The number of samples a load reads at most: 3 seconds at the shared sample rate. */
    int getMaxImpulseSamples() const;

private:
    /** A response read from a file, on its way to the audio thread. */
    struct PendingImpulse : public Retirable
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 0.0;
    };

    static std::unique_ptr<PendingImpulse> readImpulse (const juce::File& file, int maxSamples);
    void takePendingImpulse() noexcept;

    juce::dsp::Convolution convolution;

    RetireList retired;
    SingleSlotMailbox<PendingImpulse> pendingImpulses { retired };
    std::atomic<bool> resetRequested { false };
    std::atomic<int> engineImpulseLength { 0 };

    juce::StringArray handledDownloads;

    mutable juce::CriticalSection pathLock;
    juce::String impulsePath;
    int preparedSampleRate = 0;
    int maxBlock = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionProcessor)
};
