/*
 * Walks down a component's children and gathers, in the root's coordinates, the whole pixels that
 * opaque descendants cover once a transform lies on the way. collect carries the combined
 * transform and the ancestors' clip from level to level. excludeFrom takes the areas found out of
 * a context's clip, so it must run before the painting they are to spare.
 */
#include "gui/look/OpaqueCover.h"

#include <cmath>

namespace
{
    bool onlyScalesAndMoves (const juce::AffineTransform& t) noexcept
    {
        // Mirrored and collapsed scales are turned down too, as both factors must be above zero.
        return t.mat01 == 0.0f && t.mat10 == 0.0f && t.mat00 > 0.0f && t.mat11 > 0.0f;
    }

    /** The whole pixels inside an area. */
    juce::Rectangle<int> wholePixelsInside (juce::Rectangle<float> r) noexcept
    {
        // Rounded inwards, so pixels covered only in part stay out: 0.5 to 10.5 gives 1 to 10.
        const auto left = std::ceil (r.getX()), top = std::ceil (r.getY());
        const auto right = std::floor (r.getRight()), bottom = std::floor (r.getBottom());

        if (right <= left || bottom <= top)
            return {};

        return { (int) left, (int) top, (int) (right - left), (int) (bottom - top) };
    }

    void collect (const juce::Component& c, const juce::AffineTransform& toRoot, juce::Rectangle<float> clip,
                  bool transformed, juce::RectangleList<int>& covered)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || child->getAlpha() < 1.0f)
                continue;

            const auto childToRoot = juce::AffineTransform::translation ((float) child->getX(), (float) child->getY())
                                         .followedBy (child->getTransform())
                                         .followedBy (toRoot);

            // The child's whole subtree is skipped with it, even if a transform further down would
            // undo the rotation.
            if (! onlyScalesAndMoves (childToRoot))
                continue;

            const auto area = child->getLocalBounds().toFloat().transformedBy (childToRoot).getIntersection (clip);
            const auto throughTransform = transformed || child->isTransformed();

            if (area.isEmpty())
                continue;

            if (child->isOpaque())
            {
                if (throughTransform)
                    covered.add (wholePixelsInside (area));

                continue;
            }

            collect (*child, childToRoot, area, throughTransform, covered);
        }
    }
}

juce::RectangleList<int> OpaqueCover::underTransformedChildren (const juce::Component& c)
{
    juce::RectangleList<int> covered;
    collect (c, {}, c.getLocalBounds().toFloat(), false, covered);
    return covered;
}

void OpaqueCover::excludeFrom (juce::Graphics& g, const juce::Component& c)
{
    for (const auto& r : underTransformedChildren (c))
        g.excludeClipRegion (r);
}
