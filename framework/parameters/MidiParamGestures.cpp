#include "framework/parameters/MidiParam.h"

#include "core/realtime/MessageThread.h"

// Gestures and the touched flag: opened and closed on the value object through the gesture gate,
// which shows them to the host from the right thread; a value that MIDI sets comes in a gesture
// of its own.

namespace MidiParamGesturesThreads
{
    bool calledOnMessageThread() noexcept
    {
        return MessageThread::isCurrent();
    }
}

//==============================================================================
void MidiParam::beginGesture()
{
    if (getValueObject() == nullptr || ! gestures.open (*getValueObject()))
        return;

    if (MidiParamGesturesThreads::calledOnMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::endGesture()
{
    if (getValueObject() == nullptr || ! gestures.close (*getValueObject()))
        return;

    if (MidiParamGesturesThreads::calledOnMessageThread())
        getValueObject()->syncValues();
}

bool MidiParam::isInGesture() const
{
    return getValueObject() != nullptr && getValueObject()->isGestureOpen();
}

bool MidiParam::isTouched() const
{
    return getValueObject() != nullptr && (getValueObject()->isGestureOpen() || getValueObject()->isTouchedFlagSet());
}

void MidiParam::setTouchedFlag (bool touched)
{
    if (getValueObject() == nullptr)
        return;

    getValueObject()->setTouched (touched);

    if (MidiParamGesturesThreads::calledOnMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::valueChanged (juce::Value& v)
{
    if (getValueObject() == nullptr)
        return;

    if (v.refersToSameSourceAs (getValueObject()->gesture))
    {
        gestures.gestureValueChanged ((bool) v.getValue());

        // A gesture counts as a touch: on an untouched parameter it changes isTouched() too.
        if (! getValueObject()->isTouchedFlagSet())
            sendChangeMessage();
    }
    else if (v.refersToSameSourceAs (getValueObject()->touched))
    {
        sendChangeMessage();
    }
}

//==============================================================================
void MidiParam::setValueFromMidi (float v, double time)
{
    auto* vo = getValueObject();

    if (vo == nullptr)
        return;

    // The mappings are asked only when they matter: a momentary button let go.
    const auto anotherMappingHolds = v == 0.0f && buttonMode == ButtonMode::momentary && isAnyMappingHeld();
    const auto value = buttonMode.valueForMidi (v, getPlainValue(), anotherMappingHolds);

    if (! value.has_value())
        return;

    gestures.open (*vo);
    setNormalisedValue (*value, true, (float) time);
    endGesture();
}
