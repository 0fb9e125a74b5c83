#pragma once

#include "framework/modulation/MetaMod.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/racks/ModLinkTools.h"

class InternalPlugin;
class TW_Slider;

/** The meta knobs of a processor, in two columns, with a link button that arms link mode for
    the selected knob's source and "<<" that collapses the panel to a 20 px strip.

    Threads: message thread only.
*/
class MetaModPanel : public ColorShiftingComponent,
                     private ModLinkTools::Client
{
public:
    explicit MetaModPanel (InternalPlugin* processor);
    ~MetaModPanel() override;

    /** Builds one knob per meta source unless the count already matches. */
    void rebuild();

    bool isCollapsed() const noexcept                           { return collapsed; }
    void setCollapsed (bool shouldBeCollapsed);

    int getNumKnobs() const noexcept                            { return knobs.size(); }
    TW_Slider* getKnob (int index) const noexcept               { return knobs[index]; }
    MetaMod* getMetaMod (int index) const noexcept              { return metaMods[index]; }
    int getSelectedIndex() const noexcept                       { return selectedIndex; }
    juce::TextButton& getCollapseButton() noexcept              { return collapseButton; }
    juce::DrawableButton& getLinkButton() noexcept              { return linkButton; }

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
    void relayOutRow();

    InternalPlugin* processor;
    bool collapsed = false;
    int selectedIndex = -1;
    juce::TextButton collapseButton { "<<" };
    juce::DrawableButton linkButton { "linkMeta", juce::DrawableButton::ImageFitted };
    juce::OwnedArray<TW_Slider> knobs;
    juce::Array<MetaMod*> metaMods;
    juce::ReferenceCountedArray<AutoMod> heldMods;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaModPanel)
};
