#pragma once

#include "synth/GlideState.h"
#include "synth/TW_MPEInstrument.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The owner interface of the synthesiser: what the MPE synthesiser and its voices ask of the
    processor that owns them (poly setting, portamento and pitch-bend values, the MPE instrument,
    the glide state).

    Threads: the getters are read on the audio thread while the synthesiser renders and must stay
    real-time safe; setPitchBendValue is called there too (the pitch wheel).
*/
class TW_SynthAP
{
public:
    virtual ~TW_SynthAP() = default;

    /** Non-zero when the synthesiser plays polyphonically. */
    virtual int getPolyMode() const = 0;

    /** The portamento speed as a normalised 0..1 value. */
    virtual float getPortamentoValue() const = 0;

    /** The pitch wheel as a normalised 0..1 value (0.5 centred). */
    virtual float getPitchBendValue() const = 0;
    virtual void setPitchBendValue (float normalised) = 0;

    virtual TW_MPEInstrument& getMPEInstrument() = 0;
    virtual GlideState& getGlideState() = 0;
};
