#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** Turns the JSON text of a web service reply into children and properties of a value tree.

    An object's member holding an array or an object becomes a child named after the member; any
    other member becomes a property of its own type. An array's object items become children
    "object", its array items children "array", and its other items properties "0", "1", ...
    (their index in the array) holding their text. Object members are visited last to first (so
    they appear reversed in the tree; a repeated member keeps its first place and its last value),
    array items in order; a top-level array lands in the tree itself.

    The reader has its own parser, which takes what JUCE's JSON parser takes (single-quoted string
    values, its escapes and numbers, text after the top-level value ignored) and builds the tree
    as it reads. Everything it reads is bounded, so a hostile reply is refused rather than
    followed: text longer than maxTextBytes, nesting deeper than maxDepth, more distinct names than
    maxDistinctNames, or more property look-ups than maxPropertyLookups (a value tree finds a
    property by a linear search: the budget keeps a reply's cost linear in its length). A member
    with an empty name is refused too. Its recursion is at most maxDepth deep.

    Threads: parse touches only the given tree, on the caller's thread. Started as a thread, the
    reader reads the last parse's text into its target once, holding the lock given to
    setLock while it does. Destroying the reader stops a reading between items (the target
    keeps what was added so far) and waits for the thread, never kills it; it may be
    destroyed while its owner holds that lock: a thread still waiting for the lock then gives up
    without copying. A parse also stops soon after an owner's stop flag is set.
*/
class JsonToJuceReader : public juce::Thread,
                         public juce::ChangeBroadcaster
{
public:
    JsonToJuceReader();
    ~JsonToJuceReader() override;

    /** Parses the text and adds what it holds to the tree. False, with the tree unchanged, for
        text that is refused or when a stop flag was set meanwhile; true for an object or an array,
        and for empty or white-space text (which adds nothing).
        stop: the owner's flag that ends a parse early (optional; read on this thread only).
    */
    bool parse (const juce::String& text, juce::ValueTree tree, const std::atomic<bool>* stop = nullptr);

    /** The lock that run holds while it reads (none by default). */
    void setLock (juce::CriticalSection* lockToHold)        { lock = lockToHold; }

    void run() override;

    static constexpr int maxDepth = 64;
    static constexpr size_t maxTextBytes = 16 * 1024 * 1024;
    static constexpr int maxDistinctNames = 8192;
    static constexpr juce::int64 maxPropertyLookups = (juce::int64) 1 << 25;

    class Parser;

private:
    /** Takes the lock unless the reader is stopped meanwhile; false when it was stopped. */
    bool enterLockUnlessStopped();

    /** Reads the text and moves what it holds into the tree; false when refused or stopped. */
    bool readInto (const juce::String& text, juce::ValueTree tree);

    bool shouldStop() const noexcept;

    juce::CriticalSection* lock = nullptr;
    juce::ValueTree target;
    juce::String lastText;
    std::atomic<bool> stopping { false };
    const std::atomic<bool>* ownerStop = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
