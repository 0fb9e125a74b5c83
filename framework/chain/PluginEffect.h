#pragma once

#include "core/dsp/LatencyDelay.h"
#include "framework/chain/HeldNotes.h"
#include "framework/processor/AudioNode.h"
#include "framework/parameters/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class EffectsHost;
class InternalPlugin;

//==============================================================================
/** What an effect chain takes from the process around it: the known plug-ins, the creation of
    hosted and built-in effects, the processing rate, the shared transport and messages to the
    user. The product's one (createDefault) works on MySharedData; tests hand in their own, so
    that they choose the known list and never open a modal window.
*/
class EffectChainServices
{
public:
    virtual ~EffectChainServices() = default;

    /** The list that effect descriptions and saved identifiers are looked up in. */
    virtual juce::KnownPluginList& getKnownPluginList() = 0;

    /** Creates a hosted plug-in synchronously; null with an error text when it cannot load.
        Runs the plug-in's constructor on the message thread (JUCE hands creation over to it).
    */
    virtual std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription& description,
                                                                             double sampleRate, int blockSize,
                                                                             juce::String& error) = 0;

    /** A new built-in processor of a factory type id, or null when there is none. Caller owns it. */
    virtual InternalPlugin* createNativeProcessor (int typeId) = 0;

    /** Loads a built-in processor's default preset (a slot that has no saved state for it). */
    virtual void loadDefaultPreset (InternalPlugin& processor) = 0;

    /** The rate and block size effects are prepared with before their chain has been prepared. */
    virtual double getSampleRate() = 0;
    virtual int getBlockSize() = 0;

    /** The transport every effect instance follows. */
    virtual juce::AudioPlayHead* getPlayHead() = 0;

    /** Tells the user that something did not work (an alert window in the product). */
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

    /** The services of the running product, on the process-wide shared state. */
    static std::shared_ptr<EffectChainServices> createDefault();
};

