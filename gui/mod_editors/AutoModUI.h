#pragma once

#include "framework/modulation/AutoMod.h"
#include "gui/look/ColorShiftingComponent.h"

/** Base of the editors of modulation sources: holds a counted reference to the edited source,
    so the source lives at least as long as its editor. The rack row that shows the editor owns
    it, gives it its bounds and a look-and-feel seeded from the source's colour; the source's
    header (name, enable, link buttons) belongs to the row, the editor shows only its own controls.

    Threads: message thread only.
*/
class AutoModUI : public ColorShiftingComponent
{
public:
    explicit AutoModUI (AutoMod& source) : mod (&source) {}
    ~AutoModUI() override = default;

    AutoMod* getMod() const noexcept                           { return mod.get(); }

protected:
    AutoMod::Ptr mod;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoModUI)
};
