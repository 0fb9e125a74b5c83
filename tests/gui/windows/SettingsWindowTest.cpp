/*
 * Checks how a settings frame sizes itself around its content, how it closes and how it moves to
 * the desktop. Each test gives a Panel to a SettingsWindow, which owns it from then on. Closing by
 * the "X" or by hiding the content is only asked for in the call and done in a later turn of the
 * message loop, so those tests first find the frame alive and then run the loop. Deleting a
 * processor's detached windows takes effect within the call.
 */
#include "gui/windows/SettingsWindow.h"

#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/windows/DetachedWindows.h"
#include "support/ComponentSnapshot.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** A panel that knows when it goes. */
    struct Panel : juce::Component
    {
        // The flag may be null. Otherwise the destructor writes to it, so it must outlive the
        // panel: the tests declare it before the frame.
        Panel (int w, int h, bool* goneFlag = nullptr) : gone (goneFlag)
        {
            setSize (w, h);
            addAndMakeVisible (label);
            label.setText ("Audio device: Dummy output", juce::dontSendNotification);
        }

        ~Panel() override
        {
            if (gone != nullptr)
                *gone = true;
        }

        void resized() override                     { label.setBounds (10, 10, getWidth() - 20, 24); }
        void paint (juce::Graphics& g) override     { g.setColour (juce::Colours::grey.withAlpha (0.3f)); g.drawRect (getLocalBounds()); }

        bool* gone;
        juce::Label label;
    };

    struct Frames : ::testing::Test
    {
        Frames()  { MySharedData::installLookAndFeel(); }
        // Turns the loop once more after the test body, so that what a closing frame still has
        // queued can run before the next test.
        ~Frames() override { runMessageLoopFor (50); }
    };
}

TEST_F (Frames, MeasureTheirContentAtScaleWithRoomForTheTitleBar)
{
    // At each scale the frame adds 8 to the scaled width and 32 to the scaled height: 640 * 1.25 +
    // 8 = 808, and 422 * 1.25 = 527.5, which with 32 gives 559 once the half is dropped.
    struct Case { int w, h; float scale; int frameW, frameH; };
    const Case cases[] =
    {
        { 640, 422, 1.25f, 808, 559 },
        { 300, 200, 1.0f, 308, 232 },
        { 300, 200, 1.5f, 458, 332 },
    };

    for (const auto& c : cases)
    {
        SettingsWindow frame ("Size", new Panel (c.w, c.h), c.scale);
        EXPECT_EQ (frame.getWidth(), c.frameW) << c.w << " at " << c.scale;
        EXPECT_EQ (frame.getHeight(), c.frameH) << c.w << " at " << c.scale;

        // The frame follows its content.
        frame.getContent()->setSize (c.w + 100, c.h);
        EXPECT_EQ (frame.getWidth(), SettingsWindow::frameSizeFor ({ c.w + 100, c.h }, frame.getScale()).getWidth());
        EXPECT_EQ (frame.getCloseButton().getBounds(), juce::Rectangle<int> (frame.getWidth() - 22, 2, 20, 20));
        EXPECT_EQ (frame.getDesktopButton().getX(), frame.getWidth() - 44);
    }
}

TEST_F (Frames, XDeletesTheFrameAndItsContentAfterTheClick)
{
    bool gone = false;
    juce::Component::SafePointer<SettingsWindow> frame (new SettingsWindow ("My Account", new Panel (300, 200, &gone), 1.0f));
    MouseDriver mouse (*frame, { 10, 10 }, { 500, 400 });

    // The "X" is 20 wide and starts 22 from the right edge and 2 from the top, so this is its
    // centre.
    mouse.click ({ (float) frame->getWidth() - 12.0f, 12.0f });
    EXPECT_FALSE (gone);    // never inside the button's own call
    ASSERT_TRUE (runMessageLoopUntil ([&] { return frame == nullptr; }, 3000));
    EXPECT_TRUE (gone);
}

TEST_F (Frames, AContentThatHidesItselfClosesItsFrameAfterwards)
{
    bool gone = false;
    auto* panel = new Panel (300, 200, &gone);
    juce::Component::SafePointer<SettingsWindow> frame (new SettingsWindow ("Save Preset", panel, 1.0f));

    // Hiding is how a content asks to be closed. The frame may not go within this call, since the
    // panel it would delete is still running it.
    panel->setVisible (false);
    EXPECT_NE (frame, nullptr);
    EXPECT_FALSE (gone);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return frame == nullptr; }, 3000));
    EXPECT_TRUE (gone);
}

TEST_F (Frames, DesktopDetachesTheFrameWhichClosingItsProcessorDeletesButNoOthers)
{
    // Only the addresses count: they tell the two processors apart, and the values are not read
    // here.
    int processorA = 0, processorB = 0;
    juce::Component::SafePointer<SettingsWindow> a1 (new SettingsWindow ("A1", new Panel (200, 100), 1.0f, &processorA)),
                                                 a2 (new SettingsWindow ("A2", new Panel (200, 100), 1.0f, &processorA)),
                                                 b (new SettingsWindow ("B", new Panel (200, 100), 1.0f, &processorB));

    {
        // Through the "Desktop" button of a frame embedded in a window.
        MouseDriver mouse (*a1, { 10, 10 }, { 500, 400 });
        EXPECT_TRUE (a1->getDesktopButton().isVisible());
        // The button starts 44 from the right edge, so this lands 10 pixels inside it.
        mouse.click ({ (float) a1->getWidth() - 34.0f, 12.0f });
        EXPECT_TRUE (a1->isOnDesktop());
        EXPECT_FALSE (a1->getDesktopButton().isVisible());
    }

    // Through a press on the title bar.
    {
        MouseDriver mouse (*a2, { 10, 10 }, { 500, 400 });
        mouse.press ({ 60.0f, 10.0f });
        mouse.release ({ 60.0f, 10.0f });
        EXPECT_TRUE (a2->isOnDesktop());
    }

    b->detachToDesktop();

    auto& detached = DetachedWindows::getInstance();
    EXPECT_EQ (detached.getNumWindowsOf (&processorA), 2);
    EXPECT_EQ (detached.getNumWindowsOf (&processorB), 1);

    // The pointers are null straight after the call, with no turn of the message loop between.
    deleteDetachedWindowsOf (&processorA);
    EXPECT_EQ (a1, nullptr);
    EXPECT_EQ (a2, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->isOnDesktop());

    // Its own "X" still closes it, and the list forgets it.
    b->getCloseButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return b == nullptr; }, 3000));
    EXPECT_EQ (detached.getNumWindowsOf (&processorB), 0);
}

TEST_F (Frames, LookLikeAFrame)
{
    SettingsWindow frame ("Audio Settings", new Panel (320, 180), 1.0f);
    EXPECT_TRUE (saveComponentSnapshot (frame, getSnapshotFolder().getChildFile ("SettingsWindow.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (frame, getSnapshotFolder().getChildFile ("SettingsWindow@2x.png"), 2.0f));
}
