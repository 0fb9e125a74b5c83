#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TW_Slider;

/** The label every TW_Slider owns: it shows the slider's name, and the parameter's value text for
    one second after the value changed (half a second when the pointer enters the slider). A
    change is a new set value (the host value: set by the user, the host or a load), never a
    modulation or a range edit that keeps the value. It never reverts while the user types into
    it. Its text is placed and turned after the shape of its slider; a text-only slider shows the
    name beside a boxed value.

    formatValue turns a parameter's plain value, units and display prefix into the text shown.

    Threads: message thread only; parameter changes arrive through the parameter's change
    broadcaster.
*/
class NameAndValueLabel : public juce::Label,
                          public juce::Timer,
                          public juce::ChangeListener
{
public:
    NameAndValueLabel (TW_Slider& owner, const juce::String& name);
    ~NameAndValueLabel() override;

    /** The value text of the owner's parameter (empty without one); remembers its set value
        (the host value, unmodulated) as the last value shown.
    */
    juce::String formatValue();

    /** The value text of a parameter (empty for null). */
    static juce::String formatValue (const MidiParam* param);

    /** The text of a plain value with its units and display prefix (see formatValue). */
    static juce::String formatPlainValue (float plain, const juce::String& units, const juce::String& prefix,
                                          int beatIndex, const juce::NormalisableRange<float>& range);

    /** Name text, component name and text together (the text with notification). */
    void setName (const juce::String& newName) override;
    const juce::String& getNameText() const noexcept          { return nameText; }

    /** Shows the value text and lets the name come back after a time. */
    void showValueFor (int milliseconds);

    /** Listens to this parameter's changes from now on (null: to none). */
    void listenTo (MidiParam* param);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    /** The name beside the boxed value, for text-only sliders. */
    void drawNameAndValue (juce::Graphics&, juce::Colour colour);

    float getLastValue() const noexcept                       { return lastValue; }

private:
    void paintForShape (juce::Graphics&, const juce::String& text, juce::Colour colour);

    juce::String nameText;
    TW_Slider& owner;
    float lastValue = -1.0f;
    juce::WeakReference<MidiParam> listened;
    juce::Font smallFont, valueFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};
