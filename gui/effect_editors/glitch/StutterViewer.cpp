/*
 * Turns values drained from the processor's display queue into a mirrored envelope picture and
 * lays position marks over it. update runs on the timer, pulls new values and asks for a repaint
 * when the envelope or a mark changed; paint then renders the envelope image again only if it has
 * to. envelopeDirty links the two: new values and a resize set it, and renderEnvelope clears it.
 */
#include "gui/effect_editors/glitch/StutterViewer.h"

#include "effects/processors/glitch/GlitchProcessor.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

StutterViewer::StutterViewer (GlitchProcessor& p)
    : processor (p), ring (2 * GlitchProcessor::displayPointsPerBar)
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    startTimer (100);
}

StutterViewer::~StutterViewer()
{
    stopTimer();
}

//==============================================================================
float StutterViewer::levelOf (float rms) noexcept
{
    if (! std::isfinite (rms) || rms <= 0.0f)
        return 0.0f;

    // Maps 2^-9 to 0 and 2^6 to 1: an RMS of 1 gives (0 + 9) / 15 = 0.6, so levels above 1 still
    // have room to grow.
    return juce::jlimit (0.0f, 1.0f, (std::log2 (rms) + 9.0f) / 15.0f);
}

juce::Array<juce::Rectangle<float>> StutterViewer::shadedAreas (float xs, float xe, float w, float h)
{
    juce::Array<juce::Rectangle<float>> areas;

    if (xs <= xe)
    {
        areas.add ({ 0.0f, 0.0f, xs, h });
        areas.add ({ xe, 0.0f, w - xe, h });
    }
    else
    {
        // The segment runs over the right edge, so the part outside it is in the middle: xs = 80
        // and xe = 20 shade 20 to 80.
        areas.add ({ xe, 0.0f, xs - xe, h });
    }

    return areas;
}

juce::Path StutterViewer::buildEnvelope (const CaptureViewRing& ring, float w, float h)
{
    const auto columns = (int) w;
    juce::Path path;
    path.startNewSubPath (w, h * 0.5f);

    for (int x = columns - 2; x >= 1; --x)
    {
        const auto r = ring.columnRms (x, columns);

        // After the break the path runs straight from the last good column to the middle of the
        // left edge.
        if (std::isnan (r))
            break;

        path.lineTo ((float) x, h * 0.5f - h * 0.5f * levelOf (r));
    }

    path.lineTo (0.0f, h * 0.5f);

    // Copied before anything is appended, then flipped about the middle line: with h = 100, a
    // level of 0.6 lies at y = 20 and its twin at y = 80.
    auto mirrored = path;
    mirrored.applyTransform (juce::AffineTransform::verticalFlip (h));
    path.addPath (mirrored);
    return path;
}

//==============================================================================
bool StutterViewer::update()
{
    const auto ringLength = processor.getDisplayRingLength();
    const auto proportion = ringLength > 0 ? (float) processor.getDisplayWritePosition() / (float) ringLength : 0.0f;

    // The flag stays set until a render, so ticks keep asking for a repaint until the new values
    // are drawn.
    if (ring.drain (*processor.displayQueue, proportion) > 0)
        envelopeDirty = true;

    const auto phase = processor.getBarPhase();
    const auto start = processor.getDisplaySegmentStart(), end = processor.getDisplaySegmentEnd();

    if (! envelopeDirty && phase == paintedPhase && start == paintedStart && end == paintedEnd)
        return false;

    paintedPhase = phase;
    paintedStart = start;
    paintedEnd = end;
    repaint();
    return true;
}

void StutterViewer::resized()
{
    envelopeDirty = true;
}

