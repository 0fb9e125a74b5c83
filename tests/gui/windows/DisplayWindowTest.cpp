#include "gui/windows/DisplayWindow.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    DisplayWindow* findToast (const juce::String& text = {})
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* toast = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
                if (text.isEmpty() || toast->getMessage() == text)
                    return toast;

        return nullptr;
    }

    struct ToastSink : ::testing::Test
    {
        ToastSink()
        {
            MySharedData::installLookAndFeel();
            setNotificationSink ([] (const juce::String& text) { DisplayWindow::show (text); });

            // A toast an earlier test of this process showed goes by itself; none is left to be
            // taken for this test's.
            if (! runMessageLoopUntil ([] { return findToast() == nullptr; }, 30000))
                ADD_FAILURE() << "an earlier toast outlived its animation by more than 28 s";
        }

        ~ToastSink() override
        {
            // A toast lives its 2 s animation and then deletes itself; a busy machine stretches
            // that, and the next test must not find this one's toast.
            setNotificationSink (nullptr);

            if (! runMessageLoopUntil ([] { return findToast() == nullptr; }, 30000))
                ADD_FAILURE() << "a toast outlived its animation by more than 28 s";
        }
    };
}

TEST (DisplayWindow, IsFifteenPixelsPerCharacterPlusEightyBySixty)
{
    const std::pair<juce::String, juce::Point<int>> cases[] =
    {
        { "", { 80, 60 } },
        { "Install Failed", { 290, 60 } },
        { juce::String::repeatedString ("x", 20), { 380, 60 } },
    };

    for (const auto& [text, size] : cases)
    {
        juce::Component::SafePointer<DisplayWindow> toast (new DisplayWindow (text));
        EXPECT_EQ (toast->getWidth(), size.x) << text;
        EXPECT_EQ (toast->getHeight(), size.y) << text;
        delete toast.getComponent();
    }
}

TEST_F (ToastSink, ANotificationFromAWorkerNeverWaitsForTheBusyMessageThread)
{
    // The message thread is busy in this test body: the worker must get through on its own.
    std::thread worker ([] { showNotification ("New Presets Installed"); });
    worker.join();
    EXPECT_EQ (findToast(), nullptr);

    ASSERT_TRUE (runMessageLoopUntil ([] { return findToast() != nullptr && findToast()->isOnDesktop(); }, 30000));
    auto* toast = findToast();
    EXPECT_EQ (toast->getWidth(), DisplayWindow::sizeFor ("New Presets Installed").getWidth());
    EXPECT_TRUE (toast->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses);
    bool self = true, children = true;
    toast->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (ToastSink, TwoToastsFadeIndependentlyAndDeleteThemselves)
{
    // The second toast comes while the first shows, however slowly the message loop turns: it
    // is made on this thread at once, and the first can only go through the message loop.
    showNotification ("First");
    ASSERT_TRUE (runMessageLoopUntil ([] { return findToast ("First") != nullptr; }, 30000));
    juce::Component::SafePointer<DisplayWindow> first (findToast ("First"));
    showNotification ("A second message");
    ASSERT_TRUE (runMessageLoopUntil ([] { return findToast ("A second message") != nullptr; }, 30000));
    juce::Component::SafePointer<DisplayWindow> second (findToast ("A second message"));
    ASSERT_NE (second, nullptr);

    // Each goes by itself, after its own animation.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first == nullptr; }, 30000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return second == nullptr; }, 30000));
}

TEST_F (ToastSink, LooksLikeAToast)
{
    DisplayWindow toast ("New Presets Installed");
    EXPECT_TRUE (saveComponentSnapshot (toast, getSnapshotFolder().getChildFile ("DisplayWindow.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (toast, getSnapshotFolder().getChildFile ("DisplayWindow@2x.png"), 2.0f));
}
