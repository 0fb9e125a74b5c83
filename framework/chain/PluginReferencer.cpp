/*
 * Keeps one effect slot in step with the description chosen for it. A choice is stored under a
 * lock and announced through descriptionChanged; the change message later brings updateEffect() to
 * the message thread, where the effect is faded out, then emptied, reused or replaced, and finally
 * let back in. After a load the saved state is applied first and the slot's macros are then linked
 * to the effect's parameters. The description is shared between threads under descriptionLock,
 * while the macro links change under the effect's own lock.
 */
#include "framework/chain/PluginReferencer.h"

#include "framework/chain/EffectsHost.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/hosting/PluginWindow.h"

// The services come from the argument, else from the host, else from the product's defaults, so a
// slot can be built without a host.
PluginReferencer::PluginReferencer (EffectsHost* hostToUse, int number, std::shared_ptr<EffectChainServices> servicesToUse)
    : host (hostToUse),
      services (servicesToUse != nullptr ? std::move (servicesToUse)
                                         : (hostToUse != nullptr ? hostToUse->getServices() : EffectChainServices::createDefault())),
      slotNumber (number)
{
    effect = new PluginEffect (host, services);

    if (host != nullptr)
        hostName = host->getDisplayName();

    // Slot 3 gets macros FX3.0 to FX3.9, each running from 0 to 1.
    for (int i = 0; i < PluginEffect::numPremadeParams; ++i)
    {
        auto* p = params.add (new MidiParam ("FX" + juce::String (slotNumber) + "." + juce::String (i),
                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f)));
        p->setParamName ({}, false);
        p->setTouchedFlag (false);
    }

    descriptionChanged.addChangeListener (this);
    effect->addChangeListener (this);
}

PluginReferencer::~PluginReferencer()
{
    // Cleared before anything else, so that weak references already read as null while the slot is
    // taken apart.
    masterReference.clear();
    descriptionChanged.removeChangeListener (this);
    effect->removeChangeListener (this);

    // The slot's parameters share value objects with the effect's: they go first.
    linkParamsTo (nullptr);
    // Drops only this slot's reference: another holder of a Ptr keeps the effect alive, which is
    // why the listener had to be removed above.
    effect = nullptr;
}

//==============================================================================
void PluginReferencer::setPluginDescription (const juce::PluginDescription& newDescription, bool resetEffect)
{
    if (newDescription.name.isEmpty())
        return;

    // Without a reset the stored node state stays, and refreshEffect() applies it to whatever is
    // loaded.
    if (resetEffect)
    {
        effect->setNodeState ({});
        effect->enabled.setPlainValue (1.0f);
    }

    {
        const juce::ScopedLock sl (descriptionLock);
        description = newDescription;
    }

    // An empty built-in choice refreshes the built-in entries (scanned plug-ins stay).
    if (newDescription.uniqueId == 0 && NativeEffectList::isNative (newDescription))
        NativeEffectList::rebuildNativeEffectList (services->getKnownPluginList());

    // Messages still pending merge into one, so several quick choices lead to a single update that
    // reads the latest description.
    descriptionChanged.sendChangeMessage();
}

juce::PluginDescription PluginReferencer::getPluginDescription() const
{
    const juce::ScopedLock sl (descriptionLock);
    return description;
}

void PluginReferencer::handleMenuResult (int menuResult, bool effectsMenu, bool fullList)
{
    auto& known = services->getKnownPluginList();
    juce::Array<juce::PluginDescription> list;

    if (effectsMenu && fullList)
        list = known.getTypes();
    else if (fullList)
        list = NativeEffectList::getInstrumentPluginTypes (known);
    else if (effectsMenu)
        list = NativeEffectList::getEffectPluginTypes (known);
    else
        return;

    // The result is a position in the list the menu was built from, so the same list in the same
    // order is needed here; an id outside it gives -1 and changes nothing.
    const auto index = juce::KnownPluginList::getIndexChosenByMenu (list, menuResult);

    if (index >= 0)
        setPluginDescription (list.getReference (index), true);
}

void PluginReferencer::handleEffectMenuChoice (int menuResult)
{
    if (menuResult == 0 || menuResult == manageCommandId)
        return;

    if (menuResult >= sortMenuBase && menuResult <= sortMenuEnd)
    {
        // Id 1003 selects sort method 3. The setting is static and so applies to every slot.
        setMenuSortMethod (menuResult - sortMenuBase);
        return;
    }

    handleMenuResult (menuResult, true, false);
}

void PluginReferencer::clearEffect()
{
    if (effect->hasInstance())
    {
        // Only holds the effect out of the chain, which works from any thread. The instance is
        // deleted later, when updateEffect() finds uniqueId 0 in the blank description stored
        // below.
        effect->suspendInstance();
        effect->enabled.setPlainValue (0.0f);

        {
            const juce::ScopedLock sl (descriptionLock);
            description = juce::PluginDescription();
        }

        effect->setNodeState ({});
    }

    for (auto* p : params)
        p->setTouchedFlag (false);

    descriptionChanged.sendChangeMessage();
}

bool PluginReferencer::isBusy()
{
    return effect->isNativeLoading();
}

void PluginReferencer::showPluginWindow()
{
    const PluginEffect::Ptr holder (effect);

    if (auto* instance = holder->getInstance())
        PluginWindow::getWindowFor (instance, PluginWindow::normal);
}

