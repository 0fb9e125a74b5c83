#pragma once

#include "gui/graphs/LevelHistoryGraph.h"

class VorlaneAP;

/** The curve dynamics' level history: input and output levels under the transfer-curve view and
    the band gain in the strip above, +60 dB at the top, 0 dB in the middle, -60 dB at the bottom
    of the strip. Frozen while a mouse button is down on it or the transport is stopped.

    Threads: message thread only (see LevelHistoryGraph).
*/
class HistoryGraph : public LevelHistoryGraph
{
public:
    explicit HistoryGraph (VorlaneAP& processor);
    ~HistoryGraph() override;

    float gainToY (float db) const noexcept override;
    bool isFrozen() const override;

protected:
    void paintBackground (juce::Graphics&) override;
    float colourBandPosition() const override;
    void paintGainGrid (juce::Graphics&) override;
    bool showsOverlay() const override;
    bool showsReadout() const override;

private:
    VorlaneAP& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryGraph)
};
