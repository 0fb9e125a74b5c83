#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Notices threads killed by force while it lives.

    juce::Thread::stopThread logs "killing thread by force" when its time-out runs out and it
    kills the thread; this watch installs itself as the current logger meanwhile (restoring the
    earlier one after) and counts those lines.
*/
class ThreadKillWatch : private juce::Logger
{
public:
    ThreadKillWatch() : previous (juce::Logger::getCurrentLogger())    { juce::Logger::setCurrentLogger (this); }
    ~ThreadKillWatch() override                                        { juce::Logger::setCurrentLogger (previous); }

    int getNumKills() const noexcept                                   { return kills.load(); }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.containsIgnoreCase ("killing thread by force"))
            ++kills;
    }

    juce::Logger* previous;
    std::atomic<int> kills { 0 };

    JUCE_DECLARE_NON_COPYABLE (ThreadKillWatch)
};
