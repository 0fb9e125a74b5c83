#include "framework/processor/PresetSearcher.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SafeFileWriter.h"
#include "framework/state/StoreOnlyFlags.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
    constexpr int maxNumberedCopies = 1000;

    /** Every ".fx" file below a folder, any depth, without following links into cycles. */
    juce::Array<juce::File> listPresetFiles (const juce::File& folder, const std::function<bool()>& shouldStop)
    {
        juce::Array<juce::File> files;

        if (! folder.isDirectory())
            return files;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.fx", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            if (shouldStop())
                break;

            files.add (entry.getFile());
        }

        return files;
    }

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        return a == b || (a.exists() && b.exists() && a.getFileIdentifier() == b.getFileIdentifier());
    }

    /** Gives a preset file its proper name (proper + ".fx"). When another file already has that
        name, a byte-identical copy is removed and a distinct file gets the first free numbered
        name ("Bass Line 2"); proper becomes the name the file is listed under. Returns the file
        as it is now; an invalid File when it was a copy that is gone. A failed rename leaves the
        file as it was.
    */
    juce::File giveProperName (const juce::File& file, juce::String& proper)
    {
        if (proper == file.getFileNameWithoutExtension() || ! PresetFiles::isAcceptableName (proper))
            return file;

        auto target = file.getSiblingFile (proper + ".fx");

        if (target.exists() && isSameFile (target, file))
        {
            // A file system that ignores case: rename through a temporary name.
            const auto temporary = file.getSiblingFile (file.getFileName() + ".renaming").getNonexistentSibling (false);
            return file.moveFileTo (temporary) && temporary.moveFileTo (target) ? target : file;
        }

        if (target.exists())
        {
            if (target.existsAsFile() && file.getSize() == target.getSize() && file.hasIdenticalContentTo (target))
                return file.deleteFile() ? juce::File() : file;

            auto numbered = proper;

            for (int n = 2; n < maxNumberedCopies && target.exists(); ++n)
            {
                numbered = proper + " " + juce::String (n);
                target = file.getSiblingFile (numbered + ".fx");
            }

            if (target.exists())
                return file;

            proper = numbered;
        }

        return file.moveFileTo (target) ? target : file;
    }

    /** The preset files of a product by lower-case proper name: the user folder's before the
        common folder's, the newest of several in one folder tree.
    */
    std::unordered_map<juce::String, juce::File> indexPresetFiles (const juce::String& product,
                                                                   const std::function<bool()>& shouldStop)
    {
        std::unordered_map<juce::String, juce::File> index;

        for (const auto& root : { PresetFiles::getUserPresetsFolder(), PresetFiles::getCommonPresetsFolder() })
        {
            std::unordered_map<juce::String, juce::File> inRoot;

            for (const auto& file : listPresetFiles (root.getChildFile (product), shouldStop))
            {
                const auto key = file.getFileNameWithoutExtension().toLowerCase();
                auto [it, added] = inRoot.try_emplace (key, file);

                if (! added && file.getLastModificationTime() > it->second.getLastModificationTime())
                    it->second = file;
            }

            for (auto& [key, file] : inRoot)
                index.try_emplace (key, file);
        }

        return index;
    }

    /** True for a file that may be deleted: a ".fx" file (not a link) inside one of the product's
        preset folders, given by a plain path.
    */
    bool isDeletablePresetFile (const juce::String& path, const juce::String& product)
    {
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! PresetFiles::isAcceptableName (product))
            return false;

        if (path.contains ("/../") || path.endsWith ("/..") || path.contains ("/./"))
            return false;

        const juce::File file (path);

        if (! file.existsAsFile() || file.isSymbolicLink() || ! file.hasFileExtension ("fx"))
            return false;

        for (const auto& root : { PresetFiles::getUserPresetsFolder(), PresetFiles::getCommonPresetsFolder() })
            if (file.isAChildOf (root.getChildFile (product)))
                return true;

        return false;
    }

    /** The children of a tree, copied as handles a batch at a time under the lock. */
    juce::Array<juce::ValueTree> snapshotChildren (juce::ValueTree tree, juce::CriticalSection& lock)
    {
        juce::Array<juce::ValueTree> children;

        for (int start = 0;; start += 4 * InternalPlugin::PresetSearcher::entriesPerBatch)
        {
            const juce::ScopedLock sl (lock);
            const auto end = juce::jmin (tree.getNumChildren(), start + 4 * InternalPlugin::PresetSearcher::entriesPerBatch);

            for (int i = start; i < end; ++i)
                children.add (tree.getChild (i));

            if (end >= tree.getNumChildren())
                return children;
        }
    }

    /** An entry as a batch read it under the lock; judged outside it. */
    struct EntryView
    {
        juce::ValueTree entry;
        juce::var name, pack;
        bool hasId = false, hasPath = false;
    };

    /** Reads what the jobs judge an entry by; under the lock. */
    EntryView viewOf (const juce::ValueTree& entry)
    {
        return { entry, entry["name"], entry["pack"], entry.hasProperty ("id"), entry.hasProperty ("path") };
    }

    /** True when the entry still is what it was judged by; under the lock. */
    bool isAsViewed (const EntryView& view)
    {
        return view.entry["name"] == view.name && view.entry["pack"] == view.pack
            && view.entry.hasProperty ("id") == view.hasId && view.entry.hasProperty ("path") == view.hasPath;
    }
}