//==============================================================================
/** The effect inside one slot of an effect chain: a built-in processor or a hosted VST3 or VST
    plug-in, with its own switch "enabled", wet/dry "Mix", "Live" switch and channel strip, and one
    parameter per parameter of the instance so that the slot's macros, MIDI learn and the racks
    can drive it.

    Swapping instances never makes the audio thread wait: a new instance is created, prepared and
    given its saved state with no lock held that the audio thread takes, and is put in place under
    a short lock. process() only tries that lock and leaves the block as it is (dry) when busy.
    What the slot plays never jumps: before a swap or a release the slot fades out (the changing
    thread waits up to 100 ms for that), a slot held out of the chain for a restore fades out over
    one block, and a new or returning instance fades in from silence over 100 ms. Note-offs of blocks the
    slot sits out reach the instance later (HeldNotes).

    Threads: loading, mapping, releasing and the state run on the message thread (a chain restore
    on the load/save thread only stores trees, see PluginReferencer). process() runs on the audio
    thread and never allocates: the work buffer and the MIDI copy are sized in prepare() and when
    an instance with more channels is installed.
*/
class PluginEffect : public juce::AudioProcessorListener,
                     public juce::ReferenceCountedObject,
                     public AudioNode,
                     public juce::ChangeBroadcaster,
                     public ObjectWithParamArray,
                     public juce::ChangeListener,
                     private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginEffect>;

    PluginEffect (EffectsHost* host, std::shared_ptr<EffectChainServices> services);
    ~PluginEffect() override;

    //==============================================================================
    bool hasInstance() const noexcept                         { return instancePresent.load(); }

    /** True when a built-in processor is loaded. */
    bool isNative() const noexcept                            { return nativeProcessor != nullptr; }

    /** The loaded instance (message thread), or null. */
    juce::AudioPluginInstance* getInstance() const noexcept   { return instance.get(); }

    /** The loaded built-in processor (message thread), or null. */
    InternalPlugin* getNativeProcessor() const noexcept       { return nativeProcessor; }

    juce::String getEffectName() const;
    juce::PluginDescription getPluginDescription() const;

    /** The unique id of the loaded description, 0 when nothing is loaded. */
    int getLoadedUniqueId() const noexcept                    { return loadedUniqueId; }

    /** The identifier string of the loaded description; empty when nothing is loaded. */
    juce::String getIdentifier() const;

    int getSlotIndex() const;
    ParameterValueObject* getParamValueObject (int index) const override;

    /** The lock the audio thread holds while it processes the instance (it only tries it). */
    juce::CriticalSection& getLock() noexcept                 { return effectLock; }

    //==============================================================================
    /** Loads a hosted plug-in (or a built-in one through its description) unless it is already
        loaded, applying the hex "state" of the node state to the new instance before it goes
        live. On failure the user is told and the previous instance keeps working. Returns false
        when nothing new was loaded. Message thread.
    */
    bool loadPlugin (const juce::PluginDescription& description, bool enable);

    /** Puts a built-in processor in place (the effect owns it from here). Message thread. */
    void setNativeProcessor (std::unique_ptr<InternalPlugin> processor);

    /** Mirrors the instance's parameters into this effect's parameter array. Message thread. */
    void mapHostedParameters();

    /** Takes the instance out, closes its windows and deletes it. Message thread. */
    void releaseInstance();

    /** Fades the instance out and keeps it out of the chain until it is released or replaced. Any thread. */
    void suspendInstance();

    /** "Live" makes "enabled" a momentary control (held while its note or key is held). */
    void setLive (bool on);

    //==============================================================================
    /** Sizes the work buffer and the MIDI copy and prepares the instance. Not concurrent with
        process() (the chain calls it from its own prepare, or before the effect is in the chain).
    */
    void prepare (double sampleRate, int blockSize);

    /** Runs the instance on a copy of the block, applies the strip to that copy and crossfades it
        into channels 0 and 1 of the block by "Mix" and "enabled". Leaves the block unchanged while
        nothing is loaded, while a swap holds the lock, or while the effect is held out of the
        chain for a restore (after one block of fading out). Audio thread; never allocates for
        blocks up to the prepared size.
    */
    void process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

    //==============================================================================
    /** Writes the effect's parameters, "pluginName" and the instance's state into child. */
    void saveState (juce::ValueTree child);

    /** Applies a saved effect tree to the loaded instance: the three switches, then the built-in
        processor's own state (through its faded load) or the hosted plug-in's "state" bytes.
        withInstanceState false restores the switches only.
    */
    void restoreState (juce::ValueTree child, bool withInstanceState = true);

    /** The tree the next load applies. Stored as a deep copy: the caller may go on using its own. */
    void setNodeState (const juce::ValueTree& tree);
    juce::ValueTree getNodeState() const;

    /** Marks that a restore is on its way and holds the effect out of the chain until its new
        state has been applied. After finishRestore() (message thread) it rejoins, fading in, at
        the first block once a built-in processor's own load has finished, whether or not the
        message thread turns meanwhile (an offline host renders with it blocked). Any thread.
    */
    void beginRestore();
    void finishRestore();

    /** beginRestore(), then waits (up to 100 ms, less when no audio runs) until the effect has
        faded out. Message thread, before the effect is changed.
    */
    void beginChange();

    /** Whether the built-in processor is loading a state. Any thread, the audio thread included:
        never waits and never takes the audio lock; while a load or release holds the instance the
        last answer is given again.
    */
    bool isNativeLoading() noexcept;

    /** Whether any effect of the process holds a built-in processor now. When none does, no
        effect is loading (isNativeLoading is false for every one) and nobody needs to ask them.
        Any thread; one atomic load.
    */
    static bool anyHoldsNativeProcessor() noexcept;

    /** True while the effect is held out of the chain (a restore or a release on its way). Any thread. */
    bool isHeldOut() const noexcept;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    MidiParam enabled, mix, live;

    /** Gains of the "Mix" ramp (1000 samples). */
    static constexpr int mixRampSamples = 1000;

    /** The number of parameters made up front; the effect listens to these. */
    static constexpr int numPremadeParams = 10;

