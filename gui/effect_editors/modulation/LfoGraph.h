#pragma once

#include "effects/processors/modulation/EmbeddedLFO.h"
#include "gui/graphs/WaveGeneratorGraph.h"

#include <memory>

/** The wave graph of an embedded LFO: X its rate, Y its amplitude, fed by its display queue (the
    graph becomes the queue's only reader).
*/
inline std::unique_ptr<WaveGeneratorGraph> makeLfoGraph (EmbeddedLFO& lfo)
{
    auto graph = std::make_unique<WaveGeneratorGraph> (lfo.generator);
    graph->setParameters (lfo.freq, lfo.amp);
    graph->liveQueue = lfo.displayQueue;
    return graph;
}
