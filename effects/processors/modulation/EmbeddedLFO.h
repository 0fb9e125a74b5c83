#pragma once

#include "effects/processors/modulation/WaveGenProcessor.h"

/** The LFO that a modulation effect (vibrato, chorus, flanger, tremolo) or the ring modulator's
    carrier owns: a whole WaveGenProcessor run through its own block frame on a stereo buffer of
    the owner's, once per block.

    The owner forwards prepare, play head and extra state, exposes the LFO's parameters as shares
    of its own (share), and reads the wave from run(). At construction the generator is set to a
    sine in mode 1, with its stereo flag off, and the LFO never loads a default preset.

    Threads: construction, prepare and state on the owner's threads; run on the audio thread,
    where it never allocates (the buffer is sized in prepare for the owner's largest block).
*/
class EmbeddedLFO
{
public:
    EmbeddedLFO();

    //==============================================================================
    void prepare (double sampleRate, int blockSize);
    void setPlayHead (juce::AudioPlayHead* playHead)            { processor.setPlayHead (playHead); }

    /** Audio thread: runs the LFO over the next n samples (at most the prepared block size; longer
        requests are cut to it) and returns its channel 0 (channel 1 is getChannel (1)).
    */
    const float* run (int numSamples) noexcept;
    int getBlockSize() const noexcept                          { return preparedBlockSize; }
    const float* getChannel (int channel) const noexcept    { return output.getReadPointer (juce::jlimit (0, 1, channel)); }

    /** The generator's settings, in the "WaveGenProcessor" child of tree. */
    void loadState (juce::ValueTree tree)                       { processor.loadExtraState (tree); }
    void saveState (juce::ValueTree tree)                       { processor.saveExtraState (tree); }

    /** A new parameter of the owner sharing the LFO's parameter index (WaveGenProcessor::ParamIndex):
        identifier `identifier`, shown and named to the host as `displayName` (the LFO parameter's
        own display name when empty).
    */
    MidiParam* share (int index, const juce::String& identifier, const juce::String& displayName = {});

    /** Gives "Freq" a rate range in Hz (plain units) and a cycle range in measures (beat units),
        with the measures' skew centred on `centre`, its beat quantisation index and which units
        are active.
    */
    void setRateRanges (juce::NormalisableRange<float> hz, juce::NormalisableRange<float> measures,
                        float centre, int beatQIndex, bool inMeasures);

    /** Sets "Amp" to 100 %: the wave swings over -1..1 (owners whose depth is their own control
        call it at construction and after a state load). Message or loading thread.
    */
    void setFullAmplitude()                                     { processor.amp->setPlainValue (100.0f); }

    //==============================================================================
    WaveGenProcessor processor;

private:
    juce::AudioBuffer<float> output { 2, 512 };
    juce::MidiBuffer noMidi;
    int preparedBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedLFO)
};
