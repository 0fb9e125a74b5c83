#pragma once

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "effects/processors/reverb/ConvolutionProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"
#include "framework/processor/PresetAssetUploads.h"
#include "framework/processor/ProcessorPanels.h"

#include <atomic>

/** The convolution reverb "Caveglass": the wet signal runs through an impulse-response convolution,
    a pre-delay of up to 200 ms, a four-band equaliser and a compressor, and is mixed with the dry
    signal by "Mix"; the output strip's "Volume" is the "Out" control.

    Its impulse responses are clips of the store pack "Caveglass": a preset names its clip as its
    store asset (or, for a file the user loaded by hand, as "convFile", a file name in the clip
    folder); the user may also load any audio file (loadImpulseFromPath), which is kept in the clip
    folder so that a saved state brings it back. A state whose file is missing restores without
    it and says so (getImpulseProblem and an on-screen notification). Constructing it never
    reaches the network: the default preset loads only when it is on disk.

    Threads: processInternal on the audio thread, allocation-free once prepared (longer blocks are
    processed in chunks). loadImpulseFromPath on the message thread, the state operations on the
    thread that restores or saves state; impulse files reach the audio thread through the
    convolution stage's mailbox.
*/
class CaveglassProcessor final : public InternalPlugin,
                                 public PresetAssetUploads
{
public:
    CaveglassProcessor();
    ~CaveglassProcessor() override;

    /** The factory's id; the processor reports the id the factory table gives it. */
    static constexpr int typeId = 39;
    static constexpr int reportedTypeId = 36;
    static constexpr double maxPreDelayMs = 200.0;
    static constexpr double ringSeconds = 0.5;

    enum ParameterIndex { mixIndex, pushIndex, preDelayIndex, hiIndex, midHiIndex, midIndex, loIndex, outIndex };

    //==============================================================================
    const juce::String getName() const override              { return "Caveglass"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;

    juce::Component* createProcessorUI() override            { return createCaveglassPanel (*this); }

    /** Opens in the reverb's own colours, freely resizable up to 10000 x 10000. */
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    /** Loads an impulse file the user picked (an absolute path to an existing audio file).
        False, with the previous response kept, for anything else.
    */
    bool loadImpulseFromPath (const juce::String& path);

    /** Before a preset is shared: offers the impulse file to the store as a clip of the pack
        "Caveglass" (waiting for the reply) and names the uploaded clip as the preset's asset.
    */
    void prepareForSharing (bool);

    /** A shared preset's asset is its impulse file (prepareForSharing). */
    void uploadPresetAssets (bool developerAccount) override   { prepareForSharing (developerAccount); }

    /** The pre-delay in whole samples for a delay in ms: the delay taken up to the next sample. */
    static int preDelaySamples (double milliseconds, double sampleRate) noexcept;

    /** Why the last restored state brought no impulse although it named one (empty: no problem). */
    juce::String getImpulseProblem() const;

    /** The local clip of the loaded preset's store asset (an empty File when there is none). */
    juce::File getAssetImpulseFile();

    /** The impulse file loaded last (empty when none). */
    juce::String getImpulsePath() const                      { return convolver.getImpulsePath(); }

    //==============================================================================
    /** Feedback: an input louder than feedbackPeak (a signal running away through a loop that
        feeds the output back in) sets the flag, and while it is set every block leaves silent,
        until the user clears it. Any thread; the audio thread reads and sets it without a lock.
    */
    bool isFeedbackDetected() const noexcept                 { return feedbackDetected.load (std::memory_order_relaxed); }
    void setFeedbackDetected (bool detected) noexcept        { feedbackDetected.store (detected, std::memory_order_relaxed); }

    /** +24 dBFS: no signal a reverb is fed on purpose comes near it. */
    static constexpr float feedbackPeak = 15.85f;

    //==============================================================================
    MultiBandEQProcessor eq;
    CompressorProcessor compressor;
    ConvolutionProcessor convolver;

    static constexpr const char* defaultPreset = "Tobrin Underpass";

private:
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void loadWet (const juce::AudioBuffer<float>& buffer, int n) noexcept;
    void applyPreDelay (int n) noexcept;
    void mixWet (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void applyUploadedAsset (const juce::ValueTree& info);
    void reportMissingImpulse (const juce::String& message);

    std::atomic<bool> feedbackDetected { false };

    mutable juce::CriticalSection impulseProblemLock;
    juce::String impulseProblem;

    juce::AudioBuffer<float> wetBuffer, preDelayRing;
    int preDelayWritePos = 0;
    int maxBlock = 0;
    double preparedRate = 0.0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &eq, &compressor, &convolver } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaveglassProcessor)
};
