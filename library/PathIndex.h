#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_map>

/** The children of one list tree by their "path" property, so a record of a file is found in
    constant time instead of by walking the list.

    The owner keeps it in step with the list: added() and removed() for each child the list
    gains or loses, rebuild() when a child's "path" changes or the list is replaced. Where two
    children share a path, the index holds the first in list order, as a walk would find it.

    Threads: none of its own; the owner guards it with the lock that guards the list.
*/
class PathIndex
{
public:
    explicit PathIndex (juce::ValueTree listToIndex);

    /** The child with this path; invalid when the list has none. */
    juce::ValueTree find (const juce::String& path) const;

    void added (const juce::ValueTree& child);
    void removed (const juce::ValueTree& child);
    void rebuild();

    const juce::ValueTree& getList() const noexcept            { return list; }

private:
    juce::ValueTree firstWithPath (const juce::String& path) const;

    juce::ValueTree list;
    std::unordered_map<juce::String, juce::ValueTree> byPath;
    bool hasDuplicates = false;                // ever two children of one path since the last rebuild

    JUCE_DECLARE_NON_COPYABLE (PathIndex)
};
