/*
 * Runs the collapse and link buttons common to the source panels. A link click writes the shared
 * link-mode state and the selection, then tells the router's clients, and each panel derives its
 * button's look from that shared state. When a link press ends the mode, linkModeEnded clears both
 * again.
 */
#include "gui/racks/ModSourcePanel.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/ModRow.h"
#include "gui/racks/PanelButtons.h"

ModSourcePanel::ModSourcePanel (InternalPlugin* processorToShow, const Labels& panelLabels)
    : processor (processorToShow),
      collapseButton (panelLabels.arrowWhenOpen),
      linkButton (panelLabels.linkButtonName, juce::DrawableButton::ImageFitted),
      labels (panelLabels)
{
    setName (labels.panelName);

    PanelButtons::setUpCollapseButton (collapseButton);
    collapseButton.onClick = [this] { setCollapsed (collapseButton.getToggleState()); };
    addAndMakeVisible (collapseButton);

    PanelButtons::setUpLinkButton (linkButton, labels.linkTooltip);
    linkButton.onClick = [this] { linkClicked(); };
    addChildComponent (linkButton);

    ModLinkTools::Router::getInstance().addClient (this);
}

ModSourcePanel::~ModSourcePanel()
{
    // The router keeps plain pointers to its clients, so the panel must leave before it is gone.
    ModLinkTools::Router::getInstance().removeClient (this);
}

//==============================================================================
void ModSourcePanel::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    // Sends no notification, because the button's click handler calls this method and would be
    // triggered again.
    collapseButton.setToggleState (collapsed, juce::dontSendNotification);
    collapseButton.setButtonText (collapsed ? labels.arrowWhenCollapsed : labels.arrowWhenOpen);
    resized();
    // The panel's width is set by the row, which reads isCollapsed, so collapsed must already hold
    // the new value.
    relayOutRow();
    repaint();
}

void ModSourcePanel::relayOutRow()
{
    if (auto* row = findParentComponentOfClass<ModRow>())
        row->resized();
}

//==============================================================================
void ModSourcePanel::refreshLinkButton()
{
    auto* source = getLinkSource();

    if (source == nullptr)
    {
        linkButton.setVisible (false);
        return;
    }

    linkButton.setVisible (! collapsed);
    linkButton.setToggleState (sharedData->linkModeActive && sharedData->getSelectedMod() == source,
                               juce::dontSendNotification);
}

void ModSourcePanel::linkClicked()
{
    auto* source = getLinkSource();

    if (source == nullptr)
        return;

    // The button's toggle state decides whether this click arms or disarms; either way the source
    // becomes the selected one.
    sharedData->linkModeActive = linkButton.getToggleState();
    sharedData->linkModeColour = findColour (StyleSheet::textColourId);
    sharedData->linkSourceIsAudioRate = false;
    sharedData->setSelectedMod (source);
    refreshLinkButton();
    ModLinkTools::Router::getInstance().notifyLinkStateChanged();
}

void ModSourcePanel::linkModeEnded (AutoMod&)
{
    // The flag and selection are cleared before refreshLinkButton, which reads them and would
    // otherwise light the button again.
    sharedData->linkModeActive = false;
    sharedData->setSelectedMod (nullptr);
    linkButton.setToggleState (false, juce::dontSendNotification);
    refreshLinkButton();
}
