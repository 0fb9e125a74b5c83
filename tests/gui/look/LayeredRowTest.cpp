/*
 * Checks row composition and direct span writing bit for bit against other ways of reaching the
 * same pixels. Random opaque and translucent pictures, made from fixed seeds so that a failure
 * repeats, are the input. Composed rows are held against JUCE's own drawing, and the fast passes
 * against their plain counterparts over many widths and starts. The last test runs one clipped,
 * scaled painting through DirectPixelRenderer and through JUCE's software renderer, then compares
 * the two whole images.
 */
#include "gui/look/DirectPixelRenderer.h"
#include "gui/look/KeptLayer.h"
#include "gui/look/LayeredRow.h"
#include "support/PictureDifference.h"

#include <gtest/gtest.h>

#include <vector>

namespace LayeredRowTestHelpers
{
    /** An opaque picture of random colours. */
    juce::Image makeOpaque (int w, int h, juce::Random& random)
    {
        // The memory is left uncleared, as the loops below set every pixel of it.
        juce::Image picture (juce::Image::RGB, w, h, false, juce::SoftwareImageType());

        // nextInt spans all 32 bits, so the alpha bits come out random too and the OR forces them
        // to 255: 0x12345678 becomes 0xff345678.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

        return picture;
    }

    /** A translucent (premultiplied) picture of random colours and alphas, with the extremes
        (clear, opaque) among them.
    */
    juce::Image makeTranslucent (int w, int h, juce::Random& random)
    {
        juce::Image picture (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        // Raw access stores premultiplied values as they are; setPixelAt would take a Colour and
        // premultiply it.
        const juce::Image::BitmapData data (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                // Of eight picks, 0 gives a clear pixel, 1 an opaque one and the other six an
                // alpha from 0 to 255, so both extremes turn up often even in a single row.
                const auto pick = random.nextInt (8);
                const auto alpha = (juce::uint8) (pick == 0 ? 0 : pick == 1 ? 255 : random.nextInt (256));
                // A premultiplied channel must not exceed its alpha. nextInt leaves out its upper
                // limit, so alpha 128 asks for nextInt (129) and gets 0 to 128.
                const auto channel = [&] { return (juce::uint8) (alpha == 0 ? 0 : random.nextInt (alpha + 1)); };
                reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (alpha, channel(), channel(), channel());
            }
        }

        return picture;
    }

    // The pointers are good only while the BitmapData they came from lives. Callers add pixel
    // counts to them, which relies on software images packing RGB into three bytes and ARGB into
    // four, as PixelRGB and PixelARGB do.
    const juce::PixelRGB* rowOf (const juce::Image::BitmapData& d, int y)   { return reinterpret_cast<const juce::PixelRGB*> (d.getLinePointer (y)); }
    const juce::PixelARGB* rowOfArgb (const juce::Image::BitmapData& d, int y) { return reinterpret_cast<const juce::PixelARGB*> (d.getLinePointer (y)); }
}

TEST (LayeredRow, IsWhatJuceMakesOfAnOpaquePictureWithATranslucentOneOverIt)
{
    using namespace LayeredRowTestHelpers;
    juce::Random random (16);
    // 333 is 41 eights and 5 over, so a row does not end on an eight-pixel step.
    const int w = 333, h = 7;
    const auto lower = makeOpaque (w, h, random), upper = makeTranslucent (w, h, random);

    // The first round passes a null upper row, which stands for no picture on top and leaves only
    // the turning of RGB into opaque ARGB to compare.
    for (const auto withUpper : { false, true })
    {
        SCOPED_TRACE (withUpper ? "with a translucent picture over it" : "the opaque picture alone");

        // The opaque picture covers the whole cleared image, so the translucent one is blended
        // over opaque pixels, as in compose.
        juce::Image expected (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (expected);
            g.drawImageAt (lower, 0, 0);

            if (withUpper)
                g.drawImageAt (upper, 0, 0);
        }

        juce::Image composed (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData below (lower, juce::Image::BitmapData::readOnly), above (upper, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData out (composed, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < h; ++y)
                LayeredRow::compose (reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y)), rowOf (below, y),
                                     withUpper ? rowOfArgb (above, y) : nullptr, w);
        }

        EXPECT_EQ (countDifferingPixels (composed, expected), 0);
    }
}

