/*
 * Tests a pop-up window that shows one content component and deletes itself later from the message
 * loop. Closes opens a screen, counts its close callbacks and watches screen and content through
 * safe pointers, which turn null on deletion. Clicks are fed straight into a window's peer, and
 * the tests then run the message loop to see whether the screen goes or stays. Where the display
 * is dimmed the screen covers all of it; otherwise it is only as large as its content.
 */
#include "gui/editor/Screen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    /** Clicks a point of a window (in its own coordinates) through its peer. */
    void clickOn (juce::Component& window, juce::Point<float> p)
    {
        auto* peer = window.getPeer();
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_NE (peer, nullptr);
        static juce::int64 time = juce::Time::currentTimeMillis();
        // The clock is shared by all calls and moves on a second each time, so two clicks in a row
        // are not taken for a double click.
        time += 1000;
        const auto down = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        // Code that asks for the global modifiers instead of reading the event must see the button
        // as held too, and as released before the second event.
        juce::ModifierKeys::currentModifiers = down;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, down, 1.0f, 0.0f, time);
        juce::ModifierKeys::currentModifiers = {};
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, {}, 1.0f, 0.0f, time + 10);
    }

    // Must outlive the screen it opens, because the close callback captures this object and writes
    // to its counter.
    struct Closes
    {
        juce::Component::SafePointer<Screen> screen;
        juce::Component::SafePointer<juce::Component> content;
        int closed = 0;

        Screen* open (juce::Component* c)
        {
            content = c;
            // The screen is not held by a smart pointer, since it normally deletes itself. The
            // callback must receive the content while it is still alive: a deleted one would have
            // made the safe pointer null and the comparison fail.
            auto* s = new Screen (c, [this] (juce::Component* shown) { EXPECT_EQ (shown, content.getComponent()); ++closed; });
            screen = s;
            return s;
        }

        bool gone() const     { return screen == nullptr; }
    };

    /** Screens opened meanwhile dim the display, or not, whatever the display allows. */
    struct ScopedDimming
    {
        explicit ScopedDimming (bool dims)    { Screen::setDimmingForTests (dims); }
        // An empty value ends the override, so the next test gets the display's own answer again.
        ~ScopedDimming()                      { Screen::setDimmingForTests (std::nullopt); }
    };
}

TEST (Screen, ContentWithoutWidthIsShownAt300By450InTheMiddle)
{
    ScopedDimming dimming (true);
    Closes c;
    auto* screen = c.open (new juce::Component());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    EXPECT_EQ (screen->getBounds(), display->totalArea);
    EXPECT_EQ (c.content->getWidth(), 300);
    EXPECT_EQ (c.content->getHeight(), 450);
    EXPECT_EQ (c.content->getBounds().getCentre(), screen->getLocalBounds().getCentre());
    EXPECT_TRUE (screen->isOnDesktop());

    // Deleting the screen directly must report the close as well, and exactly once.
    delete screen;
    EXPECT_EQ (c.closed, 1);
}

TEST (Screen, ClosesWhenItsContentHidesLeavesOrIsDeletedElsewhere)
{
    enum class How { hide, remove, deleteElsewhere };

    for (const auto how : { How::hide, How::remove, How::deleteElsewhere })
    {
        SCOPED_TRACE ((int) how);
        Closes c;
        auto* screen = c.open (new juce::Component());
        std::unique_ptr<juce::Component> removed;

        switch (how)
        {
            case How::hide:             c.content->setVisible (false); break;
            // Ownership moves to the local pointer before the removal, because a screen does not
            // delete content that has left it.
            case How::remove:           removed.reset (c.content.getComponent()); screen->removeChildComponent (removed.get()); break;
            case How::deleteElsewhere:  delete c.content.getComponent(); break;
        }

        // The screen outlives the call that closed it and goes from the message loop.
        EXPECT_FALSE (c.gone());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return c.gone(); }, 3000));
        // Only hiding counts as a close to report. In the other two cases the content has already
        // left or died, so there is nothing to hand to the callback.
        EXPECT_EQ (c.closed, how == How::hide ? 1 : 0);
        // After hiding, the screen deletes the content along with itself; removed content survives
        // in the local pointer.
        EXPECT_EQ (c.content == nullptr, how != How::remove);
    }
}

TEST (Screen, AClickOnTheContentKeepsItAClickOnTheBackdropClosesIt)
{
    ScopedDimming dimming (true);
    Closes c;
    auto* content = new juce::Component();
    content->setSize (200, 100);
    auto* screen = c.open (content);
    runMessageLoopUntil ([&] { return screen->isShowing(); }, 3000);

    clickOn (*screen, content->getBounds().getCentre().toFloat());
    // Closing happens through the message loop, so it has to run for a while before a surviving
    // screen proves anything.
    runMessageLoopFor (50);
    EXPECT_FALSE (c.gone());

    // The content is 200 x 100 in the middle of the display, so a point near the corner hits the
    // backdrop.
    clickOn (*screen, { 5.0f, 5.0f });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return c.gone(); }, 3000));
    EXPECT_EQ (c.closed, 1);
    EXPECT_EQ (c.content, nullptr);
}

TEST (Screen, WithoutTranslucentWindowsThePageIsItsOwnWindowAndAClickElsewhereClosesIt)
{
    // The virtual display has no compositing window manager: a dimmed overlay would be black.
    EXPECT_EQ (Screen::dimsTheDisplay(), juce::Desktop::canUseSemiTransparentWindows());

    // No dimming override is set in this test, as it checks the choice made for the real display.
    if (Screen::dimsTheDisplay())
        GTEST_SKIP() << "this display has translucent windows";

    // Another window of the program, as the editor's.
    juce::Component editor;
    editor.setBounds (20, 20, 300, 200);
    editor.addToDesktop (0);
    editor.setVisible (true);

    Closes c;
    auto* content = new juce::Component();
    content->setSize (200, 100);
    auto* screen = c.open (content);
    runMessageLoopUntil ([&] { return screen->isShowing(); }, 3000);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (screen->getBounds(), display->totalArea.withSizeKeepingCentre (200, 100)) << "the overlay covers the display";
    EXPECT_EQ (content->getBounds(), screen->getLocalBounds());
    EXPECT_TRUE (screen->isOpaque());

    // A press on the page keeps it, one in a menu too; one in the editor's window closes it.
    clickOn (*screen, content->getBounds().getCentre().toFloat());
    runMessageLoopFor (50);
    EXPECT_FALSE (c.gone());

    juce::Component menuLike;
    menuLike.setBounds (400, 20, 100, 100);
    // The temporary flag is what sets this window apart from the editor's, which is opened with no
    // flags.
    menuLike.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    menuLike.setVisible (true);
    clickOn (menuLike, { 10.0f, 10.0f });
    runMessageLoopFor (50);
    EXPECT_FALSE (c.gone());

    clickOn (editor, { 10.0f, 10.0f });
    EXPECT_TRUE (runMessageLoopUntil ([&] { return c.gone(); }, 3000));
    EXPECT_EQ (c.closed, 1);
}
