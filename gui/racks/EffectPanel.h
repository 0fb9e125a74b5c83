#pragma once

#include "framework/chain/PluginReferencer.h"
#include "gui/look/ColorShiftingComponent.h"

class TW_Slider;
class TW_Button;
class EffectSelector;
class XY_EffectPad;

/** One slot of the effects rack: the effect-name field that opens the effect menu, switch, view
    and preset-browse buttons, and up to four of the slot's macro knobs, or, when the panel is
    about as wide as high, an XY pad over macros 0 and 1. A known plug-in dragged from the
    plug-in list onto the panel loads into the slot.

    Threads: message thread only.
*/
class EffectPanel : public ColorShiftingComponent,
                    public juce::ChangeListener,
                    public juce::AsyncUpdater,
                    public juce::DragAndDropTarget
{
public:
    explicit EffectPanel (PluginReferencer::Ptr slot);
    ~EffectPanel() override;

    /** Follows another slot (null is ignored). */
    void setSlot (PluginReferencer::Ptr newSlot);
    PluginReferencer* getSlot() const noexcept                  { return slot.get(); }

    /** Binds the knobs and buttons to the slot's effect and lays out again (once it can paint). */
    void refresh();

    /** The layout the panel's aspect chooses. */
    enum class Layout { compact, vertical, xy };
    static Layout chooseLayout (int width, int height) noexcept;

    /** How many macro knobs fit below the buttons of the vertical layout (0 to 4). */
    static int knobsForHeight (int width, int freeHeight) noexcept;

    int getNumKnobs() const noexcept                            { return knobs.size(); }
    TW_Slider* getKnob (int index) const noexcept               { return knobs[index]; }
    int getNumVisibleKnobs() const;
    EffectSelector& getSelector() noexcept                      { return *selector; }
    TW_Button& getEnableButton() noexcept                       { return *enableButton; }
    juce::DrawableButton& getViewButton() noexcept              { return viewButton; }
    juce::DrawableButton& getBrowseButton() noexcept            { return browseButton; }
    XY_EffectPad& getPad() noexcept                             { return *pad; }

    static constexpr int maxKnobs = 4;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override                 { return true; }

private:
    TW_Slider* knobFor (int index);
    void layOutCompact (int width);
    void layOutVertical (int width, int height);
    void layOutPad (int width, int height);
    bool findDraggedPlugin (const SourceDetails&, juce::PluginDescription& result) const;

    PluginReferencer::Ptr slot;
    std::unique_ptr<EffectSelector> selector;
    juce::OwnedArray<TW_Slider> knobs;
    std::unique_ptr<TW_Button> enableButton;
    juce::DrawableButton viewButton { "viewPlugin", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    std::unique_ptr<XY_EffectPad> pad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
