/*
 * Checks an address, wraps it in an argument list and passes that to the launcher that was set, or
 * to a child process when there is none. The launcher sits in a static slot shared by all threads
 * and is touched only under the slot's mutex.
 */
#include "online/BrowserLauncher.h"

#include <mutex>

namespace
{
    struct LauncherSlot
    {
        std::mutex lock;
        BrowserLauncher::Launcher launcher;
    };

    LauncherSlot& slot()
    {
        static LauncherSlot instance;
        return instance;
    }
}

bool BrowserLauncher::isOpenable (const juce::String& address)
{
    if (! address.startsWith ("https://") || address.length() <= 8)
        return false;

    for (auto c : address)
        if (c <= ' ' || c == 0x7f)
            return false;

    const juce::URL url (address);
    return url.isWellFormed() && url.getDomain().isNotEmpty();
}

juce::StringArray BrowserLauncher::argumentsFor (const juce::String& address)
{
    return { "xdg-open", address };
}

void BrowserLauncher::setLauncher (Launcher launcher)
{
    const std::lock_guard<std::mutex> sl (slot().lock);
    slot().launcher = std::move (launcher);
}

bool BrowserLauncher::open (const juce::String& address)
{
    if (! isOpenable (address))
        return false;

    // Copied under the lock but called after its release, so a launcher may itself call
    // setLauncher without a deadlock.
    Launcher launcher;

    {
        const std::lock_guard<std::mutex> sl (slot().lock);
        launcher = slot().launcher;
    }

    const auto arguments = argumentsFor (address);
    return launcher != nullptr ? launcher (arguments) : runChildProcess (arguments);
}

bool BrowserLauncher::runChildProcess (const juce::StringArray& arguments)
{
    // Shared with the waiting thread below, which keeps the process object alive after this method
    // has returned.
    auto process = std::make_shared<juce::ChildProcess>();

    if (! process->start (arguments, 0))
        return false;

    // Waited for elsewhere, so that the launcher never leaves a finished child behind.
    juce::Thread::launch ([process] { process->waitForProcessToFinish (60000); });
    // Says that the program started, not that a page was shown.
    return true;
}
