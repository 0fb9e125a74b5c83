#pragma once

#include "framework/modulation/AutoMod.h"
#include "gui/look/SyncRepaintProxy.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A vertical depth slider of -100..100 % with the source's live output drawn behind its thumb
    as two bars from the middle, repainted from the display refresh only when that output moved
    since the last paint. A double click or an Alt-click sets 0.

    Threads: message thread only.
*/
class ModSlider : public juce::Slider
{
public:
    explicit ModSlider (AutoMod::Ptr source);
    ~ModSlider() override;

    AutoMod* getMod() const noexcept                            { return mod.get(); }

    void paint (juce::Graphics&) override;

private:
    float readOutput() const noexcept;

    AutoMod::Ptr mod;
    float paintedOutput = 0.0f;
    SyncRepaintProxy repaintProxy { *this, [this] { return readOutput() != paintedOutput; } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModSlider)
};
