#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsHost;

/** A chain's cards (EffectsHost::createUI): its mix card, a controls container and one effect
    row per slot, new and owned by the caller. Defined with the racks under gui/ and linked into
    the same library, as the processors' panel makers are (ProcessorPanels.h). Message thread.
*/
juce::Array<juce::Component*> createEffectChainCards (EffectsHost& host);
