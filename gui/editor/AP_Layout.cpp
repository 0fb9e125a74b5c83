/*
 * Builds the view around a processor's panel: a top bar of buttons, an optional quick-launch
 * strip, the panel at its natural size and an optional mods panel beneath. The constructor creates
 * the controls and takes the natural size from the panel; resized() then places everything and
 * sets the layout's own size from the content, so toggles and menu items change their state first
 * and call resized() afterwards. Button clicks go to the processor, open a screen or show the main
 * menu, whose result returns through menuItemChosen(). Painting ends with a translucent overlay
 * over the children, made from a small gradient picture plus grain, kept between paints and shared
 * with the panel's kept layers. Flags in the shared data drive the debug and admin switches.
 */
#include "gui/editor/AP_Layout.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/account/AccountUI.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/PresetSavePanel.h"
#include "gui/controls/PanelNames.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/controls/TW_Button.h"
#include "gui/editor/AudioSettingsLayout.h"
#include "gui/editor/ColorShifter.h"
#include "gui/editor/CustomMenuItem.h"
#include "gui/editor/ModsPanel.h"
#include "gui/editor/ModulationRackHolder.h"
#include "gui/editor/NotificationScreen.h"
#include "gui/editor/PresetQuickLaunch.h"
#include "gui/editor/Screen.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/NoiseTexture.h"
#include "gui/look/StyleSheet.h"
#include "gui/windows/SettingsWindow.h"

namespace
{
    // The bar ends at y = 2 + 21 = 23, and resized() starts the panel at 25, so two pixels stay
    // free between them.
    constexpr int barY = 2, barH = 21, modsHeight = 150;

    // Only the outline shows, because the fill is transparent. The outer radius of 10 around (10,
    // 10) keeps the path inside a 20 by 20 square before the stroke is added.
    juce::DrawablePath makeStarIcon()
    {
        juce::Path star;
        star.addStar ({ 10.0f, 10.0f }, 5, 5.0f, 10.0f, 0.0f);
        juce::DrawablePath icon;
        icon.setPath (star);
        icon.setStrokeThickness (2.0f);
        icon.setStrokeFill (juce::FillType (StyleSheet::fixedColour (StyleSheet::favouriteColourId)));
        icon.setFill (juce::FillType (juce::Colours::transparentBlack));
        return icon;
    }

    // Copies the path, fills and stroke into a new drawable, so the caller can keep or hand on the
    // result without touching the look-and-feel's own icon. Without a default look-and-feel the
    // result is an empty drawable.
    juce::DrawablePath iconOf (int slot)
    {
        juce::DrawablePath copy;

        if (auto* sheet = StyleSheet::getDefault())
        {
            auto& icon = sheet->getIcon (slot);
            copy.setPath (icon.getPath());
            copy.setFill (icon.getFill());
            copy.setStrokeFill (icon.getStrokeFill());
            copy.setStrokeType (icon.getStrokeType());
        }

        return copy;
    }
}

