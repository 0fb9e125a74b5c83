#include "gui/look/DirectPixelRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
    std::atomic<juce::uint64> paintsMade { 0 };

    using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
    using EdgeTableRegion = juce::RenderingHelpers::ClipRegions<SavedState>::EdgeTableRegion;
    using RectangleListRegion = juce::RenderingHelpers::ClipRegions<SavedState>::RectangleListRegion;

    /** The edge table's callback: hands each span of the clip to the writer, in the picture's
        coordinates.
    */
    struct SpanFiller
    {
        SpanFiller (const juce::Image::BitmapData& d, juce::Point<int> o, DirectPixelRenderer::SpanWriter& w) noexcept
            : data (d), origin (o), writer (w) {}

        void setEdgeTableYPos (int y) noexcept
        {
            row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
            currentY = y;
        }

        void handleEdgeTablePixel (int x, int alpha) noexcept          { span (x, 1, alpha); }
        void handleEdgeTablePixelFull (int x) noexcept                 { span (x, 1, 255); }
        void handleEdgeTableLine (int x, int width, int alpha) noexcept { span (x, width, alpha); }
        void handleEdgeTableLineFull (int x, int width) noexcept       { span (x, width, 255); }

        void handleEdgeTableRectangle (int x, int y, int width, int height, int alpha) noexcept
        {
            for (int i = 0; i < height; ++i)
            {
                setEdgeTableYPos (y + i);
                span (x, width, alpha);
            }
        }

        void handleEdgeTableRectangleFull (int x, int y, int width, int height) noexcept
        {
            handleEdgeTableRectangle (x, y, width, height, 255);
        }

        void span (int x, int width, int alpha) noexcept
        {
            if (alpha > 0 && width > 0)
                writer.write (row + x, x - origin.x, currentY - origin.y, width, juce::jmin (alpha, 255));
        }

        const juce::Image::BitmapData& data;
        juce::Point<int> origin;
        DirectPixelRenderer::SpanWriter& writer;
        juce::PixelARGB* row = nullptr;
        int currentY = 0;
    };

    /** Hands the filler the spans of a clip of whole rectangles within an area: the same spans,
        row by row from the top and left to right along a row, as the edge table JUCE's blit
        would build for the area and cut the clip's gaps out of, without building it (whose
        cost grows with the gaps, however few of the area's pixels the clip leaves).
    */
    void fillRowByRow (const juce::RectangleList<int>& clip, juce::Rectangle<int> area, SpanFiller& filler)
    {
        std::vector<juce::Rectangle<int>> parts;
        juce::Rectangle<int> bounds;

        for (const auto& r : clip)
        {
            const auto part = r.getIntersection (area);

            if (! part.isEmpty())
            {
                parts.push_back (part);
                bounds = bounds.isEmpty() ? part : bounds.getUnion (part);
            }
        }

        std::sort (parts.begin(), parts.end(), [] (auto a, auto b) { return a.getX() < b.getX(); });

        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        {
            filler.setEdgeTableYPos (y);

            for (const auto& part : parts)
                if (y >= part.getY() && y < part.getBottom())
                    filler.span (part.getX(), part.getWidth(), 255);
        }
    }

    bool isOnlyTranslation (const juce::AffineTransform& t) noexcept
    {
        // The tolerance of JUCE's own renderer, which blits a picture under such a transform.
        constexpr auto tolerance = 0.002f;
        return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance
            && std::abs (t.mat00 - 1.0f) < tolerance && std::abs (t.mat11 - 1.0f) < tolerance;
    }
}

DirectPixelRenderer::DirectPixelRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& initialClip)
    : juce::LowLevelGraphicsSoftwareRenderer (image, origin, initialClip),
      paintNumber (++paintsMade)
{
}

juce::uint64 DirectPixelRenderer::paintNumberOf (juce::Graphics& g) noexcept
{
    const auto* renderer = dynamic_cast<const DirectPixelRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? renderer->paintNumber : 0;
}

std::optional<juce::Point<int>> DirectPixelRenderer::landingOf (juce::Graphics& g, juce::Point<int> at, float scale)
{
    const auto* renderer = dynamic_cast<const DirectPixelRenderer*> (&g.getInternalContext());
    return renderer != nullptr ? renderer->landing (at, scale) : std::nullopt;
}

std::optional<juce::Rectangle<int>> DirectPixelRenderer::clipAreaOf (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto* renderer = dynamic_cast<const DirectPixelRenderer*> (&g.getInternalContext());

    if (renderer == nullptr)
        return std::nullopt;

    // As the renderer's own clip to a rectangle works it out.
    const auto& transform = renderer->stack->transform;

    if (transform.isOnlyTranslated)
        return transform.translated (area);

    if (transform.isRotated)
        return std::nullopt;

    return transform.transformed (area);
}

bool DirectPixelRenderer::writeSpans (juce::Graphics& g, juce::Point<int> pictureSize, float scale, SpanWriter& writer)
{
    auto* renderer = dynamic_cast<DirectPixelRenderer*> (&g.getInternalContext());
    return renderer != nullptr && renderer->write (pictureSize, scale, writer);
}

std::optional<juce::Point<int>> DirectPixelRenderer::landing (juce::Point<int> at, float scale) const
{
    if (scale <= 0.0f)
        return std::nullopt;

    // As KeptLayer::drawPhysicalPicture draws it: through the inverse scale, at the nearest
    // whole pixel (what JUCE's renderer does with a low-quality draw that only translates).
    const auto t = stack->transform.getTransformWith (juce::AffineTransform::scale (1.0f / scale)
                                                          .translated ((float) at.x, (float) at.y));

    if (! isOnlyTranslation (t))
        return std::nullopt;

    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    return juce::Point<int> ((tx + 128) >> 8, (ty + 128) >> 8);
}

bool DirectPixelRenderer::write (juce::Point<int> pictureSize, float scale, SpanWriter& writer)
{
    auto& state = *stack;

    if (state.image.getFormat() != juce::Image::ARGB || state.fillType.colour.getAlpha() != 255 || state.transparencyLayerAlpha != 1.0f)
        return false;

    const auto origin = landing ({}, scale);

    if (! origin.has_value())
        return false;

    if (state.clip == nullptr)
        return true;   // nothing of it shows

    const auto area = juce::Rectangle<int> (origin->x, origin->y, pictureSize.x, pictureSize.y).getIntersection (state.image.getBounds());

    if (area.isEmpty())
        return true;

    const juce::Image::BitmapData data (state.image, juce::Image::BitmapData::readWrite);
    SpanFiller filler (data, *origin, writer);

    if (const auto* list = dynamic_cast<const RectangleListRegion*> (state.clip.get()))
    {
        fillRowByRow (list->clip, area, filler);
        return true;
    }

    // The clip within the picture's area, as JUCE's own blit works it out.
    const auto clipped = state.clip->applyClipTo (*new EdgeTableRegion (area));

    if (clipped == nullptr)
        return true;

    auto* region = dynamic_cast<EdgeTableRegion*> (clipped.get());

    if (region == nullptr)
        return false;

    region->edgeTable.iterate (filler);
    return true;
}
