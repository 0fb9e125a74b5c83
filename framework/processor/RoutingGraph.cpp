/*
 * Stores dependencies as bit masks in both directions and sorts the nodes into layers with them.
 * Edges are added first, isAcyclic then computes the ordering, and getLayer hands out views into
 * it. Those views show the arrays of the graph itself, so the next isAcyclic call overwrites what
 * they point to.
 */
#include "framework/processor/RoutingGraph.h"

#include <bit>

namespace
{
    bool isValidNode (int node) noexcept   { return node >= 0 && node < RoutingGraph::maxNodes; }
}

void RoutingGraph::addEdge (int from, int to) noexcept
{
    if (from == to || ! isValidNode (from) || ! isValidNode (to))
        return;

    // Setting a bit twice changes nothing, so a repeated edge counts as one dependency.
    successors[(size_t) from] |= Mask (1) << to;
    predecessors[(size_t) to] |= Mask (1) << from;
}

void RoutingGraph::clear() noexcept
{
    successors.fill (0);
    predecessors.fill (0);
    numLayers = 0;
    numNodes = 0;
    cycle = false;
}

bool RoutingGraph::isAcyclic (int nodeCount) noexcept
{
    numLayers = 0;
    numNodes = nodeCount < maxNodes ? nodeCount : maxNodes;

    if (numNodes <= 0)
    {
        numNodes = 0;
        cycle = false;
        return true;
    }

    // Shifting a 32-bit mask by 32 is undefined, so the full graph gets its mask separately.
    const auto nodesInGraph = numNodes == maxNodes ? ~Mask (0) : (Mask (1) << numNodes) - 1;

    std::array<int, maxNodes> remaining {};
    Mask queued = 0;
    int taken = 0;

    for (int node = 0; node < numNodes; ++node)
    {
        remaining[(size_t) node] = std::popcount (successors[(size_t) node]);

        if (remaining[(size_t) node] == 0)
        {
            order[(size_t) taken++] = node;
            queued |= Mask (1) << node;
        }
    }

    // Kahn's algorithm, one layer per pass: order[layerBegin..taken) is the layer being finished,
    // and the nodes it frees are appended behind it as the next layer.
    int layerBegin = 0;

    while (layerBegin < taken)
    {
        const int layerEnd = taken;
        layerStarts[(size_t) numLayers++] = layerBegin;

        for (int i = layerBegin; i < layerEnd; ++i)
        {
            // Clearing the lowest set bit each time visits every dependent once. With edges 0 -> 1
            // and 1 -> 2 and three nodes, finishing 2 frees 1, which then frees 0: the layers are
            // {2}, {1}, {0}.
            for (auto waiting = predecessors[(size_t) order[(size_t) i]] & nodesInGraph; waiting != 0; waiting &= waiting - 1)
            {
                const auto node = std::countr_zero (waiting);

                if (--remaining[(size_t) node] == 0 && (queued & (Mask (1) << node)) == 0)
                {
                    order[(size_t) taken++] = node;
                    queued |= Mask (1) << node;
                }
            }
        }

        layerBegin = layerEnd;
    }

    // The end mark lets getLayer size the last layer; 32 layers of one node need the 33rd element.
    layerStarts[(size_t) numLayers] = taken;
    // Nodes on a cycle, or depending on one, never reach zero and are not taken.
    cycle = taken != numNodes;

    if (cycle)
    {
        for (int node = 0; node < numNodes; ++node)
            order[(size_t) node] = node;

        numLayers = 1;
        layerStarts[0] = 0;
        layerStarts[1] = numNodes;
    }

    return ! cycle;
}

std::span<const int> RoutingGraph::getLayer (int i) const noexcept
{
    if (i < 0 || i >= numLayers)
        return {};

    const auto begin = layerStarts[(size_t) i];
    return { order.data() + begin, (size_t) (layerStarts[(size_t) i + 1] - begin) };
}
