#pragma once

#include "framework/state/ContentServices.h"

/** The store replies told to a processor and not handled yet.

    The web client tells each reply on the thread that kept it; the inbox keeps a copy there, so
    two replies of one address with different parameters (two packs asked for) are both kept
    until the message thread handles them, and at most one handling pass waits to run.

    Threads: any; one lock guards everything.
*/
class StoreReplyInbox
{
public:
    /** Keeps a reply (the oldest goes when maxReplies are kept). True when no pass is waiting
        to run yet: the caller then posts one.
    */
    bool add (const StoreClient::Reply& reply);

    /** The posted pass has started: the next reply posts another. */
    void passStarted();

    /** The kept replies, oldest first, after dropping those older than maxAgeMs at time now. */
    juce::Array<StoreClient::Reply> takeSnapshot (juce::uint32 now);

    /** Removes the replies of the same address and parameters (ignoring case) as the given one. */
    void removeFor (const StoreClient::Reply& reply);

    int size() const;

    static constexpr juce::uint32 maxAgeMs = 5000;
    static constexpr int maxReplies = 256;

private:
    mutable juce::CriticalSection lock;
    juce::Array<StoreClient::Reply> replies;
    bool passWaiting = false;
};
