#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/look/ColorShiftingComponent.h"

class InternalPlugin;

/** The floating "MODS" window of a parameter's modulation links on a processor. It closes itself
    when it loses the keyboard focus or when the mouse has stayed away for about three seconds.
    Message thread only.
*/
class ModLinkViewer : public ColorShiftingComponent,
                      public juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    ModLinkViewer (InternalPlugin* processor, MidiParam* parameter);

    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void focusLost (FocusChangeType) override;

    InternalPlugin* getProcessor() const noexcept             { return processor; }
    MidiParam* getParam() const noexcept                      { return param.get(); }

private:
    void close();

    bool closing = false;
    int idleTicks = 0;
    InternalPlugin* processor;
    juce::WeakReference<MidiParam> param;
};