//==============================================================================
InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& processor)
    : juce::Thread ("Preset Searching"), owner (processor)
{
    // Only with a library is there anything to complete; a processor that is not the master
    // stops the timer at its first tick.
    if (owner.sharedData != nullptr && owner.sharedData->getLibraryManager() != nullptr)
        startTimer (timerIntervalMs);
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    // The jobs check the flag between files and batches: waited for, never killed.
    ThreadStopping::stopAndWait (*stopSearching());

    // A rescan on a caller's thread sees the stop at its next file or batch.
    for (int waited = 0; busy && waited < 3000; ++waited)
        juce::Thread::sleep (1);
}

juce::Thread* InternalPlugin::PresetSearcher::stopSearching()
{
    {
        const juce::ScopedLock sl (startLock);
        stopped = true;
    }

    stopTimer();
    return this;
}

bool InternalPlugin::PresetSearcher::startJob (Job newJob, juce::Thread::Priority jobPriority)
{
    const juce::ScopedLock sl (startLock);

    if (stopped || ! owner.isMasterProcessor() || busy.exchange (true))
        return false;

    productName = owner.getName();
    job = newJob;

    // The last job has ended (busy was clear): its thread is on its way out.
    if (isThreadRunning())
        waitForThreadToExit (1000);

    if (startThread (jobPriority))
        return true;

    busy = false;
    return false;
}

bool InternalPlugin::PresetSearcher::triggerRescan()
{
    return startJob (rescanFolders, juce::Thread::Priority::normal);
}

bool InternalPlugin::PresetSearcher::triggerLibraryCompletion()
{
    return ! libraryCompleted && startJob (completeLibrary, juce::Thread::Priority::low);
}

bool InternalPlugin::PresetSearcher::rescanNow()
{
    juce::String product;
    {
        const juce::ScopedLock sl (startLock);

        if (stopped || ! owner.isMasterProcessor() || busy.exchange (true))
            return false;

        product = owner.getName();
        job = rescanFolders;
    }

    runRescan (product, [this] { return stopped.load(); });
    job = rescanFinished;
    busy = false;
    return true;
}

void InternalPlugin::PresetSearcher::run()
{
    juce::String product;
    {
        const juce::ScopedLock sl (startLock);
        product = productName;
    }

    if (job == rescanFolders)
    {
        runRescan (product, [this] { return threadShouldExit(); });
        job = rescanFinished;
    }
    else if (job == completeLibrary)
    {
        runLibraryCompletion (product);
    }

    busy = false;
}