//==============================================================================
AP_Layout::AP_Layout (juce::Component* panel, juce::AudioPluginInstance* processorToEdit)
    : sharedData (MySharedData::getInstance()),
      processor (dynamic_cast<InternalPlugin*> (processorToEdit))
{
    setName ("AP_Layout");
    setOpaque (true);   // its paint fills it: what lies beneath (the window) is not painted

    // Kept as the colour the "Colors" item starts from when the look-and-feel in force has no seed
    // colour of its own.
    if (auto* sheet = StyleSheet::getDefault())
        seed = sheet->findColour (StyleSheet::seedColourId);

    if (processor != nullptr)
    {
        modsPanel.reset (createModsPanel (*processor));
        notificationScreen = std::make_unique<NotificationScreen> (processor);
        addChildComponent (*notificationScreen);

        PanelNames::set (processor->enabledParam, "Power");
        powerButton = std::make_unique<TW_Button> (&processor->enabledParam);
        // The panel follows the parameter's value, not the button's toggle state, so any value
        // other than 0 leaves it enabled.
        powerButton->onClick = [this]
        {
            if (processorPanel != nullptr && processor != nullptr)
                processorPanel->setEnabled (processor->enabledParam.getPlainValue() != 0.0f);
        };
        liveButton = std::make_unique<TW_Button> (&processor->liveParam);

        // The two switches draw the look-and-feel's power and "Live" icons unless given others.
        if (auto* sheet = StyleSheet::getDefault())
            for (const auto& [param, slot] : { std::pair<MidiParam*, int> { &processor->enabledParam, 0 }, { &processor->liveParam, 2 } })
                if (param->getValueObject()->icon.isEmpty())
                    param->getValueObject()->setIcon (sheet->getIconPath (slot));

        addAndMakeVisible (*powerButton);
        addAndMakeVisible (*liveButton);
    }
    else
    {
        // An empty component stands in when there is no processor, because resized() uses
        // modsPanel without a null check.
        modsPanel = std::make_unique<juce::Component>();
    }

    addAndMakeVisible (automationButton);
    // The button flips its own state before its listeners are called, so resized(), run from
    // buttonClicked(), already reads the new state.
    automationButton.setClickingTogglesState (true);
    setButtonImage (automationButton, 94);
    automationButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::automationColourId));
    automationButton.setColour (juce::TextButton::textColourOffId, StyleSheet::fixedColour (*this, StyleSheet::automationColourId));
    automationButton.setColour (juce::TextButton::textColourOnId, StyleSheet::fixedColour (*this, StyleSheet::automationColourId).withMultipliedLightness (2.0f));
    automationButton.addListener (this);
    automationButton.setTooltip ("Automation & Mods");
    addChildComponent (*modsPanel);
    addChildComponent (metronome);

    tooltips = std::make_unique<OnDemandTooltips> (700);

    // A local drawable is enough here: setImages() makes its own copy.
    const auto star = makeStarIcon();
    favouritesButton.setImages (&star);
    favouritesButton.setClickingTogglesState (true);
    favouritesButton.addListener (this);
    addAndMakeVisible (favouritesButton);

    quickLaunch = std::make_unique<PresetQuickLaunch> (processor);
    addChildComponent (*quickLaunch);
    setRepaintsOnMouseActivity (true);

    // The layout owns the panel from here on.
    processorPanel.reset (panel);

    if (processorPanel != nullptr)
    {
        addAndMakeVisible (*processorPanel);
        // This walk finds the kept layers that exist in the panel at this moment, so the panel has
        // to be fully built before it is passed in.
        findOverlayCarriers (*processorPanel);
    }

    setWantsKeyboardFocus (false);

    presetsBox = std::make_unique<PresetsComboBox> (processorToEdit);
    addAndMakeVisible (*presetsBox);

    for (auto* b : { &nextButton, &previousButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        // Clicking does not toggle these buttons, so they stay "on" and are drawn in their on
        // colours. The same holds for the save, menu and browse buttons below.
        b->setToggleState (true, juce::dontSendNotification);
    }

    nextButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    nextButton.setTooltip ("Next Preset");
    previousButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    previousButton.setTooltip ("Previous Preset");

    const auto bothSides = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    setButtonImage (saveButton, 20);
    saveButton.setConnectedEdges (bothSides);
    saveButton.setTooltip ("Save preset");
    saveButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (refreshButton);
    setButtonImage (refreshButton, 91);
    refreshButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    refreshButton.setWantsKeyboardFocus (false);
    refreshButton.setConnectedEdges (bothSides);
    refreshButton.setTooltip ("Refresh\nRefresh this preset from the server");
    refreshButton.addListener (this);

    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
    setButtonImage (menuButton, 45);
    menuButton.setConnectedEdges (bothSides);
    // With an alpha of 0 the permanently "on" menu button shows no background behind its icon.
    menuButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::goldColourId).withAlpha (0.0f));
    menuButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (browseButton);
    browseButton.addListener (this);
    setButtonImage (browseButton, 78);
    browseButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    browseButton.setTooltip ("Browse presets");
    browseButton.setToggleState (true, juce::dontSendNotification);

    debugButton.addListener (this);
    debugButton.setColour (juce::TextButton::buttonColourId, StyleSheet::fixedColour (*this, StyleSheet::warningColourId));
    debugButton.setColour (juce::TextButton::buttonOnColourId, StyleSheet::fixedColour (*this, StyleSheet::warningColourId));

    setTopBarVisible (true);

    if (processorToEdit != nullptr)
        processorToEdit->addListener (this);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    startTimer (100);

    // The panel's size on arrival is the natural size, with a floor of 300 by 200 that also serves
    // when there is no panel. It has to be read before the first resized(), which sets the panel's
    // bounds from these two values.
    naturalWidth = (float) juce::jmax (300, processorPanel != nullptr ? processorPanel->getWidth() : 0);
    naturalHeight = (float) juce::jmax (200, processorPanel != nullptr ? processorPanel->getHeight() : 0);
    setSize ((int) naturalWidth, (int) naturalHeight);
    resized();
}

