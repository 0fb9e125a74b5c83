/*
 * Keeps the tree behind a lock and copies it on the way in and out.
 */
#include "framework/parameters/ParameterStateTree.h"

void ParameterStateTree::replace (const juce::ValueTree& child)
{
    // Copied before locking, so other threads wait only for the move.
    auto copied = child.createCopy();
    const juce::ScopedLock sl (lock);
    tree = std::move (copied);
}

juce::ValueTree ParameterStateTree::copy() const
{
    const juce::ScopedLock sl (lock);
    return tree.createCopy();
}

void ParameterStateTree::writeValue (double hostValue)
{
    const juce::ScopedLock sl (lock);
    tree.setProperty ("value", hostValue, nullptr);
}
