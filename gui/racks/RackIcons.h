#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** Icon drawings of the racks, taken from the look-and-feel's icon slots. */
namespace RackIcons
{
    /** A copy of an icon as the look-and-feel draws it (empty without the product's look). */
    std::unique_ptr<juce::Drawable> copyOf (int slot);

    /** The icon's path with a fill and an optional stroke. */
    std::unique_ptr<juce::Drawable> painted (int slot, juce::Colour fill, std::optional<juce::Colour> stroke = {},
                                             float thickness = 1.0f);

    /** The icon's path, transparent, stroked in one colour. */
    std::unique_ptr<juce::Drawable> stroked (int slot, juce::Colour stroke, float thickness);

    /** Gives a button the icon as its normal and normal-on images. */
    void setImages (juce::DrawableButton& button, int slot);
}