TEST (LayeredRow, TheFastPassGivesThePlainOnesBitsAtEveryWidthAndStart)
{
    using namespace LayeredRowTestHelpers;
    juce::Random random (7);
    // The farthest read is width 130 from start 3, which ends at pixel 133, inside the 140 made
    // here.
    const auto lower = makeOpaque (140, 1, random), upper = makeTranslucent (140, 1, random);
    const juce::Image::BitmapData below (lower, juce::Image::BitmapData::readOnly), above (upper, juce::Image::BitmapData::readOnly);

    // Widths around the eight-pixel steps and the tail the fast pass leaves to the plain one.
    for (const auto width : { 1, 7, 8, 9, 10, 11, 17, 18, 31, 64, 101, 130 })
    {
        // Starting 1 or 3 pixels in moves the RGB row by 3 or 9 bytes but the ARGB row by 4 or 12,
        // so the passes meet differently aligned sources.
        for (const auto start : { 0, 1, 3 })
        {
            for (const auto withUpper : { false, true })
            {
                SCOPED_TRACE ("width " + std::to_string (width) + " from " + std::to_string (start) + (withUpper ? " with" : " without"));
                // Each output holds exactly width pixels, so neither pass may write beyond the
                // width it is given.
                std::vector<juce::PixelARGB> fast ((size_t) width), plain ((size_t) width);
                const auto* u = withUpper ? rowOfArgb (above, 0) + start : nullptr;

                LayeredRow::compose (fast.data(), rowOf (below, 0) + start, u, width);
                LayeredRow::composePlain (plain.data(), rowOf (below, 0) + start, u, width);

                for (int x = 0; x < width; ++x)
                    ASSERT_EQ (fast[(size_t) x].getNativeARGB(), plain[(size_t) x].getNativeARGB()) << "pixel " << x;
            }
        }
    }
}

