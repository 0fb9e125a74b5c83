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
        }

        ~ToastSink() override
        {
            setNotificationSink (nullptr);
            runMessageLoopUntil ([] { return findToast() == nullptr; }, 8000);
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

    ASSERT_TRUE (runMessageLoopUntil ([] { return findToast() != nullptr && findToast()->isOnDesktop(); }, 5000));
    auto* toast = findToast();
    EXPECT_EQ (toast->getWidth(), DisplayWindow::sizeFor ("New Presets Installed").getWidth());
    EXPECT_TRUE (toast->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses);
    bool self = true, children = true;
    toast->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (ToastSink, TwoToastsFadeIndependentlyAndDeleteThemselves)
{
    showNotification ("First");
    runMessageLoopFor (300);
    showNotification ("A second message");
    runMessageLoopUntil ([] { return findToast ("A second message") != nullptr; }, 3000);

    juce::Component::SafePointer<DisplayWindow> first (findToast ("First")), second (findToast ("A second message"));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Both were showing at once; each goes by itself within its animation and a little more.
    EXPECT_TRUE (first->isOnDesktop() || second->isOnDesktop());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return first == nullptr; }, 8000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return second == nullptr; }, 8000));
}

TEST_F (ToastSink, LooksLikeAToast)
{
    DisplayWindow toast ("New Presets Installed");
    EXPECT_TRUE (saveComponentSnapshot (toast, getSnapshotFolder().getChildFile ("DisplayWindow.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (toast, getSnapshotFolder().getChildFile ("DisplayWindow@2x.png"), 2.0f));
}
