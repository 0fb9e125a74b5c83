/*
 * Makes standalone drawings from the default style sheet's icon slots. copyOf keeps the icon's own
 * fill and stroke, while painted takes only the path and applies the caller's colours; stroked is
 * painted with a transparent fill. Each call returns a new drawing that the caller owns.
 */
#include "gui/racks/RackIcons.h"

#include "gui/look/StyleSheet.h"

namespace RackIcons
{
    namespace
    {
        juce::Path pathOf (int slot)
        {
            if (auto* sheet = StyleSheet::getDefault())
                return sheet->getIconPath (slot);

            return {};
        }
    }

    // Never returns null: with no style sheet, or a slot outside 0 to numIcons - 1, the drawing is
    // simply empty.
    std::unique_ptr<juce::Drawable> copyOf (int slot)
    {
        auto d = std::make_unique<juce::DrawablePath>();

        if (auto* sheet = StyleSheet::getDefault())
        {
            if (slot >= 0 && slot < StyleSheet::numIcons)
            {
                const auto& icon = sheet->getIcon (slot);
                d->setPath (icon.getPath());
                d->setFill (icon.getFill());
                d->setStrokeFill (icon.getStrokeFill());
                d->setStrokeType (icon.getStrokeType());
            }
        }

        return d;
    }

    std::unique_ptr<juce::Drawable> painted (int slot, juce::Colour fill, std::optional<juce::Colour> stroke, float thickness)
    {
        auto d = std::make_unique<juce::DrawablePath>();
        d->setPath (pathOf (slot));
        d->setFill (fill);
        d->setStrokeFill (stroke.value_or (juce::Colours::transparentBlack));
        // Without a stroke colour the thickness is forced to 0, so the default of 1.0 has no
        // effect.
        d->setStrokeThickness (stroke.has_value() ? thickness : 0.0f);
        return d;
    }

    std::unique_ptr<juce::Drawable> stroked (int slot, juce::Colour stroke, float thickness)
    {
        return painted (slot, juce::Colours::transparentBlack, stroke, thickness);
    }

    void setImages (juce::DrawableButton& button, int slot)
    {
        auto normal = copyOf (slot);
        auto on = copyOf (slot);
        // The button makes its own copies, so these two may go out of scope here.
        button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }
}
