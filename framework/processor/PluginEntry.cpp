#include "synth/MorvelAP.h"

/** The entry function every deliverable creates its processor through: the main processor,
    made the master processor (with its effect host) and with its parameters registered.
*/
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new MorvelAP();
    processor->setAsMasterProcessor (true);
    processor->registerParameters();
    return processor;
}