AP_Layout::~AP_Layout()
{
    // Stopped first, so that no timer callback can arrive while the members are being taken down.
    stopTimer();

    // The layers were given this layout as their overlay in findOverlayCarriers(). They must let
    // go of it before the overlay picture and the layout disappear. An entry may be null by now,
    // hence the check.
    for (auto& c : overlayCarriers)
        if (c != nullptr)
            if (auto* layer = KeptLayer::of (*c))
                layer->setOverlay (nullptr);

    if (processor != nullptr)
        processor->removeListener (this);

    tooltips = nullptr;
}

void AP_Layout::setButtonImage (juce::DrawableButton& button, int iconSlot)
{
    const auto icon = iconOf (iconSlot);
    button.setImages (&icon);
}

//==============================================================================
void AP_Layout::setTopBarVisible (bool shouldBeVisible)
{
    // Remembered because resized() applies it again on each full pass and uses it to decide what
    // the tempo widget must keep clear of. The power, live, automation and menu buttons are not
    // affected by it.
    topBarVisible = shouldBeVisible;

    for (auto* c : std::initializer_list<juce::Component*> { presetsBox.get(), &nextButton, &previousButton, &refreshButton,
                                                             &browseButton, &saveButton, &favouritesButton })
        if (c != nullptr)
            c->setVisible (shouldBeVisible);
}

// A panel with its own rack is told directly; for any other panel the button's toggle state is
// what makes resized() show the mods panel. The state is therefore set before resized(), and
// without a notification, so that it does not come back through buttonClicked().
void AP_Layout::setAutomationToolsOpen (bool shouldBeOpen)
{
    if (auto* holder = dynamic_cast<ModulationRackHolder*> (processorPanel.get()))
        holder->setModulationRackShown (shouldBeOpen);

    automationButton.setToggleState (shouldBeOpen, juce::dontSendNotification);
    resized();
}

void AP_Layout::setAutomationButtonVisible (bool shouldBeVisible)
{
    automationButton.setVisible (shouldBeVisible);
}

//==============================================================================
void AP_Layout::resized()
{
    // In the compact view the panel covers the parent's whole area and is raised above the bar.
    // The pass ends here, so the layout's own size and the other controls keep their last values.
    if (miniView)
    {
        if (processorPanel != nullptr)
        {
            processorPanel->setBounds (0, 0, getParentWidth(), getParentHeight());
            processorPanel->toFront (false);
        }

        return;
    }

    setTopBarVisible (topBarVisible);
    const auto W = getWidth();

    if (powerButton != nullptr)
    {
        powerButton->setBounds (4, barY, 21, barH);
        liveButton->setBounds (25, barY, 21, barH);
    }

    // The power button spans 4 to 25 and the live button 25 to 46; a gap of 16 puts this one at
    // 62, with its right edge at 83. The position is the same when there is no processor and the
    // first two are absent.
    automationButton.setBounds (25 + 21 + 16, barY, 21, barH);

    // x: the right edge of the controls on the left.
    auto x = automationButton.getRight();

    // The first extra stands 8 pixels off the automation button and the others touch their
    // neighbour. Each keeps the width it came with, so that width must be set before this runs.
    for (int i = 0; i < topBarExtras.size(); ++i)
    {
        auto* extra = topBarExtras.getUnchecked (i);
        extra->setBounds (i == 0 ? x + 8 : x, barY, extra->getWidth(), barH);
        x = extra->getRight();
    }

    // Placed before the preset group and the tempo widget, since both take their right limit from
    // this button's position.
    menuButton.setBounds (W - 21 - 4, barY, 21, barH);
    layOutPresetGroup (x);

    // The tempo widget takes up to 130 pixels left of the menu, never over the preset group.
    if (metronome.isVisible())
    {
        // With the bar's preset group hidden, the limit is the last control on the left. If
        // nothing is left between that limit and the menu button, the width becomes 0, not
        // negative.
        const auto left = juce::jmax (menuButton.getX() - 130, (topBarVisible ? favouritesButton.getRight() : x) + 4);
        metronome.setBounds (left, barY, juce::jmax (0, menuButton.getX() - left), barH);
    }

    if (sharedData->showDebug.load())
    {
        addAndMakeVisible (debugButton);
        debugButton.setBounds (W - 40, 30, 35, 21);
        debugButton.setAlwaysOnTop (true);

        // Called directly because setBounds() further down calls the panel's resized() only when
        // its size changes, and here it usually keeps the natural size.
        if (processorPanel != nullptr)
            processorPanel->resized();
    }

    quickLaunch->setVisible (favouritesButton.getToggleState());
    auto panelTop = 25;

    if (quickLaunch->isVisible())
    {
        // The strip runs from y = 25 to 60, which moves the panel down from 25 to 62.
        quickLaunch->setBounds (4, 25, W - 8, 35);
        panelTop = quickLaunch->getBottom() + 2;
    }

    // The panel gets its natural size whatever the layout's current size is. Scaling to the window
    // is left to the editor around the layout.
    if (processorPanel != nullptr)
        processorPanel->setBounds (4, panelTop, (int) naturalWidth, (int) naturalHeight);

    const auto panelBottom = panelTop + (int) naturalHeight;
    // A panel with its own rack shows its modulation there, so the separate mods panel stays
    // hidden for it even while the button is on.
    modsPanel->setVisible (automationButton.getToggleState() && dynamic_cast<ModulationRackHolder*> (processorPanel.get()) == nullptr);
    auto contentBottom = panelBottom + 4;

    if (modsPanel->isVisible())
    {
        // For a panel 400 high without the quick-launch strip, panelBottom is 425, the mods panel
        // runs from 431 to 581 and the content ends at 583. With the mods panel closed the content
        // ends at 429.
        modsPanel->setBounds (4, panelBottom + 4 + 2, W - 8, modsHeight);
        contentBottom = modsPanel->getBottom() + 2;
    }

    if (notificationScreen != nullptr)
        notificationScreen->setBounds (getLocalBounds());

    // The gradient depends on the layout's width, height and place on the screen, so any full
    // layout pass makes it out of date.
    backdropDirty = true;
    // Four pixels on each side of the panel: a natural width of 600 gives 608. Neither value
    // depends on the current size, so the resized() that setSize() sets off arrives at the same
    // numbers and the recursion stops there. Keep it so when adding content.
    const auto wanted = juce::Point<int> ((int) naturalWidth + 8, contentBottom);

    if (getWidth() != wanted.x || getHeight() != wanted.y)
        setSize (wanted.x, wanted.y);
}

