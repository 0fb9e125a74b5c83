// The web client's side of the replies to a processor, and the account copy its request threads read.

#include "online/API_Adaptor.h"
#include "core/realtime/MessageThread.h"

//==============================================================================
API_Adaptor::AccountCopy::~AccountCopy()
{
    followed.removeListener (this);
}

void API_Adaptor::AccountCopy::follow (juce::ValueTree account)
{
    // The listener comes off before the tree is swapped, so the assignment does not set off
    // valueTreeRedirected; copyFields then reads the new tree once.
    followed.removeListener (this);
    followed = account;
    followed.addListener (this);
    copyFields();
}

juce::String API_Adaptor::AccountCopy::getEmail() const
{
    const juce::ScopedLock sl (lock);
    return email;
}

bool API_Adaptor::AccountCopy::hasEmail() const
{
    const juce::ScopedLock sl (lock);
    return emailPresent;
}

int API_Adaptor::AccountCopy::getId() const
{
    const juce::ScopedLock sl (lock);
    return id;
}

void API_Adaptor::AccountCopy::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // Changes in child trees are reported here too; only those of the account tree itself matter.
    if (tree == followed)
        copyFields();
}

void API_Adaptor::AccountCopy::valueTreeRedirected (juce::ValueTree&)
{
    copyFields();
}

void API_Adaptor::AccountCopy::copyFields()
{
    // The tree is read before the lock is taken, so getters on other threads wait only for three
    // assignments. A property that exists but is empty gives emailPresent true with an empty
    // email; a missing id gives -1.
    const auto present = followed.isValid() && followed.hasProperty ("email");
    const auto newEmail = followed.isValid() ? followed.getProperty ("email").toString() : juce::String();
    const auto newId = followed.isValid() ? (int) followed.getProperty ("id", -1) : -1;

    const juce::ScopedLock sl (lock);
    emailPresent = present;
    email = newEmail;
    id = newId;
}

//==============================================================================
bool API_Adaptor::hasAccountEmail() const
{
    return accountCopy.hasEmail();
}

void API_Adaptor::keepBalance (const juce::var& balance)
{
    // This method writes userData on the message thread only. The lambda takes the client as an
    // argument so that the posted call can go through the weak reference and do nothing once the
    // client is gone.
    const auto write = [balance] (API_Adaptor& client)
    {
        if (client.userData.isValid())
            client.userData.setProperty ("balance", balance, nullptr);
    };

    if (MessageThread::isCurrent())
    {
        write (*this);
        return;
    }

    juce::MessageManager::callAsync ([weak = juce::WeakReference<API_Adaptor> (this), write]
    {
        if (auto* client = weak.get())
            write (*client);
    });
}

//==============================================================================
void API_Adaptor::setReplyCallback (std::function<void (const Reply&)> callback)
{
    const juce::ScopedLock sl (replyCallbackLock);
    replyCallback = std::move (callback);
}

void API_Adaptor::callReplyCallback (const Response& kept)
{
    std::function<void (const Reply&)> callback;
    {
        const juce::ScopedLock sl (replyCallbackLock);
        // Copied under the lock and called outside it, so a slow callback does not hold up a
        // thread in setReplyCallback.
        callback = replyCallback;
    }

    if (callback != nullptr)
        callback ({ kept.url, kept.text, kept.tree.createCopy(), kept.timeStamp });   // a tree of its own for the owner's thread
}

juce::uint32 API_Adaptor::getReplyTime() const
{
    return now();
}

void API_Adaptor::removeRepliesFor (const Reply& reply)
{
    Response response;
    response.url = reply.url;
    removeResponsesFor (response);
}

juce::String API_Adaptor::getServicePath (const juce::URL& url) const
{
    const auto base = getBaseAddress();
    const auto address = url.toString (false);

    // Every text starts with an empty one, so an empty base is refused first. Parameters are
    // already off the address: base + "clip/purchase/" with fields gives "clip/purchase/".
    if (base.isEmpty() || ! address.startsWith (base))
        return {};

    return address.substring (base.length());
}

juce::ValueTree API_Adaptor::requestAccountData (const juce::String& email, bool synchronous)
{
    return getUserInfoByEmail (email, synchronous);
}
