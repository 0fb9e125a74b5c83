/*
 * Lets owners that share a client remove only the work they recognise by address, change the
 * current search in one locked step and check whether this client downloaded a file.
 */
#include "online/API_Adaptor.h"

// What owners sharing one client use to keep to their own work.

void API_Adaptor::removeRequestsAndResponsesIf (const std::function<bool (const juce::URL&)>& matches)
{
    {
        const juce::ScopedLock sl (responses.getLock());
        responses.removeIf ([&matches] (const Response& r) { return matches (r.url); });
    }

    const juce::ScopedLock sl (requests.getLock());
    // Only form posts go; an upload with a matching address stays queued.
    requests.removeIf ([&matches] (const QueuedRequest& r) { return r.kind == formPost && matches (r.url); });
}

void API_Adaptor::editCurrentSearch (const std::function<void (SearchQuery&)>& edit)
{
    const juce::ScopedLock sl (searchLock);
    edit (currentSearch);
}

bool API_Adaptor::wasDownloadedHere (const juce::File& file) const
{
    const juce::ScopedLock sl (recordLock);
    return finishedDownloads.contains (file.getFullPathName());
}
