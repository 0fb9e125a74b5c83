/*
 * Lets the user pick one of several vector icons from an asynchronous pop-up menu. addIconItem
 * fills three lists that share one index, mouseDown offers each item under its index plus one, and
 * handleMenuResult turns the result back into an index. getItemLayout alone decides the geometry,
 * and paint draws what it places.
 */
#include "gui/controls/TW_IconComboBox.h"

#include "gui/controls/ComboPainters.h"
#include "gui/editor/CustomMenuItem.h"
#include "gui/look/StyleSheet.h"

TW_IconComboBox::TW_IconComboBox (const juce::String& name)
    : WaveTypePicker (0)
{
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TW_IconComboBox::~TW_IconComboBox() = default;

void TW_IconComboBox::addIconItem (const juce::Drawable* icon, int id, const juce::String& text)
{
    // Added before the icon's type is known, so the lists stay equally long even for a drawable
    // that gives nothing to copy.
    auto* copy = icons.add (new juce::DrawablePath());

    if (auto* path = dynamic_cast<const juce::DrawablePath*> (icon))
    {
        copy->setPath (path->getPath());
        copy->setFill (path->getFill());
        copy->setStrokeFill (path->getStrokeFill());
        copy->setStrokeType (path->getStrokeType());
    }
    else if (auto* shape = dynamic_cast<const juce::DrawableShape*> (icon))
    {
        // Such a shape gives its fills but no outline, so the path stays empty and getItemLayout
        // places no icon beside a text.
        copy->setFill (shape->getFill());
        copy->setStrokeFill (shape->getStrokeFill());
    }

    itemTexts.add (text);
    // The size is read before the id is added, so the first item gets 1.
    itemIds.add (id == -1 ? itemIds.size() + 1 : id);
}

void TW_IconComboBox::handleMenuResult (int result)
{
    if (result == 0 || result - 1 == selectedIndex)
        return;

    setSelectedWaveType (result - 1);
}

void TW_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    juce::PopupMenu menu;

    // Results start at 1 because a dismissed menu returns 0.
    for (int i = 0; i < icons.size(); ++i)
        menu.addCustomItem (i + 1, std::make_unique<CustomMenuItem> (*icons[i], itemTexts[i], i == selectedIndex), nullptr, "title");

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (20, 30, getHeight()));

    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<TW_IconComboBox> (this)] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

TW_IconComboBox::ItemLayout TW_IconComboBox::getItemLayout() const
{
    const auto w = getWidth(), h = getHeight();
    ItemLayout layout;

    // paint relies on the empty layout to stop before it indexes the lists with an invalid
    // selection.
    if (w < 10 || h < 10 || ! juce::isPositiveAndBelow (selectedIndex, icons.size()))
        return layout;

    const auto s = (float) juce::jmax (0, h - 8);

    if (itemTexts[selectedIndex].isNotEmpty() && w > 35)
    {
        // The text starts at x = h even without an icon, so texts line up. A 100 by 24 box has a
        // 16 by 16 icon at (4, 4) and a text 76 wide from x = 24.
        if (icons[selectedIndex]->getPath().getBounds().getWidth() > 0.0f)
            layout.icon = { 4.0f, 4.0f, s, s };

        layout.text = { h, 0, w - h, h };
    }
    else
    {
        // With no text the icon fills the box less 4 pixels a side: 30 by 24 gives 22 by 16.
        layout.icon = { 4.0f, 4.0f, (float) juce::jmax (0, w - 8), s };
        layout.iconStretched = true;
    }

    return layout;
}

void TW_IconComboBox::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    if (getWidth() < 10 || getHeight() < 10)
        return;

    paintComboBackground (*this, g);

    const auto layout = getItemLayout();

    if (layout.icon.isEmpty() && layout.text.isEmpty())
        return;

    auto& icon = *icons[selectedIndex];

    if (! layout.icon.isEmpty())
        icon.drawWithin (g, layout.icon, layout.iconStretched ? juce::RectanglePlacement::stretchToFit
                                                              : juce::RectanglePlacement::centred, 1.0f);

    if (! layout.text.isEmpty())
    {
        g.setColour (StyleSheet::findColourOr (*this, StyleSheet::textColourId, juce::Colours::white));
        g.setFont (StyleSheet::makeKernedFont (12.0f));
        g.drawText (itemTexts[selectedIndex], layout.text, juce::Justification::centredLeft, true);
    }
}