void AP_Layout::layOutPresetGroup (int leftLimit)
{
    // Centred on the layout (the box at W / 2 - 50) where it fits; in a narrow layout it moves
    // left as far as the controls before it, then the box gives up width (down to 30 pixels).
    constexpr int boxWidth = 100, minBoxWidth = 30;
    // The widths in the order of the setBounds() calls below: next button 21, gap 4, browse, save
    // and refresh 3 * 21, gap 8, favourites 21, which makes 117. Change both together.
    constexpr int beforeBox = 21, afterBox = 21 + 4 + 3 * 21 + 8 + 21;
    // A shown tempo widget keeps room for its tap button and tempo.
    const auto rightLimit = menuButton.getX() - 4 - (metronome.isVisible() ? MetronomeWidget::minimumWidth + 4 : 0);

    // In a layout 608 wide this gives 304 - 50 - 21 = 233, and the group ends at 233 + 21 + 100 +
    // 117 = 471.
    auto left = getWidth() / 2 - 50 - beforeBox;
    auto box = boxWidth;

    if (left + beforeBox + box + afterBox > rightLimit)
    {
        // Example: a width of 308 with no extras and no tempo widget has leftLimit 83 and
        // rightLimit 279. Centred, the group would run from 83 to 321. It can't start before 87,
        // so left is 87 and the box shrinks to 279 - 87 - 21 - 117 = 54, which ends the group at
        // exactly 279.
        left = juce::jmax (leftLimit + 4, rightLimit - (beforeBox + box + afterBox));
        box = juce::jmax (minBoxWidth, rightLimit - left - beforeBox - afterBox);
    }

    previousButton.setBounds (left, barY, 21, barH);
    presetsBox->setBounds (previousButton.getRight(), barY, box, barH);
    nextButton.setBounds (presetsBox->getRight(), barY, 21, barH);
    browseButton.setBounds (nextButton.getRight() + 4, barY, 21, barH);
    saveButton.setBounds (browseButton.getRight(), barY, 21, barH);
    refreshButton.setBounds (saveButton.getRight(), barY, 21, barH);
    favouritesButton.setBounds (refreshButton.getRight() + 8, barY, 21, barH);
}

