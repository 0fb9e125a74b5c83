#pragma once

#include "gui/graphs/LevelHistoryGraph.h"

class CompressorProcessor;

/** The compressor's level history: input and output levels with the gain change above them,
    a background that shows row by row how strongly the compressor acts at that level, and a
    draggable threshold line. Frozen while the mouse is over it or the transport is stopped.

    Gain-change scale: with the range R = min (1.5 Threshold, -3) dB, a change G lies at
    4 + (h s - 20) (clamp (G, R, 0) / R)^(2/3), kept within 0 .. h s.

    Threads: message thread only (see LevelHistoryGraph).
*/
class CompHistGraph : public LevelHistoryGraph
{
public:
    explicit CompHistGraph (CompressorProcessor& processor);
    ~CompHistGraph() override;

    /** The gain-change range for a threshold (dB, negative). */
    static float gainChangeRange (float thresholdDb) noexcept   { return juce::jmin (1.5f * thresholdDb, -3.0f); }

    /** How far the gain-change grid reaches (dB, positive). */
    static float gainGridExtent (float thresholdDb) noexcept    { return juce::jlimit (6.0f, 60.0f, -1.5f * thresholdDb); }

    float gainToY (float db) const noexcept override;
    float gainChangeToY (float db) const noexcept               { return gainToY (db); }

    bool isNearThreshold (float y) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    void paintBackground (juce::Graphics&) override;
    float colourBandPosition() const override;
    bool outputIsRaised() const override;
    void paintOverlayExtras (juce::Graphics&) override;
    void paintGainGrid (juce::Graphics&) override;

private:
    float getThresholdDb() const;
    bool isDownward() const;

    CompressorProcessor& processor;
    float thresholdDragStart = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompHistGraph)
};
