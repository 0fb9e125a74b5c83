#pragma once

#include "framework/processor/InternalPlugin.h"

#include <initializer_list>

/** Restores each embedded processor whose own state child (typed by its name) the owner's tree
    holds (InternalPlugin::loadStateWithFade: at once inside the owner's state job, else through
    the embedded processor's own load/save thread, which the owner's EmbeddedProcessors stops); a
    processor without a child keeps its state. Called from an owner's loadExtraState.
*/
inline void loadEmbeddedStates (const juce::ValueTree& tree, std::initializer_list<InternalPlugin*> embedded)
{
    for (auto* processor : embedded)
        if (tree.getChildWithName (processor->getStateTreeType()).isValid())
            processor->loadStateWithFade (tree);
}
