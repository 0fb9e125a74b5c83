#pragma once

/** Marks a component that presents a MidiParam (sliders and buttons). It carries nothing. */
class ParamLinkableComponent
{
public:
    virtual ~ParamLinkableComponent() = default;
};
