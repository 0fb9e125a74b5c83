#pragma once

#include "framework/parameters/ParameterValueObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Opens and closes a parameter's gestures on its shared value object and shows them to the host
    from a thread where that is safe.

    Starting or ending the host's gesture takes the parameter's listener lock, which the message
    thread may hold while a listener waits for the processing lock the audio thread holds. So a
    gesture reaches the host at once only on the message thread, while directGestures is set and
    the parameter belongs to a processor; a gesture made on another thread is only counted by the
    value object, and the parameters' message-thread timer shows it to the host later
    (showMissedGesture), holding it open until the value has rested for 100 ms (the gate's own
    timer). Hosts that want gestures from the message thread only clear directGestures: the gate
    then follows the value object's gesture Value instead.

    Threads: open, close and noteValueChange run on any thread (the audio thread among them: they
    only touch atomics there); attach, gestureValueChanged and showMissedGesture run on the message
    thread, as do construction and destruction.
*/
class ParameterGestureGate : private juce::Timer
{
public:
    /** hostParameter: the parameter whose gestures the host hears of; it outlives the gate. */
    explicit ParameterGestureGate (juce::AudioProcessorParameter& hostParameter) noexcept;
    ~ParameterGestureGate() override;

    /** Cleared for hosts that want gestures from the message thread only (Bitwig Studio). */
    static inline std::atomic<bool> directGestures { true };

    /** Whether a gesture opened on this thread now goes to the host at once. */
    bool sendsToHostNow() const noexcept;

    /** Any thread: opens a gesture on the value object unless one is open, telling the host at
        once where it may. Returns whether it opened one.
    */
    bool open (ParameterValueObject& valueObject);

    /** Any thread: closes the value object's open gesture (none: nothing happens). Returns
        whether one was open.
    */
    bool close (ParameterValueObject& valueObject);

    /** Message thread: the gate now serves this value object; gestures it counted before are
        taken as seen.
    */
    void attach (const ParameterValueObject& valueObject) noexcept;

    /** Message thread: the parameter lets go of the value object it served (it may be freed
        soon): a held shared edit no longer waits for a gesture on it.
    */
    void detach() noexcept                                       { attached = nullptr; }

    /** Message thread: the value object's gesture Value changed (it follows the gesture flag).
        Used only while directGestures is cleared.
    */
    void gestureValueChanged (bool isOpen);

    /** Message thread, from the parameters' timer: gestureCount is the value object's count now,
        gestureWasShown whether its gesture Value showed a gesture before this visit, isOpen
        whether one is open. A gesture opened and closed on another thread since the last visit
        reaches the host here.
    */
    void showMissedGesture (int gestureCount, bool gestureWasShown, bool isOpen);

    /** Any thread: the value changed now (a late gesture ends 100 ms after the last change). */
    void noteValueChange() noexcept;

    /** Message thread: the value was just edited through another parameter that shares it (a
        rack's knob over the value of a slot's host parameter), whose gesture the host never sees
        as this parameter's. Unless the host already sees one of this parameter's gestures, one
        is shown now and held until the value has rested for 100 ms and no gesture on the value
        is open, so that a host records the edit told to it inside.
    */
    void showSharedEdit (const ParameterValueObject& valueObject);

    /** Message thread: a gesture shown late is held open until the value rests. */
    bool isHoldingHostGesture() const noexcept                  { return isTimerRunning(); }

private:
    void timerCallback() override;
    void holdHostGesture();

    juce::AudioProcessorParameter& parameter;
    const ParameterValueObject* attached = nullptr;     // the value object served (attach)
    int seenGestureCount = 0;                   // the value object's count the host has seen
    bool holdingSharedEdit = false;             // the held gesture shows another sharer's edit
    std::atomic<juce::uint32> lastChangeTime { 0xffffffffu };

    JUCE_DECLARE_NON_COPYABLE (ParameterGestureGate)
};
