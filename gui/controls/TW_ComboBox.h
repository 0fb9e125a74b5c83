#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The product's combo box: a framework combo box that can be bound to a parameter. It repaints
    when the bound parameter announces a change, and hands every colour set on it to its direct
    children. A hidden name label ("namelabel") carries the name it was made with; the box itself
    is named "TW combobox". Callers set the items and ids and follow the parameter themselves.

    Threads: message thread only.
*/
class TW_ComboBox : public juce::ComboBox,
                    public juce::ChangeListener
{
public:
    explicit TW_ComboBox (const juce::String& name, MidiParam* parameter = nullptr);
    ~TW_ComboBox() override;

    /** Binds a parameter (or none): listens to its change messages from now on and repaints when
        showing.
    */
    void bind (MidiParam* parameter);

    MidiParam* getParameter() const noexcept                { return param.get(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void colourChanged() override;

    juce::Label nameLabel { "SliderName-nameLabel" };

private:
    void repaintIfShowing();

    juce::WeakReference<MidiParam> param;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TW_ComboBox)
};
