/*
 * Exercises the list that keeps modulation sources and their states side by side: one
 * processor-level state per source and, for each voice, one state per source, matched by index.
 * Each test edits a list by inserting, moving, removing, replacing or changing the voice count,
 * then runs one shared check that asks every source whether the states at its index are attached
 * to it.
 */
#include <gtest/gtest.h>

#include "framework/modulation/ModSlotList.h"

namespace
{
    AutoMod::Ptr makeModSlotSource()
    {
        return AutoMod::Ptr (new AutoMod());
    }

    /** Every state of slot i belongs to the slot's source and to no other slot's. */
    void expectStatesFollowSources (const ModSlotList& l, int numVoices)
    {
        // These sizes bound the indexing below, so a mismatch has to leave the helper instead of
        // reading past an end.
        ASSERT_EQ (l.states.size(), l.sources.size());
        ASSERT_EQ ((int) l.voiceStates.size(), numVoices);

        for (int i = 0; i < l.sources.size(); ++i)
        {
            auto* source = l.sources[i].get();
            EXPECT_TRUE (source->hasState (l.states[i].get())) << "slot " << i;

            for (const auto& voice : l.voiceStates)
            {
                ASSERT_EQ (voice.size(), l.sources.size());
                EXPECT_TRUE (source->hasState (voice[i].get())) << "slot " << i;
            }

            // The exact count also catches states left behind by an earlier slot: with 3 voices a
            // source must hold 4.
            EXPECT_EQ (source->getNumStates(), 1 + numVoices) << "slot " << i;
        }
    }
}

TEST (ModSlotList, SlotsKeepTheirStatesAttachedThroughInsertsMovesAndRemovals)
{
    ModSlotList l;
    auto a = makeModSlotSource(), b = makeModSlotSource(), c = makeModSlotSource();

    l.insert (0, a.get(), 3);
    l.insert (1, c.get(), 3);
    // Inserting at 1 again pushes c to slot 2, so the order is a, b, c; the move below makes it b,
    // c, a.
    l.insert (1, b.get(), 3);
    EXPECT_EQ (l.sources.indexOf (b.get()), 1);
    expectStatesFollowSources (l, 3);

    l.move (0, 2);
    EXPECT_EQ (l.sources.indexOf (a.get()), 2);
    expectStatesFollowSources (l, 3);

    auto removed = l.remove (0);
    EXPECT_EQ (removed, b);
    EXPECT_EQ (b->getNumStates(), 0);      // its states went with its slot
    expectStatesFollowSources (l, 3);

    EXPECT_EQ (l.remove (7), nullptr);     // no slot there: nothing happens
    EXPECT_EQ (l.sources.size(), 2);
}

TEST (ModSlotList, AReplacedSourceHandsItsStatesToTheNewOne)
{
    ModSlotList l;
    auto old = makeModSlotSource(), replacement = makeModSlotSource();
    l.insert (0, old.get(), 2);

    const auto* processorState = l.states[0].get();
    const auto* voiceState = l.voiceStates[1][0].get();

    EXPECT_EQ (l.replace (0, replacement.get()), old);
    EXPECT_EQ (old->getNumStates(), 0);
    EXPECT_TRUE (replacement->hasState (processorState));
    EXPECT_TRUE (replacement->hasState (voiceState));       // the voice keeps its state
    EXPECT_EQ (l.states[0].get(), processorState);
    expectStatesFollowSources (l, 2);
}

TEST (ModSlotList, TheVoiceCountChangesWithTheStatesOfVoicesThatGoDetached)
{
    const struct { int before, after; } cases[] = { { 0, 4 }, { 4, 1 }, { 3, 0 }, { 2, 2 } };

    for (const auto& c : cases)
    {
        ModSlotList l;
        auto a = makeModSlotSource(), b = makeModSlotSource();
        l.insert (0, a.get(), c.before);
        l.insert (1, b.get(), c.before);

        // Voices from this index on let go of their sources before the count changes. Going from 4
        // to 1 that concerns voices 1 to 3, and each source must end with 2 states.
        l.detachVoiceStatesFrom (c.after);
        l.syncStates (c.after);

        SCOPED_TRACE (juce::String (c.before) + " -> " + juce::String (c.after) + " voices");
        expectStatesFollowSources (l, c.after);
    }
}

TEST (ModSlotList, AListWithoutVoicesKeepsOnlyProcessorStates)
{
    ModSlotList l;
    auto a = makeModSlotSource();
    l.insert (0, a.get(), 0);
    l.syncStates (0);

    EXPECT_TRUE (l.voiceStates.empty());
    expectStatesFollowSources (l, 0);
}
