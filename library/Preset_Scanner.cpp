/*
 * Runs batch jobs over presets on a low-priority thread: repairing the loaded preset or all of
 * them, going through a pack's presets, and exporting presets into zip archives. startJob() stores
 * the job's number and starts the thread, whose run() passes it to runJob(). Loading, editing and
 * saving a preset are sent to the message thread through onMessageThread(), which waits for them.
 * Loads finish in their own time, so loadAndWait() polls the processor until it has settled. The
 * waiting loops check the thread's exit flag, which is how a new job or the destructor ends a
 * running one early.
 */
#include "library/Preset_Scanner.h"

#include "core/realtime/MessageThread.h"
#include "core/threads/ThreadStopping.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/chain/PluginEffect.h"
#include "framework/chain/PluginReferencer.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "online/API_Adaptor.h"
#include "synth/MorvelAP.h"

#include <tuple>

namespace
{
    constexpr int numJobs = 5;
    constexpr int packRequestTimeoutMs = 5000;

    juce::String percentOf (int done, int count)
    {
        // One decimal, so 1 of 3 gives "33.3"; an empty set counts as finished, which also avoids
        // a division by zero.
        return juce::String (count > 0 ? (double) done * 100.0 / (double) count : 100.0, 1);
    }

    /** The application-data folder of the preset folders (where "Presets" lives), user or shared. */
    juce::File contentRootOf (const juce::File& file)
    {
        // A file below neither presets folder gives an empty File, which makes exportPreset() skip
        // it.
        for (const auto& presets : { PresetFiles::getUserPresetsFolder(), PresetFiles::getCommonPresetsFolder() })
            if (file.isAChildOf (presets))
                return presets.getParentDirectory();

        return {};
    }

    /** Raises (or lowers) a parameter's plain value to a bound; true when it moved. */
    constexpr float valueTolerance = 1.0e-3f;   // a value set here before reads back within it

    bool atLeast (MidiParam* p, float low)
    {
        // With a bound of 75, a value of 74.9995 is left alone while 74.9 is raised and reported.
        // Without the tolerance, a value that reads back slightly low would count as a change on
        // each pass and cause another save.
        if (p == nullptr || p->getPlainValue() + valueTolerance >= low)
            return false;

        p->setPlainValue (low);
        return true;
    }

    bool atMost (MidiParam* p, float high)
    {
        if (p == nullptr || p->getPlainValue() - valueTolerance <= high)
            return false;

        p->setPlainValue (high);
        return true;
    }

    void resetRanges (ObjectWithParamArray& object)
    {
        for (auto* p : object.params)
            if (auto* value = p->getValueObject())
                value->resetRangeToMax();
    }
}

//==============================================================================
Preset_Scanner::Preset_Scanner (InternalPlugin& processor)
    : juce::Thread ("TW Content RESCANNER"),
      owner (processor),
      installersFolder (MySharedData::defaultWorkingFolder().getChildFile ("pack_installers")),
      packClient (std::make_unique<API_Adaptor>())
{
    // refresh() and exportPresets() call this on the thread that runs the job, not on the message
    // thread.
    notify = [] (const juce::String& text) { showNotification (text); };

    // The web client is made here, on the message thread, never first from the jobs' thread.
    owner.getWebClient();
}

Preset_Scanner::~Preset_Scanner()
{
    // Never kill: a killed thread keeps its locks. The waits check the exit flag.
    ThreadStopping::stopAndWait (*this);
}

void Preset_Scanner::install()
{
    ContentRescanner::setMaker ([] (InternalPlugin& processor) -> std::unique_ptr<ContentRescanner>
    {
        return std::make_unique<Preset_Scanner> (processor);
    });
}

//==============================================================================
void Preset_Scanner::startJob (int job)
{
    // An unknown number is dropped before the running job is disturbed.
    if (! juce::isPositiveAndBelow (job, numJobs))
        return;

    if (isThreadRunning())
    {
        // The old job must have ended first: a thread has one run() at a time, so starting it
        // while it is busy would not begin the new job.
        ThreadStopping::stopAndWait (*this);
    }

    currentJob = job;
    startThread (juce::Thread::Priority::low);
}

void Preset_Scanner::run()
{
    runJob (currentJob.load());
}

void Preset_Scanner::runJob (int job)
{
    switch (job)
    {
        case 0:  refreshLoadedPreset (false); break;
        case 1:  refresh(); break;
        case 2:  downloadPackPresets(); break;
        case 3:
        {
            juce::String name;

            if (onMessageThread ([&] { name = owner.getLoadedPresetName(); }))
                exportPreset (name);

            break;
        }
        case 4:  exportPresets(); break;
        default: break;
    }
}

