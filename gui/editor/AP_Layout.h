#pragma once

#include "gui/editor/MetronomeWidget.h"
#include "gui/look/ColorShiftingComponent.h"
#include "gui/look/KeptOverlay.h"
#include "gui/look/KeptPainting.h"
#include "gui/look/PollTimer.h"
#include "gui/windows/OnDemandTooltips.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;
class NotificationScreen;
class PresetQuickLaunch;
class PresetsComboBox;
class TW_Button;

/** The frame of every processor's editor: the 21-pixel top bar (power, "Live", automation
    toggle, extra controls of the panel, the preset box with previous and next, browse, save,
    refresh, favourites, the hidden tempo widget and the main menu) above the favourites strip,
    the processor's panel at its natural size and the 150-pixel automation and modulation panel.
    The layout sizes itself to what it shows; the editor scales it. Over everything it lays a
    see-through gradient and grain, which the kept layers of the processor's panel carry in their
    own pictures (KeptOverlay): a scope beneath them then costs one blend per frame, not two.

    Threads: message thread only.
*/
class AP_Layout : public ColorShiftingComponent,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener,
                  public juce::AudioProcessorListener,
                  public PollTimer,
                  public KeptOverlay
{
public:
    /** Main-menu item ids. */
    enum MenuItem
    {
        accountItem = 1, audioMidiItem, coloursItem, modsItem,
        showDebugItem = 6, refreshCurrentItem, refreshAllItem, downloadPacksItem, exportCurrentItem,
        exportPacksItem, noGraphPaintingItem, noAudioProcessingItem
    };

    AP_Layout (juce::Component* processorPanel, juce::AudioPluginInstance* processor);
    ~AP_Layout() override;

    void setTopBarVisible (bool shouldBeVisible);
    void setAutomationToolsOpen (bool shouldBeOpen);
    void setAutomationButtonVisible (bool shouldBeVisible);

    /** The main menu as it is shown now (items depend on the wrapper type and the account). */
    juce::PopupMenu buildMainMenu();

    /** The "Admin" sub-menu of the main menu (shown to the developer account only). */
    juce::PopupMenu buildAdminMenu();

    /** Whether an "Admin" item can run here (every one of them: the content rescans and exports,
        7..11, start the processor's content rescanner jobs 0..4).
    */
    static bool isAdminItemAvailable (int itemId) noexcept;
    void menuItemChosen (int itemId);

    /** Opens the device settings; does nothing in a plug-in wrapper. */
    void showAudioSettings();

    /** Whether the device settings item belongs in the menu of a wrapper type. */
    static bool offersAudioSettings (juce::AudioProcessor::WrapperType type) noexcept;

    /** One tick of the 100 ms indicator timer. */
    void updateIndicator();

    /** The seed this editor shows (the one it opened with, or its colour shifter's). */
    juce::Colour getSeed() const noexcept                    { return seed; }
    void setSeed (juce::Colour c) noexcept                  { seed = c; }

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override          {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void timerCallback() override                          { updateIndicator(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    juce::Component& getOverlayOwner() noexcept override    { return *this; }
    const juce::Image& getOverlayPicture (float scale, juce::uint64& version) override;

    //==============================================================================
    std::shared_ptr<MySharedData> sharedData;
    std::unique_ptr<juce::Component> processorPanel;
    std::unique_ptr<NotificationScreen> notificationScreen;
    MetronomeWidget metronome;
    std::unique_ptr<TW_Button> powerButton, liveButton;
    std::unique_ptr<juce::Component> modsPanel;
    juce::DrawableButton automationButton { "Automation Tools", juce::DrawableButton::ImageFitted };
    std::unique_ptr<PresetQuickLaunch> quickLaunch;
    juce::DrawableButton favouritesButton { "favorites", juce::DrawableButton::ImageFitted };
    juce::Array<juce::Component*> topBarExtras;
    InternalPlugin* processor = nullptr;
    bool topBarVisible = true;
    int indicatorState = 0;
    std::unique_ptr<PresetsComboBox> presetsBox;
    juce::TextButton nextButton { ">" }, previousButton { "<" };
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::DrawableButton refreshButton { "Refresh", juce::DrawableButton::ImageFitted };
    juce::Image backdrop;
    KeptPainting overlay { false };   // the backdrop and the grain at the screen's pixels
    juce::uint64 backdropGeneration = 0;
    bool backdropDirty = true;
    int windowX = 0, windowY = 0;
    float pixelScale = 1.0f;
    juce::TextButton debugButton { "DEBUG" };
    float naturalWidth = 300.0f, naturalHeight = 200.0f;
    std::unique_ptr<OnDemandTooltips> tooltips;
    bool miniView = false;

    /** How many times the top-bar backdrop was rendered (it is cached between). */
    int backdropRenders = 0;

private:
    void setButtonImage (juce::DrawableButton& button, int iconSlot);
    void layOutPresetGroup (int leftLimit);
    void openInScreen (const juce::String& title, juce::Component* content);
    void renderBackdrop (float scale);
    void bringOverlayUpToDate (float scale);
    bool mayLayersCarryOverlay() const;
    void findOverlayCarriers (juce::Component&);
    juce::Colour getEdgeColour() const;

    juce::Colour seed;
    bool laying = false;
    juce::Array<juce::Component::SafePointer<juce::Component>> overlayCarriers;   // their kept layers carry the overlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Layout)
};
