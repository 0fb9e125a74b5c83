#pragma once

#include "framework/modulation/AutoMod.h"
#include "gui/look/ColorShiftingComponent.h"

/** The editor of an empty modulation slot: six square buttons, one per source type ("adsr",
    "lfo", "Audio", "env fol", "Seq", "Curve"), in two rows of three centred in the slot.

    A click asks the rack row that holds the editor (a ModSlotHost among its parents) for its
    processor, finds the slot's index in the processor's modulation list and gives the slot the
    button's type, keeping the slot's links. Outside a row, or for a source no longer listed,
    nothing happens. The editor is not replaced inside the click: the processor's list announces
    the change and the rack then builds the new source's editor.

    Threads: message thread only.
*/
class BlankModUI : public ColorShiftingComponent
{
public:
    explicit BlankModUI (AutoMod& source);
    ~BlankModUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Gives the slot a source type as the type buttons do; returns whether the type changed. */
    bool applyType (int type);

    //==============================================================================
    /** One type button: the type's name upper-cased in the top third, its icon below. Paints
        nothing under 20 x 20 pixels (it still takes clicks).
    */
    class ModTypeSelector : public juce::TextButton
    {
    public:
        ModTypeSelector (const juce::String& buttonText, int slot, int type);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void colourChanged() override                           { repaint(); }
        void lookAndFeelChanged() override;
        void parentHierarchyChanged() override                  { lookAndFeelChanged(); }

        const int iconSlot, modType;

    private:
        std::unique_ptr<juce::Drawable> icon;
    };

    juce::OwnedArray<ModTypeSelector> selectors;

private:
    AutoMod::Ptr mod;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlankModUI)
};
