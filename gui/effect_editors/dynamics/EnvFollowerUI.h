#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/dynamics/EnvGraph.h"

class EnvFollowerProcessor;

/** The envelope follower's panel: its level and envelope graph over the upper half and one knob
    per parameter in a row across the lower half. It sets no size of its own.
*/
class EnvFollowerUI : public ColorShiftingComponent
{
public:
    explicit EnvFollowerUI (EnvFollowerProcessor& processor);
    ~EnvFollowerUI() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    juce::OwnedArray<TW_Slider> knobs;
    EnvGraph graph;

private:
    EnvFollowerProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvFollowerUI)
};
