// The processor's state tree and the host's state chunk: writing the tree, taking a chunk or
// preset apart, and the steps that apply a state tree on the load/save thread.

#include "framework/processor/InternalPlugin.h"

#include "framework/parameters/HostTellsDeferredScope.h"
#include "framework/parameters/HostValueSnapshot.h"
#include "framework/state/PlugLoadSave.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/StoreOnlyFlags.h"
#include "framework/state/ValueTreeData.h"

#include <optional>
#include <vector>

namespace
{
    const juce::Identifier assetType { "asset" }, stateProperty { "state" }, loadedPresetProperty { "loaded_preset" };

    constexpr int stateLoadStopTimeoutMs = 6000;

    /** Guards every processor's stateTree where threads meet: the host's thread assigns it in
        takeState while the message and load/save threads copy or read it. Held only for an
        assignment, a copy or a property, never across other work.
    */
    juce::CriticalSection& stateTreeLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::ValueTree copyUnderLock (const juce::ValueTree& tree)
    {
        const juce::ScopedLock sl (stateTreeLock());
        return tree.createCopy();
    }

    /** Whether a parameter's value is part of a state tree (with or without a "session" child). */
    bool isStateParameter (const MidiParam& p, bool withSession)
    {
        using Mode = MidiParam::SettingsMode;
        return p.settingsMode == Mode::inState || (p.settingsMode == Mode::inSettingsAndSession && withSession);
    }
}

//==============================================================================
juce::Identifier InternalPlugin::getStateTreeType() const
{
    const auto reduced = getName().retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return reduced.isEmpty() ? juce::Identifier ("_") : juce::Identifier (reduced);
}

juce::ValueTree InternalPlugin::createStateTree (bool withSession)
{
    // A host that saves while a state is loading gets the state being loaded; the load goes on.
    if (stateLoadPending.load())
        if (auto loading = copyUnderLock (stateTree); loading.hasType (getStateTreeType()))
            return loading;

    juce::ValueTree root (getStateTreeType());

    if (withSession)
        saveSessionState (root.getOrCreateChildWithName ("session", nullptr));

    enabledParam.saveState (root);

    for (auto* p : params)
        if (isStateParameter (*p, withSession))
            p->saveState (root);

    inNode.saveState (root.getOrCreateChildWithName ("inNode", nullptr));
    outNode.saveState (root.getOrCreateChildWithName ("outNode", nullptr));

    saveModulationState (root);
    saveExtraState (root);

    if (metaTree.hasProperty ("name"))
        root.setProperty (loadedPresetProperty, metaTree["name"], nullptr);

    savedStateTree = copyUnderLock (stateTree);
    return root;
}

void InternalPlugin::addStateTo (juce::ValueTree parent)
{
    if (! parent.isValid())
        return;

    const auto state = createStateTree (false);
    auto child = parent.getOrCreateChildWithName (state.getType(), nullptr);
    child.copyPropertiesAndChildrenFrom (state, nullptr);

    // An empty asset names nothing: it is not written, so a restored state saves as it was.
    if (const auto asset = metaTree.getChildWithName (assetType);
        asset.isValid() && (asset.getNumProperties() > 0 || asset.getNumChildren() > 0))
        parent.addChild (asset.createCopy(), 0, nullptr);
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree root (stateProperty);
    root.copyPropertiesFrom (metaTree, nullptr);
    addStateTo (root);

    destData.reset();
    juce::MemoryOutputStream stream (destData, false);
    root.writeToStream (stream);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    juce::String error;
    const auto tree = sizeInBytes > 0 ? ValueTreeData::read (data, (size_t) sizeInBytes, &error)
                                      : juce::ValueTree();

    if (! tree.isValid())
    {
        // Nothing of the processor changes; the metadata of a foreign chunk is not kept.
        setLastStateError ("The saved state cannot be read (" + (error.isNotEmpty() ? error : juce::String ("no data")) + ")");
        restoreMetaFromChunk (tree);
        return;
    }

    setLastStateError ({});
    restoreMetaFromChunk (tree);
    LoadStateNode (tree, false);

    // The host's state stands: the default preset that the first prepare asks for must not replace it.
    presetLoadRequested = true;
}

void InternalPlugin::restoreMetaFromChunk (juce::ValueTree tree)
{
    const juce::ScopedTryLock stl (presetLock);

    if (! stl.isLocked())
        return;

    metaTree.copyPropertiesFrom (tree, nullptr);

    if (const auto asset = tree.getChildWithName (assetType); asset.isValid())
        metaTree.addChild (asset.createCopy(), 0, nullptr);

    if (const auto stale = metaTree.getChildWithName (stateProperty); stale.isValid())
        metaTree.removeChild (stale, nullptr);

    // Files and chunks are in the user's hands: ownership is only ever the store's answer.
    StoreOnlyFlags::removeFrom (metaTree);
}

