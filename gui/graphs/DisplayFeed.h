#pragma once

#include "core/dsp/LockFreeQueue.h"

#include <vector>

/** The one reader of a set of analysis queues on the message thread, shared by every view that
    shows them (an editor window and a rack row see the same values).

    The queues of a set are read together: each pump takes the same count from every queue (the
    smallest number ready), so values that belong together (an input and an output level, the
    three histories) stay aligned; what is left waits for the next pump. The values go into rings
    of a fixed capacity; each view reads from its own cursor and sees every value it has not seen
    yet from its first look on (the newest capacity values when it fell further behind).

    Threads: message thread only (the audio thread only pushes into the queues).
*/
class DisplayFeed : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DisplayFeed>;

    /** The feed of this set of queues, shared while anyone holds it. */
    static Ptr forQueues (const std::vector<LockFreeQueue::Ptr>& queues, int capacity = 4096);

    ~DisplayFeed() override;

    /** Where one view has read up to. */
    struct Cursor { juce::int64 position = -1; };

    /** Drains what all queues of the set have ready into the rings. */
    void pump();

    /** Values one view has not seen yet (pumping first): at most maxValues of them, oldest
        first, one destination per queue of the set. Returns how many were copied.
    */
    int read (Cursor& cursor, const std::vector<float*>& destinations, int maxValues);

    /** The number of values a cursor has not seen yet (pumping first). */
    int getNumUnseen (Cursor& cursor);

    int getNumQueues() const noexcept                    { return (int) queues.size(); }
    juce::int64 getTotalWritten() const noexcept         { return written; }

private:
    DisplayFeed (const std::vector<LockFreeQueue::Ptr>& queues, int capacity);

    std::vector<LockFreeQueue::Ptr> queues;
    std::vector<std::vector<float>> rings;
    std::vector<float> scratch;
    int capacity;
    juce::int64 written = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayFeed)
};