//==============================================================================
void AP_Layout::buttonClicked (juce::Button* b)
{
    if (b == &automationButton)
    {
        // A panel with its own rack shows or hides it (its own buttons may have moved it since).
        if (auto* holder = dynamic_cast<ModulationRackHolder*> (processorPanel.get()))
            setAutomationToolsOpen (! holder->isModulationRackShown());
        else
            resized();
    }
    else if (b == &favouritesButton)
    {
        // The toggle state has already changed; resized() shows or hides the quick-launch strip
        // from it and moves the panel to match.
        resized();
    }
    else if (b == &refreshButton)
    {
        if (processor != nullptr)
            processor->reloadCurrentPreset();
    }
    else if (b == &nextButton)
    {
        if (processor != nullptr)
            processor->loadNextPreset();
    }
    else if (b == &previousButton)
    {
        if (processor != nullptr)
            processor->loadPreviousPreset();
    }
    else if (b == &saveButton)
    {
        openInScreen ("Save Preset", new PresetSavePanel (processor));
        resized();
    }
    else if (b == &browseButton)
    {
        openInScreen ((processor != nullptr ? processor->getName() : juce::String()) + " Presets", new PresetBrowserLayout (processor));
    }
    else if (b == &menuButton)
    {
        // The menu returns at once and reports later, when this layout may already be deleted. The
        // safe pointer then reads null and the choice is dropped.
        buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                                       [safe = juce::Component::SafePointer<AP_Layout> (this)] (int result)
                                       {
                                           if (safe != nullptr)
                                               safe->menuItemChosen (result);
                                       });
    }

    repaint();
}

void AP_Layout::openInScreen (const juce::String& title, juce::Component* content)
{
    new Screen (new SettingsWindow (title, content, 1.25f, processor), nullptr);
}

// True for the standalone program and for a processor created outside any plug-in wrapper. Inside
// a host the audio and MIDI devices belong to the host, so a VST3 instance, for example, gets
// false.
bool AP_Layout::offersAudioSettings (juce::AudioProcessor::WrapperType type) noexcept
{
    return type == juce::AudioProcessor::wrapperType_Standalone || type == juce::AudioProcessor::wrapperType_Undefined;
}

juce::PopupMenu AP_Layout::buildMainMenu()
{
    juce::PopupMenu menu;

    const auto add = [&menu] (int id, const char* title, const char* text, int iconSlot)
    {
        menu.addCustomItem (id, std::make_unique<CustomMenuItem> (iconOf (iconSlot), text, false), nullptr, title);
    };

    add (accountItem, "Account", "My Account", 53);

    // Without a processor the item is offered too; showAudioSettings() applies the same condition.
    if (processor == nullptr || offersAudioSettings (processor->wrapperType))
        add (audioMidiItem, "Audio & Midi", "Audio & Midi", 89);

    add (coloursItem, "Colors", "Colors", 88);
    add (modsItem, "Mods", "Mix Mods", 94);

    if (sharedData->isDeveloperAccount())
    {
        auto icon = iconOf (85);
        menu.addSubMenu ("Admin", buildAdminMenu(), true, icon.createCopy(), false, 0);
    }

    return menu;
}

// An inclusive range test on the ids, so it relies on the admin items being numbered without
// strangers between the first and the last. buildAdminMenu() greys out an item for which this
// returns false.
bool AP_Layout::isAdminItemAvailable (int itemId) noexcept
{
    // Every item runs: the rescans and exports start the processor's content rescanner.
    return itemId >= showDebugItem && itemId <= noAudioProcessingItem;
}

juce::PopupMenu AP_Layout::buildAdminMenu()
{
    juce::PopupMenu admin;
    auto colour = StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white);

    for (const auto& [id, text] : { std::pair<int, const char*> { showDebugItem, "Show Debug" },
                                    { refreshCurrentItem, "Refresh Current Preset" },
                                    { refreshAllItem, "Refresh All Presets" },
                                    { downloadPacksItem, "Download All Pack Presets" },
                                    { exportCurrentItem, "Export Current" },
                                    { exportPacksItem, "Export All Packs" } })
    {
        admin.addColouredItem (id, text, colour, isAdminItemAvailable (id));
        // Each entry is turned by 0.02 of the colour circle from the one before, so the sixth is
        // 0.1 away from the text colour. A white or grey text colour has no saturation, so there
        // the entries look alike.
        colour = colour.withRotatedHue (0.02f);
    }

    // The tick shows the shared flag as it is while the menu is being built; choosing the item
    // flips the flag in menuItemChosen().
    admin.addColouredItem (noGraphPaintingItem, "No Graph Painting", StyleSheet::fixedColour (*this, StyleSheet::warningColourId), true, sharedData->noGraphPainting.load());
    admin.addColouredItem (noAudioProcessingItem, "No Audio Processing", StyleSheet::fixedColour (*this, StyleSheet::warningColourId), true, sharedData->noAudioProcessing.load());
    return admin;
}

