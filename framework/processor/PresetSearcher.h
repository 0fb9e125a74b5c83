#pragma once

#include "framework/processor/InternalPlugin.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** A processor's preset searcher: the thread "Preset Searching" that fills the processor's preset
    lists from the preset folders and tidies the content library's preset tree of its product.

    Two jobs. The folder rescan gives every preset file its proper name, lists the names, adds an
    entry for every file the tree lacks and makes the processor's presets tree the library's
    shared tree of the product. The library completion (once per master processor, started by a
    400 ms timer on the message thread once the library is read) fills entries without a store id
    from their files, then removes stale entries: those without a name, those of the pack named
    after the product (with their files), those with neither id nor file, and all but the last of
    duplicates.

    The library lock is taken per batch of entries, never for a whole pass, and only to read the
    batch or to apply what was prepared for it: files are read, names normalised and duplicates
    found outside it, so the message thread never waits long for it. Files are only ever renamed or
    moved inside the product's preset folders: a name that normalises like another file's gets a
    number, never a deletion (a byte-identical copy aside), and only files inside the product's
    preset folders are ever deleted.

    Threads: made and destroyed with the processor; the jobs run on its own thread (the rescan
    also on a caller's thread, rescanNow). The processor stops it (stopWorkerThreads) before it
    goes.
*/
class InternalPlugin::PresetSearcher : public juce::Thread,
                                       private juce::Timer
{
public:
    enum Job { none = 0, rescanFolders = 1, completeLibrary = 2, rescanFinished = 3 };

    explicit PresetSearcher (InternalPlugin& processor);
    ~PresetSearcher() override;

    /** Starts the folder rescan on the thread (master processor) unless a job runs. False when
        it did not start.
    */
    bool triggerRescan();

    /** Runs the folder rescan on the calling thread (master processor); returns at once, false,
        when a job runs. Any thread but the message thread.
    */
    bool rescanNow();

    /** Starts the library completion on the thread unless it has run or a job runs (the timer
        calls it; tests may too).
    */
    bool triggerLibraryCompletion();

    /** Stops the timer (no job starts any more) and returns the thread to wait for. */
    juce::Thread* stopSearching();

    /** True while a job runs (on the thread or a caller's). */
    bool isBusy() const noexcept                              { return busy.load(); }

    /** True once the library completion has run. */
    bool isLibraryCompleted() const noexcept                  { return libraryCompleted.load(); }

    /** The last job started. */
    int getJob() const noexcept                               { return job.load(); }

    /** The library's entries handled per hold of its lock. */
    static constexpr int entriesPerBatch = 16;

    static constexpr int timerIntervalMs = 400;

    void run() override;

private:
    using StopCheck = std::function<bool()>;

    void timerCallback() override;
    bool startJob (Job newJob, juce::Thread::Priority jobPriority);

    void runRescan (const juce::String& product, const StopCheck& shouldStop);

    /** What a preset file gives an entry without a store id, read and converted outside the lock. */
    struct PreparedRecord
    {
        juce::NamedValueSet properties, asset;
        juce::String path;
        bool valid = false;
        bool setAside = false;     // the file could not be read and was moved out of the scan
    };

    void runLibraryCompletion (const juce::String& product);
    static PreparedRecord prepareRecord (const juce::File& file);
    /** Under the tree's lock. */
    void completeEntry (juce::ValueTree entry, const PreparedRecord& record);
    /** Returns how many entries it removed. */
    int cleanUpLibraryPresets (const juce::String& product, juce::ValueTree tree, juce::CriticalSection& lock);

    /** The presets tree the jobs fill: the library's tree of the product, or the processor's own
        without a library; and the lock that guards it.
    */
    juce::ValueTree getTargetTree (const juce::String& product);
    juce::CriticalSection& getTreeLock();

    InternalPlugin& owner;
    juce::CriticalSection startLock;
    juce::String productName;   // set before a job starts, read by it
    std::atomic<int> job { none };
    std::atomic<bool> busy { false }, libraryCompleted { false }, stopped { false };

    JUCE_DECLARE_NON_COPYABLE (PresetSearcher)
};
