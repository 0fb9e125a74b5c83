#pragma once

#include "framework/processor/InternalPlugin.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** A processor's preset searcher: the thread "Preset Searching" that fills the processor's preset
    lists from the preset folders and tidies the content library's preset tree of its product.

    Two jobs. The folder rescan (triggerRescan) gives every preset file its proper name, lists the
    names and makes the processor's presets tree the library's shared tree of the product. The
    library completion (once per master processor, started by a 400 ms timer on the message
    thread) fills entries without a store id from their files and removes stale entries.

    The library lock is taken per short batch, never for a whole pass, so the message thread
    never waits long for it. Files are only ever renamed or moved inside the product's preset
    folders; a name that normalises like another file's gets a number, never a deletion.

    Threads: made and destroyed on the message thread; the jobs run on its own thread. The
    processor stops it (stopWorkerThreads) before it goes.
*/
class InternalPlugin::PresetSearcher : public juce::Thread,
                                       private juce::Timer
{
public:
    enum Job { none = 0, rescanFolders = 1, completeLibrary = 2, rescanFinished = 3 };

    explicit PresetSearcher (InternalPlugin& processor);
    ~PresetSearcher() override;

    /** Starts the folder rescan unless the thread runs. False when it did not start. */
    bool triggerRescan();

    /** Starts the library completion now (tests; the timer does it otherwise). */
    bool triggerLibraryCompletion();

    /** Stops the timer (no job starts any more) and returns the thread to wait for. */
    juce::Thread* stopSearching();

    /** True once the library completion has run. */
    bool isLibraryCompleted() const noexcept                  { return libraryCompleted.load(); }

    /** The library's entries handled per hold of its lock. */
    static constexpr int entriesPerBatch = 64;

    void run() override;

private:
    void timerCallback() override;

    void runRescan();
    void runLibraryCompletion();

    InternalPlugin& owner;
    juce::CriticalSection startLock;
    juce::String productName;   // set before the thread starts, read by it
    std::atomic<int> job { none };
    std::atomic<bool> libraryCompleted { false };

    JUCE_DECLARE_NON_COPYABLE (PresetSearcher)
};
