/*
 * Draws a compressor's transfer curve over a fading cloud of live level pairs and turns mouse
 * positions into Threshold and Ratio. hasNewFrame tells whether a new picture is worth drawing.
 * paint then fades the previous trail image into the other one, lets consumePairs add the new
 * pairs, and lays the curve, marker and threshold line on top. One power-law level scale and its
 * inverse serve both drawing and mouse, so the two must change together. The bins, marker and
 * quietFrames carry state from one frame to the next.
 */
#include "gui/graphs/TransferCurve.h"

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    juce::Image makeTrail (int w, int h)
    {
        // An image needs at least one pixel each way, and the trail must start transparent because
        // paint builds on what it holds.
        return juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    }

    juce::ColourGradient makeStrip (float height)
    {
        // Runs from the bottom edge (position 0) to the top (position 1), so higher stops stand
        // for louder levels. With the 59 stops added below there are 61, which paint recolours by
        // index.
        juce::ColourGradient g (juce::Colours::transparentBlack, 0.0f, height, juce::Colours::transparentBlack, 0.0f, 0.0f, false);

        for (int k = 1; k < 60; ++k)
            g.addColour ((double) k / 60.0, juce::Colours::transparentBlack);

        return g;
    }

    constexpr int fadeFrames = 60;   // 0.9^60: the trail is gone
}

//==============================================================================
float TransferCurve::levelProportion (float db) noexcept
{
    // The power widens the loud end: -7.5 dB gives 0.125^(2/3) = 0.25, so the top quarter of the
    // graph covers only 7.5 dB.
    return std::pow (juce::jlimit (floorDb, 0.0f, db) / floorDb, 1.0f / scalePower);
}

float TransferCurve::proportionToLevel (float q) noexcept
{
    return floorDb * std::pow (juce::jlimit (0.0f, 1.0f, q), scalePower);
}

float TransferCurve::toDb (float linear) noexcept
{
    // Zero has no logarithm, so silence takes the floor directly. Levels above 1.0 give positive
    // dB, which consumePairs relies on to spot them.
    return linear > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (linear)) : -100.0f;
}

