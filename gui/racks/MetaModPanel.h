#pragma once

#include "framework/modulation/MetaMod.h"
#include "gui/racks/ModSourcePanel.h"

class TW_Slider;

/** The meta knobs of a processor, in two columns, with a link button that arms link mode for
    the selected knob's source and "<<" that collapses the panel to a 20 px strip.

    Threads: message thread only.
*/
class MetaModPanel : public ModSourcePanel
{
public:
    explicit MetaModPanel (InternalPlugin* processor);
    ~MetaModPanel() override;

    /** Builds one knob per meta source unless the count already matches. */
    void rebuild();

    int getNumKnobs() const noexcept                            { return knobs.size(); }
    TW_Slider* getKnob (int index) const noexcept               { return knobs[index]; }
    MetaMod* getMetaMod (int index) const noexcept              { return metaMods[index]; }
    int getSelectedIndex() const noexcept                       { return selectedIndex; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    AutoMod* getLinkSource() const override;
    bool ownsSource (const AutoMod&) const override;
    bool refusesTarget (juce::Component&, const AutoMod&) const override;
    void globalMouseDown (const juce::MouseEvent&) override;

    int selectedIndex = -1;
    juce::OwnedArray<TW_Slider> knobs;
    juce::Array<MetaMod*> metaMods;
    juce::ReferenceCountedArray<AutoMod> heldMods;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetaModPanel)
};
