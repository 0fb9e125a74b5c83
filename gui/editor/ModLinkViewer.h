#pragma once

#include "framework/modulation/AutoMod.h"
#include "framework/parameters/MidiParam.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/PollTimer.h"

class InternalPlugin;
class ModSlider;
class TW_Slider;

/** The floating "MODS" window of modulation links, seen from one side:
    - parameter-centric: every source that drives one parameter, each with a depth slider and the
      source's type icon, and "add" offering the processor's sources;
    - mod-centric: every parameter one source drives, each with the parameter's control and a
      depth slider, and "add" offering the processor's parameters.
    Depths are shown and edited in percent. Links change only through the sources' link
    operations (toggleModLink and AutoMod::setLinkScalar).

    It closes itself when it loses the keyboard focus, or when the mouse has stayed away for
    more than 30 ticks of 100 ms (fading out, deleted 350 ms later). Message thread only.
*/
class ModLinkViewer : public ColorShiftingComponent,
                      public PollTimer,
                      public juce::DeletedAtShutdown
{
public:
    ModLinkViewer (InternalPlugin* processor, MidiParam* parameter);
    ModLinkViewer (InternalPlugin* processor, AutoMod::Ptr source);
    ~ModLinkViewer() override;

    /** Deletes the rows and builds the view again (once the viewer can paint). */
    void rebuild();

    void showAddModMenu();
    void showAddParamMenu();

    /** The items of the add menus: the source or parameter each offers, its text and tick. */
    struct MenuEntry
    {
        AutoMod::Ptr source;
        MidiParam* parameter = nullptr;
        juce::String text;
        bool ticked = false;
    };

    juce::Array<MenuEntry> getAddModEntries() const;
    juce::Array<MenuEntry> getAddParamEntries() const;

    /** Links what an entry offers (toggleModLink with the modifier keys held now), then rebuilds. */
    void chooseEntry (const MenuEntry& entry);

    bool isParamCentric() const;

    InternalPlugin* getProcessor() const noexcept             { return processor; }
    MidiParam* getParam() const noexcept                      { return param.get(); }
    AutoMod* getMod() const noexcept                          { return mod.get(); }

    int getNumRows() const noexcept                           { return depthSliders.size(); }
    ModSlider* getDepthSlider (int index) const noexcept      { return depthSliders[index]; }
    juce::DrawableButton* getSourceIcon (int index) const     { return sourceIcons[index]; }
    TW_Slider* getParamKnob (int index) const noexcept        { return paramKnobs[index]; }
    juce::DrawableButton& getAddButton() noexcept             { return addButton; }
    int getIdleTicks() const noexcept                         { return idleTicks; }
    bool isClosing() const noexcept                           { return closing; }

    /** The timer ticks away from the mouse after which the viewer closes. */
    static constexpr int idleTicksBeforeClosing = 30;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void timerCallback() override;
    void focusLost (FocusChangeType) override;

private:
    void setUp (bool paramCentric);
    void buildParamCentric();
    void buildModCentric();
    void clearRows();
    MidiParam* getTargetParam() const;
    void paramDepthChanged (AutoMod::Ptr source, ModSlider& slider);
    void modDepthChanged (int linkIndex, ModSlider& slider);
    void startClosing();
    void showMenu (const juce::Array<MenuEntry>& entries);

    bool closing = false;
    int idleTicks = 0;
    InternalPlugin* processor;
    juce::WeakReference<MidiParam> param;
    AutoMod::Ptr mod;
    juce::OwnedArray<ModSlider> depthSliders;
    juce::OwnedArray<juce::DrawableButton> sourceIcons;
    juce::OwnedArray<TW_Slider> paramKnobs;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageFitted };
    juce::Label titleLabel;
    juce::ComponentDragger dragger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModLinkViewer)
};
