// morvel_factory_presets: writes the factory presets from their recipes.
//
//   morvel_factory_presets [--out FOLDER]
//
// FOLDER (default: the "presets" folder of the current directory) receives
// <product>/Factory/<name>.fx. The product's application-data folders point at a temporary folder
// while it runs, so it never reads or changes the user's settings.

#include "support/TemporaryAppDataRoot.h"
#include "tools/presets/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char* argv[])
{
    const TemporaryAppDataRoot appData;
    const juce::ScopedJuceInitialiser_GUI juce;

    auto out = juce::File::getCurrentWorkingDirectory().getChildFile ("presets");

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--out" && i + 1 < argc)
        {
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else
        {
            std::printf ("usage: morvel_factory_presets [--out FOLDER]\n");
            return arg == "--help" || arg == "-h" ? 0 : 1;
        }
    }

    for (const auto& preset : FactoryPresets::getAll())
    {
        if (const auto result = FactoryPresets::write (preset, out); result.failed())
        {
            std::fprintf (stderr, "morvel_factory_presets: %s: %s\n", preset.name, result.getErrorMessage().toRawUTF8());
            return 1;
        }

        std::printf ("%s\n", preset.name);
    }

    return 0;
}
