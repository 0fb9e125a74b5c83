/*
 * Draws the newest samples of a queue as a fading trace. paint and hasNewFrame both pull samples
 * through takeSamples into one circular ring, buildTrace unrolls it from the oldest value to the
 * newest, and paint strokes the result over a faded copy of the previous picture, alternating
 * between two images. The counter quietPaints links them: takeSamples clears it on a signal, paint
 * raises it, and hasNewFrame stops asking for frames once it reaches quietPaintsUntilSteady.
 */
#include "gui/graphs/OscScope.h"

#include "gui/graphs/PictureFade.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <cmath>

namespace
{
    constexpr float silence = 1.0e-4f;
}

OscScope::TraceLook OscScope::traceLook (float peak) noexcept
{
    // A peak of 1 gives d = 0.5, so brightness 0.75, saturation 0.7 and a hue turn of 0.1; d stops
    // growing at a peak of 2.
    const auto d = juce::jlimit (0.2f, 1.0f, peak * 0.5f);
    return { d, 0.5f * d + 0.5f, 0.6f * d + 0.4f, 0.2f * d };
}

OscScope::OscScope (LockFreeQueue::Ptr q)
    : queue (std::move (q)),
      feed (DisplayFeed::forQueues ({ queue }))
{
    for (auto& image : images)
        image = makeUnbackedNativeImage (juce::Image::ARGB, 500, 100, true);

    ring.assign (512, 0.0f);
    incoming.assign (maxRing, 0.0f);
    // destinations keeps a raw pointer into incoming, so incoming must not be resized after this.
    destinations.push_back (incoming.data());
    setComponentEffect (&edgeFade);
}

OscScope::~OscScope()
{
    setComponentEffect (nullptr);
}

void OscScope::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w < 50 || h < 50)
        return;

    const auto n = (size_t) juce::jmin (w / 2, maxRing);

    // A new length breaks the old read order, so the ring restarts at zero; an unchanged one keeps
    // its samples.
    if (ring.size() != n)
    {
        ring.assign (n, 0.0f);
        writePos = 0;
    }

    for (auto& image : images)
        image = image.rescaled (w, h);
}

int OscScope::takeSamples()
{
    if (feed == nullptr)
        return 0;

    const auto n = (int) ring.size();

    // More waiting than the ring holds: the oldest are skipped.
    if (feed->getNumUnseen (cursor) > n)
        cursor.position = feed->getTotalWritten() - n;

    const auto k = feed->read (cursor, destinations, n);
    auto loud = false;

    for (int i = 0; i < k; ++i)
    {
        // A NaN or infinity would spread into the peak and the path, so it enters the ring as 0.
        const auto v = std::isfinite (incoming[(size_t) i]) ? incoming[(size_t) i] : 0.0f;
        loud = loud || std::abs (v) > silence;
        ring[(size_t) writePos] = v;
        writePos = (writePos + 1) % n;
    }

    if (loud)
        quietPaints = 0;

    return k;
}

float OscScope::getPeak() const noexcept
{
    auto peak = 0.2f;

    for (auto v : ring)
        peak = juce::jmax (peak, std::abs (v));

    return peak;
}

bool OscScope::isRingSilent() const noexcept
{
    for (auto v : ring)
        if (std::abs (v) > silence)
            return false;

    return true;
}

juce::Path OscScope::buildTrace (float w, float h) const
{
    juce::Path path;
    const auto n = (int) ring.size();
    const auto peak = getPeak();

    // Two bare points at plus and minus the peak stretch the bounds symmetrically: zero lands at h
    // / 2, and an all-zero ring still has a height to scale by.
    path.startNewSubPath (0.0f, peak);
    path.startNewSubPath (0.0f, -peak);

    for (int i = 0; i < n; ++i)
    {
        const auto v = ring[(size_t) ((writePos + i) % n)];

        if (i == 0)
            path.startNewSubPath (0.0f, v);
        else
            path.lineTo ((float) i, v);
    }

    const auto bounds = path.getBounds();

    if (path.isEmpty() || bounds.getWidth() < 0.01f || std::isnan (bounds.getWidth()))
        return {};

    path.applyTransform (path.getTransformToScaleToFit ({ 0.0f, 0.05f * h, w, 0.9f * h }, false));
    return path;
}

bool OscScope::hasNewFrame()
{
    if (! ShowingCheck::isShowing (*this))
        return false;

    if (! isSteady())
        return true;

    // Settled in silence: drain and wake up only for a signal.
    takeSamples();
    return ! isSteady();
}

void OscScope::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    // A paint with nothing new, or with only silence in the ring, brings the picture nearer to
    // steady; a signal (takeSamples) starts over.
    if (takeSamples() == 0 || isRingSilent())
        ++quietPaints;

    const auto w = (float) images[0].getWidth(), h = (float) images[0].getHeight();
    const auto trace = buildTrace (w, h);

    if (trace.isEmpty())
        return;

    // One image is read while the other is written; the toggle of flip below makes the new picture
    // the next prev and the one getPicture returns.
    auto& prev = images[(size_t) (flip ? 1 : 0)];
    auto& next = images[(size_t) (flip ? 0 : 1)];
    fadePicture (prev, 0.9f);
    next.clear (next.getBounds());

    const auto look = traceLook (getPeak());
    const auto centre = findColour (StyleSheet::textColourId).withRotatedHue (look.hue)
                            .withBrightness (look.brightness).withSaturation (look.saturation);
    const auto edge = findColour (StyleSheet::backgroundColourId).withAlpha (0.0f).withSaturation (0.9f * look.d + 0.1f);

    {
        juce::Graphics picture (next);
        picture.drawImageAt (prev, 0, 0);
        picture.setGradientFill (juce::ColourGradient (centre, w * 0.5f, h * 0.5f, edge, 0.0f, h * 0.5f, true));
        picture.strokePath (trace, juce::PathStrokeType (1.1f));
    }

    g.drawImageAt (next, 0, 0);
    flip = ! flip;
    paintSpotlight (g, *this);
}
