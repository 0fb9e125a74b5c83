#pragma once

#include "gui/racks/PluginRow.h"

class AudioLevelIndicator;
class PresetsComboBox;
class TW_Slider;
class TW_Button;
class InternalPlugin;

/** The full row of one effect slot: a load button (the effect menu, or removal when loaded), a
    level meter, a "%" mix knob, a corner enable switch, the preset selector with save and browse
    buttons, a button that opens the effect's window, and below either the built-in effect's own
    editor or knobs for the hosted plug-in's parameters.

    No editor outlives its processor: before the chain deletes a built-in processor it calls
    refreshRowsFor, and every row showing that processor's editor drops it.

    Threads: message thread only.
*/
class EffectRowUI : public PluginRow,
                    public juce::Button::Listener
{
public:
    explicit EffectRowUI (PluginReferencer::Ptr slot);
    ~EffectRowUI() override;

    /** Follows the slot: shows or hides the row and drops a stale editor. */
    void refresh() override;

    /** Clears the slot (Delete or Backspace on the focused row). */
    void removeEffect();

    /** Drops every editor of a built-in processor that is about to be deleted (message thread). */
    static void refreshRowsFor (InternalPlugin* processor);

    /** The rows that show a built-in effect's editor now. */
    static int getNumLiveRows();

    /** The knob grid of a hosted plug-in: the number of columns for P parameters in a w x h row
        (0 when no knob fits), and knob i's bounds.
    */
    static int columnsFor (int numParams, int width, int height) noexcept;
    static juce::Rectangle<int> knobBounds (int index, int columns, int height) noexcept;

    juce::Component* getContent() const noexcept                { return content.get(); }
    InternalPlugin* getContentProcessor() const noexcept        { return contentProcessor; }
    int getNumParameterSliders() const noexcept                 { return parameterSliders.size(); }
    TW_Slider* getParameterSlider (int index) const noexcept    { return parameterSliders[index]; }
    juce::DrawableButton& getLoadButton() noexcept              { return loadButton; }
    juce::DrawableButton& getViewButton() noexcept              { return viewButton; }
    juce::DrawableButton& getAutomationButton() noexcept        { return automationButton; }
    juce::DrawableButton& getSaveButton() noexcept              { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept            { return browseButton; }
    TW_Slider& getMixSlider() noexcept                          { return *mixSlider; }
    AudioLevelIndicator& getMeter() noexcept                    { return *meter; }
    PresetsComboBox& getPresets() noexcept                      { return *presets; }

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    juce::String getTooltip() override;

private:
    void dropContent();
    void layOutNative (InternalPlugin& native);
    void layOutHosted (juce::AudioPluginInstance& instance, int width, int height);
    void hideKnobs();

    std::unique_ptr<juce::Component> content;
    InternalPlugin* contentProcessor = nullptr;
    std::unique_ptr<AudioLevelIndicator> meter;
    std::unique_ptr<PresetsComboBox> presets;
    std::unique_ptr<TW_Slider> mixSlider;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageFitted };
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageFitted };
    juce::DrawableButton automationButton { "automation", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::OwnedArray<TW_Slider> parameterSliders;
    PluginReferencer* slotPointer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRowUI)
};
