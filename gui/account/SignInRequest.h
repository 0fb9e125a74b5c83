#pragma once

#include "online/API_Adaptor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** One sign-in request to the web service at a time, sent from a thread of its own so that the
    window keeps answering while the service takes up to its time-out (seconds when it cannot be
    reached). The reply comes back on the message thread.

    Threads: start, isBusy and the destructor on the message thread; the request runs on this
    object's thread, and done is called on the message thread, never after destruction. The
    destructor cancels a request under way and waits for the thread, which ends promptly.
*/
class SignInRequest : private juce::Thread
{
public:
    /** What the request asks of the service: the reply, and whether the service answered. */
    using Request = std::function<juce::ValueTree (API_Adaptor&, bool& connected)>;
    using Done = std::function<void (const juce::ValueTree& reply, bool connected)>;

    SignInRequest();
    ~SignInRequest() override;

    /** Sends the request unless one is under way; false then. */
    bool start (Request request, Done done);

    /** From start until done has been called. */
    bool isBusy() const noexcept                            { return busy; }

private:
    void run() override;
    void finish (const juce::ValueTree& reply, bool connected);

    API_Adaptor client;
    Request pending;
    Done whenDone;
    bool busy = false;
    juce::WeakReference<SignInRequest> self;   // made on the message thread, copied by the reply's post

    JUCE_DECLARE_WEAK_REFERENCEABLE (SignInRequest)
    JUCE_DECLARE_NON_COPYABLE (SignInRequest)
};
