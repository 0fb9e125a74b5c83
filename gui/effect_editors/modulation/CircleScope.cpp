/*
 * Draws audio samples as a trace turning about the centre, over a fading, slowly turning and
 * zooming echo of its own earlier pictures. takeSamples gathers queue data into samples; paint
 * drifts the motion values, builds the trace, draws the last image transformed into the other one,
 * strokes the trace on it and hands the result to showPicture. The two images swap roles through
 * flip after each such paint, while phase and lastPoint carry the trace from one paint to the
 * next. resized has to create the images before there is anything but background to show.
 */
#include "gui/effect_editors/modulation/CircleScope.h"

#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"
#include "gui/look/PictureDoubler.h"
#include "gui/look/ShowingCheck.h"
#include "gui/look/StyleSheet.h"
#include "gui/look/UnbackedNativeImage.h"

#include <cmath>
#include <cstring>

namespace
{
    // One step of a random walk that stops at its limits, so a value can drift for hours without
    // leaving its range.
    float wander (float value, float step, float low, float high) noexcept
    {
        return juce::jlimit (low, high, value + step);
    }
}

//==============================================================================
void CircleScope::driftPivot (Motion& m, const RandomSource& r)
{
    m.pivotX = wander (m.pivotX, (r() - 0.5f) * 0.02f, 0.45f, 0.55f);
    m.pivotY = wander (m.pivotY, (r() - 0.5f) * 0.02f, 0.45f, 0.55f);
}

void CircleScope::driftMotion (Motion& m, const RandomSource& r)
{
    // The draws are taken in this fixed order, one per field, so a scripted random source has to
    // supply its values in the same order.
    m.fade = wander (m.fade, (0.5f - r()) * 0.01f, 0.6f, 0.9f);
    m.hueDrift = wander (m.hueDrift, (0.5f - r()) * 0.015f, -0.025f, 0.025f);
    // For draws from 0 to 1 the step runs from -0.0375 to 0.0625, so saturation tends upwards; the
    // other steps are centred on zero.
    m.saturation = wander (m.saturation, (0.625f - r()) * 0.1f, 0.0f, 1.0f);
    m.zoom = wander (m.zoom, 0.005f - 0.01f * r(), -0.02f, 0.1f);
    m.rotation = wander (m.rotation, 0.005f - 0.01f * r(), -0.04f, 0.04f);
    m.speed = unstallSpeed (wander (m.speed, 0.005f - 0.01f * r(), -0.05f, 0.05f));
}

float CircleScope::unstallSpeed (float speed) noexcept
{
    // A speed this near zero would leave the trace on one line through the centre. It is reversed
    // and enlarged instead: 0.00005 becomes -0.0005. Exactly zero stays zero until a later drift
    // step moves it.
    return std::abs (speed) <= 1.0e-4f ? -10.0f * speed : speed;
}

juce::AffineTransform CircleScope::feedbackTransform (const Motion& m, float width, float height)
{
    const auto px = width * m.pivotX, py = height * m.pivotY;

    // Rotation and scaling share one pivot, which therefore stays in place. The rotation is in
    // quarter turns: the drift's limit of 0.04 is 3.6 degrees per paint.
    return juce::AffineTransform::rotation (m.rotation * juce::MathConstants<float>::halfPi, px, py)
                                 .scaled (1.0f + m.zoom, 1.0f + m.zoom, px, py);
}

