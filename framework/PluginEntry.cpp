#include "synth/MorvelAP.h"

/** The entry function every deliverable creates its processor through. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvelAP();
}