void InternalPlugin::LoadStateNode (juce::ValueTree tree, bool)
{
    keepSharedHostValues();

    if (! takeState (tree))
        return;

    // The posted job carries its own copy, made here: the message thread never reads the
    // processor's tree while a host's thread may assign it again. States posted one after
    // another start in turn, each replacing the one before, so the last one handed over wins.
    juce::WeakReference<InternalPlugin> weak (this);
    ++postedStateJobs;

    juce::MessageManager::callAsync ([weak, job = copyUnderLock (stateTree)]
    {
        if (auto* p = weak.get())
        {
            p->loadSaveThread->startJob (PlugLoadSave::applyStateJob, job);
            --p->postedStateJobs;
        }
    });
}

void InternalPlugin::keepSharedHostValues()
{
    if (isMaster)
        return;

    const juce::ScopedLock sl (sharedHostValuesLock);

    if (sharedHostValues.has_value())
        return;

    if (auto sharers = HostValueSnapshot::masterSharersOf (params); ! sharers.empty())
        sharedHostValues.emplace (std::move (sharers));
}

void InternalPlugin::tellHostOfSharedValues()
{
    std::optional<HostValueSnapshot> kept;

    {
        const juce::ScopedLock sl (sharedHostValuesLock);
        kept.swap (sharedHostValues);
    }

    if (kept.has_value())
        kept->tellHostOfChanges();
}

bool InternalPlugin::takeState (juce::ValueTree tree)
{
    if (! tree.isValid())
        return false;

    const auto type = getStateTreeType();
    juce::ValueTree incoming;

    if (auto child = tree.getChildWithName (type); child.isValid())
    {
        incoming = child;
        tree.removeProperty (stateProperty, nullptr);
    }
    else if (type == juce::Identifier ("FlowFilter"))
    {
        if (auto old = tree.getChildWithName ("AutoFilter"); old.isValid())
        {
            incoming = old;
            tree.removeProperty (stateProperty, nullptr);
        }
    }

    if (tree.hasProperty (stateProperty))
    {
        juce::String error;

        if (auto fromHex = ValueTreeData::readHex (tree[stateProperty].toString(), &error); fromHex.isValid())
            incoming = fromHex;
        else
            setLastStateError ("The stored state cannot be read (" + error + ")");
    }

    // The processor keeps a tree of its own (the caller's tree goes with the call), assigned
    // under the lock that every other thread's copy of it takes.
    const auto taken = incoming.isValid();
    auto state = taken ? incoming.createCopy() : copyUnderLock (stateTree);

    if (taken)
    {
        const juce::ScopedLock sl (stateTreeLock());
        stateTree = state;
    }

    savedStateTree = state;

    // The preset the state came from, when it is here: its content is the unmodified state.
    if (const auto name = state[loadedPresetProperty].toString(); name.isNotEmpty())
    {
        if (const auto file = getFileForPreset (getName(), name); file.existsAsFile())
        {
            if (auto preset = loadPresetXml (file); preset.isValid())
            {
                if (preset.hasProperty (stateProperty))
                {
                    if (auto fromHex = ValueTreeData::readHex (preset[stateProperty].toString()); fromHex.isValid())
                        savedStateTree = fromHex;
                }
                else if (const auto presetState = preset.getChildWithName (type); presetState.isValid())
                {
                    savedStateTree = presetState.createCopy();
                }

                metaTree.copyPropertiesFrom (preset, nullptr);
                metaTree.removeProperty (stateProperty, nullptr);
                metaTree.addChild (preset.getOrCreateChildWithName (assetType, nullptr).createCopy(), 0, nullptr);
                StoreOnlyFlags::removeFrom (metaTree);
            }
        }
    }

    // First: what the state's values are read through may depend on the state itself.
    prepareForState (state);

    // Hosts read the parameters as soon as a state is handed over: their values are applied here,
    // on the caller's thread; the rest of the state follows on the load/save thread.
    if (taken)
    {
        applyParameterValues (state);
        repairHandedValues (state);
    }

    stateLoadPending = true;
    return true;
}

void InternalPlugin::applyParameterValues (const juce::ValueTree& tree)
{
    if (tree.getNumChildren() == 0)
        return;

    const auto withSession = tree.getChildWithName ("session").isValid();

    // As in a state job: the master processor keeps its own enabled state.
    if (! isMaster)
        enabledParam.loadValue (tree);

    for (auto* p : params)
        if (isStateParameter (*p, withSession))
            p->loadValue (tree);
}

void InternalPlugin::startStateLoad()
{
    // The job applies its own copy: the message thread may go on reading stateTree meanwhile.
    loadSaveThread->startJob (PlugLoadSave::applyStateJob, copyUnderLock (stateTree));
}

