#pragma once

#include "effects/processors/analysis/FFTProcessor.h"
#include "effects/processors/analysis/FFT_History.h"
#include "framework/processor/EmbeddedProcessors.h"

/** The visualiser: passes its audio through untouched and feeds a spectrum tap with a one-bar
    history ring, and the 128-frame spectrum history over that tap, for its editor (spectrogram,
    live spectrum, oscilloscope).

    Threads: the history's thread is started in prepare (stopped around the tap's own prepare,
    which may re-size the ring it reads) and stopped when the processor is destroyed. The audio
    thread only runs the tap on a copy of each block.
*/
class GlimmoraAP final : public InternalPlugin
{
public:
    GlimmoraAP();
    ~GlimmoraAP() override;

    static constexpr int typeId = 21;

    const juce::String getName() const override              { return "Glimmora"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    void loadExtraState (juce::ValueTree) override            { sendChangeMessage(); }
    juce::Component* createProcessorUI() override;

    FFTProcessor analyser;
    FFT_History spectrumHistory { analyser };

private:
    juce::AudioBuffer<float> analysisBuffer, analysisView;
    juce::MidiBuffer analysisMidi;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &analyser } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlimmoraAP)
};