private:
    void configureParameters();
    void configureSwitches();
    double effectRate (bool native) const;
    int effectBlockSize() const;
    std::unique_ptr<juce::AudioPluginInstance> createHostedInstance (const juce::PluginDescription& description);
    void install (std::unique_ptr<juce::AudioPluginInstance> newInstance, InternalPlugin* native, const juce::String& newIdentifier, int uniqueId);
    std::unique_ptr<juce::AudioPluginInstance> exchangeInstance (std::unique_ptr<juce::AudioPluginInstance> newInstance,
                                                                 InternalPlugin* native, const juce::String& newIdentifier,
                                                                 int uniqueId);
    std::unique_ptr<juce::AudioPluginInstance> takeInstanceOut();
    void retire (std::unique_ptr<juce::AudioPluginInstance> oldInstance);
    void waitUntilFadedOut();
    void mapNativeParameters (InternalPlugin& processor);
    void mapHostedParametersOf (juce::AudioPluginInstance& hosted);
    void setTouchedForAll (bool touched);
    static void applyHostedState (juce::AudioPluginInstance& hosted, const juce::ValueTree& tree);
    static int channelsFor (const juce::AudioPluginInstance& instance) noexcept;
    void timerCallback() override;

    /** A rejoining effect whose built-in processor has applied its state (or that has none to
        apply) plays again. Real-time safe; the caller keeps nativeProcessor in place (the audio
        lock or the instance lock).
    */
    void rejoinOnceStateApplied() noexcept;

    EffectsHost* host;
    std::shared_ptr<EffectChainServices> services;

    mutable juce::CriticalSection nodeStateLock;
    juce::ValueTree nodeState;

    juce::LinearSmoothedValue<float> mixGain;
    juce::AudioBuffer<float> workBuffer;

    /** Delays the block's dry channels by the instance's latency before "Mix" adds the wet ones.
        Replaced (under the effect lock) by a longer one when an instance needs more.
    */
    std::unique_ptr<LatencyDelay> dryDelay;

    /** A dry delay for the given latency at the prepared rate (at least half a second), or null
        when the present one is long enough. Allocates: never on the audio thread.
    */
    std::unique_ptr<LatencyDelay> makeDryDelayFor (int latency) const;
    juce::MidiBuffer localMidi, midiScratch;

    /** Held by the audio thread for each process call and by a swap for the exchange only. */
    juce::CriticalSection effectLock;

    /** Serialises the non-audio threads that load, release, save or restore the instance, so
        that none of them sees it deleted under it. The audio thread never takes it.
    */
    juce::CriticalSection instanceLock;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    InternalPlugin* nativeProcessor = nullptr;
    juce::String identifier;
    int loadedUniqueId = 0;
    int instanceChannels = 2;
    std::atomic<bool> instancePresent { false }, lastNativeLoading { false };

    /** Whether nativeProcessor is set, written with it under the instance lock: a question about
        loading asked of a slot with no processor of ours needs no lock.
    */
    std::atomic<bool> nativePresent { false };

    /** Sets nativePresent, keeping the count of the process's effects that hold a built-in
        processor: counted in before the flag says so, counted out after it no longer does.
        Under the effect lock.
    */
    void setNativePresent (bool present) noexcept;

    /** Whether the effect is held out of the chain: for a restore or a release on its way
        (heldOut), or, once the restore has been handed over (finishRestore), until its state has
        been applied (rejoining). Whichever thread finds a rejoining effect's state applied first,
        the audio thread at its next block or the message thread's timer, lets it rejoin, by one
        exchange that a new hold made meanwhile makes fail.
    */
    enum Hold : int { playing, heldOut, rejoining };
    std::atomic<int> hold { playing };

    /** Request to the audio thread: fade the slot out for a swap or a release. */
    std::atomic<bool> changeFadeRequested { false };

    /** From the audio thread: the last block was sat out; the number of blocks it processed. */
    std::atomic<bool> sittingOut { false };
    std::atomic<juce::uint32> blocksSeen { 0 };

    /** Under effectLock: the instance was replaced (its notes are gone; the next one fades in). */
    bool startOver = false;

    /** Audio thread only. */
    bool fadeInNext = false, fadingIn = false;
    HeldNotes heldNotes;

    /** For each parameter of the hosted instance, the entry of the parameter array it drives (-1
        for the bypass parameter, which is not mirrored).
    */
    juce::Array<int> entryForHostedParameter;
    juce::Array<juce::AudioProcessorParameter*> hostedParameters;

    /** The chain's rate and block size (0 before its first prepare); loads read them meanwhile. */
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlockSize { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEffect)
};