void AP_Layout::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case accountItem:
            openInScreen ("My Account", new AccountUI (processor));
            break;

        case audioMidiItem:
            showAudioSettings();
            break;

        case coloursItem:
        {
            auto* shifter = new ColorShifter (StyleSheet::findColourOr (*this, StyleSheet::seedColourId, seed));
            // The picker calls back later, so the layout is held through a safe pointer and not
            // through a plain "this".
            shifter->onApply = [safe = juce::Component::SafePointer<AP_Layout> (this)] (juce::Colour c)
            {
                if (safe != nullptr)
                    safe->setSeed (c);
            };
            shifter->setVisible (true);
            addAndMakeVisible (shifter);
            shifter->setBounds (getWidth() / 2 - 75, 0, 150, 150);
            // Focus can only go to a component that is on screen, so this comes after adding the
            // picker and giving it bounds.
            shifter->grabKeyboardFocus();
            break;
        }

        case modsItem:
            // This item opens the tools and leaves them open when chosen again; closing them is up
            // to the automation button.
            setAutomationToolsOpen (true);
            break;

        case showDebugItem:
            // The extra view is optional: a processor may return null, and the debug flag below is
            // flipped either way.
            if (processor != nullptr)
                if (auto* view = processor->createExtraView())
                    openInScreen ("DEBUG", view);

            sharedData->showDebug = ! sharedData->showDebug.load();

            // Needed above all when the flag goes off: resized() calls the panel's resized()
            // itself only while the flag is on, and unchanged bounds do not set it off either.
            if (processorPanel != nullptr)
                processorPanel->resized();

            resized();
            break;

        case noGraphPaintingItem:
            sharedData->noGraphPainting = ! sharedData->noGraphPainting.load();
            break;

        case noAudioProcessingItem:
            sharedData->noAudioProcessing = ! sharedData->noAudioProcessing.load();
            break;

        case refreshCurrentItem:
        case refreshAllItem:
        case downloadPacksItem:
        case exportCurrentItem:
        case exportPacksItem:
            // The content rescanner's jobs 0..4, in the items' order.
            if (processor != nullptr)
                processor->startContentRescan (itemId - refreshCurrentItem);

            break;

        default:
            // Dismissing the menu (0) does nothing.
            break;
    }
}

void AP_Layout::showAudioSettings()
{
    // Repeats the menu's condition, so a call that does not come through the menu opens nothing
    // inside a host.
    if (processor != nullptr && ! offersAudioSettings (processor->wrapperType))
        return;

    openInScreen ("Audio & Midi", new AudioSettingsLayout());
}

//==============================================================================
void AP_Layout::updateIndicator()
{
    if (processor != nullptr)
    {
        const auto live = processor->liveParam.getPlainValue();
        const auto enabled = processor->enabledParam.getPlainValue();

        // indicatorState records what was last asked to be painted: 2 for live, 1 for switched
        // off, 0 for on and not live. While the processor stays on and not live, further calls
        // cause no repaint.
        if (live == 1.0f && indicatorState != 2)
        {
            indicatorState = 2;
            repaint();
        }
        else if (enabled == 0.0f && indicatorState != 1)
        {
            indicatorState = 1;
            repaint();
        }
        else if (live != 1.0f && enabled != 0.0f && indicatorState != 0)
        {
            indicatorState = 0;
            repaint();
        }
    }

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);

    // A component is not told when the window around it moves, so the window's position is
    // compared with the last one seen. The gradient leans towards the middle of the display and
    // has to be rendered again after a move.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
    {
        const auto at = top->getScreenPosition();

        if (at.x != windowX || at.y != windowY)
        {
            windowX = at.x;
            windowY = at.y;
            backdropDirty = true;
            repaint();
        }
    }
}

//==============================================================================
void AP_Layout::paint (juce::Graphics& g)
{
    pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    shiftColoursFromParent();
    g.fillAll (StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black));
}

// Live takes precedence over switched off when both apply. A transparent result means there is no
// glow, and paintOverChildren() then skips that step; this is also the answer without a processor.
juce::Colour AP_Layout::getEdgeColour() const
{
    if (processor == nullptr)
        return juce::Colours::transparentBlack;

    if (processor->liveParam.getPlainValue() == 1.0f)
        return processor->liveParam.getValueObject()->getColour();

    if (processor->enabledParam.getPlainValue() == 0.0f)
        return processor->enabledParam.getValueObject()->getColour();

    return juce::Colours::transparentBlack;
}

