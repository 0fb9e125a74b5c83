#pragma once

#include "framework/parameters/ObjectWithParamArray.h"
#include "synth/TW_SynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class TW_SynthAP;

/** One voice of the synthesiser: an MPE voice with its own parameter array, whose first 62
    parameters share value objects with the processor's parameters 1..62 (voice parameter j with
    processor parameter j + 1), and the oscillator and filter state every voice loads from the
    processor's voice tree.

    The sound of a voice (oscillators, filter, envelopes) is rendered by renderNextBlock; this
    class keeps the voice's book-keeping: its index (which is also the index of its modulation
    states in the processor's modulation lists), its parameters, its state and its glide rate.

    Threads: constructed, linked and given state on the message or load thread while the
    processor's processing is suspended; the MPE callbacks and renderNextBlock run on the audio
    thread.
*/
class MorvelVoice : public TW_SynthVoice,
                    public ObjectWithParamArray
{
public:
    /** The parameters a voice shares with its processor (processor indices 1..62). */
    static constexpr int numSharedParams = 62;

    explicit MorvelVoice (int voiceIndex);
    ~MorvelVoice() override;

    int getVoiceIndex() const noexcept                         { return index; }

    void setOwner (TW_SynthAP* newOwner) noexcept              { owner = newOwner; }
    TW_SynthAP* getOwner() const noexcept                      { return owner; }

    //==============================================================================
    /** Writes the voice's oscillator and filter state into the voice tree ("voice"). */
    void saveOscillatorState (juce::ValueTree voiceTree) const;

    /** Takes the oscillator and filter state from the voice tree. */
    void loadOscillatorState (const juce::ValueTree& voiceTree);

    void glideFromPreviousNote (float newNote, float previousNote) override;
    void setGlideOffset (float a, float b) override            { glideOffset = a - b; }

    //==============================================================================
    void noteStarted() override                                {}
    void noteStopped (bool allowTailOff) override;
    void notePressureChanged() override                        {}
    void notePitchbendChanged() override                       {}
    void noteTimbreChanged() override                          {}
    void noteKeyStateChanged() override                        {}

    /** Adds the voice's block to the output. */
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::MPESynthesiserVoice::renderNextBlock;

private:
    const int index;
    TW_SynthAP* owner = nullptr;
    juce::ValueTree oscillatorState { "voice" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelVoice)
};
