#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A list of `count` known effect plug-ins as a host's scan would give them: VST3 effects named
    "Effect i" by 37 makers, a third of them delays, the rest dynamics. The racks' menu benchmarks
    build their menus from it.
*/
inline juce::Array<juce::PluginDescription> makeKnownEffects (int count)
{
    juce::Array<juce::PluginDescription> list;

    for (int i = 0; i < count; ++i)
    {
        juce::PluginDescription d;
        d.name = "Effect " + juce::String (i);
        d.manufacturerName = "Maker " + juce::String (i % 37);
        d.category = i % 3 == 0 ? "Delay" : "Dynamics";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/opt/plugins/effect" + juce::String (i) + ".vst3";
        d.uniqueId = 1000 + i;
        d.isInstrument = false;
        list.add (d);
    }

    return list;
}