//==============================================================================
bool Preset_Scanner::onMessageThread (std::function<void()> step)
{
    // Queueing the step from the message thread and then waiting for it would block forever, so it
    // runs directly.
    if (MessageThread::isCurrent())
    {
        step();
        return true;
    }

    struct Pending
    {
        std::function<void()> step;
        juce::WaitableEvent done;
        std::atomic<bool> abandoned { false };
    };

    // Shared with the queued call, which may come after this function has returned. Steps capture
    // their callers' locals by reference, so a call that has not begun when abandoned is set must
    // skip its step.
    auto pending = std::make_shared<Pending>();
    pending->step = std::move (step);

    if (! juce::MessageManager::callAsync ([pending]
          {
              if (! pending->abandoned)
                  pending->step();

              pending->done.signal();
          }))
        return false;

    // Short waits instead of one open-ended wait let the message thread stop this thread: it may
    // be blocked waiting for this job to end while the job waits for it.
    while (! pending->done.wait (20))
    {
        if (threadShouldExit())
        {
            pending->abandoned = true;
            return false;
        }
    }

    return true;
}

bool Preset_Scanner::waitUntilIdle (int stepMs)
{
    // There is no time limit: the loop ends when the processor is idle or the thread is told to
    // stop. A false result means the latter, and callers give up on it.
    while (owner.isLoading() || owner.isSaving())
    {
        if (threadShouldExit())
            return false;

        wait (stepMs);
    }

    return ! threadShouldExit();
}

bool Preset_Scanner::loadAndWait (const juce::String& name)
{
    if (! onMessageThread ([&] { owner.loadPresetByName (name, false); }))
        return false;

    auto started = false;

    // The load may not have begun when the call returns, so an idle processor proves nothing yet.
    // The start is awaited first, for at most startChecks polls.
    for (int i = 0; i < timing.startChecks && ! started; ++i)
    {
        if (threadShouldExit())
            return false;

        started = owner.isLoading() || owner.isSaving();

        if (! started)
            wait (timing.pollMs);
    }

    if (! started || ! waitUntilIdle (timing.pollMs))
        return false;

    // Saves or downloads can follow a load, so idleChecks quiet polls in a row are required. If
    // that were 3, the readings idle, idle, busy, idle, idle, idle would end the wait at the
    // sixth.
    for (int idle = 0; idle < timing.idleChecks;)
    {
        if (threadShouldExit())
            return false;

        wait (timing.pollMs);
        const auto busy = owner.isLoading() || owner.isSaving() || owner.getWebClient().isDownloading ({});
        idle = busy ? 0 : idle + 1;
    }

    return true;
}

//==============================================================================
juce::String Preset_Scanner::getKeywordText (const juce::String& presetName, const juce::File& presetFile)
{
    const auto pack = presetFile != juce::File() ? presetFile.getParentDirectory().getFileName() : juce::String();
    // The line break keeps a keyword from matching across the join: a preset "Le" in a folder "ad"
    // is not a "Lead".
    return presetName + "\n" + pack;
}

