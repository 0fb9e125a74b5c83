/*
 * Covers an icon picker's item ids, layout, selection and popup menu. Each test builds a Picker
 * with three items, then reads the layout, passes a result straight to handleMenuResult(), or
 * clicks the box and steers the open menu with keys.
 */
#include "gui/controls/TW_IconComboBox.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    juce::DrawablePath makeIcon()
    {
        juce::DrawablePath icon;
        juce::Path p;
        p.startNewSubPath (0.0f, 10.0f);
        p.quadraticTo (5.0f, -10.0f, 10.0f, 10.0f);
        icon.setPath (p);
        icon.setStrokeFill (juce::FillType (juce::Colours::white));
        icon.setStrokeType (juce::PathStrokeType (1.5f));
        icon.setFill (juce::FillType (juce::Colours::transparentBlack));
        return icon;
    }

    struct Picker
    {
        Picker()
        {
            const auto icon = makeIcon();
            // An id of -1 is replaced by the one-based position, giving 1 and 2 here, while the
            // third item keeps its own 7.
            picker.addIconItem (&icon, -1, "Sine");
            picker.addIconItem (&icon, -1, "Saw");
            picker.addIconItem (&icon, 7, "Square");
            // The callback holds this object's address, so a Picker has to stay where it was
            // built.
            picker.onChange = [this] { ++changes; };
        }

        TW_IconComboBox picker { "picker" };
        int changes = 0;
    };
}

TEST (TW_IconComboBox, MinusOneIdStandsForTheItemsPosition)
{
    Picker p;
    EXPECT_EQ (p.picker.itemIds, juce::Array<int> ({ 1, 2, 7 }));
    EXPECT_EQ (p.picker.getName(), "picker");
}

TEST (TW_IconComboBox, TextShowsOnlyAbove35Pixels)
{
    struct Case { int width; bool text; };

    // 35 is the last width without text and 36 the first with it.
    for (const auto c : { Case { 35, false }, Case { 36, true }, Case { 120, true } })
    {
        SCOPED_TRACE (c.width);
        Picker p;
        p.picker.setSize (c.width, 30);
        const auto layout = p.picker.getItemLayout();

        EXPECT_EQ (! layout.text.isEmpty(), c.text);
        EXPECT_EQ (layout.iconStretched, ! c.text);

        if (c.text)
        {
            // A 4 px margin on both sides of the 30 px height leaves a 22 px square. The text
            // starts at x = 30, so it is 6 px wide at width 36 and 90 px at 120.
            EXPECT_EQ (layout.icon, juce::Rectangle<float> (4.0f, 4.0f, 22.0f, 22.0f));
            EXPECT_EQ (layout.text, juce::Rectangle<int> (30, 0, c.width - 30, 30));
        }
        else
        {
            // Without text the icon fills the box inside its margins: 35 - 8 = 27 px wide.
            EXPECT_EQ (layout.icon, juce::Rectangle<float> (4.0f, 4.0f, (float) c.width - 8.0f, 22.0f));
        }
    }
}

TEST (TW_IconComboBox, AnInvalidSelectionDrawsOnlyTheBox)
{
    Picker p;
    p.picker.setSize (100, 30);
    // Set directly, because no menu choice could give this value: three items allow only 0 to 2.
    p.picker.selectedIndex = 5;
    const auto layout = p.picker.getItemLayout();
    EXPECT_TRUE (layout.icon.isEmpty());
    EXPECT_TRUE (layout.text.isEmpty());
}

TEST (TW_IconComboBox, OnlyANewChoiceChangesTheSelection)
{
    // The result is a one-based menu position, not an item id: 3 selects index 2, whose id is 7. A
    // fresh picker already has index 0 selected, so result 1 changes nothing.
    struct Case { int result; int selected; int changes; };

    // Dismissed, the selected item again, another item.
    for (const auto c : { Case { 0, 0, 0 }, Case { 1, 0, 0 }, Case { 3, 2, 1 } })
    {
        SCOPED_TRACE (c.result);
        Picker p;
        juce::ChangeBroadcaster* announced = nullptr;

        struct Listener : juce::ChangeListener
        {
            explicit Listener (juce::ChangeBroadcaster*& s) : seen (s) {}
            void changeListenerCallback (juce::ChangeBroadcaster* b) override   { seen = b; }
            juce::ChangeBroadcaster*& seen;
        } listener (announced);

        p.picker.addChangeListener (&listener);
        p.picker.handleMenuResult (c.result);
        // JUCE delivers change messages asynchronously; this hands over a pending one without
        // running the message loop.
        p.picker.dispatchPendingMessages();

        EXPECT_EQ (p.picker.getSelectedIndex(), c.selected);
        EXPECT_EQ (p.changes, c.changes);
        EXPECT_EQ (announced != nullptr, c.changes > 0);
        // The listener is declared after the picker and so dies before it; it must be unregistered
        // first.
        p.picker.removeChangeListener (&listener);
    }
}

TEST (TW_IconComboBox, AClickOpensTheItemsAndChoosingOneSelectsIt)
{
    ScopedStyleSheet sheet;
    Picker p;
    p.picker.setSize (120, 26);
    MouseDriver mouse (p.picker);

    mouse.click ({ 60.0f, 13.0f });
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 3000));

    // The open menu lists every item; a key press picks the third (down, down, return).
    auto* menuWindow = juce::Component::getCurrentlyModalComponent();

    // Without a current modal component the menu is looked for among the desktop windows. The loop
    // does not stop at a match, so the one with the lowest index wins.
    if (menuWindow == nullptr)
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != &mouse.host && c->isShowing())
                menuWindow = c;

    ASSERT_NE (menuWindow, nullptr);
    EXPECT_TRUE (saveComponentSnapshot (*menuWindow, getSnapshotFolder().getChildFile ("TW_IconComboBox-menu.png"), 2.0f));

    // Three presses end on index 2, so the first press only reaches the first item.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey })
        menuWindow->keyPressed (juce::KeyPress (key));

    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return p.picker.getSelectedIndex() == 2; }, 3000));
    EXPECT_EQ (p.changes, 1);

    EXPECT_TRUE (saveComponentSnapshot (p.picker, getSnapshotFolder().getChildFile ("TW_IconComboBox.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (p.picker, getSnapshotFolder().getChildFile ("TW_IconComboBox@2x.png"), 2.0f));
}
