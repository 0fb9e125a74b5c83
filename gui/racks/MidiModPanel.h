#pragma once

#include "framework/modulation/MidiMod.h"
#include "gui/racks/ModSourcePanel.h"

class CurveEditor;

/** The MIDI sources of a processor: one button per source (Velocity, Aftertouch, MPE X, MPE Y,
    Note, Release), the curve editor of the selected source's response curve, a link button and
    ">>" that collapses the panel to a 20 px strip.

    Threads: message thread only.
*/
class MidiModPanel : public ModSourcePanel
{
public:
    explicit MidiModPanel (InternalPlugin* processor);
    ~MidiModPanel() override;

    /** Builds the buttons and the curve editor unless the count already matches. */
    void rebuild();

    /** Selects the source at a list position. */
    void selectSource (int index);

    MidiMod* getSelected() const noexcept                       { return selected.get(); }
    CurveEditor* getCurveEditor() const noexcept                { return curveEditor.get(); }
    int getNumSourceButtons() const noexcept                    { return sourceButtons.size(); }
    juce::DrawableButton* getSourceButton (int index) const     { return sourceButtons[index]; }

    static const juce::StringArray& getSourceNames();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AutoMod* getLinkSource() const override                    { return selected.get(); }
    bool ownsSource (const AutoMod&) const override;
    bool refusesTarget (juce::Component&, const AutoMod&) const override;
    void globalMouseDown (const juce::MouseEvent&) override;

    void refreshSourceToggles();

    MidiMod::Ptr selected;
    std::unique_ptr<CurveEditor> curveEditor;
    juce::OwnedArray<juce::DrawableButton> sourceButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModPanel)
};
