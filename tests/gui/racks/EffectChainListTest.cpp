/*
 * Follows the scrolling list of a chain's cards while slots are loaded, cleared and added. The
 * list keeps a row for each slot but shows it only while the slot holds an effect, so the tests
 * look at visible rows and their positions rather than at the card count alone. Changes arrive
 * through the message loop, hence the wait after each one before the layout is checked.
 */
#include "framework/chain/EffectChainTestServices.h"
#include "framework/processor/GainProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/racks/ControlsContainer.h"
#include "gui/racks/EffectChainList.h"
#include "gui/racks/EffectRowUI.h"
#include "gui/racks/EffectsMixUI.h"
#include "gui/racks/RackTestSupport.h"

namespace
{
    struct ChainListFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        EffectsHost host { nullptr, services };

        ChainListFixture()
        {
            for (int i = 0; i < 3; ++i)
                host.addSlot();
        }

        // Returns true only once the slot has its instance, which can take several turns of the
        // message loop; the list may still need more time to show the row.
        bool load (int slot, int typeId)
        {
            host.getSlot (slot)->setPluginDescription (services->builtIn (typeId), true);
            return runMessageLoopUntil ([&] { return host.getSlot (slot)->hasPluginInstance(); }, 5000);
        }

        bool clear (int slot)
        {
            host.getSlot (slot)->clearEffect();
            // The slot still has its effect object after clearing; it is the instance inside that
            // goes.
            return runMessageLoopUntil ([&] { return host.getSlot (slot)->getEffect()->getInstance() == nullptr; }, 5000);
        }

        /** The shown rows of the list, top to bottom, by slot index. */
        std::vector<int> shownRows (EffectChainList& list)
        {
            std::vector<int> slots;

            // Rows are collected in card order and matched to slots by pointer, so a result of {
            // 0, 2 } also proves that slot 0's row comes first in the list.
            for (int i = 0; i < list.getNumCards(); ++i)
                if (auto* row = dynamic_cast<EffectRowUI*> (list.getCard (i)); row != nullptr && row->isVisible())
                    for (int s = 0; s < host.getNumSlots(); ++s)
                        if (host.getSlot (s).get() == row->getSlot())
                            slots.push_back (s);

            return slots;
        }

        /** The shown cards neither overlap nor leave the column, in the chain's order. */
        static void expectStacked (EffectChainList& list)
        {
            // Holds the lower edge of the last visible card. With cards at 0 to 40 and 44 to 80 it
            // goes 0, 40, 80; a second card starting at 39 would fail. Gaps of any size pass.
            auto bottom = 0;

            for (int i = 0; i < list.getNumCards(); ++i)
            {
                auto* card = list.getCard (i);

                // A hidden card may keep old bounds, so it must neither be checked nor move the
                // edge.
                if (! card->isVisible())
                    continue;

                EXPECT_GE (card->getY(), bottom) << card->getName();
                EXPECT_EQ (card->getX(), 0) << card->getName();
                bottom = card->getBottom();
            }

            // The last card must end inside the scrolled component, or it could not be scrolled
            // fully into view.
            EXPECT_LE (bottom, list.getViewport().getViewedComponent()->getHeight());
        }
    };
}

TEST_F (ChainListFixture, ShowsTheChainsCardsWithARowPerLoadedSlotAndFollowsTheSlots)
{
    EffectChainList list (&host);
    MouseDriver window (list, { 0, 0 }, { 520, 560 });

    ASSERT_EQ (list.getNumCards(), 2 + host.getNumSlots());
    EXPECT_NE (dynamic_cast<EffectsHost::EffectsMixUI*> (list.getCard (0)), nullptr);
    EXPECT_NE (dynamic_cast<ControlsContainer*> (list.getCard (1)), nullptr);
    // A component counts as showing only when it and all its parents are visible in a window on
    // the desktop, so the window has to exist by now.
    EXPECT_TRUE (list.getCard (0)->isShowing());
    EXPECT_TRUE (list.getCard (1)->isShowing());
    EXPECT_EQ (shownRows (list), std::vector<int> {});   // empty slots take no room

    ASSERT_TRUE (load (2, GainProcessor::typeId));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shownRows (list) == std::vector<int> { 2 }; }, 5000));
    // Two fixed cards come first, so slot 2's row is card 4 and slot 0's is card 2. The pointer is
    // used until the end of the test, so the list must keep this row when other slots change.
    auto* row2 = dynamic_cast<EffectRowUI*> (list.getCard (4));
    // The row can appear before the effect's editor is in it, so this is a separate wait.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row2->getContent() != nullptr; }, 5000));
    EXPECT_TRUE (row2->getContent()->isShowing()) << "the effect's own editor";
    expectStacked (list);

    ASSERT_TRUE (load (0, GainProcessor::typeId));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shownRows (list) == std::vector<int> { 0, 2 }; }, 5000));
    // Gives pending layout messages time to run before positions are compared.
    runMessageLoopFor (50);
    expectStacked (list);
    EXPECT_GT (row2->getY(), list.getCard (2)->getBottom()) << "slot 2's row moved down below slot 0's";

    // Each row is wide enough that its buttons lie apart, so every one can be pressed.
    for (auto* row : { dynamic_cast<EffectRowUI*> (list.getCard (2)), row2 })
    {
        juce::Component* buttons[] = { &row->getSaveButton(), &row->getBrowseButton(), &row->getViewButton(), &row->getLoadButton() };

        for (auto* a : buttons)
            for (auto* b : buttons)
                if (a != b)
                    EXPECT_FALSE (a->getBounds().intersects (b->getBounds())) << a->getName() << " / " << b->getName();
    }
    snapshotAtBothScales (list, "EffectChainList");

    ASSERT_TRUE (clear (0));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shownRows (list) == std::vector<int> { 2 }; }, 5000));
    expectStacked (list);
    // The stacking check accepts gaps, so only this exact position shows that slot 0's space was
    // closed. If the controls card ended at 80 and the gap were 4, the row would have to start at
    // 84.
    EXPECT_EQ (row2->getY(), list.getCard (1)->getBottom() + EffectChainList::gap) << "and up again";

    // A chain that gains slots gets their rows.
    host.getSlot (4);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return list.getNumCards() == 2 + host.getNumSlots(); }, 5000));
    // The added slots are empty, so their rows exist as cards but stay hidden.
    EXPECT_EQ (shownRows (list), std::vector<int> { 2 });
}
