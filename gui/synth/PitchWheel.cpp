/*
 * Turns mouse moves on the wheel into a parameter value and pitch-wheel messages. A press starts a
 * 50 ms timer; a drag only writes the parameter, and the ticks send it, so held and springing
 * values take the same path. The ticks end once the released value is back at the centre.
 */
#include "gui/synth/PitchWheel.h"

#include "synth/MorvelAP.h"

#include <cmath>

PitchWheel::PitchWheel (const juce::String& name, MidiParam* parameter, MorvelAP* synth)
    : ModWheel (name, parameter), synthesiser (synth)
{
    stopTimer();   // the spring runs only after the wheel was touched
}

int PitchWheel::wheelPosition (float normalised) noexcept
{
    return juce::jlimit (0, 16383, juce::roundToInt (normalised * 16383.0f));
}

void PitchWheel::sendPitchBend()
{
    auto* p = getLiveParam();

    if (synthesiser == nullptr || p == nullptr)
        return;

    const auto position = wheelPosition (p->getNormalisedValue());

    if (synthesiser->isMPEMode())
    {
        synthesiser->postEditorMidi (juce::MidiMessage::pitchWheel (1, position));
        return;
    }

    for (int channel = 1; channel <= 16; ++channel)
        synthesiser->postEditorMidi (juce::MidiMessage::pitchWheel (channel, position));
}

void PitchWheel::mouseDown (const juce::MouseEvent&)
{
    startTimer (50);
}

void PitchWheel::mouseDrag (const juce::MouseEvent& e)
{
    // The wheel follows the pointer (no host gesture: the synthesiser drives "Pitch Bend" too).
    if (auto* p = getLiveParam(); p != nullptr && isEnabled())
    {
        const auto h = (float) juce::jmax (1, getHeight());
        // The top edge gives 1 and the bottom 0: y 25 in a height of 100 gives 0.75.
        p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, (h - e.position.y) / h), true, 0.0f);
        repaint();
    }
}

void PitchWheel::mouseUp (const juce::MouseEvent&)
{
    startTimer (50);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false, true);
}

void PitchWheel::timerCallback()
{
    auto* p = getLiveParam();

    if (p == nullptr)
        return;

    if (! isMouseButtonDown())
    {
        const auto x = p->getPlainValue();

        // From 1, 13 ticks leave about 0.0097 and the 14th sets exactly 0, about 0.7 s after
        // release.
        if (std::abs (x * 0.9f) < 0.01f)
        {
            p->setPlainValue (0.0f);
            stopTimer();
        }
        else
        {
            p->setPlainValue (x * 0.7f);
        }

        repaint();
    }

    // Follows the spring step, so the tick that stops the timer still sends the centre.
    sendPitchBend();
}