//==============================================================================
TransferCurve::TransferCurve (CompressorProcessor& p)
    : processor (p),
      feed (DisplayFeed::forQueues ({ p.inputLevelQueue, p.outputLevelQueue }))
{
    trails[0] = makeTrail (400, 400);
    trails[1] = makeTrail (400, 400);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

TransferCurve::~TransferCurve() = default;

void TransferCurve::resized()
{
    if (getWidth() < 30 || getHeight() < 30)
        return;

    // The trail is kept at half size: its per-frame fade and drift cost a quarter, and the
    // doubler scales it up for the screen.
    for (auto& t : trails)
        t = t.rescaled ((getWidth() + 1) / 2, (getHeight() + 1) / 2, juce::Graphics::lowResamplingQuality);

    // The gradients span the height in component units, so a new height needs new strips. paint
    // has the same 30 pixel limit and so does not run before they exist.
    inputStrip = makeStrip ((float) getHeight());
    outputStrip = makeStrip ((float) getHeight());
    quietFrames = 0;
}

// Keeps asking for frames until the trail has faded, then only for enough new pairs or a moved
// parameter. The limit of 4 matches consumePairs: with a lower one here, frames would be drawn
// that take no pairs.
bool TransferCurve::hasNewFrame()
{
    const auto t = processor.params[CompressorProcessor::thresholdIndex]->getPlainValue();
    const auto r = processor.params[CompressorProcessor::ratioIndex]->getPlainValue();
    return quietFrames < fadeFrames || feed->getNumUnseen (cursor) > 4 || t != drawnThreshold || r != drawnRatio;
}

//==============================================================================
int TransferCurve::consumePairs (juce::Graphics& g, float thresholdY)
{
    const auto n = juce::jmin (feed->getNumUnseen (cursor), (int) inputRing.size());

    // A handful of pairs is left unread, so they still count as unseen and join a later batch.
    if (n <= 4)
        return 0;

    feed->read (cursor, { inputRing.data(), outputRing.data() }, n);
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto w = (float) getWidth();

    for (int i = 0; i < n; ++i)
    {
        // The strips decay per pair, not per frame: a bin not hit again is down to about 0.05
        // after 100 pairs.
        for (auto& b : inputBins)  b *= 0.97f;
        for (auto& b : outputBins) b *= 0.97f;

        const auto L = toDb (inputRing[(size_t) i]);

        if (L > 0.0f)
        {
            markerX = 1.0f;
            continue;   // above full scale: no dot, no bin
        }

        // From here 1 means 0 dB and 0 means the floor, the reverse of levelProportion. An input
        // of -7.5 dB gives 0.75, so its dot sits at three quarters of the width and lights bin 44.
        markerX = 1.0f - levelProportion (L);
        inputBins[(size_t) juce::jlimit (0, 59, (int) (59.0f * markerX))] = 1.0f;

        const auto P = toDb (outputRing[(size_t) i]);
        markerY = 1.0f - levelProportion (P);
        outputBins[(size_t) juce::jlimit (0, 59, (int) (59.0f * markerY))] = 1.0f;

        const auto y = levelToY (P);
        // Opacity rises through the batch from 0.297 to 0.33, so the newest dot is strongest; the
        // hue turns with distance from the threshold line.
        const auto alpha = 0.33f * (0.9f + 0.1f * (float) i / (float) juce::jmax (1, n - 1));
        g.setColour (accent.withAlpha (alpha).withRotatedHue (std::abs (y - thresholdY) / 40.0f * 0.03f));
        g.fillEllipse (w * markerX - 2.0f, y - 2.0f, 4.0f, 4.0f);
    }

    return n;
}

void TransferCurve::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 30.0f || h < 30.0f)
        return;

    // The static curve, one gain-computer call per column.
    curvePath.clear();
    curvePath.startNewSubPath (0.0f, 0.0f);
    curvePath.startNewSubPath (w, h);
    // The curve is joined to this bottom left corner; the two starts before it add no segments,
    // only points that stretch the path's bounds to the whole graph.
    curvePath.startNewSubPath (0.0f, h);

    for (int x = 0; x < getWidth(); ++x)
    {
        const auto inputDb = proportionToLevel (1.0f - (float) x / w);
        const auto a = inputDb <= -100.0f ? 0.0f : std::pow (10.0f, inputDb * 0.05f);
        const auto c = processor.getGainReductionDb (a);
        curvePath.lineTo ((float) x, levelToY (inputDb - c));
    }

    const auto track = findColour (StyleSheet::trackBackgroundColourId);
    const auto stroke = findColour (StyleSheet::strokeColourId);
    const auto accent = findColour (StyleSheet::accentColourId);
    g.fillAll (track.withAlpha (0.66f));

    juce::Path lower;
    lower.addTriangle (0.0f, h, w, 0.0f, w, h);
    // The gradient runs at right angles to the unity diagonal, since (w, -h) and (h, w) have a
    // zero dot product. The shade is therefore strongest along the diagonal and fades evenly below
    // it.
    g.setGradientFill (juce::ColourGradient (stroke.withAlpha (0.15f), w / 2.0f, h / 2.0f,
                                             stroke.withAlpha (0.0f), w / 2.0f + 0.05f * h, h / 2.0f + 0.05f * w, false));
    g.fillPath (lower);

    // The front image holds the last frame's trail, the back one receives this frame's. Two are
    // needed because the old trail is redrawn shrunk, which cannot be done in place.
    auto& frontImage = trails[front ? 1 : 0];
    auto& backImage = trails[front ? 0 : 1];
    frontImage.multiplyAllAlphas (0.9f);
    backImage.clear (backImage.getBounds());

    const auto threshold = processor.params[CompressorProcessor::thresholdIndex]->getPlainValue();
    const auto thresholdY = levelToY (threshold);
    auto consumed = 0;
    {
        juce::Graphics bg (backImage);
        const auto toTrail = (float) backImage.getWidth() / w;
        // Shrinks the old trail by 0.5% towards a point low in the middle, so older dots drift
        // there. This comes before the transform below because the old image is already in trail
        // pixels.
        bg.drawImageTransformed (frontImage, juce::AffineTransform::scale (0.995f, 0.995f, toTrail * w / 2.0f, toTrail * 0.9f * h));
        bg.addTransform (juce::AffineTransform::scale (toTrail));   // dots and strips in component units
        // Must come before the strips are coloured, as it updates the bins they show.
        consumed = consumePairs (bg, thresholdY);

        // There are 61 stops but 60 bins: the top stop has no bin and stays clear.
        for (int k = 0; k <= 60; ++k)
        {
            const auto inBin = k < 60 ? inputBins[(size_t) k] : 0.0f;
            const auto outBin = k < 60 ? outputBins[(size_t) k] : 0.0f;
            inputStrip.setColour (k, accent.withAlpha (inBin).withRotatedHue (0.2f * inBin));
            outputStrip.setColour (k, accent.withAlpha (outBin).withRotatedHue (0.2f * outBin));
        }

        bg.setGradientFill (inputStrip);
        bg.fillRect (0.0f, 0.0f, 4.0f, h);
        bg.setGradientFill (outputStrip);
        bg.fillRect (w - 4.0f, 0.0f, 4.0f, h);
    }

    doubler.draw (g, backImage, getLocalBounds().toFloat());

    g.setColour (stroke);
    g.strokePath (curvePath, juce::PathStrokeType (1.75f));

    // The newest pair, and its gain change from the unity diagonal.
    const auto mx = w * markerX;
    const auto my = (1.0f - markerY) * h;
    g.setColour (accent.withAlpha (0.5f).withRotatedHue (0.1f * markerX));
    g.fillEllipse (mx - 3.5f, my - 3.5f, 7.0f, 7.0f);
    const auto outline = accent.withRotatedHue (0.12f * markerX);
    g.setColour (outline);
    g.drawEllipse (mx - 3.5f, my - 3.5f, 7.0f, 7.0f, 1.0f);
    // On the diagonal output equals input, so the length of this line shows the gain change: none
    // when the marker sits on the diagonal.
    g.drawLine (mx, (1.0f - markerX) * h, mx, my, 2.0f);

    g.setColour (stroke.withAlpha (0.4f));
    g.drawLine (4.0f, thresholdY, w - 4.0f, thresholdY, 1.75f);

    // The image just drawn becomes the source of the next frame's fade.
    front = ! front;
    quietFrames = consumed > 0 ? 0 : quietFrames + 1;
    drawnThreshold = threshold;
    drawnRatio = processor.params[CompressorProcessor::ratioIndex]->getPlainValue();
}

