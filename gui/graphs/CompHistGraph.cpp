/*
 * Adds the compressor's own drawing and threshold editing to the scrolling level history of its
 * base class. The processor's queues and rate go to the base through makeSetup; the threshold,
 * mode and gain curve are read from the processor anew for each drawing. A press near the
 * threshold line starts a parameter gesture that the drag and release finish, while other presses
 * go on to the base class.
 */
#include "gui/graphs/CompHistGraph.h"

#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    // Works from the constructor's argument because the base class is built before the processor
    // member is set.
    LevelHistoryGraph::Setup makeSetup (CompressorProcessor& p)
    {
        LevelHistoryGraph::Setup s;
        s.queues = { p.inputHistoryQueue, p.outputHistoryQueue, p.gainHistoryQueue };
        s.rate = &p.historyRate;
        s.zoomPerPixel = 200.0f;
        s.settings = p.settingsTree;
        s.defaultSeparator = 0.33;
        s.minimumWaiting = 3;
        s.bottomMargin = 4.0f;
        return s;
    }

    // Turns dB into the linear level the processor expects: -20 dB becomes 0.1, and -100 dB or
    // less becomes exactly 0.
    float gainAt (const CompressorProcessor& p, float db)
    {
        return p.getGainReductionDb (db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f));
    }
}

CompHistGraph::CompHistGraph (CompressorProcessor& p)
    : LevelHistoryGraph (makeSetup (p)), processor (p)
{
    setComponentEffect (&edgeFade);
}

CompHistGraph::~CompHistGraph() = default;

float CompHistGraph::getThresholdDb() const
{
    return processor.params[CompressorProcessor::thresholdIndex]->getPlainValue();
}

bool CompHistGraph::isDownward() const
{
    // Loaded once so that both comparisons see the same mode.
    const auto mode = processor.compressorMode.load();
    return mode == CompressorProcessor::compressDown || mode == CompressorProcessor::expandDown;
}

bool CompHistGraph::outputIsRaised() const
{
    return ! isDownward();
}

float CompHistGraph::gainToY (float db) const noexcept
{
    const auto sy = getSeparatorY();
    // The range is at most -3 dB, so the division below never meets zero. With threshold -20 the
    // range is -30; for a separator at 120, a change of -15 gives u = 0.5 and y = 4 + 100 * 0.63 =
    // 67. The exponent below 1 gives small changes more room, and gains above 0 dB sit at the top
    // with 0.
    const auto range = gainChangeRange (getThresholdDb());
    const auto u = juce::jlimit (range, 0.0f, db) / range;
    return juce::jmin (sy, juce::jmax (0.0f, 4.0f + (sy - 20.0f) * std::pow (u, 2.0f / 3.0f)));
}

float CompHistGraph::colourBandPosition() const
{
    return juce::jlimit (0.1f, 0.9f, levelToY (getThresholdDb()) / (float) juce::jmax (1, getHeight()));
}

//==============================================================================
void CompHistGraph::paintBackground (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto top = getSeparatorY();

    // Also keeps the divisor of the row positions below positive.
    if (! hasLevelArea() || h - top <= 0.0f)
        return;

    const auto track = findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.0f);
    const auto accent = findColour (StyleSheet::accentColourId);
    const auto T = getThresholdDb();
    const auto downward = isDownward();
    // Both reference gains are divisors further down, so their lower limit of 1 matters. M is
    // taken at 0 dB in the downward modes and at -60 dB in the others.
    const auto g0 = juce::jlimit (1.0f, 6.0f, std::abs (gainAt (processor, T)));
    const auto M = juce::jlimit (1.0f, 60.0f, std::abs (gainAt (processor, downward ? 0.0f : -60.0f)));

    juce::ColourGradient rows (track, 0.0f, top, track, 0.0f, h, false);

    // Every fifth pixel row gives one colour stop, and the gradient blends the rows between.
    for (auto y = top; y < h; y += 5.0f)
    {
        const auto L = yToLevel (y);
        const auto D = gainAt (processor, L);
        const auto E = T == 0.0f ? 0.001f : juce::jlimit (0.0f, 1.0f, std::abs (D / T));
        const auto G = juce::jlimit (0.0f, 1.0f, std::abs (D / M));
        // K is 1 where the gain equals g0 and fades to 0 once it is g0 or more away.
        const auto K = 1.0f - juce::jlimit (0.0f, 1.0f, std::abs (D - g0) / g0);
        // True below the threshold in the downward modes and above it in the others.
        const auto beyond = downward ? T > L : L > T;
        const auto c = beyond ? accent.withRotatedHue (-0.2f * G).withMultipliedAlpha (K).withMultipliedBrightness (0.8f)
                              : accent.withRotatedHue (-0.5f * E).withMultipliedAlpha ((1.0f - G) * (1.0f - juce::jmin (2.0f * E, 1.0f)));
        // A stop at 0 would replace the gradient's transparent first colour, so the first row goes
        // to 0.01 instead.
        rows.addColour (juce::jlimit (0.01, 0.99, (double) ((y - top) / (h - top))), c);
    }

    g.setGradientFill (rows);
    g.fillAll();
}

