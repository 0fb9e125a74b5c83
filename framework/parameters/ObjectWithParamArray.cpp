/*
 * Keeps a growable parameter list that other threads can read without a lock, and builds on it to
 * name index groups, mirror another object's values and fill a menu. Appending publishes in a
 * fixed order, storage before count, and readers load the count before the storage. Missing
 * parameters are made on demand, both when an index is asked for and when a longer source is
 * linked. Linking shares the source's values, so the menu can tick a parameter by comparing value
 * objects.
 */
#include "framework/parameters/ObjectWithParamArray.h"

#include "framework/parameters/ParameterNames.h"

namespace
{
    constexpr int paramMenuBaseId = 30000;
    constexpr int groupColourId = 10006;

    MidiParam* makeUnnamedParam (int number)
    {
        auto* p = new MidiParam ("Parameter" + juce::String (number), juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f));
        p->setParamName ({}, false);
        return p;
    }

    // Gives the parameter a value object of its own, so it stops following the source. The change
    // message goes last, once value, flag and names are all reset.
    void detachFromSource (MidiParam& p)
    {
        p.setValueObject (new ParameterValueObject());
        p.setTouchedFlag (false);
        p.setParamName ({}, false);
        ParameterNames::setDisplayName (p, {});
        p.sendChangeMessage();
    }
}

//==============================================================================
ObjectWithParamArray::ParamList::~ParamList()
{
    // Freed last to first, like an OwnedArray; parameters handed to the framework are not ours.
    for (int i = size(); --i >= 0;)
        if (owned.getUnchecked (i))
            delete getUnchecked (i);
}

MidiParam* ObjectWithParamArray::ParamList::add (MidiParam* param)
{
    // The destructor deletes by position, so a parameter listed twice would be deleted twice.
    jassert (param != nullptr && ! contains (param));
    // Relaxed is enough here because only the adding thread ever writes the count.
    const auto n = count.load (std::memory_order_relaxed);

    if (n == capacity)
    {
        // Readers may still walk the old storage: it keeps its place, and the new one is
        // published only once it holds every parameter the old one did.
        const auto newCapacity = juce::jmax (16, capacity * 2);
        // Capacity goes 16, 32, 64 and so on, so the 17th parameter triggers the first copy.
        auto grown = std::make_unique<MidiParam*[]> ((size_t) newCapacity);

        if (n > 0)
            std::copy (storage.back().get(), storage.back().get() + n, grown.get());

        // The vector may move its unique_ptrs as it grows, but the arrays they point to stay put,
        // so pointers already loaded by readers remain valid.
        storage.push_back (std::move (grown));
        capacity = newCapacity;
        slots.store (storage.back().get(), std::memory_order_release);
    }

    storage.back()[(size_t) n] = param;
    owned.add (true);
    // This release store pairs with the acquire in size(): a reader that sees n + 1 also sees the
    // new place and storage large enough to hold it.
    count.store (n + 1, std::memory_order_release);
    return param;
}

MidiParam* ObjectWithParamArray::ParamList::outOfRange() noexcept
{
    return nullptr;
}

int ObjectWithParamArray::ParamList::indexOf (const MidiParam* param) const noexcept
{
    for (int i = 0, n = size(); i < n; ++i)
        if (getUnchecked (i) == param)
            return i;

    return -1;
}

void ObjectWithParamArray::ParamList::handOver (MidiParam* param)
{
    // The parameter keeps its index and stays readable; only the destructor's duty to free it
    // ends. One that is not in the list is ignored.
    if (const auto index = indexOf (param); index >= 0)
        owned.set (index, false);
}

//==============================================================================
ParameterValueObject* ObjectWithParamArray::getParamValueObject (int index) const
{
    auto* p = params[index];
    return p != nullptr ? p->getValueObject() : nullptr;
}

MidiParam* ObjectWithParamArray::getOrCreateParam (int index)
{
    if (index < 0)
        return nullptr;

    // Fills every gap up to the index: on an empty list, index 2 creates Parameter0, Parameter1
    // and Parameter2. linkParamsTo numbers its new ones from the index plus one instead.
    while (params.size() <= index)
        params.add (makeUnnamedParam (params.size()));

    return params[index];
}

void ObjectWithParamArray::addParamGroup (int first, int last, const juce::String& name)
{
    groups.add ({ first, last, name });
}

juce::String ObjectWithParamArray::getGroupName (int index) const
{
    juce::String name;

    // Both ends are inclusive and the last match wins, so a group added later overrides an earlier
    // one: with 0..9 "A" then 4..5 "B", index 4 gives "B".
    for (const auto& g : groups)
        if (index >= g.first && index <= g.last)
            name = g.name;

    return name;
}

void ObjectWithParamArray::linkParamsTo (ObjectWithParamArray* source)
{
    if (source == nullptr)
    {
        for (auto* p : params)
            detachFromSource (*p);

        return;
    }

    while (params.size() < source->params.size())
        params.add (makeUnnamedParam (params.size() + 1));

    // i walks the source and j the mirrors, so skipping "Enabled" closes the gap: for Gain,
    // Enabled, Mix, mirror 0 follows Gain and mirror 1 follows Mix. As j never passes i, the
    // detach branch cannot undo a link made here.
    for (int i = 0, j = 0; i < params.size(); ++i)
    {
        if (i < source->params.size())
        {
            auto* sourceParam = source->params[i];

            if (sourceParam->getParamName() != "Enabled")
            {
                // The mirror shows the source's own name, whatever it showed before.
                auto* mirror = params[j++];
                mirror->shareValueWith (sourceParam, true);
                ParameterNames::setDisplayName (*mirror, ParameterNames::getDisplayName (*sourceParam));
            }
        }
        else
        {
            detachFromSource (*params[i]);
        }
    }
}

juce::PopupMenu ObjectWithParamArray::buildParamMenu (MidiParam* current) const
{
    juce::PopupMenu menu;

    if (params.isEmpty())
        return menu;

    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto groupBase = lf.isColourSpecified (groupColourId) ? lf.findColour (groupColourId) : juce::Colours::grey;
    // Comparing value objects rather than parameters also ticks a parameter that merely shares its
    // value with the current one. With no current parameter, nothing is ticked.
    const auto* currentValue = current != nullptr ? current->getValueObject() : nullptr;
    const auto byGroup = listsParamsByGroup();

    juce::String previousGroup;
    int k = 0;

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto ticked = currentValue != nullptr && p->getValueObject() == currentValue;

        if (byGroup)
        {
            if (p->getParamName().isEmpty())
                continue;

            if (const auto group = getGroupName (i); group.isNotEmpty())
            {
                if (group != previousGroup)
                {
                    menu.addSectionHeader (group);
                    ++k;
                }

                previousGroup = group;
                // The id carries the list index, so skipped parameters don't shift it: index 5 is
                // always 30005. Each header turns the hue by a tenth, so colours repeat after ten
                // headers.
                menu.addColouredItem (paramMenuBaseId + i, p->getParamName(),
                                      groupBase.brighter (0.5f).withRotatedHue ((float) k / 10.0f), true, ticked);
                continue;
            }

            // Forgetting the group makes it get a new header if it resumes after an ungrouped
            // parameter.
            previousGroup = {};
            menu.addItem (paramMenuBaseId + i, p->getParamName(), true, ticked);
        }
        else
        {
            const auto name = p->getName (10);

            if (name.isNotEmpty())
                menu.addItem (paramMenuBaseId + i, name, true, ticked);
        }
    }

    return menu;
}
