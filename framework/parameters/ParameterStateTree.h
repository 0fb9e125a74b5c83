#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** A parameter's own copy of its child of a processor's state tree: replaced whole when a state
    loads, its "value" rewritten when the value changes.

    The value is written on the message thread; another thread (the audio thread) only marks it
    pending, and the message thread writes it on its next visit (takePendingValue). The copy sits
    under a lock that the audio thread never takes.

    Threads: replace and copy on any thread but the audio thread; writeValue and takePendingValue
    on the message thread; markValuePending on any thread (real-time safe).
*/
class ParameterStateTree
{
public:
    ParameterStateTree() = default;

    /** Takes a copy of child as the whole state. */
    void replace (const juce::ValueTree& child);

    /** A copy of the state. */
    juce::ValueTree copy() const;

    /** Writes the host value as the state's "value". */
    void writeValue (double hostValue);

    /** A value changed on a thread that may not write it. */
    void markValuePending() noexcept                            { valuePending = true; }

    /** Whether a value was marked pending since the last call. */
    bool takePendingValue() noexcept                            { return valuePending.exchange (false); }

private:
    juce::ValueTree tree { "paramState" };
    juce::CriticalSection lock;
    std::atomic<bool> valuePending { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterStateTree)
};
