/*
 * Repaints a combo box when its bound parameter changes. bind moves the listener from the old
 * parameter to the new one, and nothing here reads or writes the parameter's value.
 */
#include "gui/controls/TW_ComboBox.h"

#include "gui/look/StyleSheet.h"

TW_ComboBox::TW_ComboBox (const juce::String& name, MidiParam* parameter)
    : juce::ComboBox (name)
{
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white));
    nameLabel.setSize (getWidth(), 10);
    nameLabel.setVisible (false);
    nameLabel.setWantsKeyboardFocus (false);
    nameLabel.setName ("namelabel");

    setName ("TW combobox");

    if (parameter != nullptr)
        bind (parameter);
}

TW_ComboBox::~TW_ComboBox()
{
    if (auto* p = param.get())
        p->removeChangeListener (this);

    param = nullptr;
}

void TW_ComboBox::bind (MidiParam* parameter)
{
    // Binding the same parameter again keeps the one registration and only asks for a repaint.
    if (parameter != param.get())
    {
        if (auto* old = param.get())
            old->removeChangeListener (this);

        param = parameter;

        if (parameter != nullptr)
            parameter->addChangeListener (this);
    }

    repaintIfShowing();
}

void TW_ComboBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaintIfShowing();
}

void TW_ComboBox::repaintIfShowing()
{
    // Without a parameter, a size or a window there is no repaint, so unbinding leaves the last
    // picture until something else redraws it.
    if (param.get() != nullptr && ! getBounds().isEmpty() && getPeer() != nullptr)
        repaint();
}

void TW_ComboBox::colourChanged()
{
    juce::ComboBox::colourChanged();

    // Only colours set explicitly on the box are copied; the children look up the others
    // themselves.
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}