void InternalPlugin::PresetSearcher::timerCallback()
{
    auto* library = owner.sharedData->getLibraryManager();

    if (! owner.isMasterProcessor() || libraryCompleted || library == nullptr)
    {
        stopTimer();
        return;
    }

    if (library->isLoaded() && ! busy)
        triggerLibraryCompletion();
}

juce::ValueTree InternalPlugin::PresetSearcher::getTargetTree (const juce::String& product)
{
    if (auto* library = owner.sharedData->getLibraryManager())
    {
        const juce::ScopedLock sl (library->getLock());
        return library->getProductPresets (product);
    }

    return owner.presetsTree;
}

juce::CriticalSection& InternalPlugin::PresetSearcher::getTreeLock()
{
    if (auto* library = owner.sharedData->getLibraryManager())
        return library->getLock();

    return owner.presetLock;
}

//==============================================================================
void InternalPlugin::PresetSearcher::runRescan (const juce::String& product, const StopCheck& shouldStop)
{
    if (! PresetFiles::isAcceptableName (product))
        return;

    auto tree = getTargetTree (product);
    auto& lock = getTreeLock();

    if (shouldStop())
        return;

    const auto userFolder = PresetFiles::getUserPresetsFolder().getChildFile (product);

    if (userFolder.existsAsFile())
        userFolder.moveFileTo (userFolder.getSiblingFile (product + ".unreadable").getNonexistentSibling (false));

    userFolder.createDirectory();

    // The files, renamed to their proper names, without any lock.
    struct Found { juce::String proper, pack; juce::File file; };
    juce::Array<Found> found;
    std::unordered_set<juce::String> renamedFrom;

    for (const auto& folder : { PresetFiles::getCommonPresetsFolder().getChildFile (product), userFolder })
    {
        for (const auto& original : listPresetFiles (folder, shouldStop))
        {
            if (shouldStop())
                return;

            auto proper = toProperName (original.getFileNameWithoutExtension());

            if (proper.isEmpty())
                continue;

            const auto file = giveProperName (original, proper);

            if (file != original)
                renamedFrom.insert (original.getFullPathName());

            if (file == juce::File())
                continue;

            const auto parent = file.getParentDirectory();
            found.add ({ proper, parent == folder ? juce::String() : parent.getFileName(), file });
        }
    }

    // The entries the tree has, by lower-case name, a batch at a time.
    std::unordered_map<juce::String, juce::ValueTree> entries;

    for (const auto& entry : snapshotChildren (tree, lock))
        entries.emplace (entry["name"].toString().toLowerCase(), entry);

    // An entry for every file the tree lacks; a renamed file's entry follows it.
    for (int start = 0; start < found.size(); start += entriesPerBatch)
    {
        if (shouldStop())
            return;

        const juce::ScopedLock sl (lock);

        for (int i = start; i < juce::jmin (found.size(), start + entriesPerBatch); ++i)
        {
            const auto& f = found.getReference (i);
            const auto key = f.proper.toLowerCase();

            if (auto it = entries.find (key); it != entries.end())
            {
                auto entry = it->second;
                const auto path = entry["path"].toString();

                if (path.isEmpty() || renamedFrom.count (path) > 0)
                    entry.setProperty ("path", f.file.getFullPathName(), nullptr);

                if (! entry.hasProperty ("pack") && f.pack.isNotEmpty())
                    entry.setProperty ("pack", f.pack, nullptr);

                continue;
            }

            juce::ValueTree entry ("Preset");
            entry.setProperty ("name", f.proper, nullptr);

            if (f.pack.isNotEmpty())
                entry.setProperty ("pack", f.pack, nullptr);

            entry.setProperty ("path", f.file.getFullPathName(), nullptr);
            tree.appendChild (entry, nullptr);
            entries.emplace (key, entry);
        }
    }

    // The names, unique ignoring case, and the shared tree.
    const juce::ScopedLock pl (owner.presetLock);
    std::unordered_set<juce::String> listed;

    for (const auto& name : owner.presetNames)
        listed.insert (name.toLowerCase());

    const auto listedBefore = owner.presetNames.size();

    for (const auto& f : found)
        if (listed.insert (f.proper.toLowerCase()).second)
            owner.presetNames.add (f.proper);

    if (owner.presetNames.size() != listedBefore)
        owner.presetNames.sortNatural();

    const juce::ScopedLock sl (lock);
    owner.presetsTree = tree;
}

