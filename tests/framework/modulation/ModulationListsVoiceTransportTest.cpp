#include <gtest/gtest.h>

#include "framework/modulation/ModulationTestSources.h"

#include <iterator>
#include <limits>

// A voice's pass gives each of its sources the block's transport: whatever the source held
// before (another voice's block, the processor's pass, a caller of its own), it renders with
// the transport of this voice's block.

namespace
{
    struct Transport
    {
        double tempo;
        int beatsPerBar;
        double ppq, barLength;
    };

    void expectSourceHolds (const AutoMod& source, const Transport& t)
    {
        EXPECT_EQ (source.getTempo(), t.tempo);
        EXPECT_EQ (source.getBeatsPerBar(), t.beatsPerBar);
        EXPECT_EQ (source.getPpqPosition(), t.ppq);
        EXPECT_EQ (source.getBarLengthInQuarterNotes(), t.barLength);
    }
}

TEST (ModulationListsVoiceTransport, EveryVoiceBlockGivesItsSourcesTheBlocksTransport)
{
    ModulationRig rig;
    rig.lists->setNumVoices (2);
    auto source = rig.lists->createMod (AutoMod::lfoType);

    rig.lists->startVoice (0, { 0.8f, 0.0f, 0.0f, 0.0f }, false);
    rig.lists->startVoice (1, { 0.8f, 0.0f, 0.0f, 0.0f }, false);

    auto contextOf = [&rig] (const Transport& t)
    {
        auto c = rig.context;
        c.tempo = t.tempo;
        c.beatsPerBar = t.beatsPerBar;
        c.ppqPosition = t.ppq;
        c.barLengthInQuarterNotes = t.barLength;
        return c;
    };

    const Transport first { 100.0, 3, 1.5, 3.0 };
    rig.lists->renderVoice (0, 64, contextOf (first));
    expectSourceHolds (*source, first);

    // Each value moves alone from one block to the next, and the source follows it.
    const Transport moves[] = { { 150.0, 3, 1.5, 3.0 }, { 150.0, 7, 1.5, 3.0 }, { 150.0, 7, 2.75, 3.0 },
                                { 150.0, 7, 2.75, 3.5 } };

    for (const auto& t : moves)
    {
        for (int voice : { 0, 1 })
        {
            rig.lists->renderVoice (voice, 64, contextOf (t));
            expectSourceHolds (*source, t);
        }
    }

    // Someone else gave the source another transport: the next voice block gives it its own again.
    const auto& last = moves[std::size (moves) - 1];
    source->setTransport (90.0, 5);
    source->setPosition (8.0, 5.0);
    rig.lists->renderVoice (1, 64, contextOf (last));
    expectSourceHolds (*source, last);

    // Values a source does not keep as given count as the defaults, block after block.
    for (int block = 0; block < 2; ++block)
    {
        rig.lists->renderVoice (0, 64, contextOf ({ 0.0, 0, std::numeric_limits<double>::quiet_NaN(), -1.0 }));
        expectSourceHolds (*source, { 120.0, 4, 0.0, 4.0 });

        source->setTransport (90.0, 5);
        source->setPosition (8.0, 5.0);
    }
}

// The voices of a block hand their sources the transport once: a later voice of the block with
// the same transport finds them holding it. A voice whose transport differs from the first's in
// any one value (one that starts later in the block reads a later position) still gives its
// own, and so does the next block's first voice, whatever the sources were given in between.
TEST (ModulationListsVoiceTransport, EachVoiceOfABlockGivesItsSourcesItsOwnTransport)
{
    struct Case
    {
        const char* name;
        Transport second;
        std::uint64_t secondBlock;
        bool movedInBetween;        // someone else gives the source another transport between the voices
    };

    constexpr std::uint64_t block = 5;
    const Transport first { 100.0, 3, 1.5, 3.0 };

    const Case cases[] = {
        { "the same transport",              first,                    block,     false },
        { "another tempo",                   { 150.0, 3, 1.5, 3.0 },   block,     false },
        { "other beats per bar",             { 100.0, 7, 1.5, 3.0 },   block,     false },
        { "a later position",                { 100.0, 3, 2.75, 3.0 },  block,     false },
        { "another bar length",              { 100.0, 3, 1.5, 3.5 },   block,     false },
        { "the next block, moved meanwhile", first,                    block + 1, true },
    };

    const RenderCaches::ScopedSetting caches (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ModulationRig rig;
        rig.lists->setNumVoices (2);
        auto source = rig.lists->createMod (AutoMod::lfoType);

        for (int voice : { 0, 1 })
            rig.lists->startVoice (voice, { 0.8f, 0.0f, 0.0f, 0.0f }, false);

        auto contextOf = [&rig] (const Transport& t, std::uint64_t voiceBlock)
        {
            auto context = rig.context;
            context.tempo = t.tempo;
            context.beatsPerBar = t.beatsPerBar;
            context.ppqPosition = t.ppq;
            context.barLengthInQuarterNotes = t.barLength;
            context.voiceBlock = voiceBlock;
            return context;
        };

        rig.lists->renderVoice (0, 64, contextOf (first, block));
        expectSourceHolds (*source, first);

        if (c.movedInBetween)
        {
            source->setTransport (90.0, 5);
            source->setPosition (8.0, 5.0);
        }

        rig.lists->renderVoice (1, 64, contextOf (c.second, c.secondBlock));
        expectSourceHolds (*source, c.second);
    }
}
