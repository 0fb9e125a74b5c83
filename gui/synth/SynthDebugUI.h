#pragma once

#include "gui/look/ColorShiftingComponent.h"

class MorvelAP;

/** The developer view the synthesiser editor's "Wave" button opens: an 800 x 500 panel,
    repainted every 2 s. Threads: message thread.
*/
class SynthDebugUI : public ColorShiftingComponent,
                     private juce::Timer
{
public:
    explicit SynthDebugUI (MorvelAP* processor);

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override                              { repaint(); }

    MorvelAP* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthDebugUI)
};