// The pass that lays a translucent row over the blend of two stretched rows, eight pixels at a
// time, against the pixel-by-pixel one; and with all the weight on one row it is compose over
// that row.
TEST (LayeredRow, TheFastBlendedPassGivesThePlainOnesBitsAtEveryWidthStartAndWeight)
{
    using namespace LayeredRowTestHelpers;
    juce::Random random (9);
    const auto upper = makeTranslucent (140, 1, random);
    const juce::Image::BitmapData above (upper, juce::Image::BitmapData::readOnly);
    std::vector<std::uint32_t> rowA (140), rowB (140);

    for (size_t x = 0; x < rowA.size(); ++x)
    {
        rowA[x] = 0xff000000u | (std::uint32_t) random.nextInt (0x1000000);
        // Every ninth pixel is white, to have channels at their maximum. Nine steps through the
        // places of a group of eight: pixels 0, 9, 18 up to 63 fall on places 0, 1, 2 up to 7.
        rowB[x] = x % 9 == 0 ? 0xffffffffu : 0xff000000u | (std::uint32_t) random.nextInt (0x1000000);
    }

    // The weight runs from 0, all on rowA, to 256, all on rowB; 1 and 255 sit just inside those
    // ends.
    for (const auto weight : { 0u, 1u, 77u, 128u, 255u, 256u })
    {
        for (const auto width : { 1, 7, 8, 9, 17, 31, 64, 101, 130 })
        {
            for (const auto start : { 0, 3 })
            {
                for (const auto withUpper : { false, true })
                {
                    SCOPED_TRACE ("weight " + std::to_string (weight) + ", width " + std::to_string (width) + " from "
                                  + std::to_string (start) + (withUpper ? " with" : " without"));
                    std::vector<juce::PixelARGB> fast ((size_t) width), plain ((size_t) width);
                    const auto* u = withUpper ? rowOfArgb (above, 0) + start : nullptr;

                    LayeredRow::composeBlended (fast.data(), rowA.data() + start, rowB.data() + start, weight, u, width);
                    LayeredRow::composeBlendedPlain (plain.data(), rowA.data() + start, rowB.data() + start, weight, u, width);

                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ (fast[(size_t) x].getNativeARGB(), plain[(size_t) x].getNativeARGB()) << "pixel " << x;

                    // A weight in between has no single source row to compare with, so only the
                    // two ends go on to the check below.
                    if (weight != 0 && weight != 256)
                        continue;

                    // All the weight on one row: that row, opaque, composed.
                    const auto& whole = weight == 0 ? rowA : rowB;
                    std::vector<juce::PixelRGB> lower ((size_t) width);
                    std::vector<juce::PixelARGB> composed ((size_t) width);

                    for (int x = 0; x < width; ++x)
                        {
                        // The start is applied here, so lower begins at index 0. Each cast keeps
                        // the low byte: 0xff204080 gives red 0x20, green 0x40 and blue 0x80.
                        const auto p = whole[(size_t) (start + x)];
                        lower[(size_t) x].setARGB (255, (juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p);
                    }

                    LayeredRow::composePlain (composed.data(), lower.data(), u, width);

                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ (fast[(size_t) x].getNativeARGB(), composed[(size_t) x].getNativeARGB()) << "pixel " << x;
                }
            }
        }
    }
}

TEST (DirectPixelRenderer, WritesWhereJuceWouldDrawAPictureOfPhysicalPixels)
{
    using namespace LayeredRowTestHelpers;
    juce::Random random (3);

    // An opaque picture written span by span through a clip with a hole, at the scales of a
    // grown editor and from origins off whole pixels, against JUCE's own draw of it.
    struct Case { float scale; juce::Point<int> origin; };
    // At 1.25 the origin (5, 3) lands on physical (6.25, 3.75), so the view's edges fall inside
    // pixels.
    const Case cases[] = { { 1.0f, { 3, 2 } }, { 1.25f, { 5, 3 } }, { 1.4375f, { 7, 1 } }, { 2.0f, { 2, 2 } }, { 2.5f, { 3, 5 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        const juce::Rectangle<int> view (c.origin.x, c.origin.y, 61, 43);
        // Rounded up to cover the view's last partial pixel: at 1.25, 61 x 43 becomes 76.25 x
        // 53.75 and the picture 77 x 54.
        const auto picture = makeOpaque ((int) std::ceil (61.0f * c.scale), (int) std::ceil (43.0f * c.scale), random);

        const auto paint = [&] (juce::LowLevelGraphicsContext& context, bool direct)
        {
            juce::Graphics g (context);
            // The order matters: the view and the hole are given in coordinates before the origin
            // moves, and setOrigin comes last so that the picture's corner meets the view's. Moved
            // earlier, it would shift both clips by the origin a second time.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.reduceClipRegion (view);
            g.excludeClipRegion ({ c.origin.x + 9, c.origin.y + 7, 13, 11 });
            g.setOrigin (c.origin);

            // Serves each span from the picture: x and y index its physical pixels, and the
            // coverage is handed on so that partly covered edges blend with what is already there.
            struct Copy : public DirectPixelRenderer::SpanWriter
            {
                explicit Copy (const juce::Image& p) : data (p, juce::Image::BitmapData::readOnly) {}

                void write (juce::PixelARGB* dest, int x, int y, int width, int coverage) noexcept override
                {
                    LayeredRow::composeCovered (dest, reinterpret_cast<const juce::PixelRGB*> (data.getPixelPointer (x, y)), nullptr, width, coverage);
                }

                const juce::Image::BitmapData data;
            } copy (picture);

            if (direct)
                return DirectPixelRenderer::writeSpans (g, { picture.getWidth(), picture.getHeight() }, c.scale, copy);

            KeptLayer::drawPhysicalPicture (g, picture, c.scale);
            return true;
        };

        // A half-transparent ground makes the comparison cover blending into pixels that are not
        // opaque.
        const auto background = juce::Colour (0x80406080);
        juce::Image written (juce::Image::ARGB, 200, 160, false, juce::SoftwareImageType()), drawn (written.createCopy());
        written.clear (written.getBounds(), background);
        drawn.clear (drawn.getBounds(), background);

        DirectPixelRenderer renderer (written, {}, juce::RectangleList<int> (written.getBounds()));
        ASSERT_TRUE (paint (renderer, true)) << "the renderer writes the picture itself";

        juce::LowLevelGraphicsSoftwareRenderer plain (drawn);
        paint (plain, false);

        // The whole images are compared, so the hole and the surroundings of the view must have
        // kept the background as well.
        EXPECT_EQ (countDifferingPixels (written, drawn), 0);
    }
}