void CompHistGraph::paintOverlayExtras (juce::Graphics& g)
{
    if (! hasLevelArea())
        return;

    const auto y = levelToY (getThresholdDb());
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.66f));
    g.drawLine (4.0f, y, (float) getWidth() - 4.0f, y, 1.0f);

    if (isHovered())
    {
        g.setFont (10.0f);
        g.drawText (juce::String (juce::roundToInt (getThresholdDb())), juce::Rectangle<float> (0.0f, y, 20.0f, 20.0f),
                    juce::Justification::centred);
    }
}

void CompHistGraph::paintGainGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto extent = gainGridExtent (getThresholdDb());
    const auto stroke = findColour (StyleSheet::strokeColourId);
    auto lastMajor = 0;

    for (auto mark : { 0, 1, 3, 6, 9, 12, 18, 24, 36, 48, 60 })
    {
        // The marks ascend, so the first one past the extent ends the loop. Threshold -20 gives an
        // extent of 30 and lines down to 24.
        if ((float) mark > extent)
            break;

        g.setColour (stroke.withAlpha (isMajorMark (mark, lastMajor) ? 0.2f : 0.1f));
        const auto y = gainToY ((float) -mark);
        g.drawLine (4.0f, y, w - 4.0f, y, 1.0f);
    }

    g.setColour (findColour (StyleSheet::accentColourId).withMultipliedBrightness (1.2f));
    auto lastLabel = -1.0e9f;

    for (auto mark : { 1, 3, 6, 12, 24, 48 })
    {
        // Stricter than the line test: at an extent of exactly 12 the line for 12 is drawn but its
        // label is not.
        if ((float) mark >= extent)
            break;

        const auto y = gainToY ((float) -mark) - 10.0f;

        // Labels closer than 10 pixels to the last one drawn are left out; the very low start
        // value lets the first through.
        if (y > lastLabel + 10.0f)
        {
            g.drawText (juce::String (mark), juce::Rectangle<float> (0.0f, y, 20.0f, 20.0f), juce::Justification::centred);
            lastLabel = y;
        }
    }
}

//==============================================================================
bool CompHistGraph::isNearThreshold (float y) const
{
    return hasLevelArea() && std::abs (y - levelToY (getThresholdDb())) < 10.0f;
}

void CompHistGraph::mouseMove (const juce::MouseEvent& e)
{
    // The base class goes first so that the resize cursor set here is the one that stays.
    LevelHistoryGraph::mouseMove (e);

    if (isNearThreshold (e.position.y))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void CompHistGraph::mouseDown (const juce::MouseEvent& e)
{
    auto* threshold = processor.params[CompressorProcessor::thresholdIndex];

    if (isNearThreshold (e.position.y))
    {
        // A value of 0 or more marks a threshold drag in progress for mouseDrag and mouseUp. The
        // base class does not see this press.
        thresholdDragStart = threshold->getNormalisedValue();
        threshold->beginGesture();
        return;
    }

    LevelHistoryGraph::mouseDown (e);
}

void CompHistGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (thresholdDragStart >= 0.0f)
    {
        auto* threshold = processor.params[CompressorProcessor::thresholdIndex];
        // The threshold follows the mouse position itself, not an offset from the press: the level
        // under the mouse is snapped to a legal value, then normalised.
        threshold->setNormalisedValue (threshold->getCurrentRange().convertTo0to1 (
                                           threshold->getCurrentRange().snapToLegalValue (yToLevel (e.position.y))), true, 0.0f);
        // The row colours and the gain scale depend on the threshold, so the whole picture has to
        // be drawn again.
        requestFullRedraw();
        repaint();
        return;
    }

    LevelHistoryGraph::mouseDrag (e);
}

void CompHistGraph::mouseUp (const juce::MouseEvent& e)
{
    if (thresholdDragStart >= 0.0f)
        processor.params[CompressorProcessor::thresholdIndex]->endGesture();

    // Back to the idle value, so the next drag reaches the base class unless it starts at the
    // line.
    thresholdDragStart = -1.0f;
    LevelHistoryGraph::mouseUp (e);
}
