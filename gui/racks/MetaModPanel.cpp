/*
 * Turns a processor's meta sources into knobs and tracks which one is selected. rebuild fills
 * knobs, metaMods and heldMods in step, so one index serves all three, and selectedIndex is either
 * -1 or valid for them. A press on a knob moves the selection, which then decides the source
 * offered for linking and the highlight in paint. Layout depends on the collapsed state, so
 * rebuild finishes by calling resized.
 */
#include "gui/racks/MetaModPanel.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/controls/TW_Slider.h"
#include "gui/look/StyleSheet.h"
#include "gui/racks/PanelButtons.h"

MetaModPanel::MetaModPanel (InternalPlugin* processorToShow)
    : ModSourcePanel (processorToShow, { "MetaModPanel", "<<", ">>", "linkMeta", "Link this meta knob to a slider or knob" })
{
}

MetaModPanel::~MetaModPanel() = default;

//==============================================================================
void MetaModPanel::rebuild()
{
    if (processor == nullptr)
        return;

    const auto list = processor->modulation.getMods (ModulationLists::metaList);

    if (list.size() == knobs.size())
        return;

    // Knobs go first because each was built on its source's meta member; heldMods goes last
    // because its references keep the sources behind the plain pointers in metaMods alive.
    knobs.clear();
    metaMods.clear();
    heldMods.clear();

    for (int i = 0; i < list.size(); ++i)
    {
        auto* meta = dynamic_cast<MetaMod*> (list.getObjectPointerUnchecked (i));

        // Skipping the entry before any array is touched keeps the indices paired; the knob's name
        // still counts the position in the list.
        if (meta == nullptr)
            continue;

        heldMods.add (meta);
        metaMods.add (meta);

        auto* knob = knobs.add (new TW_Slider (meta->meta));
        knob->forceKnob = true;
        const auto name = "Meta " + juce::String (i + 1);

        if (knob->getName() != name)
        {
            knob->setName (name);
            knob->updateNameLabel();
        }

        addAndMakeVisible (knob);
    }

    // A shorter list can leave the old selection past the end, so it falls back to none.
    if (! juce::isPositiveAndBelow (selectedIndex, metaMods.size()))
        selectedIndex = -1;

    // addAndMakeVisible has just shown the new knobs; in a collapsed panel this call hides them
    // again.
    resized();
}

//==============================================================================
void MetaModPanel::resized()
{
    collapseButton.setBounds (2, 2, 16, 16);

    if (collapsed)
    {
        for (auto* knob : knobs)
            knob->setVisible (false);

        linkButton.setVisible (false);
        return;
    }

    linkButton.setBounds (getWidth() - 18, 2, 16, 16);

    auto area = getLocalBounds().reduced (4);
    area.removeFromTop (juce::jmin (22, area.getHeight()));

    const auto n = knobs.size();

    if (n > 0)
    {
        // Rounds up so that an odd last knob gets its own row. For five knobs in a 100 x 200 panel
        // the area is 92 x 170 at (4, 26), giving 3 rows, g = 56, k = 46 and s = 38; knob 3 lands
        // at (54, 91).
        const auto rows = (n + 1) / 2;
        const auto g = area.getHeight() / rows;
        const auto k = area.getWidth() / 2;
        const auto s = juce::jlimit (30, 50, juce::jmin (g, k) - 8);

        for (int j = 0; j < n; ++j)
        {
            auto* knob = knobs.getUnchecked (j);
            knob->setBounds (area.getX() + (j % 2) * k + (k - s) / 2, area.getY() + (j / 2) * g + (g - s) / 2, s, s);
            knob->setVisible (true);
        }
    }

    refreshLinkButton();
}

AutoMod* MetaModPanel::getLinkSource() const
{
    // With nothing selected the index is -1 and there is no source to link.
    return juce::isPositiveAndBelow (selectedIndex, metaMods.size()) ? metaMods[selectedIndex] : nullptr;
}

//==============================================================================
void MetaModPanel::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    auto area = getLocalBounds().reduced (4);
    PanelButtons::paintPanel (g, *this, "META", collapsed, 0.25f, 0.3f, 0.5f,
                              { area.getX(), area.getY() + 4, area.getWidth(), juce::jmin (area.getHeight(), 14) });

    if (! collapsed && juce::isPositiveAndBelow (selectedIndex, knobs.size()))
    {
        auto* knob = knobs.getUnchecked (selectedIndex);

        if (knob->isVisible())
        {
            g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.15f));
            // Child components paint after their parent, so this shows as a 2 px rim around the
            // knob and not over it.
            g.fillRoundedRectangle (knob->getBounds().expanded (2).toFloat(), 3.0f);
        }
    }
}

//==============================================================================
bool MetaModPanel::ownsSource (const AutoMod& source) const
{
    // The cast gives null for another kind of source, and metaMods holds no nulls, so the answer
    // is then false. The const_cast only serves the pointer comparison.
    return metaMods.contains (const_cast<MetaMod*> (dynamic_cast<const MetaMod*> (&source)));
}

bool MetaModPanel::refusesTarget (juce::Component& slider, const AutoMod& source) const
{
    // The armed knob itself is only selected, never linked to itself.
    const auto k = knobs.indexOf (dynamic_cast<TW_Slider*> (&slider));
    return k >= 0 && metaMods[k] == &source;
}

void MetaModPanel::globalMouseDown (const juce::MouseEvent& e)
{
    if (collapsed)
    {
        // A press on the collapse button is left out, so it does not expand the panel from here.
        if (e.originalComponent != &collapseButton && isShowing())
            setCollapsed (false);

        return;
    }

    const auto k = knobs.indexOf (dynamic_cast<TW_Slider*> (ModLinkTools::findSliderAt (e.originalComponent)));

    if (k < 0)
        return;

    selectedIndex = k;

    // While link mode is active the shared selection stays as it is, so pressing a knob here does
    // not replace the source being linked.
    if (! sharedData->linkModeActive)
        sharedData->setSelectedMod (metaMods[k]);

    refreshLinkButton();
    repaint();
}
