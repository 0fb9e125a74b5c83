#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** The product's own effects, listed in the known-plug-in list beside scanned plug-ins so that an
    effect slot offers one menu of both.

    A built-in effect is a description with format "custom", category "Native" and the processor's
    factory type id as its unique id. Built-ins are matched on ("custom", type id) only: their
    display names here ("Flowfilter") may differ from the processors' own names ("FlowFilter"),
    and a saved chain names them by the processor's name.
*/
class NativeEffectList
{
public:
    static constexpr const char* formatName = "custom";
    static constexpr const char* categoryName = "Native";
    static constexpr const char* manufacturer = "Tarnwick Software";

    struct Entry
    {
        const char* name;
        int typeId;
    };

    /** The built-in effects, in menu order: only effects the processor factory makes (an old
        chain's "Limiter", which it never made, loads nothing and says so).
    */
    static const std::array<Entry, 19>& getEntries();

    /** A built-in effect's description. */
    static juce::PluginDescription createDescription (const juce::String& name, int typeId);

    /** True for a description of a built-in effect (category "Native"). */
    static bool isNative (const juce::PluginDescription& description);

    //==============================================================================
    /** Adds the built-in descriptions in order; an equal entry already present is replaced. */
    static void addNativeEffectDescriptions (juce::KnownPluginList& list);

    /** Replaces the built-in entries with fresh ones; scanned plug-ins and the blacklist stay. */
    static void rebuildNativeEffectList (juce::KnownPluginList& list);

    /** The list's effects (descriptions that are not instruments), in list order. */
    static juce::Array<juce::PluginDescription> getEffectPluginTypes (const juce::KnownPluginList& list);

    /** The list's instruments, in list order. */
    static juce::Array<juce::PluginDescription> getInstrumentPluginTypes (const juce::KnownPluginList& list);

    //==============================================================================
    /** The description a saved identifier (PluginDescription::createIdentifierString) names, or
        null. Built-ins match on ("custom", type id) whatever name the identifier carries;
        anything else must match exactly.
    */
    static std::unique_ptr<juce::PluginDescription> findTypeForIdentifierString (const juce::KnownPluginList& list,
                                                                                 const juce::String& identifier);

    /** The type id a built-in identifier carries, or 0 when it names no built-in. */
    static int getTypeIdFromIdentifierString (const juce::String& identifier);
};
