/*
 * Checks the client when it is called off the message thread. A purchase must leave the writing of
 * the balance to the message thread, and requests from a sender thread must sign with the
 * account's current email. A listener on the account tree notes the thread of each change, and the
 * tests run the message loop so that work handed to it gets done.
 */
#include "online/API_Adaptor.h"

#include "framework/state/Notifications.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    /** Records whether every change of an account tree happened on the message thread. */
    struct ChangeThreads : juce::ValueTree::Listener
    {
        // Listeners belong to the ValueTree object they were added to, not to the data it shares
        // with other trees, so this copy is kept as a member for as long as the listener is
        // wanted.
        explicit ChangeThreads (juce::ValueTree t) : tree (t)   { tree.addListener (this); }
        ~ChangeThreads() override                              { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            ++changes;

            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++offTheMessageThread;
        }

        juce::ValueTree tree;
        std::atomic<int> changes { 0 }, offTheMessageThread { 0 };
    };

    struct AccountThreads : ::testing::Test
    {
        AccountThreads()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            account.setProperty ("id", 7, nullptr);
            account.setProperty ("email", "sam@example.invalid", nullptr);
            client->setUserData (account);
            setNotificationSink ([] (const juce::String&) {});
        }

        ~AccountThreads() override
        {
            client.reset();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        StandInService service;
        juce::ValueTree account { "userData" };
        std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
    };
}

TEST_F (AccountThreads, APurchaseOnAnotherThreadWritesTheBalanceOnTheMessageThread)
{
    service.setReply ("/presets/purchase/", R"({"balance": "12.30"})");
    ChangeThreads watch (account);

    auto bought = false;
    std::thread buyer ([&] { bought = client->purchasePreset (3); });
    // Blocks the message thread until the purchase returns, so purchasePreset must not wait for
    // that thread. The balance can arrive only when the loop runs below.
    buyer.join();

    EXPECT_TRUE (bought);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return account["balance"].toString() == "12.30"; }, 5000));
    EXPECT_EQ (watch.offTheMessageThread.load(), 0);
}

TEST_F (AccountThreads, RequestsSentOffTheMessageThreadSignWithTheAccountAsItIsNow)
{
    service.setReply ("/clip/get_audio_info/", R"({"id": 1})");

    // A sender thread keeps asking while the message thread changes the account.
    std::atomic<bool> done { false };
    std::thread sender ([&]
    {
        while (! done)
            client->getAudioInfoByFilename ("kick.wav", true, "Drums");
    });

    for (int i = 0; i < 20; ++i)
    {
        account.setProperty ("email", "user" + juce::String (i) + "@example.invalid", nullptr);
        runMessageLoopFor (2);
    }

    account.setProperty ("email", "last@example.invalid", nullptr);
    const auto sentBefore = service.getRequests().size();
    // The sender asks for one thing at a time. With 10 requests counted, the 11th may have begun
    // before the last change and carry the old email, but the 12th begins after it.
    ASSERT_TRUE (service.waitForRequests (sentBefore + 2));
    done = true;
    // Once the sender has ended, no further request can arrive while the newest one is read.
    sender.join();

    // The request begun after the last change signs with it.
    EXPECT_EQ (service.getRequests().getLast().fields["email"], "last@example.invalid");

    // A new account tree is followed from when it is given.
    juce::ValueTree other ("userData");
    other.setProperty ("email", "other@example.invalid", nullptr);
    client->setUserData (other);
    client->getAudioInfoByFilename ("snare.wav", true, "Drums");
    EXPECT_EQ (service.getRequests().getLast().fields["email"], "other@example.invalid");
}
