/*
 * Delivers the application's mouse events to the registered clients and, in link mode, turns a
 * press on a slider into a change of a modulation link. A press goes to the clients first and then
 * to handleLinkPress(), which finds the slider, resolves its parameter and checks that the link is
 * allowed before toggleModLink() alters the source. The shared data holds the link mode flag and
 * the selected source, and the client that owns that source supplies the processor whose
 * parameters may be linked. The window listener exists as long as there is at least one client.
 */
#include "gui/racks/ModLinkTools.h"

#include "framework/chain/EffectsHost.h"
#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/controls/TW_Slider.h"

namespace ModLinkTools
{
    namespace
    {
        bool anyModifier (juce::ModifierKeys mods)
        {
            return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
        }

        bool listHolds (const ObjectWithParamArray& owner, const MidiParam& p)
        {
            return owner.params.contains (&p);
        }

        // The sources' own parameters can be link targets too, so the modulator, meta and MIDI
        // lists are all searched.
        bool sourcesHold (InternalPlugin& processor, const MidiParam& p)
        {
            for (auto list : { ModulationLists::modList, ModulationLists::metaList, ModulationLists::midiList })
                for (auto* source : processor.modulation.getMods (list))
                    if (source->params.contains (&p))
                        return true;

            return false;
        }

        // Declared ahead because processorHolds() and chainHolds() call each other.
        bool chainHolds (InternalPlugin& processor, const MidiParam& p, int depth);

        bool processorHolds (InternalPlugin& processor, const MidiParam& p, int depth)
        {
            return listHolds (processor, p) || sourcesHold (processor, p) || chainHolds (processor, p, depth);
        }

        // Searches the effects chain of a master processor, and through processorHolds() the
        // chains of native processors inside it. The depth starts at 0 and grows by one per
        // nesting, so a processor at depth 4 still has its own parameters and sources searched but
        // not its chain. This bounds the recursion.
        bool chainHolds (InternalPlugin& processor, const MidiParam& p, int depth)
        {
            if (depth > 3 || ! processor.isMasterProcessor())
                return false;

            auto* host = processor.getEffectsHost();

            if (host == nullptr)
                return false;

            if (listHolds (*host, p))
                return true;

            for (int i = 0; i < host->getNumSlots(); ++i)
            {
                auto slot = host->getSlot (i);

                if (listHolds (*slot, p) || listHolds (*slot->getEffect(), p))
                    return true;

                if (auto* native = slot->getEffect()->getNativeProcessor())
                    if (processorHolds (*native, p, depth + 1))
                        return true;
            }

            return false;
        }

        // Starts at the candidate's parent, so a processor is not nested in itself. The limit of
        // 16 steps ends the walk even if the parent pointers form a loop.
        bool isNestedIn (const InternalPlugin& candidate, const InternalPlugin& root)
        {
            int steps = 0;

            for (auto* p = candidate.parentProcessor.get(); p != nullptr && steps < 16; p = p->parentProcessor.get(), ++steps)
                if (p == &root)
                    return true;

            return false;
        }
    }

    //==============================================================================
    MidiParam* linkTarget (MidiParam* parameter)
    {
        if (parameter == nullptr)
            return nullptr;

        parameter->resetDelegate();

        if (auto* delegate = parameter->getDelegate())
            return delegate;

        return parameter;
    }

    // An audio follower needs a parameter whose value object accepts sample modulation. Other
    // source types pass even without a value object, so toggleModLink() tests for that separately.
    bool canLink (const AutoMod& source, MidiParam& parameter)
    {
        if (source.getModType() != AutoMod::audioFollowerType)
            return true;

        auto* vo = parameter.getValueObject();
        return vo != nullptr && vo->sampleModEnabled;
    }

    // Compares value objects and not parameter pointers, so two parameters sharing one value
    // object count as the same target. Links whose target is null are skipped but keep their
    // place, so the result is a valid index for setLinkScalar() and removeLink().
    int findLink (const AutoMod& source, const MidiParam& parameter)
    {
        const auto* vo = parameter.getValueObject();

        if (vo == nullptr)
            return -1;

        const auto links = source.getLinks();

        for (int i = 0; i < links.size(); ++i)
            if (auto* p = links.getReference (i).target.get())
                if (p->getValueObject() == vo)
                    return i;

        return -1;
    }

    // A missing link is added at 0.5 whatever the modifiers. For an existing link at 0.2, a plain
    // press sets it to 0.5, while a press with Shift, Ctrl or Alt removes it. A modifier press on
    // a link at exactly 0 brings it back to 0.5.
    LinkResult toggleModLink (MidiParam* parameter, AutoMod::Ptr source, juce::ModifierKeys mods)
    {
        auto* target = linkTarget (parameter);

        if (target == nullptr || source == nullptr || target->getValueObject() == nullptr || ! canLink (*source, *target))
            return LinkResult::refused;

        const auto index = findLink (*source, *target);

        if (index < 0)
        {
            source->addLink (target, 0.5f);
            return LinkResult::added;
        }

        if (! anyModifier (mods))
        {
            source->setLinkScalar (index, 0.5f);
            return LinkResult::setToHalf;
        }

        if (source->getLinks()[index].scalar != 0.0f)
        {
            source->removeLink (index);
            return LinkResult::removed;
        }

        source->setLinkScalar (index, 0.5f);
        return LinkResult::revived;
    }

