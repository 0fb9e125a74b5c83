/*
 * Holds the fixed table of built-in effects and enters them in a JUCE known-plugin list as
 * ordinary plugin descriptions. The type id ties the steps together: it goes into each
 * description, is read back from the end of an identifier string, and is then matched against the
 * list. Identifiers without such an id go to JUCE's own lookup.
 */
#include "framework/chain/NativeEffectList.h"

const std::array<NativeEffectList::Entry, 19>& NativeEffectList::getEntries()
{
    // Built once on first use and shared by all callers. An id is matched by value and not by
    // position, so changing one would stop identifiers that carry the old id from being found.
    static const std::array<Entry, 19> entries {{
        { "Flowfilter", 2 },         { "Multi Band EQ", 5 },     { "Compressor", 40 },
        { "Reverb", 10 },            { "Flanger", 8 },           { "Tremolo", 37 },
        { "Vibrato", 38 },           { "BitCrusher", 17 },       { "Chorus", 15 },
        { "Delay", 4 },              { "Glitch Machine", 11 },   { "RingMod", 35 },
        { "Overdrive 5", 18 },       { "Gain", 43 },             { "Graphic Equalizer", 42 },
        { "Tessel EQ", 6 },          { "Brasca", 41 },           { "Stutter", 52 },
        { "Stereoizer", 54 }
    }};

    return entries;
}

juce::PluginDescription NativeEffectList::createDescription (const juce::String& name, int typeId)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    // There is no file behind a built-in effect, so its name stands in as the identifier.
    description.fileOrIdentifier = name;
    description.pluginFormatName = formatName;
    description.category = categoryName;
    description.manufacturerName = manufacturer;
    description.uniqueId = typeId;
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

bool NativeEffectList::isNative (const juce::PluginDescription& description)
{
    // Goes by the category, whereas rebuilding and lookup go by the format name; createDescription
    // sets both.
    return description.category == categoryName;
}

//==============================================================================
void NativeEffectList::addNativeEffectDescriptions (juce::KnownPluginList& list)
{
    for (const auto& entry : getEntries())
        list.addType (createDescription (entry.name, entry.typeId));
}

void NativeEffectList::rebuildNativeEffectList (juce::KnownPluginList& list)
{
    // getTypes returns a copy, so removing entries does not disturb the loop. Plugins of other
    // formats stay in the list.
    for (const auto& type : list.getTypes())
        if (type.pluginFormatName == formatName)
            list.removeType (type);

    addNativeEffectDescriptions (list);
}

juce::Array<juce::PluginDescription> NativeEffectList::getEffectPluginTypes (const juce::KnownPluginList& list)
{
    juce::Array<juce::PluginDescription> effects;

    // Built-in effects are described as non-instruments, so they appear here beside the scanned
    // ones.
    for (const auto& type : list.getTypes())
        if (! type.isInstrument)
            effects.add (type);

    return effects;
}

juce::Array<juce::PluginDescription> NativeEffectList::getInstrumentPluginTypes (const juce::KnownPluginList& list)
{
    juce::Array<juce::PluginDescription> instruments;

    for (const auto& type : list.getTypes())
        if (type.isInstrument)
            instruments.add (type);

    return instruments;
}

//==============================================================================
int NativeEffectList::getTypeIdFromIdentifierString (const juce::String& identifier)
{
    // "custom-<name>-<hash of the name>-<type id>", where the name may itself contain '-'.
    const auto prefix = juce::String (formatName) + "-";

    if (! identifier.startsWith (prefix))
        return 0;

    const auto idText = identifier.fromLastOccurrenceOf ("-", false, false);

    // Eight hex digits are the most that fit in 32 bits. Zero means that no id was found, so no
    // entry may use it as its type id.
    if (idText.isEmpty() || ! idText.containsOnly ("0123456789abcdefABCDEF") || idText.length() > 8)
        return 0;

    // The id is read as hexadecimal: an ending of "-28" gives 40, the Compressor.
    return idText.getHexValue32();
}

std::unique_ptr<juce::PluginDescription> NativeEffectList::findTypeForIdentifierString (const juce::KnownPluginList& list,
                                                                                        const juce::String& identifier)
{
    if (const auto typeId = getTypeIdFromIdentifierString (identifier); typeId != 0)
    {
        // Only format and id are compared, so an identifier still finds its effect if the name or
        // hash inside it differs.
        for (const auto& type : list.getTypes())
            if (type.pluginFormatName == formatName && type.uniqueId == typeId)
                return std::make_unique<juce::PluginDescription> (type);

        // A valid id that is not in the list ends here with null, without trying the general
        // lookup.
        return nullptr;
    }

    return list.getTypeForIdentifierString (identifier);
}
