/*
 * Turns a knob body once into a set of ready-made frames and supplies the pixel work for tinting
 * and blending knob layers. Callers share one cache through getInstance, fill it when it is not
 * yet filled, and then pick frames by angle. angleFor and frameIndexFor are inverses over the same
 * sweep, so a change to one must be made in the other.
 */
#include "gui/controls/SharedKnobCache.h"

#include <cmath>
#include <mutex>

KnobLayer::KnobLayer()
    : image (juce::Image::ARGB, 50, 50, true)
{
}

//==============================================================================
std::shared_ptr<SharedKnobCache> SharedKnobCache::getInstance()
{
    static juce::SpinLock lock;
    // Weak, so this function does not keep the cache alive; the lock makes looking and creating
    // one step, so two callers cannot each make a cache.
    static std::weak_ptr<SharedKnobCache> live;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = live.lock())
        return existing;

    auto made = std::make_shared<SharedKnobCache>();
    live = made;
    return made;
}

float SharedKnobCache::angleFor (float proportion) noexcept
{
    // Runs from 225 to 495 degrees; position 0.5 gives 360, straight up.
    return juce::MathConstants<float>::pi * 1.25f + proportion * juce::MathConstants<float>::pi * 1.5f;
}

int SharedKnobCache::frameIndexFor (float angle) noexcept
{
    const auto position = (angle - juce::MathConstants<float>::pi * 1.25f) / (juce::MathConstants<float>::pi * 1.5f);
    // A NaN or infinite angle gives frame 0, as rounding it has no defined result. Angle 0 gives
    // about -106, clamped to 0.
    return std::isfinite (position) ? juce::jlimit (0, numFrames - 1, (int) std::lround (position * (float) (numFrames - 1))) : 0;
}

void SharedKnobCache::fill (const juce::Image& body)
{
    const auto centre = (float) frameSize * 0.5f;

    for (int j = 0; j < numFrames; ++j)
    {
        // A new image each time: juce::Image is a shared handle, so reusing one would make all
        // frames show the same picture.
        juce::Image frame (juce::Image::ARGB, frameSize, frameSize, true);
        juce::Graphics g (frame);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (body, juce::AffineTransform::rotation (angleFor ((float) j / (float) (numFrames - 1)), centre, centre));
        frames[(size_t) j] = frame;
    }

    filled = true;
}

//==============================================================================
namespace KnobPixels
{
    void recolour (juce::Image& image, juce::Colour k)
    {
        if (! image.isValid())
            return;

        // With hue and saturation fixed, RGB scales with brightness: a premultiplied pixel of
        // brightness b and alpha a becomes unit(k) x b x a, and b x a is its largest channel.
        const auto kb = juce::jmax (k.getFloatRed(), k.getFloatGreen(), k.getFloatBlue());
        // Dividing by the largest channel removes k's own brightness: (1, 0.5, 0) and (0.5, 0.25,
        // 0) both give 256, 128, 0. Black gives zeros, which blackens the pixels but keeps their
        // alpha.
        const auto scale = [kb] (float c) { return kb > 0.0f ? (int) std::lround (256.0f * c / kb) : 0; };
        const int mr = scale (k.getFloatRed()), mg = scale (k.getFloatGreen()), mb = scale (k.getFloatBlue());

        juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < data.height; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));

            for (int x = 0; x < data.width; ++x)
            {
                auto& p = row[x];
                const int m = juce::jmax (p.getRed(), p.getGreen(), p.getBlue());
                // With those factors a pixel whose largest channel is 200 becomes 200, 100, 0.
                // Factors stop at 256, so no result exceeds 255.
                p.setARGB (p.getAlpha(), (juce::uint8) ((m * mr) >> 8), (juce::uint8) ((m * mg) >> 8), (juce::uint8) ((m * mb) >> 8));
            }
        }
    }

    void addInto (juce::Image& target, const juce::Image& source)
    {
        if (! target.isValid() || ! source.isValid())
            return;

        juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        // Counted in bytes, four per pixel, so both images must be ARGB; only the overlapping area
        // is touched.
        const auto width = juce::jmin (out.width, in.width) * 4;

        for (int y = 0; y < juce::jmin (out.height, in.height); ++y)
        {
            auto* d = out.getLinePointer (y);
            const auto* s = in.getLinePointer (y);

            // Alpha is added like the colours, and sums stop at 255: 200 plus 100 gives 255
            // instead of wrapping to 44.
            for (int i = 0; i < width; ++i)
                d[i] = (juce::uint8) juce::jmin (255, (int) d[i] + (int) s[i]);
        }
    }
}
