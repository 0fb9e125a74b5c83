// The effect chain's part of the state tree: "effectsChain" with "numOfEffects" and one child
// "effect<i>" per slot. Saved and restored by the owner processor through its extra state.

#include "framework/chain/EffectsHost.h"
#include "core/realtime/MessageThread.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/chain/NativeEffectList.h"
#include "framework/chain/PluginReferencer.h"

namespace
{
    const juce::Identifier chainType { "effectsChain" };
    const juce::Identifier numOfEffectsProperty { "numOfEffects" };
    const juce::Identifier pluginNameProperty { "pluginName" };

    juce::String effectChildName (int index)
    {
        return "effect" + juce::String (index);
    }
}

//==============================================================================
void EffectsHost::saveState (juce::ValueTree parent)
{
    if (! parent.isValid())
        return;

    if (auto old = parent.getChildWithName (chainType); old.isValid())
        parent.removeChild (old, nullptr);

    juce::ValueTree chain (chainType);
    parent.appendChild (chain, nullptr);

    juce::ReferenceCountedArray<PluginReferencer> current;
    {
        const juce::ScopedLock sl (slots.getLock());
        current.addArray (slots);
    }

    chain.setProperty (numOfEffectsProperty, current.size(), nullptr);

    for (int i = 0; i < current.size(); ++i)
        current.getUnchecked (i)->saveState (chain.getOrCreateChildWithName (effectChildName (i), nullptr));
}

void EffectsHost::restoreState (juce::ValueTree parent)
{
    if (! parent.isValid())
        return;

    auto chain = parent.getOrCreateChildWithName (chainType, nullptr).createCopy();

    if (MessageThread::isCurrent())
    {
        restoreChain (chain);
        return;
    }

    // Slots are added and edited on the message thread only: the chain waits there.
    const juce::ScopedLock sl (pendingRestoreLock);
    pendingRestore = chain;
}

bool EffectsHost::hasPendingRestore() const
{
    const juce::ScopedLock sl (pendingRestoreLock);
    return pendingRestore.isValid();
}

void EffectsHost::applyPendingRestore()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::ValueTree chain;
    {
        const juce::ScopedLock sl (pendingRestoreLock);
        std::swap (chain, pendingRestore);
    }

    if (chain.isValid())
        restoreChain (chain);
}

void EffectsHost::restoreChain (juce::ValueTree chain)
{
    const auto count = juce::jlimit (1, maxRestoredSlots, (int) chain.getProperty (numOfEffectsProperty, 1));

    while (getNumSlots() < count)
    {
        const auto before = getNumSlots();
        addSlot();

        if (getNumSlots() == before)
            return;
    }

    juce::ReferenceCountedArray<PluginReferencer> current;
    {
        const juce::ScopedLock sl (slots.getLock());
        current.addArray (slots);
    }

    // Slots beyond the saved chain stay, empty.
    for (int i = count; i < current.size(); ++i)
        current.getUnchecked (i)->clearEffect();

    for (int i = count; --i >= 0;)
        current.getUnchecked (i)->restoreState (chain.getOrCreateChildWithName (effectChildName (i), nullptr));
}

//==============================================================================
void PluginReferencer::saveState (juce::ValueTree child)
{
    if (child.isValid() && effect->hasInstance())
        effect->saveState (child);
}

void PluginReferencer::restoreState (juce::ValueTree child)
{
    // The effect keeps its own copy: the caller's tree may live on another thread.
    effect->setNodeState (child);

    const auto name = child[pluginNameProperty].toString();

    if (name.isEmpty())
    {
        clearEffect();
    }
    else if (const auto found = NativeEffectList::findTypeForIdentifierString (services->getKnownPluginList(), name))
    {
        // The effect is built or refreshed on the message thread; a built-in processor already
        // here sits out of the chain until the saved state has been applied to it.
        effect->beginRestore();
        setPluginDescription (*found, false);
    }

    if (! effect->hasInstance())
        effect->enabled.setValue (0.0f);
}

//==============================================================================
void PluginEffect::saveState (juce::ValueTree child)
{
    if (! child.isValid())
        return;

    const juce::ScopedLock il (instanceLock);

    enabled.saveState (child);
    mix.saveState (child);
    live.saveState (child);

    if (instance == nullptr || identifier.isEmpty())
    {
        child.setProperty (pluginNameProperty, juce::String(), nullptr);
        return;
    }

    if (nativeProcessor != nullptr)
    {
        nativeProcessor->addStateTo (child);
    }
    else
    {
        juce::MemoryBlock bytes;
        instance->getStateInformation (bytes);
        child.setProperty ("state", juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 1), nullptr);
    }

    child.setProperty (pluginNameProperty, identifier, nullptr);
}

void PluginEffect::restoreState (juce::ValueTree child, bool withInstanceState)
{
    if (! child.isValid())
        return;

    const juce::ScopedLock il (instanceLock);

    if (instance == nullptr || juce::Thread::currentThreadShouldExit())
        return;

    enabled.loadState (child);
    mix.loadState (child);
    live.loadState (child);
    setLive (live.getPlainValue() != 0.0f);

    if (! withInstanceState)
        return;

    if (nativeProcessor != nullptr)
    {
        if (child.getChildWithName (nativeProcessor->getStateTreeType()).isValid())
        {
            // Out of the chain until the processor's own load has applied the state.
            hold = heldOut;
            nativeProcessor->loadStateWithFade (child.createCopy());
        }

        return;
    }

    applyHostedState (*instance, child);
}