//==============================================================================
void InternalPlugin::PresetSearcher::runLibraryCompletion (const juce::String& product)
{
    if (libraryCompleted || ! PresetFiles::isAcceptableName (product))
        return;

    const auto shouldStop = [this] { return threadShouldExit(); };
    auto tree = getTargetTree (product);
    auto& lock = getTreeLock();

    // Entries without a store id take what they lack from their files. Per batch, the entries
    // are read under the lock; names are normalised, looked up and files read outside it, and
    // the lock is taken again only to apply what was prepared.
    const auto files = indexPresetFiles (product, shouldStop);
    juce::Array<juce::ValueTree> incomplete;
    juce::Array<juce::File> incompleteFiles;
    {
        const auto children = snapshotChildren (tree, lock);
        std::vector<EntryView> views;

        for (int start = 0; start < children.size(); start += entriesPerBatch)
        {
            const auto end = juce::jmin (children.size(), start + entriesPerBatch);
            views.clear();
            {
                const juce::ScopedLock sl (lock);

                for (int i = start; i < end; ++i)
                    views.push_back (viewOf (children.getReference (i)));
            }

            for (const auto& view : views)
            {
                const auto name = view.name.toString();

                if (view.hasId || name.isEmpty())
                    continue;

                if (const auto it = files.find (toProperName (name).toLowerCase()); it != files.end())
                {
                    incomplete.add (view.entry);
                    incompleteFiles.add (it->second);
                }
            }
        }
    }

    // A preset that cannot be read is moved out of the scan (never read again at a start), and
    // the user told once, after the pass, of all of them.
    juce::StringArray setAside;
    const auto tellOfSetAside = [&setAside]
    {
        if (setAside.size() == 1)
            showNotification ("The preset \"" + setAside[0] + "\" could not be read and was set aside");
        else if (setAside.size() > 1)
            showNotification (juce::String (setAside.size()) + " presets could not be read and were set aside");
    };

    for (int start = 0; start < incomplete.size(); start += entriesPerBatch)
    {
        if (shouldStop())
        {
            tellOfSetAside();
            return;
        }

        const auto end = juce::jmin (incomplete.size(), start + entriesPerBatch);
        std::vector<PreparedRecord> records;

        for (int i = start; i < end; ++i)
        {
            records.push_back (prepareRecord (incompleteFiles[i]));

            if (records.back().setAside)
                setAside.add (incompleteFiles[i].getFileNameWithoutExtension());
        }

        const juce::ScopedLock sl (lock);

        for (int i = start; i < end; ++i)
            if (const auto& record = records[(size_t) (i - start)]; record.valid)
                completeEntry (incomplete.getReference (i), record);
    }

    tellOfSetAside();

    if (shouldStop())
        return;

    const auto removed = cleanUpLibraryPresets (product, tree, lock);

    if (shouldStop())
        return;

    libraryCompleted = true;

    if (removed > 0 || ! incomplete.isEmpty())
        owner.sendChangeMessage();
}