//==============================================================================
void TransferCurve::setFromMouse (const juce::MouseEvent& e)
{
    // One mapping for press and drag, the inverse of the drawn scale: no jump at the first drag.
    auto* threshold = processor.params[CompressorProcessor::thresholdIndex];
    auto* ratio = processor.params[CompressorProcessor::ratioIndex];
    // Guards the divisions below against a component with no size.
    const auto h = (float) juce::jmax (1, getHeight()), w = (float) juce::jmax (1, getWidth());

    // Pressing a quarter of the way down gives -7.5 dB, the level levelToY draws at that height.
    // Positions dragged outside the graph are clamped to its edges.
    threshold->setNormalisedValue (threshold->getCurrentRange().convertTo0to1 (proportionToLevel (e.position.y / h)), true, 0.0f);
    ratio->setNormalisedValue (juce::jlimit (0.0f, 1.0f, e.position.x / w), true, 0.0f);
}

void TransferCurve::mouseDown (const juce::MouseEvent& e)
{
    // Both gestures open before the first value is set and stay open through the drag, until
    // mouseUp closes them.
    processor.params[CompressorProcessor::thresholdIndex]->beginGesture();
    processor.params[CompressorProcessor::ratioIndex]->beginGesture();
    setFromMouse (e);
}

void TransferCurve::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e);
}

void TransferCurve::mouseUp (const juce::MouseEvent&)
{
    processor.params[CompressorProcessor::thresholdIndex]->endGesture();
    processor.params[CompressorProcessor::ratioIndex]->endGesture();
}
