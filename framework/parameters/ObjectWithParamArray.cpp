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
    for (int i = items.size(); --i >= 0;)
        if (owned.getUnchecked (i))
            delete items.getUnchecked (i);
}

MidiParam* ObjectWithParamArray::ParamList::add (MidiParam* param)
{
    jassert (param != nullptr && ! items.contains (param));
    items.add (param);
    owned.add (true);
    return param;
}

void ObjectWithParamArray::ParamList::handOver (MidiParam* param)
{
    if (const auto index = items.indexOf (param); index >= 0)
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
                menu.addColouredItem (paramMenuBaseId + i, p->getParamName(),
                                      groupBase.brighter (0.5f).withRotatedHue ((float) k / 10.0f), true, ticked);
                continue;
            }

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