    LinkResult toggleModLink (MidiParam* parameter, AutoMod::Ptr source)
    {
        return toggleModLink (parameter, source, juce::ModifierKeys::getCurrentModifiers());
    }

    // The press may land on a child of the slider, so the search climbs from the pressed component
    // through its parents. A null component gives null.
    TW_Slider* findSliderAt (juce::Component* component)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* slider = dynamic_cast<TW_Slider*> (c))
                return slider;

        return nullptr;
    }

    // Looks in the processor itself, then its direct parent, then the live processors nested below
    // it, stopping at the first that holds the parameter.
    bool belongsToProcessorTree (InternalPlugin& processor, const MidiParam& parameter)
    {
        if (processorHolds (processor, parameter, 0))
            return true;

        if (auto* parent = processor.parentProcessor.get())
            if (processorHolds (*parent, parameter, 0))
                return true;

        // The nested processors are picked out under the lock, while every processor on the list
        // is whole: another thread may delete any of the others meanwhile. The nested ones are
        // this processor's, which the editor keeps on this thread, so they stay while they are
        // searched after it (a search takes the chain's and the modulation lists' locks).
        auto shared = MySharedData::getInstance();
        juce::Array<InternalPlugin*> nested;

        {
            const juce::ScopedLock sl (shared->liveProcessorsLock);

            for (auto* owner : shared->liveProcessors)
                if (auto* candidate = dynamic_cast<InternalPlugin*> (owner); candidate != nullptr && isNestedIn (*candidate, processor))
                    nested.add (candidate);
        }

        for (auto* candidate : nested)
            if (processorHolds (*candidate, parameter, 0))
                return true;

        return false;
    }

    //==============================================================================
    Router& Router::getInstance()
    {
        static Router router;
        return router;
    }

    // Adding a client twice has no effect. The first client creates the listener.
    void Router::addClient (Client* client)
    {
        clients.addIfNotAlreadyThere (client);

        if (windows == nullptr)
            windows = std::make_unique<AllWindowsMouseListener> (static_cast<juce::MouseListener&> (*this));
    }

    void Router::removeClient (Client* client)
    {
        clients.removeAllInstancesOf (client);

        if (clients.isEmpty())
            windows = nullptr;
    }

    // If several clients own the source, the one registered first is used.
    Client* Router::findArmingClient (const AutoMod& source) const
    {
        for (auto* c : clients)
            if (c->ownsSource (source))
                return c;

        return nullptr;
    }

    void Router::notifyLinkStateChanged()
    {
        // Counts down and tests for null, because a client may leave the list during the callback
        // and an index past the end then reads as null.
        for (int i = clients.size(); --i >= 0;)
            if (auto* c = clients[i])
                c->linkStateChanged();
    }

    // Returns false without changing anything when link mode is off or a check fails. The cheap
    // tests come first and the search through the processor tree last.
    bool Router::handleLinkPress (juce::Component* pressed, juce::ModifierKeys mods)
    {
        auto shared = MySharedData::getInstance();

        if (! shared->linkModeActive)
            return false;

        // The counted pointer keeps the source alive through the callbacks below.
        AutoMod::Ptr source (shared->getSelectedMod());
        auto* slider = findSliderAt (pressed);

        if (source == nullptr || slider == nullptr)
            return false;

        auto* armer = findArmingClient (*source);
        auto* target = linkTarget (slider->getLiveParam());

        if (armer == nullptr || target == nullptr || armer->getLinkProcessor() == nullptr)
            return false;

        // A single refusal is enough, even from a client that did not arm the link.
        for (auto* c : clients)
            if (c->refusesTarget (*slider, *source))
                return false;

        if (! canLink (*source, *target) || ! belongsToProcessorTree (*armer->getLinkProcessor(), *target))
            return false;

        toggleModLink (target, source, mods);

        // A press with a modifier leaves link mode on, so several controls can be linked in a row.
        // The flag is cleared before the arming client is told, and the general notification
        // follows once both are settled.
        if (! anyModifier (mods))
        {
            shared->linkModeActive = false;
            armer->linkModeEnded (*source);
        }

        notifyLinkStateChanged();
        return true;
    }

    //==============================================================================
    void Router::mouseDown (const juce::MouseEvent& e)
    {
        // A callback may add or remove clients. The loop runs over a copy, and the contains() test
        // skips a client that an earlier callback took off the list.
        const auto snapshot = clients;

        for (auto* c : snapshot)
            if (clients.contains (c))
                c->globalMouseDown (e);

        handleLinkPress (e.originalComponent, e.mods);
    }

    void Router::mouseMove (const juce::MouseEvent& e)
    {
        for (int i = clients.size(); --i >= 0;)
            if (auto* c = clients[i])
                c->globalMouseMove (e);
    }

    // Entering or leaving a component counts as a move, so hover state is updated even when the
    // pointer leaves a window without a further move.
    void Router::mouseEnter (const juce::MouseEvent& e)     { mouseMove (e); }
    void Router::mouseExit (const juce::MouseEvent& e)      { mouseMove (e); }
    void Router::mouseDrag (const juce::MouseEvent&)        {}
}
