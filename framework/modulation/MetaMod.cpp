#include "framework/modulation/MetaMod.h"

MetaMod::MetaMod()
{
    setModType (metaType);

    meta = addParam ("Meta", { -100.0f, 100.0f });
    meta->setUnits ("%");
    meta->setDefaultValue (0.0f, false);
    meta->setPlainValue (0.0f);
    meta->acceptsBlockModulation = true;
}

void MetaMod::process (ModState& state)
{
    const auto v = meta->getPlainValue() / 100.0f;

    state.fillOutput (*this, v, state.blockSize);
    pushDisplayValue (&state);
}

void MetaMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);

    // The knob's value is part of the source's content: a reload restores where it was turned.
    if (tree.getChildWithName (meta->getChildName()).isValid())
        meta->loadState (tree);
}

void MetaMod::saveState (juce::ValueTree tree)
{
    meta->saveState (tree);
}
