/*
 * Adapts the shared level history view to one processor: makeSetup hands the base class the three
 * history queues, the rate and the settings, and the overrides add the scale, the freeze rule and
 * the painting. The separator height splits the area, with gain marks above it and a level-tinted
 * fade below. Grid lines and labels both go through gainToY, so they stay aligned when the scale
 * changes.
 */
#include "gui/effect_editors/vorlane/HistoryGraph.h"

#include "effects/processors/vorlane/VorlaneAP.h"
#include "gui/look/StyleSheet.h"

#include <cmath>

namespace
{
    LevelHistoryGraph::Setup makeSetup (VorlaneAP& p)
    {
        LevelHistoryGraph::Setup s;
        s.queues = { p.inputHistory, p.outputHistory, p.gainHistory };
        s.rate = &p.historyRate;
        s.zoomPerPixel = 50.0f;
        s.settings = p.settingsTree;
        s.defaultSeparator = 0.15;
        s.minimumWaiting = 9;
        s.bottomMargin = 10.0f;
        return s;
    }
}

HistoryGraph::HistoryGraph (VorlaneAP& p)
    : LevelHistoryGraph (makeSetup (p)), processor (p)
{
    setOpaque (true);
}

HistoryGraph::~HistoryGraph() = default;

float HistoryGraph::gainToY (float db) const noexcept
{
    const auto sy = getSeparatorY();
    // Maps +60 dB to 4 px and -60 dB to 16 px above the separator. With the separator at 140, +60
    // dB gives 4, 0 dB gives 64 and -60 dB gives 124.
    const auto y = 4.0f + (1.0f - (juce::jlimit (-60.0f, 60.0f, db) + 60.0f) / 120.0f) * (sy - 20.0f);
    return juce::jlimit (0.0f, juce::jmax (0.0f, sy), y);
}

bool HistoryGraph::isFrozen() const
{
    return isMouseButtonDown() || ! isTransportPlaying (*sharedData);
}

bool HistoryGraph::showsOverlay() const
{
    return infoButton.getToggleState() || isMouseButtonDown();
}

bool HistoryGraph::showsReadout() const
{
    return isMouseButtonDown() || (! isTransportPlaying (*sharedData) && isHovered());
}

float HistoryGraph::colourBandPosition() const
{
    const auto p = (processor.getLatestTransferDb() + 60.0f) / 60.0f;
    // 0 dB gives 0.9 and -60 dB gives 0.7; the upper limit of 0.99 is reached at +27 dB.
    return juce::jlimit (0.1f, 0.99f, 0.2f * p + 0.7f);
}

void HistoryGraph::paintBackground (juce::Graphics& g)
{
    const auto top = getSeparatorY();
    const auto h = (float) getHeight();

    if (h - top <= 0.0f)
        return;

    const auto rms = 0.5f * (processor.outNode.getRms (0) + processor.outNode.getRms (1));
    // Silence is set to -100 dB because the logarithm of zero is not finite; q is then 0. An RMS
    // of 0.1 is -20 dB and gives q = 0.67.
    const auto level = rms > 0.0f ? 20.0f * std::log10 (rms) : -100.0f;
    const auto q = juce::jlimit (0.0f, 1.0f, (level + 60.0f) / 60.0f);
    const auto track = findColour (StyleSheet::trackBackgroundColourId).withAlpha (0.0f);
    const auto mid = findColour (StyleSheet::secondaryFillColourId).withBrightness (0.6f).withSaturation (0.7f)
                         .withRotatedHue (0.1f * q).withMultipliedLightness (1.0f + 0.3f * q).withAlpha (0.66f);

    juce::ColourGradient fade (track, 0.0f, top, track, 0.0f, h, false);
    fade.addColour (0.5, mid);
    g.setGradientFill (fade);
    g.fillAll();
}

void HistoryGraph::paintGainGrid (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto stroke = findColour (StyleSheet::strokeColourId);
    auto lastMajor = 0;

    for (auto mark : { 3, 6, 9, 12, 18, 24, 36, 48, 60 })
    {
        g.setColour (stroke.withAlpha (isMajorMark (mark, lastMajor) ? 0.2f : 0.1f));

        for (auto sign : { -1.0f, 1.0f })
        {
            const auto y = gainToY (sign * (float) mark);
            g.drawLine (4.0f, y, w - 4.0f, y, 1.0f);
        }
    }

    g.setColour (findColour (StyleSheet::accentColourId).withMultipliedBrightness (1.2f));
    const auto zeroY = gainToY (0.0f);
    auto lastLabel = -1.0e9f;

    for (auto mark : { 1, 3, 6, 12, 24, 48, 60 })
    {
        const auto y = gainToY ((float) -mark) - 10.0f;

        // Marks run downwards here, and one is skipped unless it sits more than 10 px below the
        // last one drawn. At 1 px per dB, -1 is drawn, -3 and -6 are skipped, and -12 is drawn.
        if (y > lastLabel + 10.0f)
        {
            g.drawText ("-" + juce::String (mark), juce::Rectangle<float> (0.0f, y, 20.0f, 20.0f), juce::Justification::centred);
            lastLabel = y;
        }
    }

    lastLabel = 1.0e9f;

    for (auto mark : { 1, 3, 6, 12, 24, 48, 60 })
    {
        const auto y = gainToY ((float) mark) - 10.0f;

        // Marks run upwards here, so the spacing test is reversed. A label's centre must also be
        // more than 10 px above the 0 dB line, which keeps it clear of the negative labels, and
        // below the top edge.
        if (y + 10.0f < zeroY - 10.0f && y + 10.0f > 0.0f && y < lastLabel - 10.0f)
        {
            g.drawText (juce::String (mark), juce::Rectangle<float> (0.0f, y, 20.0f, 20.0f), juce::Justification::centred);
            lastLabel = y;
        }
    }
}
