#include "synth/MorvelVoice.h"

MorvelVoice::MorvelVoice (int voiceIndex)
    : index (voiceIndex)
{
    for (int j = 0; j < numSharedParams; ++j)
        params.add (new MidiParam ("Voice Param " + juce::String (j), juce::NormalisableRange<float> (0.0f, 1.0f)));
}

MorvelVoice::~MorvelVoice() = default;

//==============================================================================
void MorvelVoice::saveOscillatorState (juce::ValueTree voiceTree) const
{
    if (voiceTree.isValid())
        voiceTree.copyPropertiesAndChildrenFrom (oscillatorState, nullptr);
}

void MorvelVoice::loadOscillatorState (const juce::ValueTree& voiceTree)
{
    if (voiceTree.isValid())
        oscillatorState.copyPropertiesAndChildrenFrom (voiceTree, nullptr);
}

//==============================================================================
void MorvelVoice::glideFromPreviousNote (float newNote, float previousNote)
{
    auto reference = (float) getCurrentlyPlayingNote().initialNote;

    if (reference <= 0.0f && isActive())
        reference = previousNote;

    glideOffset = reference > 0.0f ? (reference + glideOffset) - newNote : 0.0f;
}

void MorvelVoice::noteStopped (bool)
{
    clearCurrentNote();
}

void MorvelVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int)
{
    // The oscillators, filter and envelopes render here; until then a voice adds nothing.
}
