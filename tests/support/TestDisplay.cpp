/*
 * Chooses the X display in the constructor by one of two paths: an allotment from ctest is parsed
 * and written into DISPLAY, or a display that is shared is guarded by a named interprocess lock.
 * The first path returns before the lock is considered, and an unusable allotment leaves DISPLAY
 * untouched and sets the error.
 */
#include "support/TestDisplay.h"

#include <cstdlib>
#include <iostream>

TestDisplay::TestDisplay()
{
    const auto allotment = juce::SystemStats::getEnvironmentVariable ("CTEST_RESOURCE_GROUP_0_DISPLAYS", {});

    if (allotment.isNotEmpty())
    {
        const auto number = displayNumberOf (allotment);

        if (number.isEmpty())
            error = "the display ctest gave (CTEST_RESOURCE_GROUP_0_DISPLAYS=\"" + allotment
                  + "\") names no display number: check the resource file";
        else
            ::setenv ("DISPLAY", (":" + number).toRawUTF8(), 1);

        return;
    }

    const bool showsWindows = juce::SystemStats::getEnvironmentVariable ("MORVEL_WINDOW_TEST", {}).isNotEmpty();
    if (showsWindows && getDisplay().isNotEmpty())
    {
        sharedDisplay = std::make_unique<juce::InterProcessLock> ("morvel-tests-windows-" + getLockName());

        // A time-out of 0 tries once without waiting, so the message appears just when the lock
        // could not be had at once; -1 then waits without limit.
        if (! sharedDisplay->enter (0))
        {
            // For as long as the test's own time limit lets it.
            std::cerr << "morvel_tests: waiting for the display " << getDisplay() << ": another window test is on it"
                      << std::endl;
            sharedDisplay->enter (-1);
        }
    }
}

TestDisplay::~TestDisplay()
{
    if (sharedDisplay != nullptr)
        sharedDisplay->exit();
}

juce::String TestDisplay::getDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
}

juce::String TestDisplay::getLockName()
{
    return lockNameOf (getDisplay());
}

juce::String TestDisplay::displayNumberOf (const juce::String& allotment)
{
    for (const auto& field : juce::StringArray::fromTokens (allotment, ",", {}))
    {
        if (! field.startsWith ("id:"))
            continue;

        const auto number = field.fromFirstOccurrenceOf ("id:", false, false);
        // The first id field decides: "id:0" gives "0", while "id:x12" and the seven digits of
        // "id:1234567" give an empty string.
        const bool isNumber = number.isNotEmpty() && number.length() <= 6 && number.containsOnly ("0123456789");
        return isNumber ? number : juce::String();
    }

    return {};
}

juce::String TestDisplay::lockNameOf (const juce::String& display)
{
    auto server = display;

    // Drops the screen number, looking after the last colon so that dots in a host name stay:
    // ":12.0" ends as "_12", "host.example:12" as "host_example_12".
    if (server.fromLastOccurrenceOf (":", false, false).containsChar ('.'))
        server = server.upToLastOccurrenceOf (".", false, false);

    juce::String name;

    for (auto p = server.getCharPointer(); ! p.isEmpty(); ++p)
        name << (juce::CharacterFunctions::isLetterOrDigit (*p) ? juce::String::charToString (*p) : juce::String ("_"));

    return name;
}
