#pragma once

#include "core/realtime/PublishedSnapshot.h"
#include "framework/chain/PluginReferencer.h"
#include "framework/parameters/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class InternalPlugin;

/** One effect chain: slots (PluginReferencer) run in series after the processor's own sound,
    with a master wet/dry mix "FX Mix" and an on/off switch "FX Enable" whose change fades over
    50 ms. Once the fade to off has finished the chain does not run at all.

    The slots live in a reference-counted array guarded by its own lock (the slot lock) and only
    ever grow. The audio thread never touches that array: it reads the slots from a published
    snapshot that addSlot replaces as a whole, so an append can never reallocate storage under
    the block being processed.

    Threads: slots are added, loaded, restored and saved on the message thread (a restore asked
    for on the load/save thread is kept for the message thread, so no other thread edits a slot
    and a state job never waits for the message thread while it holds a lock). prepareToPlay,
    handleMidiForParameters and processBlock run on the audio thread; processBlock never
    allocates, and a host block longer than the prepared one is processed in pieces.
*/
class EffectsHost : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public ObjectWithParamArray
{
public:
    /** services null: the product's own (known list of the shared state, alert windows). */
    explicit EffectsHost (InternalPlugin* owner, std::shared_ptr<EffectChainServices> services = {});
    ~EffectsHost() override;

    //==============================================================================
    /** Names of extra control buttons for the racks' controls container; none here. */
    virtual void getControlNames (juce::StringArray&)         {}
    /** A new control component for the name at an index (the caller owns it); none here. */
    virtual juce::Component* createControlComponent (int)     { return nullptr; }
    virtual int getControlState()                             { return 0; }
    virtual void performControlAction()                       {}

    /** The chain's cards for an editor, new and owned by the caller, in this order: the mix
        card (EffectsMixUI), a controls container on the chain and one effect row per slot, in
        slot order. Message thread.
    */
    virtual juce::Array<juce::Component*> createUI();

    /** The chain's mix card (defined with the racks). */
    class EffectsMixUI;

    //==============================================================================
    void setHostName (const juce::String& name);
    juce::String getHostName() const                          { return hostName.toString(); }
    void setDisplayName (const juce::String& name)            { displayName = name; }
    const juce::String& getDisplayName() const noexcept       { return displayName; }

    /** Appends an empty slot. Needs the message-manager lock; nothing happens without it. */
    void addSlot();

    int getNumSlots() const;

    /** The slot of an index, adding slots up to it; null for a negative index. */
    PluginReferencer::Ptr getSlot (int index);

    /** The slot's effect, or null when there is no such slot (never adds one). */
    PluginEffect* getEffect (int index) const;

    /** The slot's loaded instance, or null. Message thread. */
    juce::AudioPluginInstance* getPluginInstance (int index) const;

    /** The index of the slot holding an effect, or -1. */
    int indexOfEffect (const PluginEffect* effect) const;

    /** Gives the description to the first slot that holds nothing, adding a slot when every
        one is loaded. The load follows on the message thread.
    */
    void loadIntoFreeSlot (const juce::PluginDescription& description);
    bool loadIntoFreeSlot (std::unique_ptr<juce::PluginDescription> description);

    /** Whether any slot's built-in processor is loading. Any thread, the audio thread included:
        when the slot lock is busy the last answer is given again.
    */
    bool isAnySlotLoading();

    void setPlayHead (juce::AudioPlayHead* playHead);

    //==============================================================================
    void prepareToPlay (double sampleRate, int blockSize);

    /** Offers the block's MIDI to the host's and every slot's parameters (MIDI learn and
        mapped control). Audio thread.
    */
    void handleMidiForParameters (juce::MidiBuffer& midi);

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    //==============================================================================
    /** Writes the chain into a child "effectsChain" of parent (replacing an old one). */
    void saveState (juce::ValueTree parent);

    /** Restores the chain from the child "effectsChain" of parent (adding an empty one when
        there is none): 1 to 12 slots, each slot's effect loaded on the message thread. On the
        message thread the slots change at once; from any other thread the chain is only kept
        (the last one wins) until applyPendingRestore() runs on the message thread.
    */
    void restoreState (juce::ValueTree parent);

    /** A chain kept by restoreState on another thread waits for applyPendingRestore(). */
    bool hasPendingRestore() const;

    /** Message thread: restores the chain that restoreState kept, if any. */
    void applyPendingRestore();

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    InternalPlugin* getOwner() const noexcept                 { return owner; }

    /** Called by a slot on the message thread as soon as its macros share the values of the
        effect it now holds (or, emptied, values of their own), before its change message goes
        out. An owner whose own parameters share the macros' values links them again here: they
        drive the effect from the moment it plays, however late the message loop turns.
    */
    std::function<void (PluginReferencer&)> onSlotMacrosRelinked;
    std::shared_ptr<EffectChainServices> getServices() const  { return services; }
    juce::ValueTree& getUIState() noexcept                    { return uiState; }

    MidiParam fxMix, fxEnable;

    /** The most slots a restored chain has. */
    static constexpr int maxRestoredSlots = 12;

private:
    /** What the audio thread walks: the slots in order, as one immutable list. */
    struct SlotList
    {
        std::vector<PluginReferencer*> slots;
    };

    void configureParameters();
    void publishSlots();
    void processPiece (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool enabled);
    void restoreChain (juce::ValueTree chain);

    std::shared_ptr<EffectChainServices> services;
    juce::Value hostName;
    juce::ValueTree uiState { "UIState" };
    juce::LinearSmoothedValue<float> wetGain;
    juce::AudioBuffer<float> dryBuffer;
    juce::String displayName;
    InternalPlugin* owner;
    juce::ReferenceCountedArray<PluginReferencer, juce::CriticalSection> slots;

    PublishedSnapshot<SlotList> audioSlots;
    juce::MidiBuffer pieceMidi, midiScratch;
    std::atomic<int> preparedBlockSize { 0 };
    std::atomic<double> preparedRate { 0.0 };

    mutable juce::CriticalSection pendingRestoreLock;
    juce::ValueTree pendingRestore;     // under pendingRestoreLock
    std::atomic<bool> lastLoadingAnswer { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsHost)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsHost)
};

//==============================================================================
/** A weak reference to an effect host for the racks' rows. While pinned it keeps its host. */
class EffectsReferencer : public juce::ChangeBroadcaster,
                          public juce::ChangeListener,
                          public juce::ReferenceCountedObject
{
public:
    EffectsReferencer();
    explicit EffectsReferencer (EffectsHost* host);
    ~EffectsReferencer() override;

    void setHost (EffectsHost* newHost);
    EffectsHost* getHost() const                              { return host.get(); }

    /** The host's display name, or "none" when the host is gone or was never set. */
    juce::String getHostName() const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    juce::Value item { juce::var ("dynamic item") };
    bool pinned = false;

private:
    juce::WeakReference<EffectsHost> host;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EffectsReferencer)
    JUCE_DECLARE_NON_COPYABLE (EffectsReferencer)
};
