/*
 * Queues store replies under one lock and tells the adding thread when a handling pass has to be
 * posted.
 */
#include "framework/processor/StoreReplyInbox.h"

bool StoreReplyInbox::add (const StoreClient::Reply& reply)
{
    const juce::ScopedLock sl (lock);

    if (replies.size() >= maxReplies)
        replies.remove (0);

    replies.add (reply);

    if (passWaiting)
        return false;

    passWaiting = true;
    return true;
}

void StoreReplyInbox::passStarted()
{
    const juce::ScopedLock sl (lock);
    // Needs to come before the pass takes its snapshot: a reply added in between then posts
    // another pass instead of being missed.
    passWaiting = false;
}

juce::Array<StoreClient::Reply> StoreReplyInbox::takeSnapshot (juce::uint32 now)
{
    const juce::ScopedLock sl (lock);

    // Unsigned differences: the counter's wrap does not age a reply.
    replies.removeIf ([now] (const StoreClient::Reply& r) { return (juce::uint32) (now - r.timeStamp) > maxAgeMs; });
    return replies;
}

void StoreReplyInbox::removeFor (const StoreClient::Reply& reply)
{
    const auto address = reply.url.toString (true);
    const juce::ScopedLock sl (lock);
    replies.removeIf ([&address] (const StoreClient::Reply& r) { return r.url.toString (true).equalsIgnoreCase (address); });
}

int StoreReplyInbox::size() const
{
    const juce::ScopedLock sl (lock);
    return replies.size();
}
