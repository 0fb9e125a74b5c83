#include "gui/look/KeptOverlay.h"

#include <cmath>

namespace
{
    /** Where a translated picture lands: the renderer rounds a move to whole pixels so. */
    int landingPixel (float position) noexcept
    {
        return ((int) (position * 256.0f) + 128) >> 8;
    }

    /** The whole pixels certainly inside an area at a scale, whatever rounding the renderer's
        clip of it brings: a thousandth of a pixel in from each edge.
    */
    juce::Rectangle<int> pixelsInside (juce::Rectangle<int> area, float scale) noexcept
    {
        constexpr auto margin = 0.001f;
        const auto left = (int) std::ceil ((float) area.getX() * scale + margin);
        const auto top = (int) std::ceil ((float) area.getY() * scale + margin);
        const auto right = (int) std::floor ((float) area.getRight() * scale - margin);
        const auto bottom = (int) std::floor ((float) area.getBottom() * scale - margin);
        return { left, top, juce::jmax (0, right - left), juce::jmax (0, bottom - top) };
    }
}

std::optional<KeptOverlay::Placement> KeptOverlay::placementOf (const juce::Component& layer, const juce::Component& owner, float scale)
{
    // The layer's area in the coordinates of each component on the way up, until the owner's.
    auto area = layer.getLocalBounds();
    juce::Array<const juce::Component*> between;

    for (auto* c = &layer; c != &owner; c = c->getParentComponent())
    {
        auto* parent = c->getParentComponent();

        if (parent == nullptr || ! c->isVisible() || c->getAlpha() < 1.0f || c->isTransformed())
            return std::nullopt;

        area += c->getPosition();
        between.add (c);

        for (auto i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
            if (auto* later = parent->getChildComponent (i); later->isVisible() && later->getBoundsInParent().intersects (area))
                return std::nullopt;
    }

    // What shows of it: inside its own bounds and each parent's, which clip it.
    const auto picture = juce::Rectangle<int> (landingPixel ((float) area.getX() * scale), landingPixel ((float) area.getY() * scale),
                                               (int) std::ceil ((float) layer.getWidth() * scale),
                                               (int) std::ceil ((float) layer.getHeight() * scale));
    auto pixels = picture.getIntersection (pixelsInside (owner.getLocalBounds(), scale));
    auto origin = area.getPosition();

    for (auto* c : between)
    {
        pixels = pixels.getIntersection (pixelsInside (c->getLocalBounds() + origin, scale));
        origin -= c->getPosition();
    }

    return Placement { picture.getPosition(), pixels };
}
