/*
 * Checks the cards an effect chain builds for itself and the knob labels of the rack that shows
 * the same chain. Both tests work on a host that the fixture has given extra slots, and effects
 * are loaded through the real menu's items. Loading and clearing reach the knobs through the
 * message loop, so the rack test waits for a knob's enabled state to change before it reads
 * labels.
 */
#include "framework/chain/EffectChainTestServices.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/TW_Slider.h"
#include "gui/racks/ControlsContainer.h"
#include "gui/racks/EffectMenu.h"
#include "gui/racks/EffectPanel.h"
#include "gui/racks/EffectRowUI.h"
#include "gui/racks/EffectsMixUI.h"
#include "gui/racks/EffectsRack.h"
#include "gui/racks/RackTestSupport.h"

namespace
{
    struct CardsFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        juce::MessageManagerLock mml;
        // Declared after the services it is given, so it is destroyed before the fixture lets go
        // of them.
        EffectsHost host { nullptr, services };

        CardsFixture()
        {
            for (int i = 0; i < 3; ++i)
                host.addSlot();
        }

        // Takes the route of a user's choice: it builds the slot's menu, searches the submenus
        // too, and passes the matching item's ID to the menu's handler. Items that open a submenu
        // are skipped, since they could carry the same text. Returns false if no item has that
        // name or if the slot has no instance after five seconds.
        bool loadFromMenu (PluginReferencer& slot, const juce::String& name)
        {
            const auto menu = EffectMenu::build (EffectMenu::effectsFor (slot));

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            {
                if (it.getItem().text == name && it.getItem().subMenu == nullptr)
                {
                    EffectMenu::handleResult (slot, it.getItem().itemID);
                    return runMessageLoopUntil ([&slot] { return slot.hasPluginInstance(); }, 5000);
                }
            }

            return false;
        }

        /** The text a knob shows under it now. */
        static juce::String shownText (TW_Slider& knob)
        {
            return knob.getLabel().getText();
        }

        /** The name a knob shows once a value it displays has gone. */
        static juce::String shownName (TW_Slider& knob)
        {
            return knob.getLabel().getNameText();
        }
    };
}

//==============================================================================
TEST_F (CardsFixture, TheChainMakesItsMixCardAControlsCardAndOneRowPerSlot)
{
    const auto cards = host.createUI();
    // Takes ownership of the raw pointers at once, so the cards are deleted even when an assertion
    // leaves the test early.
    juce::OwnedArray<juce::Component> owned;

    for (auto* c : cards)
        owned.add (c);

    // Fatal, because the indexing below relies on it: the first two cards are fixed and slot i has
    // its row at 2 + i, so slot 1 is card 3.
    ASSERT_EQ (cards.size(), 2 + host.getNumSlots());
    EXPECT_NE (dynamic_cast<EffectsHost::EffectsMixUI*> (cards[0]), nullptr);
    EXPECT_NE (dynamic_cast<ControlsContainer*> (cards[1]), nullptr);

    for (int i = 0; i < host.getNumSlots(); ++i)
    {
        auto* row = dynamic_cast<EffectRowUI*> (cards[2 + i]);
        ASSERT_NE (row, nullptr) << i;
        EXPECT_EQ (row->getSlot(), host.getSlot (i).get()) << "rows in slot order";
    }

    // The mix card is the chain's plain green card.
    auto* mix = cards[0];
    // The card needs a size before it can be drawn; the pixel read below, (30, 20), is its centre.
    mix->setSize (60, 40);
    const auto picture = mix->createComponentSnapshot (mix->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (30, 20), juce::Colour (0xff008000));
    EXPECT_TRUE (mix->isOpaque());
}

TEST_F (CardsFixture, RackKnobsAreDashedWhenEmptyAndNamedAfterTheEffectsParametersWhenLoaded)
{
    EffectsRack rack (&host);
    MouseDriver window (rack, { 0, 0 }, { 400, 200 });
    ASSERT_TRUE (waitUntilReadyToPaint (rack));
    rack.refresh();
    runMessageLoopFor (50);

    auto* panel = rack.getPanel (1);
    // Without a knob the loops below would pass without checking anything.
    ASSERT_GT (panel->getNumKnobs(), 0);

    for (int k = 0; k < panel->getNumKnobs(); ++k)
        EXPECT_EQ (shownText (*panel->getKnob (k)), "-") << "empty slot, knob " << k;

    // The pointer over an empty slot's knob (a window opening under it does the same) shows no value.
    for (int k = 0; k < panel->getNumKnobs(); ++k)
    {
        auto* knob = panel->getKnob (k);
        // The driver takes positions in the rack's coordinates, so the knob's centre is converted
        // from its own.
        window.move (rack.getLocalPoint (knob, knob->getLocalBounds().getCentre()).toFloat());
        EXPECT_EQ (shownText (*knob), "-") << "empty slot under the pointer, knob " << k;
    }

    // Takes the pointer off the last knob, so that hovering has no part in the labels read later.
    window.move ({ 1.0f, 1.0f });

    auto slot = host.getSlot (1);
    ASSERT_TRUE (loadFromMenu (*slot, "Gain"));
    // The slot having its instance does not mean that the panel has followed, so the test waits
    // for the first knob to be enabled.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getKnob (0)->isEnabled(); }, 3000));

    for (int k = 0; k < panel->getNumKnobs(); ++k)
    {
        auto* p = slot->params[k];
        ASSERT_NE (p, nullptr);
        const auto expected = p->getName (1024);
        // The expected name comes from the same parameter the knob shows, so comparing the two
        // would also pass if the parameter had kept its generic name. This check rules that out.
        EXPECT_FALSE (expected.startsWith ("FX")) << "the slot parameter carries the effect's name";
        EXPECT_EQ (shownName (*panel->getKnob (k)), expected) << "knob " << k;
    }

    snapshotAtBothScales (rack, "EffectsRackLabels");

    slot->clearEffect();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! panel->getKnob (0)->isEnabled(); }, 3000));

    for (int k = 0; k < panel->getNumKnobs(); ++k)
        EXPECT_EQ (shownName (*panel->getKnob (k)), "-") << "emptied slot, knob " << k;

    // The other panels' empty slots went through the same change messages: still dashes, no values.
    for (int i : { 0, 2, 3 })
        for (int k = 0; k < rack.getPanel (i)->getNumKnobs(); ++k)
            EXPECT_EQ (shownText (*rack.getPanel (i)->getKnob (k)), "-") << "panel " << i << ", knob " << k;
}