//==============================================================================
void PluginReferencer::updateEffect()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Processors created now attach to the chain's owner.
    auto* owner = host != nullptr ? host->getOwner() : nullptr;

    // Pushed here and popped at the end, so the code between must not return early.
    if (owner != nullptr)
        InternalPlugin::pushCurrentProcessor (owner);

    // The whole update works on one copy. A choice made on another thread meanwhile sends its own
    // message and is handled by the next run.
    const auto wanted = getPluginDescription();

    // What the slot plays changes: it fades out first, and in again once the change is done.
    effect->beginChange();

    if (wanted.uniqueId == 0)
    {
        emptySlot();
    }
    else
    {
        const auto wantsNative = NativeEffectList::isNative (wanted);
        // For a built-in processor the id is enough; hosted plug-ins must also match by identifier
        // string, as the same id can occur in two plug-in files. A match skips the load and only
        // applies the state again.
        const auto same = effect->hasInstance()
                            && wanted.uniqueId == effect->getLoadedUniqueId()
                            && wantsNative == effect->isNative()
                            && (wantsNative || wanted.createIdentifierString() == effect->getIdentifier());

        if (! same)
            setUpEffect (wanted);

        if (effect->hasInstance())
            refreshEffect (same);
    }

    // Reached after a failed load too, since the hold taken by beginChange() would otherwise keep
    // the effect out of the chain.
    effect->finishRestore();

    if (owner != nullptr)
        InternalPlugin::popCurrentProcessor();
}

void PluginReferencer::setUpEffect (const juce::PluginDescription& wanted)
{
    auto loaded = false;

    if (NativeEffectList::isNative (wanted))
    {
        std::unique_ptr<InternalPlugin> processor (services->createNativeProcessor (wanted.uniqueId));

        if (processor == nullptr)
        {
            showUnavailable (wanted);
        }
        else
        {
            // Both flags are set before the handover, because a new instance is prepared before it
            // goes live. refreshEffect() decides between saved state and default preset, so
            // preparing must not load one.
            processor->inEffectSlot = true;
            processor->loadDefaultPresetOnPrepare = false;
            effect->setNativeProcessor (std::move (processor));
            loaded = true;
        }
    }
    else
    {
        // Reports a failure to the user itself, so showUnavailable() is needed only for built-in
        // processors.
        loaded = effect->loadPlugin (wanted, true);
    }

    if (loaded)
        return;

    // Nothing changed: the slot goes on describing what it still holds.
    {
        const juce::ScopedLock sl (descriptionLock);
        description = effect->hasInstance() ? effect->getPluginDescription() : juce::PluginDescription();
    }

    // Tells the slot's own listeners without going through descriptionChanged, so a failed load
    // does not start another update.
    sendChangeMessage();
}

void PluginReferencer::refreshEffect (bool sameInstance)
{
    effect->mapHostedParameters();
    const auto node = effect->getNodeState();

    if (effect->isNative())
    {
        // A tree without properties counts as no saved state, so the built-in processor gets its
        // default preset.
        if (node.isValid() && node.getNumProperties() > 0)
            effect->restoreState (node);
        else if (auto* processor = effect->getNativeProcessor())
            services->loadDefaultPreset (*processor);
    }
    else if (node.isValid())
    {
        // A new hosted instance received its saved bytes before it went live.
        effect->restoreState (node, sameInstance);
    }

    effect->sendChangeMessage();
    mirrorEffectParameters();

    if (onEffectChanged != nullptr)
        onEffectChanged();

    sendChangeMessage();
}

void PluginReferencer::mirrorEffectParameters()
{
    {
        // The lock covers the linking alone: while it is held the audio thread leaves its blocks
        // dry, and the host's callback should not prolong that.
        const juce::ScopedLock sl (effect->getLock());
        linkParamsTo (effect.get());
    }

    tellHostMacrosRelinked();
}

void PluginReferencer::tellHostMacrosRelinked()
{
    if (host != nullptr && host->onSlotMacrosRelinked != nullptr)
        host->onSlotMacrosRelinked (*this);
}

void PluginReferencer::emptySlot()
{
    // Done before the lock is taken, so that deleting the instance does not add to the time the
    // audio thread is shut out.
    if (effect->hasInstance())
        effect->releaseInstance();

    {
        const juce::ScopedLock sl (effect->getLock());

        // The macros stay host parameters of an empty slot: each keeps the value the host last
        // gave it (a state load sets them before the chain is restored).
        juce::Array<float> kept;

        // Read before unlinking, while the macros may still share the effect's value objects: one
        // at 0.7 is set back to 0.7 below.
        for (auto* p : params)
            kept.add (p->getNormalisedValue());

        linkParamsTo (nullptr);

        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            p->setNormalisedValue (kept[i], false, 0.0f);
            p->setParamName ("p." + juce::String (i), true);
            p->setValueRange (0.0f, 1.0f);
            p->setRange (0.0f, 1.0f);
            p->setUnits ({});
            p->setTouchedFlag (false);
            p->sendChangeMessage();
        }
    }

    tellHostMacrosRelinked();
    sendChangeMessage();
}

void PluginReferencer::showUnavailable (const juce::PluginDescription& wanted)
{
    services->showMessage ("Error", "Sorry, \"" + wanted.name + "\" is not available as an effect.");
}

//==============================================================================
void PluginReferencer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &descriptionChanged)
    {
        updateEffect();
    }
    else if (source == effect.get())
    {
        // Macros count as touched only while an instance is loaded and switched on.
        const auto active = effect->hasInstance() && effect->enabled.getNormalisedValue() != 0.0f;

        for (auto* p : params)
            p->setTouchedFlag (active);
    }

    sendChangeMessage();
}
