/*
 * Builds a grid of type buttons for an empty modulation slot and turns a click on one into a
 * change of that slot's source. Each button's click handler passes its type to applyType, which
 * finds the processor through the parent components, replaces the source at the slot's index and
 * then moves the links across. The counted reference in mod keeps the replaced source readable
 * until this editor is gone.
 */
#include "gui/mod_editors/BlankModUI.h"

#include "framework/processor/InternalPlugin.h"
#include "gui/look/StyleSheet.h"
#include "gui/mod_editors/ModSlotHost.h"

BlankModUI::BlankModUI (AutoMod& source)
    : mod (&source)
{
    struct Choice { const char* text; int iconSlot, type; };
    const Choice choices[] { { .text = "adsr",    .iconSlot = 84, .type = AutoMod::adsrType },
                             { .text = "lfo",     .iconSlot = 87, .type = AutoMod::lfoType },
                             { .text = "Audio",   .iconSlot = 59, .type = AutoMod::audioFollowerType },
                             { .text = "env fol", .iconSlot = 93, .type = AutoMod::envelopeFollowerType },
                             { .text = "Seq",     .iconSlot = 92, .type = AutoMod::sequencerType },
                             { .text = "Curve",   .iconSlot = 93, .type = AutoMod::curveType } };

    for (const auto& c : choices)
    {
        auto* selector = selectors.add (new ModTypeSelector (c.text, c.iconSlot, c.type));
        const auto type = c.type;
        // The type is captured by value because the table ends with the constructor; this stays
        // valid since the editor owns the buttons.
        selector->onClick = [this, type] { applyType (type); };
        addAndMakeVisible (selector);
    }
}

BlankModUI::~BlankModUI() = default;

bool BlankModUI::applyType (int type)
{
    // Looked up on each call, since the editor has no parent while it is being constructed.
    auto* host = findParentComponentOfClass<ModSlotHost>();
    auto* processor = host != nullptr ? host->getModSlotProcessor() : nullptr;

    if (processor == nullptr)
        return false;

    const auto index = processor->modulation.getMods().indexOf (mod.get());

    if (index < 0)
        return false;

    // The slot keeps its links: the new source takes over every link of the empty one.
    const auto links = mod->getLinks();
    // The links were copied above, so the copy holds whatever the swap does to the old source.
    processor->setModType (index, type);
    auto replacement = processor->modulation.getMod (index);

    // The change counts only if the index now holds a different source of the requested type;
    // otherwise no link is touched.
    if (replacement == nullptr || replacement == mod || replacement->getModType() != type)
        return false;

    // A link whose target is null is skipped; the others keep their scalar.
    for (const auto& link : links)
        if (auto* target = link.target.get())
            replacement->addLink (target, link.scalar);

    return true;
}

void BlankModUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void BlankModUI::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The largest square that fits both ways with 4 pixel gaps, never negative. At 200 x 100 the
    // height allows 48 and the width 64, so q is 48, left 24 and top 0.
    const auto q = juce::jmax (0.0f, juce::jmin ((h - 4.0f) / 2.0f, (w - 8.0f) / 3.0f));
    const auto step = q + 4.0f;
    const auto left = (w - (3.0f * q + 8.0f)) / 2.0f;
    const auto top = (h - (2.0f * q + 4.0f)) / 2.0f;

    // Row by row: button 4 is in column 1 of row 1, so at 200 x 100 it lands at (76, 52).
    for (int k = 0; k < selectors.size(); ++k)
        selectors[k]->setBounds (juce::Rectangle<float> (left + (float) (k % 3) * step, top + (float) (k / 3) * step, q, q).toNearestInt());
}

//==============================================================================
BlankModUI::ModTypeSelector::ModTypeSelector (const juce::String& buttonText, int slot, int type)
    : juce::TextButton (buttonText), iconSlot (slot), modType (type)
{
    setName (buttonText);
}

// Also reached when the parents change, because a component inherits its look-and-feel from them.
// With one that is not a StyleSheet the icon stays as it was.
void BlankModUI::ModTypeSelector::lookAndFeelChanged()
{
    if (auto* sheet = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        icon = sheet->getIcon (iconSlot).createCopy();

    repaint();
}

void BlankModUI::ModTypeSelector::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = getWidth(), h = getHeight();

    if (w < 20 || h < 20)
        return;

    const auto colourOr = [this] (int id, juce::Colour fallback) { return StyleSheet::findColourOr (*this, id, fallback); };

    g.setColour (colourOr (StyleSheet::secondaryFillColourId, juce::Colours::darkgrey));
    g.fillRect (getLocalBounds().reduced (2));

    g.setColour (colourOr (StyleSheet::textColourId, juce::Colours::white));
    g.setFont (StyleSheet::makeKernedFont (juce::jlimit (9.0f, 14.0f, (float) h / 6.0f)));
    g.drawText (getButtonText().toUpperCase(), juce::Rectangle<int> (0, 0, w, h / 3), juce::Justification::centred, true);

    // At 60 x 60 the name takes the top 20 pixels and the icon area is 48 x 28 at (6, 26).
    const auto third = juce::jmin (h, h / 3);
    const juce::Rectangle<float> iconArea (6.0f, (float) third + 6.0f, (float) juce::jmax (0, w - 12), (float) juce::jmax (0, h - third - 12));
    g.setColour (StyleSheet::fixedColour (*this, StyleSheet::darkGreyColourId));
    g.fillRect (iconArea);

    if (icon != nullptr && ! iconArea.isEmpty())
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    if (highlighted || isMouseOver())
    {
        g.setColour (colourOr (StyleSheet::accentColourId, juce::Colours::orange).withAlpha (0.5f));
        g.drawRect (getLocalBounds().toFloat(), 3.0f);
    }
}
