#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

/** The factory presets: each one a recipe of settings made on a fresh instrument and saved with
    the instrument's own preset save, so that what ships is exactly what the instrument writes and
    loads. The developer tool `morvel_factory_presets` writes them into the source tree's
    "presets" folder, which the build installs into the shared content folder.

    Threads: message thread (the processor is created, edited and saved there).
*/
struct FactoryPreset
{
    /** A parameter of the instrument (or of an effect) by its host name, in its own units. */
    struct Setting
    {
        const char* parameter;
        float plainValue;
    };

    /** A built-in effect loaded into the next slot of the instrument's chain. */
    struct Effect
    {
        const char* name;
        int typeId;
        std::vector<Setting> settings;
    };

    const char* name;
    const char* family;             // the preset's tag: "pad", "lead", "bass", "keys" or "fx"
    const char* comments;
    int waveTypes[3];               // per oscillator, -1 keeps the default
    std::vector<Setting> settings;
    std::vector<Effect> effects;
};

namespace FactoryPresets
{
    /** The pack the factory presets belong to. */
    inline constexpr const char* packName = "Factory";

    const std::vector<FactoryPreset>& getAll();

    /** Builds one preset on a fresh instrument and writes it as
        <presetsRoot>/<product>/<packName>/<name>.fx. Fails, writing nothing, when a setting names
        no parameter or an effect does not load.
    */
    juce::Result write (const FactoryPreset& preset, const juce::File& presetsRoot);
}
