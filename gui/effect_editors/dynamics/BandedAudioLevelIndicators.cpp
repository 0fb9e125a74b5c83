/*
 * Draws the thresholds and ratios of three compressor bands and turns horizontal drags into
 * threshold changes. paint() records the values it used in drawn, and the timer compares the live
 * parameters with that record to decide on a repaint, so changes made elsewhere show up too. A
 * drag keeps its parameter in dragged from the first move until release, which pairs each begun
 * gesture with an end.
 */
#include "gui/effect_editors/dynamics/BandedAudioLevelIndicators.h"

#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "framework/parameters/MidiParam.h"
#include "gui/look/StyleSheet.h"

BandedAudioLevelIndicators::BandedAudioLevelIndicators (MBandCompressorProcessor& p) : processor (p)
{
    // No normalised threshold equals -1, so a tick that comes before the first paint finds a
    // difference.
    drawn.fill (-1.0f);
    startTimer (50);
}

BandedAudioLevelIndicators::~BandedAudioLevelIndicators()
{
    // If the display is deleted in mid-drag, the open gesture still has to be closed.
    if (dragged != nullptr && dragged->isInGesture())
        dragged->endGesture();
}

int BandedAudioLevelIndicators::bandForRow (int y, int height) noexcept
{
    // The minimum of 1 avoids a division by zero. With a height of 121 the rows are 40 high, so y
    // 120 gives row 3, which is clamped to 2, the low band.
    const auto rowHeight = juce::jmax (1, height / 3);
    const auto row = juce::jlimit (0, 2, y < 0 ? 0 : y / rowHeight);
    return 2 - row;   // row 0 is the high band, row 2 the low band
}

MidiParam* BandedAudioLevelIndicators::thresholdOf (int band) const
{
    const auto index = MBandCompressorProcessor::controlIndex ((MBandCompressorProcessor::Band) band, MBandCompressorProcessor::threshold);
    return index < processor.params.size() ? processor.params[index] : nullptr;
}

MidiParam* BandedAudioLevelIndicators::ratioOf (int band) const
{
    const auto index = MBandCompressorProcessor::controlIndex ((MBandCompressorProcessor::Band) band, MBandCompressorProcessor::ratio);
    return index < processor.params.size() ? processor.params[index] : nullptr;
}

float BandedAudioLevelIndicators::barStart (int band) const
{
    auto* t = thresholdOf (band);
    return t != nullptr ? t->getNormalisedValue() * (float) getWidth() : (float) getWidth();
}

void BandedAudioLevelIndicators::timerCallback()
{
    for (int band = 0; band < 3; ++band)
    {
        const auto t = thresholdOf (band) != nullptr ? thresholdOf (band)->getNormalisedValue() : 0.0f;
        const auto r = ratioOf (band) != nullptr ? ratioOf (band)->getPlainValue() : 0.0f;

        if (t != drawn[(size_t) (2 * band)] || r != drawn[(size_t) (2 * band + 1)])
        {
            // One repaint redraws all the bands, so the first difference is enough.
            repaint();
            return;
        }
    }
}

void BandedAudioLevelIndicators::mouseDown (const juce::MouseEvent&)
{
    dragged = nullptr;   // a press alone sets nothing
}

void BandedAudioLevelIndicators::mouseDrag (const juce::MouseEvent& e)
{
    // The row comes from where the press began, so straying vertically does not switch bands.
    auto* p = thresholdOf (bandForRow (e.getMouseDownY(), getHeight()));

    if (p == nullptr)
        return;

    // The gesture opens on the first move and stays open for the later ones.
    if (dragged != p)
    {
        if (dragged != nullptr && dragged->isInGesture())
            dragged->endGesture();

        dragged = p;
        p->beginGesture();
    }

    // At a width of 200, x 50 sets 0.25; positions outside the display are held to 0 or 1.
    p->setNormalisedValue (juce::jlimit (0.0f, 1.0f, e.position.x / (float) juce::jmax (1, getWidth())), true, 0.0f);
    repaint();
}

void BandedAudioLevelIndicators::mouseUp (const juce::MouseEvent&)
{
    if (dragged != nullptr && dragged->isInGesture())
        dragged->endGesture();

    dragged = nullptr;
}

void BandedAudioLevelIndicators::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto stroke = findColour (StyleSheet::strokeColourId);
    g.setGradientFill (juce::ColourGradient (stroke, 0.0f, 0.0f, findColour (StyleSheet::backgroundColourId), w, 0.0f, false));
    g.fillAll();

    // Indexed by band, so the low band comes first at the bottom. These fixed positions fall
    // inside the thirds used by bandForRow when the height is 120; change the two together.
    const float rowY[] = { 85.0f, 45.0f, 5.0f };

    for (int band = 0; band < 3; ++band)
    {
        auto* tp = thresholdOf (band);
        auto* rp = ratioOf (band);
        const auto t = tp != nullptr ? tp->getNormalisedValue() : 1.0f;
        const auto r = rp != nullptr ? rp->getPlainValue() : 0.0f;
        drawn[(size_t) (2 * band)] = t;
        drawn[(size_t) (2 * band + 1)] = r;

        // For t = 0.75 and a width of 200, L is 50 and the bar starts at 150, as barStart()
        // reports. At t = 1 there is no bar.
        const auto L = (1.0f - t) * w;

        if (L <= 0.0f)
            continue;

        // A larger r pulls the gradient's end towards the bar's start: with w 200 and L 50, r =
        // 0.5 ends it at 176 and r = 0 at 201. The extra pixel keeps the two ends apart at r = 1.
        g.setGradientFill (juce::ColourGradient (stroke, w - L, 0.0f, findColour (StyleSheet::trackBackgroundColourId), w + 1.0f - r * L, 0.0f, false));
        g.fillRect (w - L, rowY[band], L, 30.0f);
        g.setColour (stroke);
        g.drawRect (w - L, rowY[band], L + 1.0f, 30.0f, 1.0f);
    }

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawRect (0.0f, 0.0f, w, h - 1.0f, 1.0f);
}
