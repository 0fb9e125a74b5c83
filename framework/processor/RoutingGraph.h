#pragma once

#include <array>
#include <cstdint>
#include <span>

/** A small directed graph over node ids 0..maxNodes-1 that orders its nodes in layers.

    An edge from -> to says that `from` depends on `to`, so `to` is evaluated first. isAcyclic()
    orders the nodes from the sinks: layer 0 holds the nodes that depend on nothing, each later
    layer the nodes whose dependencies all lie in earlier layers. When the dependencies form a
    cycle, all nodes end up in one layer in index order.

    The synthesiser rebuilds it every block to order its oscillators, so it holds its edges as bit
    masks and its layers in fixed arrays: nothing here allocates.
*/
class RoutingGraph
{
public:
    static constexpr int maxNodes = 32;

    /** Adds the edge from -> to; self edges and ids outside 0..maxNodes-1 are ignored. */
    void addEdge (int from, int to) noexcept;

    /** Removes every edge and the last ordering. */
    void clear() noexcept;

    /** Orders the nodes 0..nodeCount-1 in layers; returns false when they form a cycle. */
    bool isAcyclic (int nodeCount) noexcept;

    /** Layer i of the last ordering; empty when there is no such layer. */
    std::span<const int> getLayer (int i) const noexcept;

    int getNumLayers() const noexcept                  { return numLayers; }
    bool hasCycle() const noexcept                     { return cycle; }

private:
    using Mask = std::uint32_t;

    std::array<Mask, maxNodes> successors {};
    std::array<Mask, maxNodes> predecessors {};

    std::array<int, maxNodes> order {};                // the nodes, layer after layer
    std::array<int, maxNodes + 1> layerStarts {};      // layer i is order[layerStarts[i] .. layerStarts[i + 1])
    int numLayers = 0;
    int numNodes = 0;
    bool cycle = false;
};
