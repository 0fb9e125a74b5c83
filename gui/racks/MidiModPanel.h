#pragma once

#include "framework/modulation/MidiMod.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/racks/ModLinkTools.h"

class InternalPlugin;
class CurveEditor;

/** The MIDI sources of a processor: one button per source (Velocity, Aftertouch, MPE X, MPE Y,
    Note, Release), the curve editor of the selected source's response curve, a link button and
    ">>" that collapses the panel to a 20 px strip.

    Threads: message thread only.
*/
class MidiModPanel : public ColorShiftingComponent,
                     private ModLinkTools::Client
{
public:
    explicit MidiModPanel (InternalPlugin* processor);
    ~MidiModPanel() override;

    /** Builds the buttons and the curve editor unless the count already matches. */
    void rebuild();

    /** Selects the source at a list position. */
    void selectSource (int index);

    bool isCollapsed() const noexcept                           { return collapsed; }
    void setCollapsed (bool shouldBeCollapsed);

    MidiMod* getSelected() const noexcept                       { return selected.get(); }
    CurveEditor* getCurveEditor() const noexcept                { return curveEditor.get(); }
    int getNumSourceButtons() const noexcept                    { return sourceButtons.size(); }
    juce::DrawableButton* getSourceButton (int index) const     { return sourceButtons[index]; }
    juce::TextButton& getCollapseButton() noexcept              { return collapseButton; }
    juce::DrawableButton& getLinkButton() noexcept              { return linkButton; }

    static const juce::StringArray& getSourceNames();

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    InternalPlugin* getLinkProcessor() const override        { return processor; }
    bool ownsSource (const AutoMod&) const override;
    bool refusesTarget (juce::Component&, const AutoMod&) const override;
    void globalMouseDown (const juce::MouseEvent&) override;
    void linkModeEnded (AutoMod&) override;
    void linkStateChanged() override                           { refreshLinkButton(); }
    void linkClicked();

    void refreshLinkButton();
    void refreshSourceToggles();
    void relayOutRow();

    InternalPlugin* processor;
    bool collapsed = false;
    juce::TextButton collapseButton { ">>" };
    juce::DrawableButton linkButton { "linkMidi", juce::DrawableButton::ImageFitted };
    MidiMod::Ptr selected;
    std::unique_ptr<CurveEditor> curveEditor;
    juce::OwnedArray<juce::DrawableButton> sourceButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiModPanel)
};