InternalPlugin::PresetSearcher::PreparedRecord InternalPlugin::PresetSearcher::prepareRecord (const juce::File& file)
{
    PreparedRecord prepared;
    auto record = PresetFiles::loadPresetXml (file);

    if (! record.isValid())
    {
        prepared.setAside = file.existsAsFile() && SafeFileWriter::moveAside (file) != juce::File();
        return prepared;
    }

    record.removeChild (record.getChildWithName ("state"), nullptr);
    StoreOnlyFlags::removeFrom (record);
    record.setProperty ("pack", file.getParentDirectory().getFileName(), nullptr);

    static const juce::Identifier stateId ("state"), pathId ("path");

    for (int i = 0; i < record.getNumProperties(); ++i)
        if (const auto key = record.getPropertyName (i); key != stateId && key != pathId)
            prepared.properties.set (key, record[key].toString());

    if (const auto fileAsset = record.getChildWithName ("asset"); fileAsset.isValid())
        for (int i = 0; i < fileAsset.getNumProperties(); ++i)
            prepared.asset.set (fileAsset.getPropertyName (i), fileAsset[fileAsset.getPropertyName (i)]);

    prepared.path = file.getFullPathName();
    prepared.valid = true;
    return prepared;
}

void InternalPlugin::PresetSearcher::completeEntry (juce::ValueTree entry, const PreparedRecord& record)
{
    if (! entry.getParent().isValid())
        return;

    entry.removeProperty ("state", nullptr);

    for (const auto& property : record.properties)
        if (! entry.hasProperty (property.name))
            entry.setProperty (property.name, property.value, nullptr);

    if (! entry.hasProperty ("path"))
        entry.setProperty ("path", record.path, nullptr);

    // The file's asset record fills what the entry's lacks; ownership comes from the store only.
    auto asset = entry.getOrCreateChildWithName ("asset", nullptr);

    for (const auto& property : record.asset)
        if (! asset.hasProperty (property.name))
            asset.setProperty (property.name, property.value, nullptr);
}

int InternalPlugin::PresetSearcher::cleanUpLibraryPresets (const juce::String& product, juce::ValueTree tree,
                                                            juce::CriticalSection& lock)
{
    // From the last entry to the first, a batch at a time: among duplicates the last one stays.
    // The batch is read under the lock, judged outside it (names normalised, duplicates found)
    // and applied under it again. Entries removed or renamed meanwhile by others are left alone.
    enum class Verdict { keep, remove, removeWithFile };

    const auto children = snapshotChildren (tree, lock);
    std::unordered_set<juce::String> seen;
    std::vector<EntryView> views;
    std::vector<Verdict> verdicts;
    int removed = 0;

    for (int end = children.size(); end > 0; end -= entriesPerBatch)
    {
        if (threadShouldExit())
            return removed;

        views.clear();
        verdicts.clear();
        {
            const juce::ScopedLock sl (lock);

            for (int i = end; --i >= juce::jmax (0, end - entriesPerBatch);)
                if (children.getReference (i).getParent() == tree)
                    views.push_back (viewOf (children.getReference (i)));
        }

        for (const auto& view : views)
        {
            const auto proper = toProperName (view.name.toString());
            const auto pack = view.pack.toString();

            if (proper.isEmpty())
                verdicts.push_back (Verdict::remove);
            else if (pack.equalsIgnoreCase (product))
                verdicts.push_back (Verdict::removeWithFile);
            else if (! view.hasId && ! view.hasPath)
                verdicts.push_back (Verdict::remove);   // neither a store id nor a file
            else if (! seen.insert (proper + "\n" + pack).second)
                verdicts.push_back (Verdict::remove);
            else
                verdicts.push_back (Verdict::keep);
        }

        juce::StringArray filesToDelete;
        {
            const juce::ScopedLock sl (lock);

            for (size_t i = 0; i < views.size(); ++i)
            {
                auto child = views[i].entry;

                if (child.getParent() != tree || ! isAsViewed (views[i]))
                    continue;

                child.removeProperty ("state", nullptr);

                if (verdicts[i] == Verdict::keep)
                    continue;

                if (verdicts[i] == Verdict::removeWithFile)
                    filesToDelete.add (child["path"].toString());

                tree.removeChild (child, nullptr);
                ++removed;
            }
        }

        for (const auto& path : filesToDelete)
            if (isDeletablePresetFile (path, product))
                juce::File (path).deleteFile();
    }

    return removed;
}
