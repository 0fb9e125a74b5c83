#pragma once

class InternalPlugin;

/** What a source editor needs of the rack row that shows it: the processor whose modulation list
    holds the edited source. The modulation rack's row implements it; an editor finds its row by
    walking up its parents (juce::Component::findParentComponentOfClass).
*/
class ModSlotHost
{
public:
    virtual ~ModSlotHost() = default;

    /** The processor of the row's modulation list, or null. */
    virtual InternalPlugin* getModSlotProcessor() const = 0;
};