bool Preset_Scanner::fixPreset()
{
    jassert (MessageThread::isCurrent());

    auto* synth = dynamic_cast<MorvelAP*> (&owner);

    // The rules below use this synth's parameter indices, so another kind of processor is left
    // unchanged.
    if (synth == nullptr)
        return false;

    const auto name = owner.getLoadedPresetName();
    const auto file = InternalPlugin::getFileForPreset (owner.getName(), name);
    const auto pack = file.existsAsFile() ? file.getParentDirectory().getFileName() : juce::String();
    const auto words = getKeywordText (name, file.existsAsFile() ? file : juce::File());
    // Matches any part of the text, whatever its case, so "Strings" counts as "String" and
    // "Misleading" as "Lead".
    const auto named = [&words] (const char* word) { return words.containsIgnoreCase (word); };
    const auto param = [synth] (int index) { return synth->params[index]; };

    auto changed = false;

    if (named ("Lead") && synth->getPolyMode() != 0)
    {
        synth->setPolyMode (0);
        changed = true;
    }

    if (named ("Organ"))
        changed |= atLeast (param (MorvelAP::sustainIndex), 75.0f);

    // Comes after the organ rule and wins over it: "Organ Bell" is raised to 75 above and ends at
    // 0 here.
    if (named ("Bell") || named ("Percussion"))
        changed |= atMost (param (MorvelAP::sustainIndex), 0.0f);

    if (named ("Bell"))
    {
        changed |= atLeast (param (MorvelAP::attackIndex + 1), 100.0f);   // "Decay"
        changed |= atLeast (param (MorvelAP::releaseIndex), 100.0f);
    }

    if (named ("String"))
        changed |= atLeast (param (MorvelAP::attackIndex), 50.0f);

    // A preset without any effect gets a compressor and a reverb, both switched off.
    if (auto* host = owner.getEffectsHost(); host != nullptr && host->getNumSlots() >= 4)
    {
        // The reverb goes into slot 3, hence the minimum of four slots. One loaded plug-in in any
        // slot leaves the whole chain as it is.
        auto anyLoaded = false;

        for (int i = 0; i < host->getNumSlots(); ++i)
            anyLoaded = anyLoaded || (host->getSlot (i) != nullptr && host->getSlot (i)->hasPluginInstance());

        if (! anyLoaded)
        {
            for (const auto& [slotIndex, effectName, typeId] : { std::tuple<int, const char*, int> { 0, "Compressor", 40 },
                                                                 { 3, "Reverb", 10 } })
            {
                if (auto slot = host->getSlot (slotIndex))
                {
                    slot->setPluginDescription (NativeEffectList::createDescription (effectName, typeId), true);
                    slot->updateEffect();

                    // Asked for only after updateEffect() has run; a slot that still has no effect
                    // is skipped.
                    if (auto* effect = slot->getEffect())
                        effect->enabled.setPlainValue (0.0f);
                }
            }

            changed = true;
        }
    }

    changed |= atLeast (param (MorvelAP::voiceGainIndex), -12.0f);

    // "Pads" is looked for in the pack folder only.
    if (pack.containsIgnoreCase ("Pads"))
    {
        // Lower bounds add up to the highest one: a bell in a pads pack has its release raised to
        // 100 above and to 300 here.
        changed |= atLeast (param (MorvelAP::attackIndex), 300.0f);
        changed |= atLeast (param (MorvelAP::releaseIndex), 300.0f);
    }

    // The filter envelope opens the filter to at least 0.66 with the cutoff.
    auto* cutoff = param (MorvelAP::filterFreqIndex);
    const auto n = cutoff->getNormalisedValue();
    const auto envelope = owner.modulation.getMod (2);
    // These defaults stand for "no link to the cutoff". If there are several, the first one found
    // counts.
    auto depth = 0.0f;
    auto linkIndex = -1;

    if (envelope != nullptr && envelope->getModType() == AutoMod::adsrType)
    {
        const auto links = envelope->getLinks();

        for (int i = 0; i < links.size(); ++i)
        {
            if (links.getReference (i).target.get() == cutoff)
            {
                depth = links.getReference (i).scalar;
                linkIndex = i;
                break;
            }
        }
    }

    // With the cutoff at 0.40 and a link depth of 0.10 the sum is 0.50, so the depth becomes 0.66
    // - 0.40 = 0.26. A cutoff already at 0.66 needs no link.
    if (n + depth + 1.0e-4f < 0.66f)   // a depth set here before counts as enough
    {
        changed = true;

        if (envelope != nullptr && owner.modulation.getNumMods() >= 3)
        {
            // An existing link has its depth replaced, so repeated passes do not pile up links to
            // the cutoff.
            if (linkIndex >= 0)
                envelope->setLinkScalar (linkIndex, 0.66f - n);
            else
                envelope->addLink (cutoff, 0.66f - n);
        }
    }

    // Every range back to its widest.
    resetRanges (owner);

    // resetRanges() covers one object's own parameters, so each slot and its effect need their own
    // call. These resets do not set changed, so they alone do not lead to a save.
    if (auto* host = owner.getEffectsHost())
    {
        for (int i = 0; i < host->getNumSlots(); ++i)
        {
            if (auto slot = host->getSlot (i))
            {
                resetRanges (*slot);

                if (auto* effect = slot->getEffect())
                    resetRanges (*effect);
            }
        }
    }

    return changed;
}

//==============================================================================
void Preset_Scanner::saveAndUpload (bool upload)
{
    juce::File file;
    juce::ValueTree meta;

    const auto saved = onMessageThread ([&]
    {
        if (upload)
            owner.refreshStoreStatus (true);

        // Held over both the save and the copy, so that the metadata belongs to the preset just
        // written. The copy is deep, which lets the calling thread use it after the lock is
        // released.
        const juce::ScopedLock sl (owner.presetLock);

        file = owner.savePreset();

        if (file.existsAsFile())
            meta = owner.getLoadedPresetTree().createCopy();
    });

    if (! saved || ! upload || ! file.existsAsFile())
        return;

    // Called outside the lock and the message-thread step. With another kind of web client the
    // preset is saved but not uploaded.
    if (auto* client = dynamic_cast<API_Adaptor*> (&owner.getWebClient()))
        client->uploadPreset (meta, file.getFullPathName(), true);
}

