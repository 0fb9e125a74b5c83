/*
 * Checks the two halves of a glide between chords: how ringing voices are paired with new notes,
 * and when the window that collects those notes closes. The pairing is a plain function of two
 * counts, while the window is driven by hand through advance(), without a synthesiser.
 */
#include "synth/GlideState.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using Pairs = std::vector<std::pair<int, int>>;

    Pairs pairing (int n, int m)
    {
        // At least one entry, so that data() points at real storage even with no pending notes.
        std::vector<GlideState::PairIndex> out ((size_t) std::max (m, 1));
        const auto count = GlideState::assignVoices (n, m, out.data());

        Pairs pairs;

        for (int i = 0; i < count; ++i)
            pairs.emplace_back (out[(size_t) i].released, out[(size_t) i].pending);

        return pairs;
    }
}

TEST (GlideState, PairsSortedRingingVoicesWithSortedPendingNotes)
{
    // The order of the pairs is compared too. For 2 voices and 4 notes the outer pairs come first,
    // then the inner notes 1 and 2 both go to voice 0.
    struct Case { int n, m; Pairs expected; };
    const Case cases[] = {
        { 0, 3, {} },
        { 2, 0, {} },
        { 1, 1, { { 0, 0 } } },
        { 1, 2, { { 0, 0 } } },                                       // the higher note is left over
        { 1, 4, { { 0, 0 }, { 0, 1 }, { 0, 2 } } },                   // the middle notes share voice 0
        { 2, 2, { { 0, 0 }, { 1, 1 } } },
        { 2, 4, { { 0, 0 }, { 1, 3 }, { 0, 1 }, { 0, 2 } } },
        { 3, 3, { { 0, 0 }, { 2, 2 }, { 1, 1 } } },
        { 4, 2, { { 0, 0 }, { 3, 1 } } },                             // outer voices for outer notes
        { 5, 4, { { 0, 0 }, { 4, 3 }, { 1, 1 }, { 2, 2 } } },
        { 3, 5, { { 0, 0 }, { 2, 4 }, { 1, 1 }, { 1, 2 }, { 1, 3 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pairing (c.n, c.m), c.expected) << c.n << " released, " << c.m << " pending";
}

TEST (GlideState, TheWindowClosesAtTheFirstBlockThatReachesFifteenMilliseconds)
{
    GlideState glide;
    EXPECT_FLOAT_EQ (glide.getWaitTime(), 15.0f);

    // Longer than the whole window, so any counting here would show in the elapsed time below.
    glide.advance (20.0f);                      // a closed window does not count
    EXPECT_FALSE (glide.isActive());

    ASSERT_TRUE (glide.addPendingNote (juce::MPENote (1, 60, juce::MPEValue::from7BitInt (100),
                                                      {}, {}, {}, juce::MPENote::keyDown)));
    EXPECT_TRUE (glide.isActive());
    EXPECT_FLOAT_EQ (glide.getElapsed(), 0.0f);

    // 7.5 + 7.4 = 14.9 ms stays just short of 15; the last 0.1 reaches it.
    glide.advance (7.5f);
    glide.advance (7.4f);
    EXPECT_TRUE (glide.isActive());

    // With no synthesiser the notes are dropped, not started on a stale voice.
    glide.advance (0.1f);
    EXPECT_FALSE (glide.isActive());
}
