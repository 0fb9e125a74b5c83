#pragma once

#include "core/dsp/LatencyDelay.h"
#include "core/realtime/SharedMessageTick.h"
#include "core/realtime/SpscQueue.h"
#include "framework/modulation/ModulationLists.h"
#include "framework/parameters/HostValueSnapshot.h"
#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/processor/AudioNode.h"
#include "framework/processor/FrameOversampler.h"
#include "framework/processor/OnScreenKeyboardFeed.h"
#include "framework/state/ContentServices.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <optional>

class StoreClient;
class ContentRescanner;
class StoreReplyInbox;
class EffectsHost;
class MySharedData;
class LookAheadLimiter;
class EmbeddedProcessors;

/** The base of every processor of the product: the synthesiser's main processor, every internal
    effect, the gain stage and processors nested inside others.

    It is a JUCE plug-in instance, so a host, the standalone player or an effect slot drives it
    through the usual audio-processor calls, and it wraps the subclass's own processing in one
    block frame: input and output channel strips, the base parameters "Enabled", "Mix" and "Live",
    a dry/wet mix and a 50 ms mute crossfade around processInternal, the effect chain of the master
    processor, the shared transport, the limiter and oversampling of the master processor.

    A subclass supplies its buses, its parameters (appended to `params`), prepareToProcess,
    processInternal, getName and createProcessorUI.

    Threads: constructed, configured and destroyed on the message thread (or the host's thread
    that creates instances). prepareToPlay and processBlock run on the audio thread and never
    allocate after the first block: every buffer is sized in prepareToPlay, and a host block
    longer than the prepared one is processed in chunks.
*/
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::AsyncUpdater,
                       public juce::ValueTree::Listener,
                       public juce::AudioProcessorParameter::Listener
{
public:
    /** One audio signal inside the processor that audio-driven modulators can follow. */
    struct AudioSourceInfo
    {
        juce::String id, label;
        int channel = 0;
        bool internal = false;
        void* source = nullptr;
    };

    explicit InternalPlugin (const BusesProperties& buses);
    ~InternalPlugin() override;

    /** Every delete of a processor, whoever owns it and through whichever base it is held, comes
        here first: the processor's jobs (a state load, a preset search, a content rescan) run
        inside its derived code, so they are stopped and waited for (with those of the processors
        embedded in it) while the object is still whole, and only then is it destroyed.

        A processor that is not deleted stops its jobs in the base destructor, which is too late
        for a job inside derived code: a processor held as a member of another is named in its
        owner's EmbeddedProcessors, which stops it in time; any other (one on the stack, in a
        test's fixture) has its holder call stopWorkerThreads before it goes.
    */
    void operator delete (InternalPlugin* processor, std::destroying_delete_t);

    /** Processors are allocated as the delete above frees them: an over-aligned processor is not
        allowed (it would need the aligned form).
    */
    static void* operator new (std::size_t size)                 { return ::operator new (size); }
    static void* operator new (std::size_t, std::align_val_t) = delete;

    /** Frees a processor whose constructor threw (a delete of a whole processor takes the one above). */
    static void operator delete (void* memory) noexcept          { ::operator delete (memory); }

    //==============================================================================
    /** The factory: a new processor of the built-in type, or null for an unknown id. The caller
        owns the result. The processor's parameters are registered; it is not master. Message thread.
    */
    static InternalPlugin* createProcessorOfType (int typeId);

    /** Hands the parameters appended since the last call to the framework (which then owns
        them) and listens to them; the first registration in a process with a signed-in account
        also refreshes the account once.
    */
    void registerParameters();

    /** Signals every worker thread of this processor and of the processors embedded in it (at any
        depth: EmbeddedProcessors) to stop, then waits for each in turn; never kills one. What a
        delete of the processor does first; the holder of a processor that is not deleted and may
        have jobs calls it before the processor goes. Never from one of those threads.
    */
    void stopWorkerThreads();

    /** Whether other is embedded in this processor, at any depth (EmbeddedProcessors). */
    bool embeds (const InternalPlugin& other) const;

    /** Makes this the master processor: the one of an instance that owns the effect chain, drives
        the shared transport, oversamples, limits and writes the block modulation. A master gets
        an effect host (unless it made its own) before other threads can see it is the master,
        and goes live (goLive).
    */
    void setAsMasterProcessor (bool shouldBeMaster);

    /** The effect host: every master has one; another processor only one it made itself. */
    EffectsHost* getEffectsHost();

    bool isMasterProcessor() const override                  { return isMaster.load (std::memory_order_acquire); }
    bool listsParamsByGroup() const override                 { return true; }

    /** The id the factory created this processor with (-1 when not made by the factory). */
    int getFactoryTypeId() const noexcept                    { return factoryTypeId; }

    //==============================================================================
    /** Puts the processor on the shared list of live processors (MySharedData::liveProcessors).
        Other threads walk that list and call into every processor on it (is it the master, which
        parameters has it, does it load), so a processor joins only once the whole of it is built:
        whoever finishes building it calls this (the factory and the entry function through a
        BuildScope, setAsMasterProcessor for a master). A delete takes the processor, and those
        embedded in it, off the list before any part of it goes; one that is not deleted leaves
        in the base destructor. A second call does nothing.
    */
    void goLive();

    /** The processors built on the calling thread while the scope is open (not in a scope opened
        inside it) go live together when it closes, each whole by then: what a factory or an
        entry function builds inside the processor it makes goes live with it. One deleted
        meanwhile is left out.
    */
    class BuildScope
    {
    public:
        BuildScope();
        ~BuildScope();

    private:
        friend class InternalPlugin;

        BuildScope* const outer;
        juce::Array<juce::WeakReference<InternalPlugin>> built;

        JUCE_DECLARE_NON_COPYABLE (BuildScope)
    };

    //==============================================================================
    /** Processors under construction or being restored on the calling thread: a processor
        constructed meanwhile takes the innermost one as its parentProcessor.
    */
    static void pushCurrentProcessor (InternalPlugin* p);
    static void popCurrentProcessor();

    //==============================================================================
    // The product's own operations. Defaults here work for a plain effect.

    virtual bool addEffect (std::unique_ptr<juce::PluginDescription> description);
    bool isLoading() override;
    virtual bool isSaving();
    virtual juce::Array<AudioSourceInfo> getAudioSources();

    /** The subclass's preparation, at the processing rate and block size (doubled on an
        oversampled master). Runs inside prepareToPlay.
    */
    virtual void prepareToProcess (double processingRate, int processingBlockSize) = 0;

    /** The subclass's own processing of the work buffer. Audio thread: never allocate or lock. */
    virtual void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    virtual void refreshStoreStatus (bool)                   {}

    /** Audio thread, once a block: whether one of the processor's voices is shown in the
        editors (it plays a note), so its sources show that voice's states rather than the
        processor's own. A processor without voices has none shown.
    */
    virtual bool isVoiceShown() const noexcept               { return false; }

    /** The processor's own panel; the editor window shows it. */
    virtual juce::Component* createProcessorUI() = 0;
    virtual juce::Component* createExtraView()               { return nullptr; }

    virtual void fileDownloaded (juce::String)               {}
    virtual void loadExtraSettings (juce::ValueTree)         {}
    virtual void loadSettings();
    virtual void saveSettings();
    virtual void loadExtraState (juce::ValueTree)            {}
    virtual void saveExtraState (juce::ValueTree)            {}

    /** A state was handed over and is about to be applied (on the load/save thread, behind a
        fade of the output): runs first, on the thread that hands it over, while the processor
        still plays its current state. Builds what the new state will need at once, so the
        state sounds whole from its first block. Never the audio thread.
    */
    virtual void prepareForState (const juce::ValueTree&)   {}

    /** The state's parameter values were just applied on the thread that hands it over, where a
        host reads them at once: moves any the state keeps in units or ranges that the load
        repairs onto what the load will leave them at, so the host reads the value that plays.
        Never the audio thread.
    */
    virtual void repairHandedValues (const juce::ValueTree&) {}
    virtual void loadSessionState (juce::ValueTree)          {}
    virtual void saveSessionState (juce::ValueTree)          {}

    /** Preset stepping and loading by name (InternalPluginPresets.cpp). */
    virtual void loadNextPreset();
    virtual void loadPreviousPreset();
    virtual void loadPresetByName (const juce::String& name, bool force);

    /** Starts loading the processor settings (the master processor, once). Message thread. */
    virtual void startSettingsLoad();

    /** Asks the web service for the signed-in account's data (when an account is signed in and
        its id is not known yet): queued, the reply merged when it comes; else on the calling
        thread, merged at once. InternalPluginStoreReplies.cpp.
    */
    virtual void refreshAccount (bool asynchronous);

    /** Records that the state was just loaded or saved: the next parameter change then sends one
        change message (the editor marks the preset as modified). Message thread.
    */
    void markStateAsSaved();

    /** Sets "Live": on, the processor is enabled only while a control is held; off switches it on. */
    void setLiveMode (bool live);

    //==============================================================================
    // State (InternalPluginState.cpp). The state tree is the processor's whole state: typed by
    // getStateTreeType, the body of the host's state chunk, of preset files and of slot states.

    /** A new state tree of the current parameters, channel strips, modulation and extra state;
        while a state load is pending or running, a copy of the state being loaded instead (the
        load goes on). Message thread (or the host's state thread).
    */
    juce::ValueTree createStateTree (bool withSession);

    /** Puts the state tree into parent (replacing the child of the same type) and the metadata's
        "asset" child at index 0.
    */
    void addStateTo (juce::ValueTree parent);

    /** Copies a chunk's or preset's root properties and "asset" into metaTree, unless a job
        holds presetLock (then nothing changes).
    */
    void restoreMetaFromChunk (juce::ValueTree tree);

    /** Takes the state (and the loaded preset's metadata) out of a chunk or preset tree, applies
        its parameter values at once (telling the host) and has the load/save thread apply the
        rest. Returns without waiting for the load/save thread. The flag has no effect.
    */
    void LoadStateNode (juce::ValueTree tree, bool flag = false);

    /** Applies a state tree to a processor running inside another one, after fading it out.
        Called by an owner's state job (on the owner's load/save thread, from its loadExtraState),
        the state is applied at once on that thread, so the owner's load includes it; called
        elsewhere (an effect slot's restore on the message thread), it is handed to the
        processor's own load/save thread, as LoadStateNode does.
    */
    void loadStateWithFade (juce::ValueTree tree);

    /** Message thread: hands a copy of stateTree to the load/save thread, replacing a state job
        that is queued or running.
    */
    void startStateLoad();

    void resetMetaAndState();
    void clearPresetState();
    juce::var getStateProperty (const juce::String& name, const juce::var& defaultValue) const;
    void setStateProperty (const juce::String& name, const juce::var& value);

    /** The processor's name reduced to letters, digits and "_" ("Tessel EQ" gives "TesselEQ"). */
    juce::Identifier getStateTreeType() const;

    bool isLoadingOrSaving()                                 { return isLoading() || isSaving(); }

    /** Why the last state chunk or preset could not be used (empty after a good one). */
    juce::String getLastStateError() const;

    //==============================================================================
    // Presets (InternalPluginPresets.cpp): ".fx" files in Presets / <product> / <pack>.

    /** The preset file of a name (toProperName) in a product, user folder first, newest of
        several packs; an empty File when there is none or the name is refused.
    */
    static juce::File getFileForPreset (const juce::String& productName, const juce::String& presetName);

    /** Reads a preset file; an invalid tree when it cannot be read (the file is left alone). */
    static juce::ValueTree loadPresetXml (const juce::File& file, juce::String* error = nullptr);

    /** Writes the loaded preset into the user folder (a developer build's developer account
        chooses the pack) and returns the file it wrote; an empty File when nothing was written
        (getLastStateError tells why).
    */
    juce::File savePreset();

    virtual void reloadCurrentPreset();
    void forgetPreset (const juce::String& name);
    void loadPresetAtIndex (int index);
    /** Loads the next (direction 1) or previous (-1) listed preset that has a file. */
    void stepToPreset (int direction);
    juce::StringArray getPresetNameList() const;
    juce::String getLoadedPresetName() const;
    juce::ValueTree getLoadedPresetTree() const              { return metaTree; }
    virtual juce::String getPresetPluginVersion();
    float getVersionNumber() const;
    juce::StringArray getPresetFolder() const;
    juce::StringArray getPackFolder (const juce::String& pack) const;
    void setPresetOwned (bool owned);
    void requestPresetDownload (const juce::String& name);

    /** Merges a preset record into the preset lists (they come with the preset browser). */
    virtual void updatePresetEntry (juce::ValueTree record, bool fromStore);

    /** The processor's web client (made on first use). */
    StoreClient& getWebClient();

    /** Reports the processor's name and version to the usage service: the first call on a master
        processor does, later calls and other processors do nothing. Editors call it when they open.
    */
    void startUsageSession();

    /** The name of the last preset asked of the store (one per process). */
    static juce::String getLastDownloadRequest();

    //==============================================================================
    // Preset lists and store assets (InternalPluginPresetLists.cpp, InternalPluginStoreAssets.cpp).

    /** The entry of a preset name in the presets tree (proper name; a name that differs from the
        loaded preset's only in letter case gives the loaded preset's entry), appended as a new
        "Preset" child when missing. Hold the content library's lock when the tree is shared.
    */
    juce::ValueTree getPresetEntry (const juce::String& name);

    /** Imports a preset file into the lists: its record becomes the name's entry, a file lying
        directly in the product's user folder moves into the folder of its pack ("User" without
        one), and its proper name joins the preset-name list. An unreadable file is moved aside
        (renamed with ".unreadable", never deleted) and its entry removed. Returns where the file
        is now; an empty File when it was not imported. Message thread or the caller's.
    */
    juce::File filePresetIntoPack (const juce::File& file);

    /** The same import (the name the save panel and the store replies use). */
    juce::File deletePresetFile (const juce::File& file)      { return filePresetIntoPack (file); }

    /** The packs tree, after making sure the content library holds a pack record (with a
        "presets" child) for the pack of every entry. Any thread.
    */
    juce::ValueTree getPackPresets();

    /** Starts the folder rescan on the searcher's thread (master processor only; a call while
        the searcher runs is ignored). Any thread.
    */
    void triggerPresetSearch();

    /** True while the searcher's thread runs a job. */
    bool isPresetSearchRunning() const;

    /** Quick-launch slot i's name; empty beyond the list. */
    juce::String getQuickLaunchName (int index) const;
    void setQuickLaunchName (int index, const juce::String& name);

    /** Whether the user may use a preset's content: free and clean, in "Core" and clean, owned,
        its asset owned, or made by the signed-in producer (userId; -1 for nobody). The flags are
        the store's answers cached in the tree: a preset file's own flags never count.
    */
    static bool hasContentAccess (const juce::ValueTree& preset, int userId);

    /** hasContentAccess of the loaded preset for the signed-in user. */
    virtual bool canUsePreset();
    virtual bool checkAssetOwned();
    virtual void setAssetOwned (bool owned);

    /** The loaded preset's store asset id ("asset" child's "id", else "asset_id", else
        "asset_clip"); -1 when it has none.
    */
    int getAssetId();

    /** The asset's link (download, else audio, else preview), with old media paths rewritten;
        a link to the old marketplace refreshes the asset record from the store.
    */
    juce::URL getAssetLinks();

    /** The local file of the asset's link; an empty File without a link. */
    juce::File getAssetDownloadLink();

    /** Merges a store clip record into the loaded preset's asset (another asset's record only
        when forced or the asset has no id yet) and downloads the asset file when it is missing.
        Ownership only ever moves to true here.
    */
    void applyAssetInfo (juce::ValueTree info, bool force);

    /** Asks the store for the loaded preset's record (master processor). */
    void requestAssetInfo (bool synchronous);

    /** Asks the store again for the loaded preset's asset record. */
    void refreshAssetInfo (bool synchronous);

    /** A preset download that was asked for has ended (arrived or failed): the name may be asked
        for again. Any thread.
    */
    static void presetDownloadEnded (const juce::String& name);

    /** True while a download of that preset name is in flight. Any thread. */
    static bool isPresetDownloadInFlight (const juce::String& name);

    /** Gives the processor another web client (tests use a fake one): its replies come to this
        processor as the own client's do, and the previous client's no longer. Message thread.
    */
    void setWebClient (std::shared_ptr<StoreClient> client);

    /** The preset lists' searcher (PresetSearcher.h): made with the processor. */
    class PresetSearcher;
    PresetSearcher* getPresetSearcher() noexcept               { return presetSearcher.get(); }

    //==============================================================================
    // Store and account replies (InternalPluginStoreReplies.cpp).

    /** Handles the replies told by the web client and not handled yet, newest first, by their
        service path: account data, pack and preset records, clip records, purchases, saved
        presets and finished preset downloads; each handled reply is removed. A preset or clip
        reply that cannot be used yet ends the pass (it and older replies wait for a later pass,
        or go when older than 5 s). A pass is posted here whenever replies arrive. Message thread.
    */
    void onStoreResponse();

    /** Called after each handled store reply (pack, preset, clip and purchase replies). */
    virtual void onApiReply (const StoreClient::Reply& reply)          { juce::ignoreUnused (reply); }

    /** Called after each finished download has been handled. */
    virtual void handleApiResponse (const StoreClient::Reply& reply)   { juce::ignoreUnused (reply); }

    /** The folder a downloaded preset of a pack is filed in: the pack's folder of the product in
        the user presets folder, with the pack's name made a legal folder name; an empty File
        when no legal name is left.
    */
    juce::File getDownloadedPackFolder (const juce::String& pack) const;

    /** The record ("pack", by its "name") of a pack in the packs tree, appended when missing. */
    juce::ValueTree packRecordOf (const juce::String& name);

    //==============================================================================
    // The developers' content rescanner (ContentRescanner.h): jobs 0 refresh the loaded preset,
    // 1 refresh every preset, 2 download the loaded preset's pack, 3 export the loaded preset,
    // 4 export every pack. Only a developer build's developer account runs them; a job started
    // while another runs stops that one first. Message thread.
    virtual void startContentRescan (int job);

    //==============================================================================
    const juce::String getName() const override              { return "Plugin"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override                         {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;

    double getTailLengthSeconds() const override             { return 1.0; }
    bool acceptsMidi() const override                        { return true; }
    bool producesMidi() const override                       { return false; }
    bool supportsMPE() const override                        { return false; }
    bool isMidiEffect() const override                       { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                          { return true; }

    int getNumPrograms() override                            { return 1; }
    int getCurrentProgram() override                         { return 0; }
    void setCurrentProgram (int) override                    {}
    /** The one program is named after the loaded preset, or "Default" when none is loaded. */
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void fillInPluginDescription (juce::PluginDescription& description) const override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    const juce::String getParameterName (int index) override;
    juce::String getParameterName (int index, int maximumLength) override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    //==============================================================================
    AudioNode inNode { "in" }, outNode { "out" };

    /** A master processor with a host play head copies the host's position into the shared one. */
    bool syncToHost = true;
    float hostRate = 44100.0f;

    /** The notes of an on-screen keyboard. Only a processor that shows one (showsKeyboard)
        plays them, through keyboardFeed: the audio thread never takes the state's lock. The
        notes the processor receives light the keys when the keyboard pulls them
        (keyboardFeed.showIncomingNotes on the message thread).
    */
    juce::MidiKeyboardState keyboardState;
    OnScreenKeyboardFeed keyboardFeed { keyboardState };
    bool showsKeyboard = false;
    std::atomic<int> activeNoteCount { 0 };
    std::atomic<float> midiInActivity { 0.0f }, midiOutActivity { 0.0f };

    /** The crossfade between processed and dry output, in dB (-100 muted, 0 open). */
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> muteRamp;

    juce::WeakReference<InternalPlugin> parentProcessor;
    bool armToRec = false;
    int lastProgramNumber = -1;

    int oversamplingFactor = 1;
    int oversamplingRateLimit = 96000;

    juce::CriticalSection presetLock;
    juce::ValueTree packsTree { "packs" }, presetsTree { "presets" }, metaTree { "meta" },
                    stateTree { "state" }, settingsTree { "settings" }, savedStateTree { "state" };
    juce::StringArray presetNames, quickLaunchNames;

    bool loadDefaultPresetOnPrepare = true;
    juce::String defaultPresetName { "Default" }, pendingDownloadName, statelessPresetName;
    int presetIndex = -1;
    bool presetLoadRequested = false;

    /** The type id the processor reports (see the factory). */
    int processorTypeId = -1;

    std::shared_ptr<MySharedData> sharedData;
    juce::ChangeBroadcaster modsChanged;

    /** Processors that take their dry copy and apply "Mix" even when they are not the master. */
    bool alwaysMix = false;

    MidiParam enabledParam, mixParam, liveParam;

    /** Set while a state is being applied: the frame then crossfades to the dry signal. */
    std::atomic<bool> restoring { false };

    /** Set by an effect slot that created this processor: it then runs its modulation like a master. */
    bool inEffectSlot = false;

    /** An instrument: while a state loads it fades to silence, not to its audio input. */
    bool silentWhileLoading = false;

    //==============================================================================
    /** The processor's modulation: the modulation list, the meta knobs and the MIDI sources. */
    ModulationLists modulation { *this };

    AutoMod::Ptr createMod (int type)                                { return modulation.createMod (type); }
    void setModType (int index, int type)                            { modulation.setModType (index, type); }
    void removeMod (int index)                                       { modulation.removeMod (index); }
    void setNumMods (int n)                                          { modulation.setNumMods (n); }
    void removeModLinksInRange (int first, int count)                { modulation.removeModLinksInRange (first, count); }
    AutoMod::Ptr getModForParam (int type, MidiParam* param)         { return modulation.getModForParam (type, param); }
    MetaMod::Ptr addMetaMod()                                        { return modulation.addMetaMod(); }

    /** Set from the moment a state is taken from a chunk or preset until the load/save thread
        has applied it.
    */
    std::atomic<bool> stateLoadPending { false };

    /** States handed over whose load job is posted to the message thread and not yet started:
        the processor counts as loading meanwhile, so nothing it plays then is cut off when the job
        starts (an instrument's voices are rebuilt by it).
    */
    std::atomic<int> postedStateJobs { 0 };

    /** The mute ramp's level after the last block (dB), for threads that wait for the fade. */
    std::atomic<float> muteLevelDb { 0.0f };

protected:
    /** The thread that applies states and settings off the message thread (PlugLoadSave.h). */
    class PlugLoadSave;
    friend class PlugLoadSave;

    std::unique_ptr<PlugLoadSave> loadSaveThread;

    /** Whether a state is on its way in (PlugLoadSave::isApplyingState), asked once per host
        block: the block's later questions take its first answer, and the next block asks again.
        Audio thread, inside processBlock (or right before it, as a derived class's own frame).
    */
    bool isApplyingStateThisBlock() noexcept;

    std::unique_ptr<LookAheadLimiter> limiter;
    std::unique_ptr<EffectsHost> effectsHost;

    /** Read by other threads' walks of the live list and by the audio thread: stored once what
        a master has (its effect host) is made.
    */
    std::atomic<bool> isMaster { false };

    //==============================================================================
    void valueChanged (juce::Value&) override                {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override                        {}
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

private:
    friend class ProcessorFactory;
    friend class EmbeddedProcessors;

    //==============================================================================
    // Worker threads.
    using WorkerThreads = juce::Array<std::pair<juce::Thread*, int>>;   // each with its first wait, ms

    /** Adds this processor's worker threads, and those of the processors embedded in it. */
    void addWorkerThreadsTo (WorkerThreads& threads);

    /** Signals all the threads first, so their stops run side by side, then waits for each. */
    static void stopAndWaitFor (const WorkerThreads& threads);

    /** Takes the processor and those embedded in it, at any depth, off the live list. */
    void leaveLive();

    /** The processors embedded in this one, whose workers stop with its own. Changed only while
        this processor is built or goes, by the EmbeddedProcessors of its derived class.
    */
    juce::Array<InternalPlugin*> embeddedProcessors;

    //==============================================================================
    // The block frame (InternalPluginFrame.cpp).
    void prepareBuffers (int channels, int processingBlock);
    void rebuildOversampler (int channels, int hostBlockSize);
    void processChunk (juce::AudioBuffer<float>& host, int start, int length, juce::MidiBuffer& midi);
    void copyIntoWork (const juce::AudioBuffer<float>& host, int start, int length, int channels);
    void copyFromWork (juce::AudioBuffer<float>& host, int start, int length) const;
    void runProcessor (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi);
    void takeDryCopy (const juce::AudioBuffer<float>& work);
    void applyDryWetMix (juce::AudioBuffer<float>& work, int hostLength, float target);

    /** What "Mix" and "Enabled" ask of the dry/wet mix: the wet part, 0..1. */
    float dryWetTarget() const noexcept;

    /** The mix rests fully wet and stays so for a block towards the target. */
    bool isFullyWetAtRest (float target) const noexcept;
    void applyMuteCrossfade (juce::AudioBuffer<float>& work);
    void advanceTransport (int hostLength);
    void processMidi (juce::AudioBuffer<float>& work, juce::MidiBuffer& midi);
    void updateActivity (std::atomic<float>& level, const juce::MidiBuffer& midi);
    void handleProgramChange (int program);
    void writeMidiOutput (juce::MidiBuffer& midi);
    void postDefaultPresetLoad();

    //==============================================================================
    // Modulation steps of the frame (InternalPluginModulation.cpp). Audio thread.
    void processModulation (juce::AudioBuffer<float>& work);
    void processAudioRateModulation (juce::AudioBuffer<float>& work);
    void resetIdleAudioFollowers (int workLength);
    void applyBlockModulation();
    void publishModulationForDisplays (int workLength);
    ModulationLists::BlockContext makeModulationContext() const;

    //==============================================================================
    // Applying a state tree (InternalPluginState.cpp), run by the load/save thread's state job.
    // shouldStop is asked before every step; false when the job was stopped part-way.
    bool applyStateTree (juce::ValueTree tree, const std::function<bool()>& shouldStop);

    /** The values of the state tree's parameters, applied on the caller's thread and announced to
        the host; ranges, modulation and the rest are left to the state job.
    */
    void applyParameterValues (const juce::ValueTree& tree);
    void finishStateJob();

    /** LoadStateNode's steps on the calling thread: takes the state (and the loaded preset's
        metadata) out of a chunk or preset tree, applies its parameter values and marks the
        state load pending. False (nothing changed) for an invalid tree.
    */
    bool takeState (juce::ValueTree tree);

    /** The whole state load on the calling thread, the state job's steps included: for a
        processor embedded in another, run by the owner's state job.
    */
    void applyStateNow (juce::ValueTree tree);

    /** A processor in an effect slot keeps, before the first state handed over since its last
        finished job moves them, the host values of the master's parameters that share its own;
        a job that has applied a whole state tells the host of those that moved. The master's own
        state jobs tell its host themselves.
    */
    void keepSharedHostValues();
    void tellHostOfSharedValues();

    juce::CriticalSection sharedHostValuesLock;
    std::optional<HostValueSnapshot> sharedHostValues;

    // The modulation part of the state tree (InternalPluginModulationState.cpp).
    void saveModulationState (juce::ValueTree root);
    void loadModulationState (juce::ValueTree root, const std::function<bool()>& shouldStop);

    void setLastStateError (const juce::String& error);

    std::shared_ptr<StoreClient> webClient;
    bool usageSessionStarted = false;
    mutable juce::CriticalSection stateErrorLock;
    juce::String lastStateError;

    //==============================================================================
    void configureBaseParameters();
    void updateLiveEnable();

    std::unique_ptr<FrameOversampler> oversampler;

    juce::AudioBuffer<float> workBuffer, dryBuffer;
    juce::AudioBuffer<float> workView;                 // the oversampled block, or the host's block processed in place
    std::array<float*, 64> workViewChannels {};
    ModulationLists::BlockContext chunkContext;        // built once per chunk for the modulation passes
    juce::MidiBuffer processorMidi, chunkMidi, midiOutput, scratchMidi;
    juce::MidiBuffer oversampledMidi;                  // a chunk's MIDI at the oversampled positions
    int maxHostChunk = 0;
    int workChannelCapacity = 0;
    int frameLatency = 0;                              // host samples the master's oversampler and limiter add
    LatencyDelay dryDelay;                             // lines the dry copy up with the processor's latency

    /** The delay the processor's own processing adds (its reported latency without what the
        frame adds), in processing samples.
    */
    int getProcessingLatency() const noexcept;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother;
    std::optional<bool> blockApplyingState;      // the host block's answer while it runs (audio thread)

    /** Parameters with an open host gesture (one bit each, the first maxTrackedGestures
        parameters), and how many there are. Any thread, the audio thread included.
    */
    static constexpr int maxTrackedGestures = 1024;
    std::array<std::atomic<juce::uint64>, maxTrackedGestures / 64> touchedBits {};
    std::atomic<int> touchedCount { 0 };

    /** Preset steps asked for by MIDI program changes: queued by the audio thread, carried out
        on the message thread (+1 next, -1 previous) by a poll of the queue on the shared
        message-thread tick, so the audio thread posts nothing. It polls on master processors only.
    */
    struct PresetStepRequests : private SharedMessageTick::Client
    {
        explicit PresetStepRequests (InternalPlugin& p) : owner (p) {}
        ~PresetStepRequests() override                       { SharedMessageTick::remove (*this); }

        void start()                                         { SharedMessageTick::add (*this); }
        void sharedTick() override;

        InternalPlugin& owner;
        SpscQueue<int> steps { 16 };
    };

    PresetStepRequests presetSteps { *this };

    std::atomic<bool> parameterChanged { false }, watchingForFirstChange { false };
    int factoryTypeId = -1;

    //==============================================================================
    // Preset lists and store assets.
    std::unique_ptr<PresetSearcher> presetSearcher;

    /** Merges a record into the entry (the merge rules); the caller holds presetLock. */
    void mergePresetRecord (juce::ValueTree record, bool fromStore);

    /** Adds a proper name to the preset-name list unless present (ignoring case); presetLock held. */
    void addPresetName (const juce::String& properName);

    //==============================================================================
    // Store replies and the content rescanner.
    std::shared_ptr<StoreReplyInbox> storeReplies;
    std::unique_ptr<ContentRescanner> contentRescanner;

    /** Has the client's reply callback post onStoreResponse to the message thread. */
    void listenToStoreReplies (StoreClient& client);
    bool handleStoreReply (StoreClient& client, const StoreClient::Reply& reply);
    void fileDownloadedPreset (const juce::File& downloaded);

    JUCE_DECLARE_WEAK_REFERENCEABLE (InternalPlugin)
    JUCE_DECLARE_NON_COPYABLE (InternalPlugin)
};
