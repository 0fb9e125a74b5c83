#pragma once

#include "framework/MidiHistory.h"

#include <juce_core/juce_core.h>

#include <memory>

class ObjectWithParamArray;

/** The process-wide shared state: one object per process, handed out as a shared pointer and
    destroyed with its last holder, so every processor and editor in one host shares it.

    This holds what the parameters need of it: the list of live processors (read under its lock
    by parameters that look for their master processor's copy) and the recent MIDI history that
    the MIDI monitor shows.
*/
class MySharedData
{
public:
    MySharedData() = default;
    ~MySharedData() = default;

    /** The shared object, created when none exists. Any thread. */
    static std::shared_ptr<MySharedData> getInstance();

    /** The shared object when one exists, else null (never creates one). Any thread. */
    static std::shared_ptr<MySharedData> getExistingInstance();

    /** Adds a processor to the live list (once). */
    void registerPlugin (ObjectWithParamArray* processor);

    /** Removes every occurrence of a processor from the live list. */
    void unregisterPlugin (ObjectWithParamArray* processor);

    juce::Array<ObjectWithParamArray*> liveProcessors;
    juce::CriticalSection liveProcessorsLock;

    MidiHistory midiHistory;

private:
    JUCE_DECLARE_NON_COPYABLE (MySharedData)
};
