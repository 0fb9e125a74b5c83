#pragma once

/** A processor's panel that shows the processor's modulation rack itself. The editor's frame
    (its automation button and the main menu's "Mix Mods") then shows and hides that rack instead
    of adding a second copy of it under the panel.

    Threads: message thread.
*/
class ModulationRackHolder
{
public:
    virtual ~ModulationRackHolder() = default;

    virtual bool isModulationRackShown() const = 0;
    virtual void setModulationRackShown (bool shouldBeShown) = 0;
};
