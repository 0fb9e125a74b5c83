#pragma once

#include "dsp/filters/FlowFilter.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/processor/CurrentProcessorScope.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>
#include <atomic>

/** The multi-circuit filter effect.

    It plays one FlowFilter (the plain filter a synthesiser voice runs without a processor):
    "Freq", "Res", "Drive" and "Slope" drive its four knobs (relabelled and re-ranged from the
    circuit's knob descriptors whenever the circuit or the mode changes);
    the circuit (0..18) and the mode are chosen with setTopology and setFilterMode and kept in the
    extra state. Around the filter it keeps a permanent LFO (modulator 0, whose controls are
    parameters 7..10), limits its output while it is the master processor, feeds its output to an
    analysis tap and computes a response curve for its editor.

    Threads:
    - Audio thread: processInternal, prepareToProcess, reset. The block reads the knob values,
      hands them to the filter with their per-sample modulation buffers and runs the filter; it
      never allocates or locks.
    - Message thread: setTopology, setFilterMode, refreshResponseCurve, handleAsyncUpdate and the
      descriptor updates. They reach the audio path only through the filter's atomic targets,
      its snap request and its circuit mailbox. Posted calls hold weak references.
    - The load/save thread: loadExtraState and saveExtraState.
*/
class FlowFilterProcessor : public InternalPlugin
{
public:
    FlowFilterProcessor();
    ~FlowFilterProcessor() override;

    static constexpr int typeId = 2;
    static constexpr int maxCurvePoints = 500;

    /** The smallest magnitude the response curve shows (about -24 dB). */
    static constexpr float curveFloor = 0.0631f;

    enum ParameterIndex
    {
        enableIndex, mixIndex, freqIndex, resIndex, driveIndex, slopeIndex, modeIndex,
        lfoFreqIndex, lfoAmpIndex, lfoWarpIndex, lfoPhaseIndex, numParameters
    };

    static constexpr int firstKnobIndex = freqIndex;
    static constexpr int numKnobs = FlowFilter::numKnobs;

    //==============================================================================
    const juce::String getName() const override              { return "FlowFilter"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The panel (knobs, response graph, mix). */
    juce::Component* createProcessorUI() override;

    /** The response graph alone, for editors that show an embedded flow filter. */
    juce::Component* createFilterGraph();

    //==============================================================================
    /** Stages a new circuit: the knobs are relabelled at once, the audio path switches (with the
        filter's crossfade) at its next block. The current (or pending) circuit sends nothing.
        Message thread.
    */
    void setTopology (int topology);

    /** The circuit the user will hear: the pending one while a change waits. */
    int getTopology() const noexcept                         { return filter.getEffectiveType(); }

    /** Sets the filter mode and relabels the knobs. The current mode sends nothing. Message thread. */
    void setFilterMode (int mode);

    /** Recomputes the filter's response curve (attenuation in dB per point, mel-spaced) for at
        most maxCurvePoints points when the filter changed or the size did; fewer than 4 points
        is ignored. Message thread.
    */
    void refreshResponseCurve (int numPoints);

    /** Gives a knob parameter a descriptor's units, range, skew and default (not its label or value). */
    static void applyKnobRange (MidiParam& p, const ParamDescriptor& descriptor);

    /** True when a knob already has the units, ranges and skew that applyKnobRange would give it. */
    static bool hasKnobRange (const MidiParam& p, const ParamDescriptor& descriptor);

    //==============================================================================
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;

private:
    CurrentProcessorScope currentProcessorScope { this };

public:
    //==============================================================================
    /** The filter; owners (the delay, the editors) read and drive it directly. */
    FlowFilter filter;

    /** The analysis tap of the output, for the response graph. */
    FFTProcessor fftTap;

protected:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void handleAsyncUpdate() override;

private:
    void createParameters();
    void createLFO();
    void applyModeDescriptors();
    void applyTopologyDescriptors (int topology);
    void applyDescriptor (int knob, const ParamDescriptor& descriptor, juce::String comparisonName);
    void sendKnobsToFilter (bool snap);
    void listenToParameters();

    MidiParam& knob (int k) const                             { return *params[firstKnobIndex + k]; }
    const float* modulationBufferOf (int k, int numSamples) const noexcept;

    double sampleRate = 44100.0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &fftTap } };

    JUCE_DECLARE_NON_COPYABLE (FlowFilterProcessor)
};
