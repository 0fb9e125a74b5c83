#pragma once

#include "framework/processor/InternalPlugin.h"

#include <initializer_list>

/** Restores each embedded processor whose own state child (typed by its name) the owner's tree
    holds, through its load/save thread (InternalPlugin::loadStateWithFade); a processor without
    a child keeps its state. Called from an owner's loadExtraState.
*/
inline void loadEmbeddedStates (const juce::ValueTree& tree, std::initializer_list<InternalPlugin*> embedded)
{
    for (auto* processor : embedded)
        if (tree.getChildWithName (processor->getStateTreeType()).isValid())
            processor->loadStateWithFade (tree);
}
