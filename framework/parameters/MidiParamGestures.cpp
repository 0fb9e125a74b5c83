#include "framework/parameters/MidiParam.h"

// Gestures and the touched flag: opened and closed on the value object and shown to the host from
// the message thread; a value that MIDI sets comes in a gesture of its own.

namespace
{
    bool calledOnMessageThread() noexcept
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }

    /** Whether a gesture goes to the host at once. Off the message thread it is only counted:
        starting the host's gesture takes the parameter's listener lock, which the message thread
        may hold while a listener waits for the processing lock the audio thread holds. The
        parameters' message-thread timer shows a counted gesture to the host.
    */
    bool sendsGesturesNow (const MidiParam& p) noexcept
    {
        return MidiParam::directGestures && p.getParameterIndex() >= 0 && calledOnMessageThread();
    }

    /** Opens a gesture on a parameter's value object unless one is open: the host hears of it at
        once where it may, and seenCount then takes the gesture count the host has seen. Returns
        whether it opened one.
    */
    bool openGesture (MidiParam& p, ParameterValueObject& valueObject, int& seenCount)
    {
        if (valueObject.isGestureOpen())
            return false;

        const auto toHost = sendsGesturesNow (p);

        if (toHost)
            p.beginChangeGesture();

        valueObject.beginGesture();

        if (toHost)
            seenCount = valueObject.gestureCount.load();   // the host has seen it

        return true;
    }
}

//==============================================================================
void MidiParam::beginGesture()
{
    if (getValueObject() == nullptr || ! openGesture (*this, *getValueObject(), seenGestureCount))
        return;

    if (calledOnMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::endGesture()
{
    if (getValueObject() == nullptr || ! getValueObject()->isGestureOpen())
        return;

    if (sendsGesturesNow (*this))
        endChangeGesture();

    getValueObject()->endGesture();

    if (calledOnMessageThread())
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

    if (calledOnMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::valueChanged (juce::Value& v)
{
    if (getValueObject() == nullptr)
        return;

    if (v.refersToSameSourceAs (getValueObject()->gesture))
    {
        if (directGestures || getParameterIndex() < 0)
            return;

        if ((bool) v.getValue())
            beginChangeGesture();
        else
            startTimer (10);
    }
    else if (v.refersToSameSourceAs (getValueObject()->touched))
    {
        sendChangeMessage();
    }
}

void MidiParam::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - lastChangeTime.load() >= 100)
    {
        endChangeGesture();
        stopTimer();
    }
}

//==============================================================================
void MidiParam::setValueFromMidi (float v, double time)
{
    if (getValueObject() == nullptr)
        return;

    if (buttonMode != ButtonMode::none && v > 0.0f)
        v = 1.0f;
    else if (v == 0.0f && buttonMode == ButtonMode::momentary && isAnyMappingHeld())
        return;   // another mapping still holds the momentary value on

    if (buttonMode == ButtonMode::toggle)
    {
        if (v == 0.0f)
            return;

        v = getPlainValue() >= 0.5f ? 0.0f : 1.0f;
    }

    openGesture (*this, *getValueObject(), seenGestureCount);
    setNormalisedValue (v, true, (float) time);
    endGesture();
}