// Renders the gradient at a fraction of the layout's size, which is cheap and loses little because
// it is smooth. At scale 0.5 a layout of 608 by 429 becomes 304 by 214. Each side is at least one
// pixel, so the image stays valid for an empty layout.
void AP_Layout::renderBackdrop (float scale)
{
    const auto W = getWidth();
    const auto size = juce::Point<int> (juce::jmax (1, (int) ((float) W * scale)), juce::jmax (1, (int) ((float) getHeight() * scale)));
    backdrop = juce::Image (juce::Image::ARGB, size.x, size.y, true);
    ++backdropRenders;

    const auto background = StyleSheet::findColourOr (*this, StyleSheet::backgroundColourId, juce::Colours::black);
    // The strength of the outer colours grows with the width: 0 below 500, then linearly up to 0.5
    // at 800. A width of 650 gives 150 * 0.5 / 300 = 0.25.
    const auto s = W >= 800 ? 0.5f : W >= 500 ? (float) (W - 500) * 0.5f / 300.0f : 0.0f;
    const auto k = background.withAlpha (s).withMultipliedBrightness (0.5f).withRotatedHue (0.1f);

    // The offset from the layout's centre to the centre of its display; it stays zero while the
    // layout is not showing. Half of it moves the gradient's centre: a layout 400 pixels left of
    // the middle gets its highlight 200 pixels to the right of its own centre.
    auto m = juce::Point<float>();

    if (isShowing())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            m = (display->userArea.getCentre() - getScreenBounds().getCentre()).toFloat();

    const auto z = getBounds().getCentre().toFloat();
    const auto p1 = (z + m * 0.5f) * scale;

    // A radial gradient from p1 outwards, with positions scaled to the small image. The centre is
    // almost clear, and the last two colours carry the strength s, so in a layout narrower than
    // 500 the rim is fully transparent.
    juce::ColourGradient gradient (StyleSheet::fixedColour (*this, StyleSheet::whiteColourId).withAlpha (0.01f), p1, k, p1 + z * scale, true);
    gradient.addColour (0.5, background.withAlpha (0.025f));
    gradient.addColour (0.8, background.withAlpha (s * 0.66f).withRotatedHue (0.05f));

    juce::Graphics bg (backdrop);
    bg.setGradientFill (gradient);
    bg.fillAll();
    backdropDirty = false;
}

// The order matters: first the dimming of a processor that is off, then the edge glow, and the
// overlay last, on top of both. mayLayersCarryOverlay() depends on this order.
void AP_Layout::paintOverChildren (juce::Graphics& g)
{
    const auto W = (float) getWidth();

    if (processor != nullptr && processor->enabledParam.getPlainValue() == 0.0f)
    {
        g.setColour (StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::darkgrey).withAlpha (0.33f));
        // Starts at y = 24, below the bar, so the power button that switches the processor back on
        // is not dimmed.
        g.fillRect (juce::Rectangle<float> (0.0f, 24.0f, W, (float) getHeight() - 24.0f));
    }

    const auto c = getEdgeColour();

    if (! c.isTransparent() && liveButton != nullptr)
    {
        const auto top = (float) liveButton->getBottom() + 1.0f;
        // The gradient starts at the top of the layout, but the strip is filled from y = 24 to 34.
        // With the button's bottom at 23 the strip therefore begins about 0.7 of the way down, at
        // an alpha near 0.07, and fades to 0 at its lower edge.
        juce::ColourGradient edge (c.withAlpha (0.25f), 0.0f, 0.0f, c.withAlpha (0.0f), 0.0f, (float) liveButton->getBottom() + 11.0f, false);
        edge.addColour (0.5, c.withAlpha (0.25f * 0.5f));
        edge.addColour (0.7, c.withAlpha (0.25f * 0.3f));
        g.setGradientFill (edge);
        g.fillRect (juce::Rectangle<float> (0.0f, top, W, 10.0f));

        const auto live = processor->liveParam.getPlainValue() == 1.0f;
        // Frames the power button, or the power and live buttons together while live: from (4, 2,
        // 21, 21) to (2, 0, 25, 25), or to (2, 0, 46, 25). The frame is drawn with the glow's
        // gradient, which is still set. A visible colour implies a processor, so both buttons
        // exist.
        auto area = (live ? powerButton->getBounds().getUnion (liveButton->getBounds()) : powerButton->getBounds()).toFloat().expanded (2.0f);
        area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
        g.drawRoundedRectangle (area, 8.0f, 2.25f);
    }

    // The small render, brought to the screen's pixels with the grain over it, is kept: each
    // paint then only blends the kept picture over its clip, less what the panel's kept layers
    // carry of it.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Must come before getNumPaintings() is read below, because that count is the version by which
    // the layers' copies are matched with the current overlay.
    bringOverlayUpToDate (scale);

    // The pixels where the overlay has already been blended in from below. It is translucent, so
    // drawing it there again would double its effect.
    juce::RectangleList<int> carried;

    if (mayLayersCarryOverlay())
    {
        for (auto& carrier : overlayCarriers)
            if (auto* layer = carrier != nullptr ? KeptLayer::of (*carrier) : nullptr)
                carried.add (layer->getOverlaidPixels ((juce::uint64) overlay.getNumPaintings(), scale));

        for (auto* under : backdrops)
            carried.add (under->getPixelsOverlaidBy (g, (juce::uint64) overlay.getNumPaintings(), scale));
    }

    // The dimming and the glow leave translucent fills set, and an image is drawn with the opacity
    // of the current fill.
    g.setOpacity (1.0f);
    overlay.drawExcept (g, carried);
}

