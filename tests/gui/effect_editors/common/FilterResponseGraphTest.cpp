/*
 * Builds the response curve of a filter that has already processed some audio and checks the
 * extent of the path.
 */
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "gui/effect_editors/common/FilterResponseGraph.h"

#include <gtest/gtest.h>

TEST (FilterResponseGraph, DrawsTheFiltersResponseAcrossTheGraph)
{
    FlowFilterProcessor filter;
    filter.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    // Silence is enough here: the blocks are run so that the filter is no longer waiting to change
    // its type, as checked below, before the graph reads it.
    for (int block = 0; block < 4; ++block)
    {
        const juce::ScopedLock lock (filter.getCallbackLock());
        filter.processBlock (buffer, midi);
    }

    FilterResponseGraph graph (filter);
    graph.setSize (300, 150);
    const auto path = graph.buildPath (300.0f, 150.0f);
    const auto bounds = path.getBounds();

    EXPECT_FALSE (filter.filter.isTypePending());
    EXPECT_NEAR (bounds.getX(), 0.0f, 1.0f);
    EXPECT_NEAR (bounds.getRight(), 300.0f, 1.0f);
    // A flat response would give a path with almost no height.
    EXPECT_GT (bounds.getHeight(), 10.0f) << "a low-pass falls away at the top of the range";
}
