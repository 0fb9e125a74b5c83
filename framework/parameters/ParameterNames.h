#pragma once

#include "framework/parameters/MidiLearner.h"

/** A parameter's names (a learner's paramName, displayName and identifier) read and written
    whole from any thread: a host asks for names and a host's save names the state's children
    while the message thread or a loading thread relabels the parameter.

    Each learner's names are guarded by one of a fixed set of spin locks, chosen by the learner's
    address and held only to copy or replace a name; a replaced name is freed after the lock is
    left. MidiLearner::setParamName, the host's name and the state child's name go through here,
    and so does every other code that writes a name a host may be reading.
*/
class ParameterNames
{
public:
    static juce::String getParamName (const MidiLearner& learner);
    static juce::String getDisplayName (const MidiLearner& learner);
    static juce::Identifier getIdentifier (const MidiLearner& learner);

    static void setDisplayName (MidiLearner& learner, const juce::String& name);
    static void setIdentifier (MidiLearner& learner, const juce::Identifier& identifier);

    /** The lock of this learner's names. */
    static juce::SpinLock& lockFor (const MidiLearner& learner) noexcept;
};
