#include "framework/parameters/ParameterGestureGate.h"

#include "core/realtime/MessageThread.h"

namespace ParameterGestureGateThreads
{
    bool onMessageThread() noexcept
    {
        return MessageThread::isCurrent();
    }
}

//==============================================================================
ParameterGestureGate::ParameterGestureGate (juce::AudioProcessorParameter& hostParameter) noexcept
    : parameter (hostParameter)
{
}

ParameterGestureGate::~ParameterGestureGate()
{
    stopTimer();
}

bool ParameterGestureGate::sendsToHostNow() const noexcept
{
    return directGestures && parameter.getParameterIndex() >= 0 && ParameterGestureGateThreads::onMessageThread();
}

bool ParameterGestureGate::open (ParameterValueObject& valueObject)
{
    if (valueObject.isGestureOpen())
        return false;

    const auto toHost = sendsToHostNow();

    if (toHost)
        parameter.beginChangeGesture();

    valueObject.beginGesture();

    if (toHost)
        seenGestureCount = valueObject.gestureCount.load();   // the host has seen it

    return true;
}

bool ParameterGestureGate::close (ParameterValueObject& valueObject)
{
    if (! valueObject.isGestureOpen())
        return false;

    if (sendsToHostNow())
        parameter.endChangeGesture();

    valueObject.endGesture();
    return true;
}

void ParameterGestureGate::attach (const ParameterValueObject& valueObject) noexcept
{
    attached = &valueObject;
    seenGestureCount = valueObject.gestureCount.load();
}

void ParameterGestureGate::gestureValueChanged (bool isOpen)
{
    if (directGestures || parameter.getParameterIndex() < 0)
        return;

    if (isOpen)
        parameter.beginChangeGesture();
    else
        startTimer (10);
}

void ParameterGestureGate::showMissedGesture (int gestureCount, bool gestureWasShown, bool isOpen)
{
    // A gesture opened and closed on another thread between two visits never showed in the
    // gesture Value, nor (made off the message thread) to the host: the host gets it here.
    if (gestureCount != seenGestureCount && parameter.getParameterIndex() >= 0
        && (directGestures || ! gestureWasShown) && ! isOpen)
        holdHostGesture();

    seenGestureCount = gestureCount;
}

void ParameterGestureGate::showSharedEdit (const ParameterValueObject& valueObject)
{
    noteValueChange();

    // Without direct gestures the gesture Value shows the host every gesture on the value.
    if (! directGestures || parameter.getParameterIndex() < 0)
        return;

    const auto count = valueObject.gestureCount.load();
    const auto ownGestureShown = valueObject.isGestureOpen() && count == seenGestureCount && ! isTimerRunning();
    seenGestureCount = count;   // the gesture the edit came in is shown here, not again as missed

    if (ownGestureShown)
        return;

    if (! isTimerRunning())
        holdHostGesture();

    holdingSharedEdit = true;
}

void ParameterGestureGate::holdHostGesture()
{
    parameter.beginChangeGesture();
    startTimer (10);
}

void ParameterGestureGate::noteValueChange() noexcept
{
    lastChangeTime = juce::Time::getMillisecondCounter();
}

void ParameterGestureGate::timerCallback()
{
    // A knob still held over a shared value keeps the host's gesture open while it rests.
    if (holdingSharedEdit && attached != nullptr && attached->isGestureOpen())
        return;

    if (juce::Time::getMillisecondCounter() - lastChangeTime.load() >= 100)
    {
        parameter.endChangeGesture();
        stopTimer();
        holdingSharedEdit = false;
    }
}
