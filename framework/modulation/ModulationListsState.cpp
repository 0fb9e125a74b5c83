/*
 * Writes each list into a value tree as a count and numbered children holding a source's type, own
 * state and links, and rebuilds the lists from such a tree. A link is stored as its parameter's
 * index in paramOwner.params, so it finds the same parameter again only while that order holds.
 * Loading restores the modulation list, then the meta knobs, then the MIDI sources. For each
 * source the state is loaded before the links are added.
 */
#include "framework/modulation/ModulationLists.h"

#include <cmath>

// Saving and restoring the three lists with their links.

namespace
{
    // Both tables are indexed by ListId, so their order must match its values. The strings are
    // keys in saved states: a renamed one no longer finds its data.
    constexpr const char* listCountNames[] = { "numOfMods", "numOfMetaMods", "numOfMidiMods" };
    constexpr const char* listChildPrefixes[] = { "mod", "metaMod", "midiMod" };
}

//==============================================================================
int ModulationLists::indexOfParamFor (const AutoMod::Link& link) const
{
    auto* param = link.target.get();
    auto* vo = param != nullptr ? param->getValueObject() : nullptr;

    if (vo == nullptr)
        return -1;

    // Compares value objects rather than parameter pointers, so a link to a parameter sharing
    // another's value object is stored under the first index that has it.
    for (int j = 0; j < paramOwner.params.size(); ++j)
        if (auto* p = paramOwner.params.getUnchecked (j); p != nullptr && p->getValueObject() == vo)
            return j;

    return -1;
}

void ModulationLists::saveList (juce::ValueTree root, ListId list, const char* countName, const char* childPrefix) const
{
    const auto sources = getMods (list);
    root.setProperty (countName, sources.size(), nullptr);

    for (int i = 0; i < sources.size(); ++i)
    {
        auto* source = sources[i].get();
        auto child = root.getOrCreateChildWithName (childPrefix + juce::String (i), nullptr);
        child.setProperty ("modType", source->getModType(), nullptr);
        source->saveState (child);

        const auto links = source->getLinks();

        // Without links no modLinks child is written; loadLinks then walks an invalid tree, which
        // has no children.
        if (links.isEmpty())
            continue;

        auto linksTree = child.getOrCreateChildWithName ("modLinks", nullptr);

        for (const auto& link : links)
        {
            juce::ValueTree linkTree ("link");

            // A link whose parameter is not found is still appended, but empty: on loading its
            // missing paramIndex reads as -1 and it is dropped.
            if (const auto j = indexOfParamFor (link); j >= 0)
            {
                linkTree.setProperty ("paramIndex", j, nullptr);
                linkTree.setProperty ("scalar", (double) link.scalar, nullptr);
            }

            linksTree.appendChild (linkTree, nullptr);
        }
    }
}

void ModulationLists::saveState (juce::ValueTree root) const
{
    for (int list = 0; list < numLists; ++list)
        saveList (root, (ListId) list, listCountNames[list], listChildPrefixes[list]);
}

void ModulationLists::loadLinks (AutoMod& source, const juce::ValueTree& child)
{
    for (const auto& link : child.getChildWithName ("modLinks"))
    {
        const auto j = (int) link.getProperty ("paramIndex", -1);
        const auto depth = (float) link.getProperty ("scalar", 0.0);

        // With 10 parameters only indices 0 to 9 pass; an infinite or NaN depth drops the link
        // too.
        if (juce::isPositiveAndBelow (j, paramOwner.params.size()) && std::isfinite (depth))
            source.addLink (paramOwner.params[j], depth);
    }
}

void ModulationLists::loadState (juce::ValueTree root)
{
    const juce::ScopedLock sl (lock);

    // The modulation list, slot by slot.
    const auto n = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[modList], 4));
    // A missing count gives 4 slots, a stored 300 is cut to 256 and a negative one becomes 0.
    setNumMods (n);

    for (int i = 0; i < n; ++i)
    {
        const auto child = root.getChildWithName (listChildPrefixes[modList] + juce::String (i));
        auto current = getMod (i);

        if (current == nullptr)
            continue;

        // Stays -1 when the type cannot be told, which leaves the slot as it is.
        int type = -1;

        // A child without modType is typed by its content, and the first match wins: one holding
        // both Phase and Attack becomes an LFO.
        if (child.hasProperty ("modType"))
            type = (int) child.getProperty ("modType");
        else if (! child.isValid() || child.getNumChildren() == 0)
            type = child.hasProperty ("midiType") ? (int) AutoMod::midiSourceType : (int) AutoMod::emptySlotType;
        else if (child.getChildWithName ("Phase").isValid())
            type = AutoMod::lfoType;
        else if (child.getChildWithName ("Attack").isValid())
            type = AutoMod::adsrType;
        else if (child.getChildWithName ("Steps").isValid())
            type = AutoMod::sequencerType;

        // A fixed slot takes only a state of its own type; otherwise it keeps its present content.
        if (type < 0 || (current->fixed && current->getModType() != type))
            continue;

        setModType (i, type);
        auto source = getMod (i);
        source->loadState (child);
        loadLinks (*source, child);
    }

    // The meta knobs by index: values, content and links.
    if (root.hasProperty (listCountNames[metaList]))
    {
        const auto numMeta = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[metaList]));

        while (getNumMods (metaList) < numMeta)
            addMetaMod();

        // Trims from the end, so the remaining knobs keep their indices: with 5 knobs and a saved
        // count of 3, index 4 goes, then 3. A knob's links are dropped while it can still be
        // reached in its slot.
        while (getNumMods (metaList) > numMeta)
        {
            auto& meta = lists[metaList];
            dropLinks (*meta.sources.getUnchecked (meta.sources.size() - 1));
            removeSlot (metaList, meta.sources.size() - 1);
            syncAllStates (metaList);
        }

        for (int i = 0; i < numMeta; ++i)
        {
            const auto child = root.getChildWithName (listChildPrefixes[metaList] + juce::String (i));
            auto source = getMod (i, metaList);
            source->loadState (child);
            loadLinks (*source, child);
        }
    }

    // The MIDI sources by their MIDI type: curves and links.
    const auto numMidi = juce::jlimit (0, 256, (int) root.getProperty (listCountNames[midiList], 0));

    for (int i = 0; i < numMidi; ++i)
    {
        const auto child = root.getChildWithName (listChildPrefixes[midiList] + juce::String (i));

        if (! child.isValid())
            continue;

        const auto midiType = (int) child.getProperty ("midiType", 0);
        AutoMod::Ptr source;

        // Matching goes by MIDI type, not by position, so the saved order may differ from the
        // list's. If several sources share a type, the last one is taken.
        for (auto* s : lists[midiList].sources)
            if (auto* m = dynamic_cast<MidiMod*> (s); m != nullptr && m->getMidiType() == midiType)
                source = s;

        if (source == nullptr)
            source = addMidiMod (midiType, {}, false).get();

        source->loadState (child);
        loadLinks (*source, child);
    }

    changed();
}