void InternalPlugin::loadStateWithFade (juce::ValueTree tree)
{
    restoring = false;
    loadSaveThread->stopJob (stateLoadStopTimeoutMs);

    resetMetaAndState();
    restoreMetaFromChunk (tree);

    if (isMaster)
    {
        muteRamp.setTargetValue (-100.0f);

        for (int i = 0; i < 50 && isMaster && muteLevelDb.load() > -100.0f && ! isSuspended(); ++i)
            juce::Thread::sleep (10);
    }

    // Inside an owner's state job the state is applied here and now, so that the owner's load
    // ends only once its embedded processors have theirs: a save that follows the owner's load
    // never meets a load of theirs still running on another thread.
    if (PlugLoadSave::isRunningStateJob())
        applyStateNow (tree);
    else
        LoadStateNode (tree, false);
}

void InternalPlugin::applyStateNow (juce::ValueTree tree)
{
    if (! takeState (tree))
        return;

    {
        const juce::ScopedLock sl (presetLock);
        applyStateTree (copyUnderLock (stateTree), [] { return false; });
    }

    restoring = false;
    finishStateJob();
}

//==============================================================================
bool InternalPlugin::applyStateTree (juce::ValueTree tree, const std::function<bool()>& shouldStop)
{
    if (tree.getNumChildren() == 0)
        return true;

    if (shouldStop())
        return false;

    // The processor the host sees tells it what the job changed once, at the job's end: the
    // values a state hands over were applied, and read by the host, on the thread that handed it
    // over; the job then applies ranges, modulation and repairs, which may move them again. A
    // processor in a slot tells the host of the master's parameters that share its values.
    std::optional<HostValueSnapshot> atStart;
    std::optional<HostTellsDeferredScope> deferred;

    if (isMaster)
    {
        atStart.emplace (HostValueSnapshot::allOf (params));
        deferred.emplace (params);
    }
    else
    {
        keepSharedHostValues();
    }

    // The master processor keeps its own enabled state; a processor in a slot takes the tree's.
    if (! isMaster)
        enabledParam.loadState (tree);

    const auto session = tree.getChildWithName ("session");

    for (auto* p : params)
    {
        if (shouldStop())
            return false;

        if (isStateParameter (*p, session.isValid()))
            p->loadState (tree);
    }

    if (shouldStop())
        return false;

    loadModulationState (tree, shouldStop);

    if (shouldStop())
        return false;

    inNode.loadState (tree.getOrCreateChildWithName ("inNode", nullptr));
    outNode.loadState (tree.getOrCreateChildWithName ("outNode", nullptr));

    if (session.isValid())
    {
        if (shouldStop())
            return false;

        loadSessionState (session);
    }

    if (shouldStop())
        return false;

    loadExtraState (tree);

    if (shouldStop())
        return false;

    if (atStart.has_value())
        atStart->tellHostOfChanges();
    else
        tellHostOfSharedValues();

    return true;
}

void InternalPlugin::finishStateJob()
{
    // Only a factory preset counts as owned by its name: a user's file of the default name
    // must not pass the store's access rule.
    auto name = metaTree["name"].toString();

    if (name.isEmpty())
        name = getStateProperty (loadedPresetProperty.toString(), {}).toString();

    if (name.isNotEmpty() && name == defaultPresetName)
    {
        const auto file = getFileForPreset (getName(), name);

        if (file.isAChildOf (PresetFiles::getCommonPresetsFolder()))
            setPresetOwned (true);
    }

    stateLoadPending = false;
    restoring = false;
    sendChangeMessage();

    juce::WeakReference<InternalPlugin> weak (this);

    juce::MessageManager::callAsync ([weak]
    {
        auto* p = weak.get();

        if (p == nullptr)
            return;

        p->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true)
                                                                          .withParameterInfoChanged (true)
                                                                          .withProgramChanged (true));

        // The settings load that follows the first state of a master processor; posted rather
        // than started from the job, which must not stop its own thread.
        if (p->isMasterProcessor())
            p->startSettingsLoad();
    });
}

//==============================================================================
void InternalPlugin::resetMetaAndState()
{
    metaTree = juce::ValueTree ("meta");

    const juce::ScopedLock sl (stateTreeLock());
    stateTree = juce::ValueTree (stateProperty);
}

void InternalPlugin::clearPresetState()
{
    resetMetaAndState();

    if (metaTree.isValid())
        sendChangeMessage();
}

juce::var InternalPlugin::getStateProperty (const juce::String& name, const juce::var& defaultValue) const
{
    const juce::ScopedLock sl (stateTreeLock());
    return stateTree.getProperty (name, defaultValue);
}

void InternalPlugin::setStateProperty (const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock sl (stateTreeLock());
    stateTree.setProperty (name, value, nullptr);
}

void InternalPlugin::setLastStateError (const juce::String& error)
{
    if (error.isNotEmpty())
    {
        DBG (getName() << ": " << error);
    }

    const juce::ScopedLock sl (stateErrorLock);
    lastStateError = error;
}

juce::String InternalPlugin::getLastStateError() const
{
    const juce::ScopedLock sl (stateErrorLock);
    return lastStateError;
}
