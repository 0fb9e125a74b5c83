/*
 * Draws a live spectrum with the area outside two crossovers shaded, and turns mouse drags into
 * new crossover values. hasNewFrame reports whether a repaint is worthwhile; paint then calls
 * takeMagnitudes, which fetches the data and decays the held peaks, so the fall rate follows the
 * number of paints. Crossovers are kept by the processor as normalised values and become pixels by
 * multiplying with the width. A press stores both values and the grip, and later drags work from
 * that stored state until the release clears the grip.
 */
#include "gui/effect_editors/vorlane/VorlaneBandStrip.h"

#include "core/dsp/MelScale.h"
#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

VorlaneBandStrip::VorlaneBandStrip (VorlaneAP& p) : processor (p)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

VorlaneBandStrip::~VorlaneBandStrip() = default;

VorlaneBandStrip::Grip VorlaneBandStrip::gripAt (float x) const
{
    const auto w = (float) getWidth();
    const auto lo = processor.params[VorlaneAP::loCrossoverIndex]->getNormalisedValue() * w;
    const auto hi = processor.params[VorlaneAP::hiCrossoverIndex]->getNormalisedValue() * w;

    // The lower edge is tested first, so it wins where the two 10 px zones overlap. With edges at
    // 300 and 306, a press at 304 takes the lower edge and one at 312 the upper. The zones also
    // reach 10 px outside the band.
    if (std::abs (x - lo) < 10.0f)  return Grip::lower;
    if (std::abs (x - hi) < 10.0f)  return Grip::upper;
    if (x > lo && x < hi)           return Grip::band;
    return Grip::none;
}

std::pair<float, float> VorlaneBandStrip::dragBand (Grip g, float lo, float hi, float dx, float dy, float width) noexcept
{
    // Avoids a division by zero before the strip has a size.
    const auto w = juce::jmax (1.0f, width);
    auto newLo = lo, newHi = hi;

    // Horizontal movement counts as a fraction of the width, vertical movement as a fraction of
    // 400 px with opposite signs for the two edges. At width 600, a band of 0.2 to 0.6 dragged by
    // dx 60 and dy 40 becomes 0.2 to 0.8.
    if (g == Grip::lower || g == Grip::band)
        newLo = juce::jlimit (0.0f, juce::jmax (0.0f, hi - minimumBandWidth), lo + dx / w - dy / 400.0f);

    // Uses the lower edge computed above, so the order matters: the upper edge cannot come closer
    // than the minimum width to the new lower one. The inner jmin keeps the range valid when the
    // lower edge is above 0.99.
    if (g == Grip::upper || g == Grip::band)
        newHi = juce::jlimit (juce::jmin (1.0f, newLo + minimumBandWidth), 1.0f, hi + dx / w + dy / 400.0f);

    return { newLo, newHi };
}

//==============================================================================
void VorlaneBandStrip::resized()
{
    // A size request the tap applies without racing its audio thread.
    processor.fftTap.setFFTSizeMs (6.0f, 1);
    // One band per 6 px, so a width of 600 gives 100 bands. There is at least one, and a resize
    // clears the held peaks.
    const auto n = juce::jmax (1, getWidth() / pixelsPerBand);
    magnitudes.assign ((size_t) n, 0.0f);
    peaks.assign ((size_t) n, 0.0f);
}

bool VorlaneBandStrip::hasNewFrame()
{
    const auto ready = processor.fftTap.getNumReady();

    // lastReady is updated by takeMagnitudes, not here, so the answer stays true until a paint has
    // taken the data.
    if (ready != lastReady)
        return true;

    // Keeps repaints coming while held peaks are still falling after the input stops. With zero
    // magnitudes, a peak of 1.0 needs 34 passes to drop below the threshold.
    for (auto p : peaks)
        if (p > 1.0e-6f)
            return true;

    return false;
}

int VorlaneBandStrip::takeMagnitudes()
{
    const auto n = (int) peaks.size();
    // Noted before the magnitudes are read, so a count that changes during the read still shows up
    // as new on the next check.
    lastReady = processor.fftTap.getNumReady();

    if (n == 0)
        return 0;

    // Linear magnitudes: the strip takes its own 20 log10 below.
    const auto* values = processor.fftTap.getMagnitudes (n, false);

    for (int i = 0; i < n; ++i)
    {
        // Without data the band counts as zero, which lets its peak decay instead of freezing.
        magnitudes[(size_t) i] = values != nullptr ? values[i] : 0.0f;
        // A peak rises at once and falls by a factor of 0.66 per call: 0.5 followed by a magnitude
        // of 0.1 gives 0.33, then 0.22.
        peaks[(size_t) i] = juce::jmax (peaks[(size_t) i] * peakDecay, magnitudes[(size_t) i]);
    }

    return n;
}

