/*
 * Plots pairs of left and right samples as points into a back image that still carries a faded,
 * turned and zoomed copy of earlier pictures. drawGraph() leads to drawFrame(), which reads both
 * queues, may drift the feedback settings, blends the front image in and then adds pixels and a
 * stroked path. Each sample also feeds a slow level average, which sets the colour of the stroke.
 */
#include "gui/graphs/Goniometer.h"

#include "framework/state/MySharedData.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    // Maps the halved sum of the magnitudes from -100 .. 0 dB to 0 .. 1. Two samples of 0.1 give
    // -20 dB and so 0.8; silence takes the -100 dB branch, as log10 (0) has no finite value.
    float levelProportion (float l, float r) noexcept
    {
        const auto s = std::abs (l * 0.5f) + std::abs (r * 0.5f);
        const auto dB = s > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (s)) : -100.0f;
        return juce::jlimit (0.0f, 1.0f, (dB + 100.0f) / 100.0f);
    }
}

Goniometer::Goniometer (LockFreeQueue::Ptr left, LockFreeQueue::Ptr right)
    : XY_Graph (nullptr, -1, -1), leftQueue (std::move (left)), rightQueue (std::move (right))
{
    setColourShift (0.5f, 1.4f);
    leftSamples.insertMultiple (0, 0.0f, 200);
    rightSamples.insertMultiple (0, 0.0f, 200);
    setOpaque (true);
}

Goniometer::~Goniometer() = default;

void Goniometer::paint (juce::Graphics& g)
{
    // The constructor declares the component opaque, so paint has to cover the whole area.
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));
}

void Goniometer::resized()
{
    if (getWidth() >= 100 && getHeight() >= 100)
        XY_Graph::resized();
}

void Goniometer::drawGraph()
{
    if (isReadyToPaint())
        drawFrame();
}

bool Goniometer::needsRepaint()
{
    return isEnabled() && leftQueue != nullptr && rightQueue != nullptr && leftQueue->getNumReady() >= minSamples;
}

// A host that reports no position counts as stopped. The answer stays true for the whole first
// beat, so drawFrame() drifts once per frame during that beat, not once per bar.
bool Goniometer::isOnFirstBeatWhilePlaying() const
{
    const auto& playHead = sharedData->playHead;
    const auto position = playHead.getPosition();
    return position.hasValue() && position->getIsPlaying() && CustomPlayHead::getBeatInBar (playHead) == 1;
}

void Goniometer::drift()
{
    // unit gives 0 .. 1, so rotation and zoom move by at most 0.01 either way and persistence by
    // at most 0.05, each held within its limits.
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    rotation = juce::jlimit (-0.05f, 0.05f, rotation + 0.01f - 0.02f * unit (random));
    zoom = juce::jlimit (0.95f, 1.5f, zoom + 0.01f - 0.02f * unit (random));
    persistence = juce::jlimit (0.5f, 0.99f, persistence + 0.05f - 0.1f * unit (random));
}

juce::Colour Goniometer::sampleColour (juce::Colour text, float l, float r)
{
    const auto v = levelProportion (l, r);
    // A running average with a memory of about 250 samples: a constant v of 1 lifts level from 0
    // to about 0.63 in that many.
    level = level * 0.996f + v * 0.004f;
    return text.withRotatedHue (v * 0.5f).withSaturation (std::sqrt (v) * 0.6f + 0.4f).withAlpha (1.0f);
}

bool Goniometer::drawFrame()
{
    // Repeats the checks of needsRepaint(), because drawFrame() can also be called directly.
    if (leftQueue == nullptr || rightQueue == nullptr)
        return false;

    const auto n = leftQueue->getNumReady();

    if (n < minSamples)
        return false;

    // The arrays grow together and never shrink; the loop below reads both without bounds checks.
    if (leftSamples.size() < n)
    {
        leftSamples.resize (n);
        rightSamples.resize (n);
    }

    // Only this frame's values count: the rest of the arrays reads as silence.
    juce::FloatVectorOperations::clear (leftSamples.getRawDataPointer(), leftSamples.size());
    juce::FloatVectorOperations::clear (rightSamples.getRawDataPointer(), rightSamples.size());
    const auto numLeft = leftQueue->readLatest (leftSamples, 0);
    rightQueue->readLatest (rightSamples, 0);

    if (isOnFirstBeatWhilePlaying())
        drift();

    auto& back = getBackImage();
    const auto& front = getFrontImage();
    back.multiplyAllAlphas (persistence);

    // The faded picture comes back slightly turned and zoomed; the new samples go on top of it.
    const juce::Point<float> centre ((float) back.getWidth() / 2.0f, (float) back.getHeight() / 2.0f);

    {
        // The block ends this context before the pixels are accessed directly below.
        juce::Graphics feedback (back);
        feedback.setOpacity (0.7f);
        // rotation is a share of a quarter turn: its limit of 0.05 turns the picture by 4.5
        // degrees.
        feedback.drawImageTransformed (front, juce::AffineTransform::rotation (rotation * juce::MathConstants<float>::halfPi, centre.x, centre.y)
                                                  .scaled (zoom, zoom, centre.x, centre.y));
    }

    const auto w = back.getWidth(), h = back.getHeight();
    const auto text = findColour (StyleSheet::textColourId);
    path.clear();

    {
        juce::Image::BitmapData pixels (back, juce::Image::BitmapData::readWrite);

        for (int i = 0; i < numLeft; ++i)
        {
            const auto l = leftSamples.getUnchecked (i), r = rightSamples.getUnchecked (i);
            // Samples of -1 .. 1 fill the middle half: with w = 400, l = 1 gives x = 300. Louder
            // ones can leave the image, so the pixel write below needs its bounds check, while the
            // path is simply clipped.
            const auto x = (int) (l * (float) w / 4.0f) + w / 2;
            const auto y = (int) (r * (float) h / 4.0f) + h / 2;

            if (i == 0)
                path.startNewSubPath ((float) x, (float) y);
            else
                path.lineTo ((float) x, (float) y);

            const auto colour = sampleColour (text, l, r);

            if (juce::isPositiveAndBelow (x, w) && juce::isPositiveAndBelow (y, h))
                pixels.setPixelColour (x, y, colour);
        }
    }


    const auto k = text.withRotatedHue (level * 0.6f + 0.05f).withBrightness (level * 0.75f + 0.25f).withSaturation (level);
    juce::ColourGradient gradient (k.withAlpha (0.5f), centre, k.withRotatedHue (0.1f).withAlpha (0.1f), {}, true);
    gradient.addColour (juce::jlimit (0.0f, 1.0f, level * 0.2f + 0.4f), k.withRotatedHue (0.1f).withAlpha (0.3f));

    juce::Graphics g (back);
    g.setGradientFill (gradient);
    g.strokePath (path, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return true;
}
