#pragma once

#include "gui/synth/ModWheel.h"

class MorvelAP;

/** The keyboard's pitch wheel: a ModWheel on "Pitch Bend" (-1..1) that springs back to the
    centre after release (x 0.7 every 50 ms, 0 once |0.9 x| < 0.01) and sends the synthesiser a
    pitch-wheel message at every tick: on channels 1 to 16 in legacy mode, on channel 1 in MPE mode.
    The messages are queued for the synthesiser, which takes them on the audio thread.

    Threads: message thread.
*/
class PitchWheel : public ModWheel
{
public:
    PitchWheel (const juce::String& name, MidiParam* parameter, MorvelAP* synthesiser);

    /** The 14-bit wheel position of a normalised value (0.5 gives the centre, 8192). */
    static int wheelPosition (float normalised) noexcept;

    /** Sends the current value to the synthesiser (16 messages, or 1 in MPE mode). */
    void sendPitchBend();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    bool isSpringing() const noexcept                          { return isTimerRunning(); }

private:
    MorvelAP* synthesiser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchWheel)
};