void VorlaneBandStrip::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto track = findColour (StyleSheet::trackBackgroundColourId);
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto text = findColour (StyleSheet::textColourId);

    g.fillAll (track.withAlpha (0.25f));
    const auto n = takeMagnitudes();

    if (n > 0 && w > 0.0f)
    {
        juce::ColourGradient spectrum (juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, w, 0.0f, false);

        for (int i = 0; i < n; ++i)
        {
            const auto peak = peaks[(size_t) i];
            const auto level = peak > 0.0f ? 20.0f * std::log10 (peak) : -100.0f;
            const auto x = (float) (i * pixelsPerBand);
            // The hue turns once across the width, while the alpha carries the level: transparent
            // at -48 dB and below, opaque at 0 dB. A peak of 0.1 is -20 dB and gives an alpha of
            // 0.58.
            spectrum.addColour (juce::jlimit (0.0, 1.0, (double) (x / w)),
                                StyleSheet::fixedColour (*this, StyleSheet::spectrumBaseColourId).withRotatedHue (x / w).withAlpha (juce::jlimit (0.0f, 1.0f, (level + 48.0f) / 48.0f)));
        }

        g.setGradientFill (spectrum);
        g.fillAll();
    }

    // Laid over the spectrum, so it must come after it: the colours fade into the track colour
    // between a quarter and three quarters of the height, ahead of the labels at the bottom.
    g.setGradientFill (juce::ColourGradient (track.withAlpha (0.0f), 0.0f, h / 4.0f, track, 0.0f, 0.75f * h, false));
    g.fillAll();

    g.setFont (9.0f);

    for (auto f : { 20, 40, 100, 200, 300, 400, 500, 600, 700, 800, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 10000, 15000, 20000 })
    {
        // These marks agree with the crossover edges only as long as the crossover parameters use
        // the same mel mapping from 20 Hz to 20 kHz for their normalised values.
        const auto x = w * convertSpectrumNormalized_Mel (20.0f, 20000.0f, (float) f);
        const auto labelled = f == 100 || f == 1000 || f == 10000;
        g.setColour (text.withAlpha (labelled ? 0.3f : 0.1f));
        g.drawLine (x, 2.0f, x, labelled ? h - 12.0f : h - 2.0f, 1.0f);

        if (labelled)
            g.drawText (f >= 1000 ? juce::String (f / 1000) + "k" : juce::String (f),
                        juce::Rectangle<float> (x - 20.0f, h - 12.0f, 40.0f, 12.0f), juce::Justification::centred);
    }

    const auto lo = processor.params[VorlaneAP::loCrossoverIndex]->getNormalisedValue();
    const auto hi = processor.params[VorlaneAP::hiCrossoverIndex]->getNormalisedValue();

    if (lo > 0.0f)
    {
        g.setColour (track.withAlpha (0.75f));
        g.fillRect (0.0f, 0.0f, lo * w, h);
        g.setColour (accent.withAlpha (0.5f));
        g.drawVerticalLine ((int) (lo * w), 0.0f, h);
    }

    if (hi < 1.0f)
    {
        g.setColour (track.withAlpha (0.75f));
        g.fillRect (hi * w, 0.0f, w - hi * w, h);
        g.setColour (accent.withAlpha (0.5f));
        g.drawVerticalLine ((int) (hi * w), 0.0f, h);
    }

    if (lo < hi)
    {
        g.setColour (accent.withAlpha (0.5f));
        g.drawRect (juce::Rectangle<float> (lo * w, 0.0f, (hi - lo) * w, h), 1.0f);
    }

    paintSpotlight (g, *this);
}

//==============================================================================
void VorlaneBandStrip::mouseMove (const juce::MouseEvent& e)
{
    switch (gripAt (e.position.x))
    {
        case Grip::lower: setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor); break;
        case Grip::upper: setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case Grip::band:  setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case Grip::none:  setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void VorlaneBandStrip::mouseDown (const juce::MouseEvent& e)
{
    // Drag distances are measured from the press, so the values at the press are kept as the base;
    // adding the distances to the current values would count earlier movement again.
    loAtDown = processor.params[VorlaneAP::loCrossoverIndex]->getNormalisedValue();
    hiAtDown = processor.params[VorlaneAP::hiCrossoverIndex]->getNormalisedValue();
    grip = gripAt (e.position.x);
}

void VorlaneBandStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (grip == Grip::none)
        return;

    const auto [lo, hi] = dragBand (grip, loAtDown, hiAtDown, (float) e.getDistanceFromDragStartX(),
                                    (float) e.getDistanceFromDragStartY(), (float) getWidth());

    // Both crossovers are written whichever grip is held; for a single edge, dragBand returns the
    // other one as it was at the press.
    for (auto [index, value] : { std::pair<int, float> { VorlaneAP::loCrossoverIndex, lo },
                                 std::pair<int, float> { VorlaneAP::hiCrossoverIndex, hi } })
    {
        auto* param = processor.params[index];
        param->beginGesture();
        param->setNormalisedValue (value, true, 0.0f);
    }

    repaint();
}

void VorlaneBandStrip::mouseUp (const juce::MouseEvent&)
{
    processor.params[VorlaneAP::loCrossoverIndex]->endGesture();
    processor.params[VorlaneAP::hiCrossoverIndex]->endGesture();
    grip = Grip::none;
}