//==============================================================================
CircleScope::CircleScope (LockFreeQueue::Ptr q, RandomSource randomSource, DriftGate driftGate)
    : queue (std::move (q)),
      feed (DisplayFeed::forQueues ({ queue })),
      random (std::move (randomSource)),
      gate (std::move (driftGate))
{
    if (! random)
        random = [] { return juce::Random::getSystemRandom().nextFloat(); };

    if (! gate)
        gate = [shared = sharedData]
        {
            // While the transport plays, the motion drifts only during beat 1 of a bar; when it is
            // stopped or gives no position, it drifts on every paint.
            const auto position = shared->playHead.getPosition();
            return ! position.hasValue() || ! position->getIsPlaying()
                   || CustomPlayHead::getBeatInBar (shared->playHead) == 1;
        };

    // This is a raw pointer into incoming, so that buffer must stay where it is for as long as the
    // feed is read.
    destinations.push_back (incoming.data());
    setOpaque (true);
    setInterceptsMouseClicks (false, false);   // the panel's pad and knobs above it take the mouse
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

CircleScope::~CircleScope() = default;

void CircleScope::resized()
{
    // At such sizes the images from an earlier size are kept; if there are none, paint fills the
    // background only.
    if (getWidth() <= 40 || getHeight() <= 10)
        return;

    auto w = juce::jmin (getWidth(), maxImageWidth), h = juce::jmin (getHeight(), maxImageHeight);

    // A large scope renders at half size and is scaled up: the feedback draw is per pixel.
    if (w * h > fullSizeArea)
        w = (w + 1) / 2, h = (h + 1) / 2;

    for (auto& image : images)
        image = makeUnbackedNativeImage (juce::Image::ARGB, w, h, true);

    // The trace works in image pixels, not component pixels, so its start point is reset along
    // with the new, empty images.
    lastPoint = { (float) w * 0.5f, (float) h * 0.5f };
    rebuildVignette();
}

void CircleScope::rebuildVignette()
{
    const auto w = (float) images[0].getWidth(), h = (float) images[0].getHeight();
    const auto shade = StyleSheet::findColourOr (*this, StyleSheet::trackBackgroundColourId, juce::Colours::black);

    vignette = makeUnbackedNativeImage (juce::Image::ARGB, images[0].getWidth(), images[0].getHeight(), true);
    juce::Graphics g (vignette);
    g.setGradientFill (juce::ColourGradient (shade.withAlpha (0.0f), w * 0.5f, h * 0.5f,
                                             shade.withAlpha (0.33f), w, h * 0.5f, true));
    g.fillAll();
}

//==============================================================================
bool CircleScope::isLoud (const float* values, int count) const noexcept
{
    // A NaN fails this comparison and so counts as silence; an infinite value counts as loud.
    for (int i = 0; i < count; ++i)
        if (std::abs (values[i]) > 1.0e-4f)
            return true;

    return false;
}

void CircleScope::takeSamples()
{
    if (feed == nullptr)
        return;

    // Only the newest maxSamples matter: skip what a long pause left waiting.
    if (feed->getNumUnseen (cursor) > maxSamples)
        cursor.position = feed->getTotalWritten() - maxSamples;

    const auto n = feed->read (cursor, destinations, maxSamples);
    // The newest values win. If maxSamples were 1000, with 800 pending and 500 read, keep would be
    // 500: the oldest 300 are dropped and pending becomes 1000. The kept part moves within one
    // buffer and may overlap itself, hence memmove.
    const auto keep = juce::jmin (pending, maxSamples - n);

    std::memmove (samples.data(), samples.data() + (pending - keep), sizeof (float) * (size_t) keep);
    std::memcpy (samples.data() + keep, incoming.data(), sizeof (float) * (size_t) n);
    pending = keep + n;
}

bool CircleScope::hasNewFrame()
{
    if (! ShowingCheck::isShowing (*this))
        return false;

    // Painting goes on for a while after the sound stops, so that the old trails can fade out.
    if (quietPaints < quietPaintsUntilSteady)
        return true;

    // Steady and silent: look at what arrived, and wake up only for a signal.
    takeSamples();
    // What was taken stays pending, so the paint that follows still draws it.
    return isLoud (samples.data(), pending);
}

juce::Path CircleScope::buildTrace (const float* values, int count, float width, float height)
{
    juce::Path trace;

    // With so few values lastPoint and phase stay as they were, and the next trace continues from
    // there.
    if (count <= 3)
        return trace;

    const auto centre = juce::Point<float> (width * 0.5f, height * 0.5f);
    const auto radius = height / 5.0f;
    auto point = lastPoint;

    trace.startNewSubPath (lastPoint.transformedBy (feedback));

    for (int i = 0; i < count; ++i)
    {
        phase += motion.speed;
        // A non-finite value would otherwise spoil lastPoint and with it the traces of later
        // paints. With a height of 200 the radius is 40, so a sample of 1 lies 40 pixels from the
        // centre and a negative one on the opposite side.
        const auto s = std::isfinite (values[i]) ? juce::jlimit (-4.0f, 4.0f, values[i]) : 0.0f;
        const auto p = centre + juce::Point<float> (std::cos (phase), std::sin (phase)) * (s * radius);
        // Blends from the transformed place at the start to almost the plain place at the end: for
        // four values follow is 1, 0.75, 0.5 and 0.25.
        const auto follow = 1.0f - (float) i / (float) count;

        point = p + (p.transformedBy (feedback) - p) * follow;
        trace.lineTo (point);
    }

    // Keeps phase small, because a growing float would in time swallow the tiny speed steps.
    phase = std::fmod (phase, juce::MathConstants<float>::twoPi);
    lastPoint = point;
    return trace;
}

void CircleScope::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto background = findColour (StyleSheet::trackBackgroundColourId);

    if (! images[0].isValid())
    {
        g.fillAll (background);
        return;
    }

    const auto w = (float) images[0].getWidth(), h = (float) images[0].getHeight();

    driftPivot (motion, random);

    if (gate())
        driftMotion (motion, random);

    colour = colour.withRotatedHue (motion.hueDrift * 0.5f).withSaturation (motion.saturation).withAlpha (1.0f);

    takeSamples();
    const auto loud = isLoud (samples.data(), pending);
    // buildTrace moves lastPoint to the new end, so the start point for the gradient is saved
    // first.
    const auto previousPoint = lastPoint;
    const auto trace = buildTrace (samples.data(), pending, w, h);
    lastTraceLength = pending > 3 ? pending : 0;
    // Marks the samples as used; otherwise the next paint would draw them again.
    pending = 0;

    // Source and target must be different images, since the last picture is read while the new one
    // is drawn.
    auto& target = images[(size_t) (flip ? 0 : 1)];
    const auto& last = images[(size_t) (flip ? 1 : 0)];

    // The last picture comes back moved and faded; what is older lives on only through it, so
    // the whole picture fades by the fade factor per paint.
    target.clear (target.getBounds());
    feedback = feedbackTransform (motion, w, h);

    {
        juce::Graphics picture (target);
        picture.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        picture.setOpacity (motion.fade);
        picture.drawImageTransformed (last, feedback);
        picture.setOpacity (1.0f);

        const auto bounds = trace.getBounds();

        // A trace without width or height counts as quiet too, even when its samples are loud.
        if (loud && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        {
            picture.setGradientFill (juce::ColourGradient (colour.withMultipliedAlpha (motion.fade), previousPoint,
                                                           colour, lastPoint, true));
            picture.strokePath (trace, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            picture.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, w * 0.5f, h * 0.5f,
                                                           colour.withRotatedHue (0.2f), w * 0.25f, h * 0.25f, true));
            picture.strokePath (trace, juce::PathStrokeType (1.2f));
            quietPaints = 0;
        }
        else
        {
            ++quietPaints;
        }
    }

    showPicture (g, target, background);
    flip = ! flip;
}

void CircleScope::showPicture (juce::Graphics& g, const juce::Image& picture, juce::Colour background)
{
    const auto area = getLocalBounds().toFloat();

    if (! PictureDoubler::canDouble (g, picture, area))
    {
        g.fillAll (background);
        g.drawImage (picture, area);
        // The vignette is laid on at display time only. Drawn into the feedback images, it would
        // darken them again with each paint.
        g.drawImage (vignette, area);
        return;
    }

    // A half-size picture on an unscaled screen: background, picture and vignette are laid
    // together at the picture's size, then doubled in one pass and blitted.
    if (shown.getBounds() != picture.getBounds())
        shown = juce::Image (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());

    {
        // shown is created without clearing, so the background fill has to come first and cover
        // all of it.
        juce::Graphics composed (shown);
        composed.fillAll (background);
        composed.drawImageAt (picture, 0, 0);
        composed.drawImageAt (vignette, 0, 0);
    }

    doubler.draw (g, shown, area);
}
