/*
 * Checks how RoutingGraph sorts nodes into layers, each node in a later layer than those it needs.
 * Edges go in first, then isAcyclic (n) sorts the first n nodes, and only then are the layers
 * read. The tests cover cycles, ignored edges, empty results and rebuilding without allocation.
 */
#include <gtest/gtest.h>

#include "framework/processor/RoutingGraph.h"
#include "support/AllocationCounter.h"

#include <vector>

namespace
{
    using Layers = std::vector<std::vector<int>>;

    Layers layersOf (const RoutingGraph& graph)
    {
        Layers layers;

        for (int i = 0; i < graph.getNumLayers(); ++i)
        {
            const auto layer = graph.getLayer (i);
            layers.emplace_back (layer.begin(), layer.end());
        }

        return layers;
    }

    /** The edges the synthesiser adds for a follower of oscillator k: every other one depends on it. */
    void addFollowerOf (RoutingGraph& graph, int k)
    {
        // For k = 0 this adds 1 -> 0 and 2 -> 0, which gives the layers { 0 }, { 1, 2 }.
        for (int j = 0; j < 3; ++j)
            if (j != k)
                graph.addEdge (j, k);
    }
}

TEST (RoutingGraph, OrdersOscillatorsFromTheirFollowers)
{
    struct Case { const char* name; std::vector<int> followed; bool acyclic; Layers layers; };

    // In the last case 0 needs 1 and 1 needs 0; with such a cycle all nodes fall into one layer.
    const Case cases[] = {
        { "no followers",           {},        true,  { { 0, 1, 2 } } },
        { "follower of osc 1",      { 0 },     true,  { { 0 }, { 1, 2 } } },
        { "follower of osc 3",      { 2 },     true,  { { 2 }, { 0, 1 } } },
        { "followers of 1 and 2",   { 0, 1 },  false, { { 0, 1, 2 } } },
    };

    for (const auto& c : cases)
    {
        RoutingGraph graph;

        for (auto k : c.followed)
            addFollowerOf (graph, k);

        // Comes first because it does the sorting that hasCycle and the layers report on.
        EXPECT_EQ (graph.isAcyclic (3), c.acyclic) << c.name;
        EXPECT_EQ (graph.hasCycle(), ! c.acyclic) << c.name;
        EXPECT_EQ (layersOf (graph), c.layers) << c.name;
    }
}

TEST (RoutingGraph, LayersFollowChainsOfDependencies)
{
    RoutingGraph graph;
    graph.addEdge (0, 1);   // 0 needs 1
    graph.addEdge (1, 2);   // 1 needs 2
    graph.addEdge (3, 2);

    EXPECT_TRUE (graph.isAcyclic (4));
    // 2 needs nothing, 1 and 3 need only 2, and 0 has to wait for 1.
    EXPECT_EQ (layersOf (graph), (Layers { { 2 }, { 1, 3 }, { 0 } }));
}

TEST (RoutingGraph, IgnoresSelfAndDuplicateEdges)
{
    RoutingGraph graph;
    // Counted as an edge, this would be a cycle. Of the five calls only 1 -> 0 may have an effect.
    graph.addEdge (1, 1);
    graph.addEdge (1, 0);
    graph.addEdge (1, 0);
    graph.addEdge (-1, 0);
    graph.addEdge (0, RoutingGraph::maxNodes);

    EXPECT_TRUE (graph.isAcyclic (3));
    EXPECT_EQ (layersOf (graph), (Layers { { 0, 2 }, { 1 } }));
}

TEST (RoutingGraph, EmptyOrMissingLayersAndCounts)
{
    RoutingGraph graph;
    addFollowerOf (graph, 0);
    ASSERT_TRUE (graph.isAcyclic (3));

    EXPECT_TRUE (graph.getLayer (5).empty());
    EXPECT_TRUE (graph.getLayer (-1).empty());

    // Sorting zero nodes succeeds and replaces the two earlier layers with none.
    EXPECT_TRUE (graph.isAcyclic (0));
    EXPECT_EQ (graph.getNumLayers(), 0);

    graph.clear();
    EXPECT_TRUE (graph.isAcyclic (3));
    EXPECT_EQ (layersOf (graph), (Layers { { 0, 1, 2 } }));
}

TEST (RoutingGraph, RebuildingEveryBlockDoesNotAllocate)
{
    RoutingGraph graph;
    // Created after the graph, so that only the rebuilding is counted.
    AllocationCounter allocations;

    for (int block = 0; block < 100; ++block)
    {
        graph.clear();
        addFollowerOf (graph, block % 3);
        graph.isAcyclic (3);
        (void) graph.getLayer (1);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