void Preset_Scanner::refreshLoadedPreset (bool alwaysSave)
{
    owner.requestAssetInfo (true);
    owner.refreshAssetInfo (true);

    auto changed = false;

    if (! onMessageThread ([&] { changed = fixPreset(); }))
        return;

    // refresh() passes true, so its presets are saved and uploaded even when nothing needed
    // fixing; the other callers save only a changed preset.
    if (changed || alwaysSave)
        saveAndUpload (true);
}

void Preset_Scanner::refresh()
{
    juce::StringArray names;

    // The names are copied before the loop, so saves made along the way cannot shift the list
    // being walked.
    if (! onMessageThread ([&] { names = owner.getPresetNameList(); }))
        return;

    juce::String previous;

    for (int i = 0; i < names.size() && ! threadShouldExit(); ++i)
    {
        const auto& name = names[i];
        notify ("REFRESH - " + name + " " + percentOf (i + 1, names.size()));

        // Only neighbouring repeats are skipped: A, A, B, A loads A twice.
        if (name.isEmpty() || name == previous)
            continue;

        previous = name;
        loadAndWait (name);

        if (threadShouldExit())
            return;

        refreshLoadedPreset (true);
    }
}

void Preset_Scanner::downloadPackPresets()
{
    juce::String pack;

    // The pack to go through is the one the loaded preset belongs to, so it has to be read before
    // the loop loads others.
    if (! onMessageThread ([&] { pack = owner.getLoadedPresetTree()["pack"].toString(); }))
        return;

    const auto base = API_Adaptor::getBaseAddress();

    if (base.isEmpty())
        return;

    const auto url = juce::URL (base + "presets/get_pack/").withParameter ("product_name", owner.getName())
                                                             .withParameter ("pack_name", pack);
    // A reply without "presets" gives an invalid tree, which has no properties, so the loop below
    // does nothing. The preset names are the values of the properties, not their keys.
    const auto presets = packClient->sendRequest (url, true, packRequestTimeoutMs).tree.getChildWithName ("presets");

    for (int i = 0; i < presets.getNumProperties() && ! threadShouldExit(); ++i)
    {
        const auto name = presets[presets.getPropertyName (i)].toString();

        // Waiting before and after each step keeps a load or save still under way from overlapping
        // the next one.
        if (! waitUntilIdle (30))
            return;

        loadAndWait (name);

        if (! waitUntilIdle (30))
            return;

        refreshLoadedPreset (false);

        if (! waitUntilIdle (30))
            return;
    }
}

//==============================================================================
juce::File Preset_Scanner::getInstallersFolder() const
{
    return installersFolder;
}

void Preset_Scanner::setInstallersFolder (const juce::File& folder)
{
    installersFolder = folder;
}

juce::File Preset_Scanner::getProductInstallersFolder() const
{
    // A processor called "My Synth" exports into "My_Synth".
    return installersFolder.getChildFile (owner.getName().replaceCharacter (' ', '_'));
}

bool Preset_Scanner::copyInside (const juce::File& source, const juce::File& root, const juce::File& destination)
{
    // A relative path that climbs out through ".." resolves to a place outside the root and is
    // refused here. Existing files are not replaced, so repeating an export leaves earlier copies
    // as they were.
    if (! destination.isAChildOf (root) || destination.exists())
        return false;

    return destination.getParentDirectory().createDirectory() && source.copyFileTo (destination);
}

