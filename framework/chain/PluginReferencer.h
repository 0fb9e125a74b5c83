#pragma once

#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/chain/PluginEffect.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class EffectsHost;

/** One slot of an effect chain: the description of what the user chose, the PluginEffect that
    runs it, and ten macro parameters "FX<slot>.<i>" through which the racks, MIDI learn and host
    automation reach the effect's parameters.

    Choosing an effect only stores its description and sends a change message; the effect is
    built later on the message thread by updateEffect().

    Threads: setPluginDescription, handleMenuResult, clearEffect and restoreState may be called
    from any thread; updateEffect and everything that touches the effect's instance run on the
    message thread. The slot's parameter array only changes under the effect's lock, which the
    audio thread tries before it offers MIDI to the array.
*/
class PluginReferencer : public juce::ChangeBroadcaster,
                         public juce::ReferenceCountedObject,
                         public juce::ChangeListener,
                         public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginReferencer>;

    /** Sort methods of the effect menu (juce::KnownPluginList::SortMethod) and its menu ids. */
    enum MenuIds { sortMenuBase = 1000, sortMenuEnd = 1100, manageCommandId = 204 };

    PluginReferencer (EffectsHost* host, int slotNumber, std::shared_ptr<EffectChainServices> services = {});
    ~PluginReferencer() override;

    //==============================================================================
    /** Chooses what the slot should hold; the load follows on the message thread. A description
        without a name is ignored. resetEffect starts the effect from its defaults (no saved
        state) and switches it on.
    */
    void setPluginDescription (const juce::PluginDescription& newDescription, bool resetEffect);

    juce::PluginDescription getPluginDescription() const;

    /** Applies a choice of the effect menu (see the racks' effect selector). */
    void handleMenuResult (int menuResult, bool effectsMenu, bool fullList);

    /** Handles every id of the effect menu: sort-by items, the manage command, choices. */
    void handleEffectMenuChoice (int menuResult);

    static int getMenuSortMethod() noexcept                   { return menuSortMethod.load(); }
    static void setMenuSortMethod (int method) noexcept       { menuSortMethod = method; }

    /** Empties the slot (on the message thread, through updateEffect). */
    void clearEffect();

    bool hasPluginInstance() const noexcept                   { return effect->hasInstance(); }

    /** True while the slot's built-in processor loads. Any thread; never takes the slot's audio lock. */
    bool isBusy();

    /** Opens or brings to front the window of the slot's instance. Message thread. */
    void showPluginWindow();

    /** Builds, reuses or drops the slot's effect to match the description. Message thread. */
    void updateEffect();

    //==============================================================================
    void saveState (juce::ValueTree child);
    void restoreState (juce::ValueTree child);

    //==============================================================================
    PluginEffect* getEffect() const noexcept                  { return effect.get(); }
    EffectsHost* getHost() const noexcept                     { return host; }
    std::shared_ptr<EffectChainServices> getServices() const  { return services; }
    int getSlotNumber() const noexcept                        { return slotNumber; }
    const juce::String& getHostName() const noexcept          { return hostName; }
    void setHostName (const juce::String& name)               { hostName = name; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Set by the effect panel; called after an effect has been set up. */
    std::function<void()> onEffectChanged;

    /** Signalled when the description changes; the slot listens to it itself. */
    juce::ChangeBroadcaster descriptionChanged;

private:
    void setUpEffect (const juce::PluginDescription& wanted);
    void refreshEffect (bool sameInstance);
    void emptySlot();
    void mirrorEffectParameters();
    void tellHostMacrosRelinked();
    void showUnavailable (const juce::PluginDescription& wanted);

    EffectsHost* host;
    std::shared_ptr<EffectChainServices> services;
    const int slotNumber;
    PluginEffect::Ptr effect;

    mutable juce::CriticalSection descriptionLock;
    juce::PluginDescription description;
    juce::String hostName { "host" };

    static inline std::atomic<int> menuSortMethod { 3 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginReferencer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginReferencer)
};