// Works in two stages: the small gradient is rendered when it is out of date, then the picture in
// screen pixels is made from it. Both paintOverChildren() and getOverlayPicture() come through
// here, so whichever runs first does the work.
void AP_Layout::bringOverlayUpToDate (float scale)
{
    pixelScale = scale;
    // A display with two or more pixels per layout pixel gets the smaller render: a layout 608
    // wide uses 152 pixels there and 304 otherwise. A change of this factor shows up below as a
    // different width.
    const auto backdropScale = pixelScale >= 2.0f ? 0.25f : 0.5f;
    const auto wantedWidth = juce::jmax (1, (int) ((float) getWidth() * backdropScale));

    if (backdropDirty || ! backdrop.isValid() || backdrop.getWidth() != wantedWidth)
    {
        renderBackdrop (backdropScale);
        // Passed to the overlay below, so that a new gradient counts as a change even when scale
        // and size are the same.
        ++backdropGeneration;
    }

    overlay.bringUpToDate (scale, getWidth(), getHeight(), backdropGeneration, getLocalBounds(), [this] (juce::Graphics& picture)
    {
        picture.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        picture.drawImage (backdrop, getLocalBounds().toFloat());
        // The grain goes into the full-size picture and not into the small gradient, where the
        // enlargement would blur it.
        NoiseTexture::fill (picture, pixelScale);
        ++backdropRenders;
    });
}

// When this is false, paintOverChildren() draws the overlay over the whole clip itself and
// getOverlayPicture() hands out an empty picture. Otherwise a layer's copy would lie beneath the
// dimming or the glow.
bool AP_Layout::mayLayersCarryOverlay() const
{
    // The dimming of a disabled processor and the edge glow lie between the children and the
    // overlay.
    return processor == nullptr
        || (processor->enabledParam.getPlainValue() != 0.0f && processor->liveParam.getPlainValue() != 1.0f);
}

// Gives the overlay at the given scale, together with the version that paintOverChildren() later
// compares. The result refers to the layout's own picture, so a later update can change it. With
// an empty result, version is left as it was.
const juce::Image& AP_Layout::getOverlayPicture (float scale, juce::uint64& version)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const juce::Image none;

    if (! mayLayersCarryOverlay() || getWidth() <= 0 || getHeight() <= 0)
        return none;

    bringOverlayUpToDate (scale);
    version = (juce::uint64) overlay.getNumPaintings();
    return overlay.getPicture();
}

// Walks down the tree and stops at the first kept layer in each branch, so a layer nested inside
// another one is not registered. The destructor uses the list to detach the layers again.
void AP_Layout::findOverlayCarriers (juce::Component& c)
{
    if (auto* layer = KeptLayer::of (c))
    {
        layer->setOverlay (this);
        overlayCarriers.add (&c);
        return;
    }

    for (auto* child : c.getChildren())
        findOverlayCarriers (*child);
}

//==============================================================================
bool AP_Layout::keyPressed (const juce::KeyPress& key)
{
    // Without a panel the key counts as unused and can travel on to the parent.
    return processorPanel != nullptr && processorPanel->keyPressed (key);
}

bool AP_Layout::keyStateChanged (bool isKeyDown)
{
    // While a text field has the focus, keys are for typing and must not reach the parameters or
    // the panel.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr || processor == nullptr)
        return false;

    // Handles releases: on any change of the keyboard, each parameter whose trigger key is not
    // down is told so, including those whose key was not down before. The panel is asked
    // afterwards, and its answer decides whether the change counts as used.
    for (auto* p : processor->params)
    {
        const auto key = p->getKeyTrigger();

        if (key.isValid() && ! key.isCurrentlyDown())
            p->handleKeyTrigger (key, false);
    }

    return processorPanel != nullptr && processorPanel->keyStateChanged (isKeyDown);
}
