#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frames that have been detached from their editors onto the desktop, listed per
    processor. A frame on the desktop has no parent to own it, so this list owns it until it goes:
    closed by its own "X" or content, or deleted with the processor it belongs to. Closing one
    processor never touches the frames of another instance in the same host. Whatever is left at
    shutdown is deleted then.

    Threads: message thread only.
*/
class DetachedWindows final : private juce::DeletedAtShutdown
{
public:
    ~DetachedWindows() override;

    /** The process's list, made on first use. */
    static DetachedWindows& getInstance();

    /** The list when it exists, else null (at shutdown). */
    static DetachedWindows* getExisting() noexcept;

    /** Moves a component from its parent onto the desktop (keeping its place on the screen) and
        takes it over for the processor it belongs to (null: no processor). Nothing happens when it
        is on the desktop already.
    */
    void detachToDesktop (juce::Component& window, const void* processor);

    /** Forgets a frame that is being deleted (its destructor calls this). */
    void forget (juce::Component& window);

    /** Deletes the detached frames of one processor. */
    void deleteWindowsOf (const void* processor);

    /** How many frames a processor has on the desktop. */
    int getNumWindowsOf (const void* processor) const;

private:
    DetachedWindows() = default;

    struct Entry
    {
        juce::Component::SafePointer<juce::Component> window;
        const void* processor = nullptr;
    };

    juce::Array<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (DetachedWindows)
};
