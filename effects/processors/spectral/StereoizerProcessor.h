#pragma once

#include "framework/processor/ProcessorPanels.h"
#include "framework/processor/InternalPlugin.h"
#include "core/dsp/LockFreeQueue.h"
#include "dsp/StereoWidener.h"

#include <array>

/** The stereo widener ("Stereoizer", type 54): decorrelates the right channel in the frequency
    domain, with "Width" and the band "Min Freq" .. "Max Freq" (see StereoWidener, the plain DSP
    piece that does it, which the processor hands its settings once per block). Width 0 gives the
    mono signal on both channels, delayed by the transform size (reported as the latency).

    Decimated output samples (one in ten) go to two display queues (left, right).

    Threads: everything runs on the audio thread and allocates nothing after prepare; the "Min
    Freq" / "Max Freq" listener runs on the thread that sets them.
*/
class StereoizerProcessor final : public InternalPlugin
{
public:
    StereoizerProcessor();
    ~StereoizerProcessor() override;

    static constexpr int typeId = 54;
    static constexpr int minFFTSize = StereoWidener::minFFTSize;

    enum ParameterIndex { mixIndex, widthIndex, minFreqIndex, maxFreqIndex };

    const juce::String getName() const override              { return "Stereoizer"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::Component* createProcessorUI() override            { return createStereoizerPanel (*this); }

    int getFFTSize() const noexcept                          { return widener.getFFTSize(); }
    int getHopSize() const noexcept                          { return widener.getHopSize(); }

    /** Transform frames run since prepare. */
    int getFramesProcessed() const noexcept                  { return widener.getFramesProcessed(); }

    /** The widener's settings as it makes them, for owners that run a StereoWidener of their own
        (the ring modulator's widener section): a new "Width" (0..1, 0.5) and band edges (Hz,
        20 Hz and 20 kHz). Message thread.
    */
    static MidiParam* makeWidth();
    static MidiParam* makeMinFreq();
    static MidiParam* makeMaxFreq();

    /** Decimated output samples for the goniometer: 0 left, 1 right. */
    std::array<LockFreeQueue::Ptr, 2> scopeQueues { new LockFreeQueue(), new LockFreeQueue() };

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    void feedScopes (const juce::AudioBuffer<float>& buffer) noexcept;

    StereoWidener widener;
    int scopePhase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoizerProcessor)
};
