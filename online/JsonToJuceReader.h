#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** Turns the JSON text of a web service reply into children and properties of a value tree.

    An object's member holding an array or an object becomes a child named after the member; any
    other member becomes a property of its own type. An array's object items become children
    "object", its array items children "array", and its other items properties "0", "1", ...
    holding their text. Object members are visited last to first (so they appear reversed in the
    tree), array items in order; a top-level array lands in the tree itself.

    Hostile replies are refused before the parser sees them: text longer than maxTextBytes or
    nested deeper than maxDepth is not JSON here (the parser recurses once per level and would
    run out of stack). The parser itself refuses a member with an empty name.

    Threads: parse and the conversions touch only the given tree, on the caller's thread. Started
    as a thread, the reader converts what the last parse produced into its target once, holding
    the lock given to setLock while it does. Destroying the reader stops a conversion between
    members (the target keeps what was converted so far) and waits for the thread, never kills it;
    it may be destroyed while its owner holds that lock: a thread still waiting for the lock then
    gives up without converting.
*/
class JsonToJuceReader : public juce::Thread,
                         public juce::ChangeBroadcaster
{
public:
    JsonToJuceReader();
    ~JsonToJuceReader() override;

    /** Parses the text and converts it into the tree. False, with the tree unchanged, for text the
        parser refuses; true for an object or an array, and for empty or white-space text (which
        adds nothing).
    */
    bool parse (const juce::String& text, juce::ValueTree tree);

    /** Converts an object's members (or a top-level array's items) into the tree; false for any
        other value. Depth counts the levels above this one.
    */
    bool convertObject (const juce::var& value, juce::ValueTree tree, int depth);

    /** Converts an array's items into the tree. */
    bool convertArray (const juce::var& value, juce::ValueTree tree, int depth);

    /** The lock that run holds while it converts (none by default). */
    void setLock (juce::CriticalSection* lockToHold)        { lock = lockToHold; }

    void run() override;

    /** True when the text is short enough and shallow enough to be handed to the parser. */
    static bool isWithinLimits (const juce::String& text);

    static constexpr int maxDepth = 64;
    static constexpr size_t maxTextBytes = 16 * 1024 * 1024;

private:
    /** Takes the lock unless the reader is stopped meanwhile; false when it was stopped. */
    bool enterLockUnlessStopped();

    juce::CriticalSection* lock = nullptr;
    juce::ValueTree target;
    juce::var parsed;
    std::atomic<bool> stopping { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
