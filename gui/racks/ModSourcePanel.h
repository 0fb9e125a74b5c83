#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "gui/racks/ModLinkTools.h"

class InternalPlugin;

/** What the source panels of a modulation row share: the processor whose sources they show, a
    button that collapses the panel to a 20 px strip (its arrow pointing the way the panel opens
    or closes), and a link button that arms link mode for the panel's chosen source. The link
    button shows only while the panel is open and has a source; it is lit while link mode is on
    for that source. The panel takes part in linking through the process-wide link router from
    construction to destruction.

    Threads: message thread only.
*/
class ModSourcePanel : public ColorShiftingComponent,
                       protected ModLinkTools::Client
{
public:
    ~ModSourcePanel() override;

    bool isCollapsed() const noexcept                           { return collapsed; }
    void setCollapsed (bool shouldBeCollapsed);

    juce::TextButton& getCollapseButton() noexcept              { return collapseButton; }
    juce::DrawableButton& getLinkButton() noexcept              { return linkButton; }

protected:
    /** The two arrows of the collapse button and the link button's name and tooltip. */
    struct Labels
    {
        const char* panelName;
        const char* arrowWhenOpen;
        const char* arrowWhenCollapsed;
        const char* linkButtonName;
        const char* linkTooltip;
    };

    ModSourcePanel (InternalPlugin* processor, const Labels& labels);

    /** The source the link button arms now, or null when the panel has none chosen. */
    virtual AutoMod* getLinkSource() const = 0;

    void refreshLinkButton();

    /** Lays out the modulation row the panel sits in again (its width follows collapsed). */
    void relayOutRow();

    InternalPlugin* const processor;
    bool collapsed = false;
    juce::TextButton collapseButton;
    juce::DrawableButton linkButton;

private:
    InternalPlugin* getLinkProcessor() const override           { return processor; }
    void linkModeEnded (AutoMod&) override;
    void linkStateChanged() override                            { refreshLinkButton(); }
    void linkClicked();

    const Labels labels;

    JUCE_DECLARE_NON_COPYABLE (ModSourcePanel)
};
