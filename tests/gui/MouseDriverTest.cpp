#include "gui/MouseDriver.h"
#include "support/WindowFocus.h"

#include <gtest/gtest.h>

namespace MouseDriverTestFile
{

/** Opens a pop-up menu of two items when pressed, as the project's pickers do. */
struct MenuOnPress : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        menu.addItem (2, "Two");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [this] (int result) { chosen = result; });
    }

    int chosen = -1;
};

bool aMenuIsOpen()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

TEST (MouseDriver, TheWindowHoldsTheDisplaysFocusBeforeTheFirstEventAndNoComponentIsFocused)
{
    juce::Component control;
    control.setSize (100, 30);
    MouseDriver mouse (control);

    EXPECT_TRUE (holdsInputFocus (mouse.host));
    EXPECT_TRUE (juce::Process::isForegroundProcess());
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    EXPECT_TRUE (mouse.host.isShowing());
}

// JUCE closes a menu whose process holds no focus at its first check: the next mouse event after
// 10 ms, or its timer (20 a second). A menu a click opened lives past both.
TEST (MouseDriver, AMenuAClickOpensStaysOpenPastItsFocusChecks)
{
    MenuOnPress control;
    control.setSize (100, 30);
    MouseDriver mouse (control);

    mouse.click ({ 50.0f, 15.0f });
    ASSERT_TRUE (aMenuIsOpen());

    const auto opened = juce::Time::getMillisecondCounter();
    juce::Thread::sleep (20);
    mouse.move ({ 60.0f, 15.0f });
    EXPECT_TRUE (aMenuIsOpen()) << "closed by the mouse event " << juce::Time::getMillisecondCounter() - opened << " ms after it opened";

    // Past several of the timer's checks.
    runMessageLoopUntil ([opened] { return juce::Time::getMillisecondCounter() - opened > 400; }, 5000);
    EXPECT_TRUE (aMenuIsOpen()) << "closed by its timer";
    EXPECT_EQ (control.chosen, -1);

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([&control] { return control.chosen == 0; }, 5000));
}

} // namespace MouseDriverTestFile