void Preset_Scanner::exportPreset (const juce::String& name)
{
    juce::ValueTree asset;
    juce::String entryPack;

    if (! onMessageThread ([&]
          {
              // The asset is copied because it is read further down on the job's thread, while the
              // original may change on the message thread.
              const auto entry = owner.getPresetEntry (name);
              entryPack = entry.getProperty ("pack", "User").toString();
              asset = entry.isValid() ? entry.getChildWithName ("asset").createCopy() : juce::ValueTree();
          }))
        return;

    const auto file = InternalPlugin::getFileForPreset (owner.getName(), name);
    const auto contentRoot = contentRootOf (file);
    const auto packFolder = file.getParentDirectory().getFileName();

    // Only a preset inside a pack's folder is exported, not one lying directly in the product's
    // folder or in "User".
    if (! file.existsAsFile() || contentRoot == juce::File()
        || packFolder.isEmpty() || packFolder == owner.getName() || packFolder == "User")
        return;

    // The copy keeps the file's place below the application-data folder, inside its installer folder.
    const auto target = getProductInstallersFolder().getChildFile (packFolder);
    // For a product "Synth", the file "Presets/Synth/Warm/A" of pack "Warm" goes to
    // "Synth/Warm/Presets/Synth/Warm/A" below the installers folder.
    const auto destination = target.getChildFile (file.getRelativePathFrom (contentRoot));

    if (! destination.isAChildOf (target) || destination.existsAsFile())
        return;

    // A preset whose record names another pack is filed under its folder's pack first.
    if (entryPack.isEmpty() || entryPack != packFolder)
    {
        loadAndWait (name);

        juce::String loadedPack;

        if (! onMessageThread ([&] { loadedPack = owner.getLoadedPresetTree().getProperty ("pack", "User").toString(); }))
            return;

        // The list's entry was only a hint; the loaded preset's own record decides whether the
        // pack has to be rewritten.
        if (loadedPack.isEmpty() || loadedPack != packFolder)
        {
            // Saved locally, without an upload, and before copyInside() below, so that the
            // exported file can carry the new pack.
            onMessageThread ([&] { owner.metaTree.setProperty ("pack", packFolder, nullptr); });
            saveAndUpload (false);
        }
    }

    copyInside (file, target, destination);

    // The preset's asset file goes with it; a missing one is fetched for a later export.
    const auto link = asset["download_link"].toString();

    if (link.isEmpty())
        return;

    const juce::File local (API_Adaptor::getLocalFileForUrl (juce::URL (link), false));

    if (local == juce::File())
        return;

    if (! local.existsAsFile())
    {
        if (auto* client = dynamic_cast<API_Adaptor*> (&owner.getWebClient()))
            client->downloadClip ((int) asset.getProperty ("id", -1), {}, false);

        return;
    }

    const auto assetRoot = PresetFiles::getUserPresetsFolder().getParentDirectory();

    // The asset keeps its place below the user's content folder too; one stored elsewhere is not
    // exported.
    if (local.isAChildOf (assetRoot))
        copyInside (local, target, target.getChildFile (local.getRelativePathFrom (assetRoot)));
}

void Preset_Scanner::exportPresets()
{
    juce::StringArray packs;

    if (! onMessageThread ([&]
          {
              for (const auto& pack : owner.getPackPresets())
                  if (const auto packName = pack["name"].toString(); packName.isNotEmpty() && packName != "User")
                      packs.addIfNotAlreadyThere (packName);
          }))
        return;

    auto* library = owner.sharedData->getLibraryManager();

    for (const auto& pack : packs)
    {
        const auto names = library != nullptr ? library->findPresetNames (owner.getName(), pack) : juce::StringArray();

        for (int i = 0; i < names.size() && ! threadShouldExit(); ++i)
        {
            notify ("EXPORT - " + pack + " : " + names[i] + " " + percentOf (i, names.size()) + "%");
            exportPreset (names[i]);
        }
    }

    // A stopped export leaves the archives as they were instead of packing half-filled folders.
    if (! threadShouldExit())
        zipPackInstallers();
}

void Preset_Scanner::zipPackInstallers()
{
    const auto folder = getProductInstallersFolder();

    if (! folder.createDirectory())
        return;

    // Each pack folder found on disk gets an archive, including those left by earlier exports.
    for (const auto& packFolder : folder.findChildFiles (juce::File::findDirectories, false))
    {
        juce::ZipFile::Builder builder;

        // Entry names start inside the pack folder and use forward slashes, because PackInstaller
        // refuses back-slashes.
        for (const auto& f : packFolder.findChildFiles (juce::File::findFiles, true))
            builder.addFile (f, 9, f.getRelativePathFrom (packFolder).replaceCharacter ('\\', '/'));

        // Written beside the archive and moved over it only when whole.
        const auto archive = folder.getChildFile (packFolder.getFileName() + ".zip");
        juce::TemporaryFile temporary (archive);
        auto written = false;

        // Output is buffered, so a write error may show only after the flush; the status is read
        // after it. The stream closes at the end of this statement, before the file is moved.
        if (auto out = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384); out->openedOk())
            written = builder.writeToStream (*out, nullptr) && (out->flush(), out->getStatus().wasOk());

        if (written)
            temporary.overwriteTargetFileWithTemporary();
    }
}