void StutterViewer::renderEnvelope()
{
    const auto w = getWidth(), h = getHeight();

    if (! envelope.isValid() || envelope.getWidth() != w || envelope.getHeight() != h)
        envelope = juce::Image (juce::Image::ARGB, w, h, true);
    else
        envelope.clear (envelope.getBounds());

    const auto base = findColour (StyleSheet::trackBackgroundColourId);
    const auto c = base.withRotatedHue (0.1f).withBrightness (0.7f).withSaturation (0.7f);
    const auto path = buildEnvelope (ring, (float) w, (float) h);

    // Each column's colour follows its level, darkening towards both ends of the view.
    juce::ColourGradient fill (c, (float) w, 0.0f, c, 0.0f, 0.0f, false);

    // Runs right to left because the gradient's position 0 is the right edge. With w = 200, column
    // 50 sits at 0.75 and o is 0.5, so a level of 0.6 gets brightness 0.68, halved to 0.34. Every
    // fourth column will do, as the gradient blends between its stops.
    for (int x = w - 2; x >= 1; x -= 4)
    {
        const auto v = levelOf (ring.columnRms (x, w));
        const auto o = 1.0f - 2.0f * std::abs ((float) x - (float) w * 0.5f) / (float) w;
        const auto k = c.withBrightness (0.2f + 0.8f * v).withRotatedHue ((1.0f - v) * 0.3f);
        fill.addColour (1.0 - (double) x / w, k.withBrightness (k.getBrightness() * o));
    }

    juce::Graphics g (envelope);
    g.setGradientFill (fill);
    g.fillPath (path);
    g.drawHorizontalLine (h / 2, 0.0f, (float) w);

    const auto bright = c.withBrightness (1.0f).withSaturation (0.5f);
    g.setGradientFill (juce::ColourGradient (bright, (float) w * 0.5f, (float) h * 0.5f,
                                             bright.withRotatedHue (0.15f).withMultipliedBrightness (0.4f),
                                             (float) w * 0.25f, (float) h, true));
    g.strokePath (path, juce::PathStrokeType (1.5f));
    envelopeDirty = false;
}

void StutterViewer::paint (juce::Graphics& g)
{
    // Read again here so that the next update compares with the marks this paint really drew.
    paintedPhase = processor.getBarPhase();
    paintedStart = processor.getDisplaySegmentStart();
    paintedEnd = processor.getDisplaySegmentEnd();

    shiftColoursFromParent();
    const auto w = getWidth(), h = getHeight();
    const auto wf = (float) w, hf = (float) h;
    // The component is opaque, so its background must be filled even when the view is too small
    // for the rest.
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));

    if (w < minWidth || h < minHeight)
        return;

    if (envelopeDirty || ! envelope.isValid())
        renderEnvelope();

    g.drawImageAt (envelope, 0, 0);

    // The marks map one bar across the view; a bar of no samples draws none.
    const auto bar = processor.getDisplaySamplesPerBar();

    if (bar > 0)
    {
        // With bar = 1000 and wf = 400, a segment from 1750 to 2250 gives xs = 300 and xe = 100,
        // which shadedAreas takes as wrapped.
        const auto xs = (float) (paintedStart % bar) / (float) bar * wf;
        const auto xe = (float) (paintedEnd % bar) / (float) bar * wf;

        g.setColour (findColour (StyleSheet::strokeColourId));
        g.drawVerticalLine ((int) xs, 2.0f, hf - 2.0f);
        g.drawVerticalLine ((int) xe, 2.0f, hf - 2.0f);

        g.setColour (findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.75f));

        for (const auto& r : shadedAreas (xs, xe, wf, hf))
            g.fillRect (r);
    }

    // Comes after the shading so that the play line is not dimmed by it.
    g.setColour (findColour (StyleSheet::accentColourId));
    g.drawVerticalLine ((int) (wf * juce::jlimit (0.0f, 1.0f, paintedPhase)), 2.0f, hf - 2.0f);

    paintSpotlight (g, *this);

    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.6f));
    g.setFont (StyleSheet::makeKernedFont (12.0f).italicised());
    g.drawText ("Input", getLocalBounds(), juce::Justification::centredTop);
}
