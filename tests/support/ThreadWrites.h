#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <fstream>
#include <string>

/** How many write calls a thread of this process has made (the kernel's count in
    /proc/self/task/<id>/io), read as a measure of wakes: every message posted to JUCE's message
    loop is one write into its socket, so the writes of JUCE's timer thread count the times a timer
    woke the message thread, and those of the message thread count what it posted to itself (and
    the requests it sent to the display). A count, never a time: machine load does not change it.
    0 where the count cannot be read.
*/
namespace ThreadWrites
{
    inline std::uint64_t ofTask (const juce::File& task)
    {
        std::ifstream in (task.getChildFile ("io").getFullPathName().toStdString());

        for (std::string name; in >> name;)
        {
            std::uint64_t value = 0;
            in >> value;

            if (name == "syscw:")
                return value;
        }

        return 0;
    }

    /** The calling thread's writes. */
    inline std::uint64_t ofThisThread()
    {
        return ofTask (juce::File ("/proc/thread-self"));
    }

    /** The writes of the first thread of this process with that name (e.g. "JUCE Timer"). */
    inline std::uint64_t ofThreadNamed (const juce::String& threadName)
    {
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == threadName)
                return ofTask (task);

        return 0;
    }
}
