#include "gui/account/SignInRequest.h"

#include "core/threads/ThreadStopping.h"

SignInRequest::SignInRequest()
    : juce::Thread ("Sign In")
{
}

SignInRequest::~SignInRequest()
{
    ThreadStopping::stopAndWait (*this, [this] { client.setTransfersCancelled (true); });
}

bool SignInRequest::start (Request request, Done done)
{
    if (busy)
        return false;

    // The thread of the last request has posted its reply and is ending, or has ended.
    ThreadStopping::stopAndWait (*this);

    busy = true;
    self = this;
    pending = std::move (request);
    whenDone = std::move (done);
    client.setTransfersCancelled (false);
    startThread();
    return true;
}

void SignInRequest::run()
{
    // Taken out, so that what the request carries (a password) goes with it.
    auto request = std::move (pending);
    pending = nullptr;

    bool connected = false;
    auto reply = request (client, connected);
    request = nullptr;

    if (threadShouldExit())
        return;

    juce::MessageManager::callAsync ([safe = self, reply, connected]
    {
        if (auto* owner = safe.get())
            owner->finish (reply, connected);
    });
}

void SignInRequest::finish (const juce::ValueTree& reply, bool connected)
{
    busy = false;
    auto done = std::move (whenDone);
    whenDone = nullptr;

    if (done != nullptr)
        done (reply, connected);
}
