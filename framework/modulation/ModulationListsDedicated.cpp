/*
 * After a first look for an existing dedication, one walk of the modulation list takes the first
 * slot that can serve, all under the lock. Slot order decides between candidates: an empty slot
 * ahead of a reusable source of the type is retyped, and the later source stays untouched.
 */
#include "framework/modulation/ModulationLists.h"

#include <algorithm>

// The source dedicated to a parameter (a knob's own envelope or LFO): the one already dedicated to
// it, else an empty slot retyped, else a source of the type whose links leave the parameter free or
// already drive it, else a new source.

//==============================================================================
AutoMod::Ptr ModulationLists::getModForParam (int type, MidiParam* param)
{
    // The dedication and the link are both recorded on the delegate, so asking through either
    // parameter finds the same source.
    if (param != nullptr && param->getDelegate() != nullptr)
        param = param->getDelegate();

    const juce::ScopedLock sl (lock);
    auto& mods = lists[modList].sources;
    // A null param asks for any undedicated source of the type; nothing is then dedicated or
    // linked.
    auto* valueObject = param != nullptr ? param->getValueObject() : nullptr;

    auto dedicate = [param] (AutoMod& source)
    {
        source.dedicatedParam = param;
        source.addLink (param, 1.0f);
    };

    if (param != nullptr)
        for (auto* source : mods)
            if (source->getModType() == type && source->dedicatedParam.get() == param)
                return source;

    for (int i = 0; i < mods.size(); ++i)
    {
        AutoMod::Ptr source = mods[i];
        const auto sourceType = source->getModType();

        if (sourceType == AutoMod::emptySlotType)
        {
            if (source->fixed)
                continue;

            setModType (i, type);
            // The slot is read again because source was taken before the retyping.
            AutoMod::Ptr replacement = mods[i];

            if (replacement == nullptr || replacement->getModType() != type)
                return {};      // a type this processor cannot build

            if (param != nullptr)
                dedicate (*replacement);

            return replacement;
        }

        if (sourceType != type)
            continue;

        if (auto* other = source->dedicatedParam.get(); other != nullptr && other != param)
            continue;

        if (param == nullptr)
            return source;

        // Links at depth 0 count as free. With A and B both at 0, a request for B sets B's link to
        // 1 and leaves A's at 0.
        const auto links = source->getLinks();
        const auto hasLiveLink = std::any_of (links.begin(), links.end(), [] (const AutoMod::Link& l) { return l.scalar != 0.0f; });

        if (! hasLiveLink)
        {
            if (source->fixed)
                continue;

            source->dedicatedParam = param;

            for (int k = 0; k < links.size(); ++k)
            {
                if (auto* target = links[k].target.get(); target != nullptr && target->getValueObject() == valueObject)
                {
                    source->setLinkScalar (k, 1.0f);
                    return source;
                }
            }

            source->addLink (param, 1.0f);
            return source;
        }

        // With A at 0.5 and B at 0, a request for A dedicates the source and keeps the 0.5, while
        // one for B moves on to the next slot.
        for (const auto& link : links)
        {
            if (auto* target = link.target.get(); target != nullptr && link.scalar != 0.0f && target->getValueObject() == valueObject)
            {
                source->dedicatedParam = param;
                return source;
            }
        }
    }

    auto created = createMod (type);

    if (created != nullptr && param != nullptr)
        dedicate (*created);

    return created;
}
