/*
 * Runs a processor's three modulation lists (modulation sources, meta knobs and MIDI sources)
 * through a small test rig and checks what reaches the parameters. Edits to the lists are
 * published as a snapshot; an audio block renders source states from it, adds output times depth
 * to the targets' block and per-sample sums, and applies the sums on top of the host value. Voices
 * render states of their own from the same sources. The expected numbers rest on constant sources
 * and on the rig's plain parameters running from 0 to 100 and resting at 50.
 */
#include <gtest/gtest.h>

#include "framework/modulation/ModulationTestSources.h"
#include "framework/parameters/SharedValueRanges.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/ThreadWrites.h"

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace ModulationListsTestFile
{
namespace
{
    // Serialises the whole tree, so that two saved states match only when their properties,
    // children and order agree.
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // The result is borrowed: the list owns the source, and the pointer must not be used after a
    // removed source has been collected. A source of another class gives null.
    ConstantMod* asConstant (const AutoMod::Ptr& p)     { return dynamic_cast<ConstantMod*> (p.get()); }

    /** A constant source at value, linked to target at depth. */
    ConstantMod* addConstant (ModulationRig& rig, float value, MidiParam* target, float depth, int type = AutoMod::lfoType)
    {
        // A fresh rig's list begins with one empty slot and createMod appends, so the first source
        // made here is slot 1. That is the index the tests pass to getModState, setModType and
        // removeMod.
        auto* source = asConstant (rig.lists->createMod (type));
        source->value = value;

        // With no target the source stays in the list unlinked, which is a case of its own in the
        // tests of the pass.
        if (target != nullptr)
            source->addLink (target, depth);

        return source;
    }
}

//==============================================================================
TEST (ModulationLists, AProcessorWithOnlyAnEmptySlotSkipsEveryPass)
{
    ModulationRig rig;
    EXPECT_FALSE (rig.lists->hasModulation());
    // The empty slot counts as a source of the list but not as modulation, so a list of size 1 can
    // still have nothing to do.
    ASSERT_EQ (rig.lists->getNumMods(), 1);

    rig.runBlock();

    EXPECT_EQ (rig.lists->getModState (0)->blockSize, 0);      // never handed a block
    EXPECT_EQ (rig.param (0)->getPlainValue(), 50.0f);
}

// Every processor's lists ran a 200 ms timer of their own, each a wake of the message thread (a
// post from JUCE's timer thread) at its own moment, and a program holds a dozen processors and
// more. They share one timer: counted as the timer thread's posts per 200 ms.
TEST (ModulationLists, TheListsOfManyProcessorsWakeTheMessageThreadAsOneTimer)
{
    std::vector<std::unique_ptr<ModulationRig>> rigs;

    for (int i = 0; i < 16; ++i)
        rigs.push_back (std::make_unique<ModulationRig> (1));

    // Measures time in periods as long as the lists' own timer instead of by a clock, so a slow
    // machine stretches the measure together with what it measures.
    struct Periods : juce::Timer
    {
        void timerCallback() override    { ++count; }
        int count = 0;
    } periods;

    periods.startTimer (200);
    // Two periods pass before counting starts, which keeps the posts made while the timers start
    // up out of the average.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return periods.count >= 2; }, 30000));

    constexpr int counted = 10;
    const auto start = periods.count;
    const auto posts = ThreadWrites::ofThreadNamed ("JUCE Timer");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return periods.count - start >= counted; }, 60000));
    // One shared timer makes about 8 posts a period: 1 for the lists, 1 for this test's timer and
    // 6 for the parameters. Sixteen separate timers would make about 23, so the limit of 12 tells
    // the two apart with room for jitter.
    const auto perPeriod = (double) (ThreadWrites::ofThreadNamed ("JUCE Timer") - posts) / counted;

    // This test's own timer and the parameters' 30 Hz timer (6 a period) stay.
    EXPECT_LT (perPeriod, 12.0) << "the timer thread posted " << perPeriod << " times per 200 ms with 16 processors' lists";
}

TEST (ModulationLists, ProcessListSkipsWhatContributesNothing)
{
    // The expected values are the constant output 0.5 times the depth. At depth -2 that is -1.0,
    // so neither the depth nor the sum is clamped at this stage.
    struct Case
    {
        const char* name;
        float depth;
        bool enabled;
        int type;
        bool writePerSample;
        // Restricts the pass to the value object of parameter 1 while the link goes to parameter
        // 0, so the link has to be passed over.
        bool onlyAnother;
        float expectedSum;
        float expectedSample;
    };

    const Case cases[] = {
        { "linked",              0.5f, true,  AutoMod::lfoType,           true,  false, 0.25f, 0.25f },
        { "inverted depth",     -2.0f, true,  AutoMod::lfoType,           true,  false, -1.0f, -1.0f },
        { "depth 0",             0.0f, true,  AutoMod::lfoType,           true,  false, 0.0f,  0.0f },
        { "disabled",            0.5f, false, AutoMod::lfoType,           true,  false, 0.0f,  0.0f },
        { "audio follower",      0.5f, true,  AutoMod::audioFollowerType, true,  false, 0.0f,  0.0f },
        { "per sample off",      0.5f, true,  AutoMod::lfoType,           false, false, 0.25f, 0.0f },
        { "another value only",  0.5f, true,  AutoMod::lfoType,           true,  true,  0.0f,  0.0f },
    };

    for (const auto& c : cases)
    {
        ModulationRig rig;
        auto* source = addConstant (rig, 0.5f, rig.param (0), c.depth, c.type);
        source->setEnabled (c.enabled);

        auto state = rig.lists->getModState (1);
        // processList only adds up what the states already hold, so the state is given its block
        // length and rendered by hand first.
        state->blockSize = 64;
        source->process (*state);

        auto* vo = rig.param (0)->getValueObject();
        const auto* only = c.onlyAnother ? rig.param (1)->getValueObject() : nullptr;
        // Voice index -1 selects the processor-level states. The flags after the length ask for
        // outputs to be grown and for per-sample sums to be written.
        ModulationLists::processList (rig.lists->getPublished(), ModulationLists::modList, -1, 64, true, c.writePerSample, only);

        EXPECT_NEAR (vo->blockModSum, c.expectedSum, 1.0e-6f) << c.name;
        EXPECT_NEAR (vo->voiceModBuffer[0], c.expectedSample, 1.0e-6f) << c.name;
        EXPECT_NEAR (vo->voiceModBuffer[63], c.expectedSample, 1.0e-6f) << c.name;
        // Index 64 is the first sample past the block and has to stay untouched.
        EXPECT_EQ (vo->voiceModBuffer[64], 0.0f) << c.name;
    }
}

// A source linked to nothing adds nothing to any target, but the pass still grows its
// processor-level output to the block (as every rendering source's), once enabled and rendering.
TEST (ModulationLists, ProcessListGrowsTheOutputsOfSourcesLinkedToNothing)
{
    // The lengths are those of the processor-level output in samples. A short output grows to the
    // 64 of the block, one of 96 is not cut back, and a source that is disabled or runs at audio
    // rate is left as it was.
    struct Case
    {
        const char* name;
        bool linked, enabled;
        int type;
        bool resizeOutputs;
        size_t lengthBefore, expectedLength;
    };

    const Case cases[] = {
        { "linked, short",              true,  true,  AutoMod::lfoType,           true,  0,  64 },
        { "linked to nothing, short",   false, true,  AutoMod::lfoType,           true,  0,  64 },
        { "linked to nothing, partly",  false, true,  AutoMod::lfoType,           true,  16, 64 },
        { "linked to nothing, long",    false, true,  AutoMod::lfoType,           true,  96, 96 },
        { "linked to nothing, no grow", false, true,  AutoMod::lfoType,           false, 0,  0 },
        { "disabled",                   false, false, AutoMod::lfoType,           true,  0,  0 },
        { "audio follower",             false, true,  AutoMod::audioFollowerType, true,  0,  0 },
    };

    for (const auto& c : cases)
    {
        ModulationRig rig;
        auto* source = addConstant (rig, 0.5f, c.linked ? rig.param (0) : nullptr, 0.5f, c.type);
        source->setEnabled (c.enabled);

        auto state = rig.lists->getModState (1);
        // The filler is not zero, so the last sample tells new silence from old content.
        state->output.assign (c.lengthBefore, 0.25f);

        ModulationLists::processList (rig.lists->getPublished(), ModulationLists::modList, -1, 64, c.resizeOutputs, true, nullptr);

        ASSERT_EQ (state->output.size(), c.expectedLength) << c.name;

        // Outputs that did not grow are left out: they end in the filler or are empty, and an
        // empty vector has no last element to read.
        if (c.expectedLength > c.lengthBefore)      // grown with silence after what it held
            EXPECT_EQ (state->output.back(), 0.0f) << c.name;
    }
}

// The processor's pass adds to its targets what processList adds of each list in turn: the
// block sums, the per-sample sums and the links' amounts, bit for bit, whatever its sources are
// (disabled, linked at depth 0, audio rate, linked to nothing, knobs, MIDI sources).
TEST (ModulationLists, ThePassAddsWhatProcessListAddsOfEachList)
{
    for (const auto numSamples : { 64, 512 })
    {
        // Six parameters receive a mix of sources, some of which add nothing. Parameters 0 and 1
        // are fed from two lists each, so the order in which the lists are added matters for a
        // bit-exact result.
        ModulationRig rig (6);
        addConstant (rig, 0.5f, rig.param (0), 0.5f)->addLink (rig.param (1), -0.3f);
        addConstant (rig, 0.7f, rig.param (2), 0.4f)->setEnabled (false);
        addConstant (rig, 0.9f, rig.param (3), 0.0f);
        addConstant (rig, 0.4f, rig.param (4), 0.6f, AutoMod::audioFollowerType);
        addConstant (rig, 0.6f, nullptr, 0.0f);
        auto knob = rig.lists->addMetaMod();
        knob->meta->setPlainValue (30.0f);
        knob->addLink (rig.param (0), 0.25f);
        knob->addLink (rig.param (5), 0.5f);
        rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true)->addLink (rig.param (1), 0.5f);
        rig.lists->addMidiMod (MidiMod::aftertouch, "Aftertouch", true);
        // A target that takes no block modulation stays linked to a knob, so both ways of adding
        // have to treat it alike.
        rig.param (5)->acceptsBlockModulation = false;

        rig.runBlock (numSamples);      // a knob renders what it was set to from its next block on

        const auto& snap = rig.lists->getPublished();

        // The defaulted comparison works member by member on the exact floats, with no tolerance,
        // as the two ways must agree bit for bit.
        struct Added
        {
            std::vector<float> sums, samples, amounts;
            bool operator== (const Added&) const = default;
        };

        // Reads what has been added since the last call and clears it in the same go, so that each
        // way of adding starts from zero. One sample past the block is taken too, which would
        // reveal a write beyond its end.
        auto takeAdded = [&]
        {
            Added a;

            for (int i = 0; i < 6; ++i)
            {
                auto* vo = rig.param (i)->getValueObject();
                a.sums.push_back (vo->blockModSum);
                a.samples.insert (a.samples.end(), vo->voiceModBuffer.begin(), vo->voiceModBuffer.begin() + numSamples + 1);
                vo->blockModSum = 0.0f;

                // The buffer may have no storage of its own to write to, in which case there is
                // nothing to clear.
                if (auto* own = vo->voiceModBuffer.getWritable())
                    std::fill_n (own, numSamples + 1, 0.0f);
            }

            // The link amounts are read and reset in one exchange, as the next measurement must
            // not see the values of this one.
            for (size_t k = 0; k < snap.links.size(); ++k)
                a.amounts.push_back (snap.linkAmounts[k].exchange (0.0f));

            return a;
        };

        // Throws away what the warm-up block left in the buffers and link amounts.
        takeAdded();
        rig.buffer.setSize (2, numSamples, false, false, true);
        // The pass is called directly because a whole runBlock would go on to apply the sums and
        // reset them to 0 before they could be read.
        rig.lists->processModulation (rig.buffer, rig.context);
        const auto byThePass = takeAdded();

        // The lists go in the order modulation, meta, MIDI, since float additions in another order
        // could differ in the last bit.
        for (const auto list : { ModulationLists::modList, ModulationLists::metaList, ModulationLists::midiList })
            ModulationLists::processList (snap, list, -1, numSamples, true, true, nullptr);

        const auto byProcessList = takeAdded();

        EXPECT_TRUE (byThePass == byProcessList) << numSamples;
        // Two passes that added nothing would compare equal too. Parameter 0 should get 0.5 * 0.5
        // from the constant source and 0.3 * 0.25 from the knob, about 0.325.
        EXPECT_NE (byThePass.sums[0], 0.0f) << numSamples;
        EXPECT_NE (byThePass.samples[0], 0.0f) << numSamples;
    }
}

// The pass gives every source of the three lists the block's transport, kept as setTransport
// and setPosition keep it, whatever the source held before.
TEST (ModulationLists, ThePassGivesEverySourceTheBlocksTransport)
{
    struct Case
    {
        const char* name;
        double tempo;
        int beatsPerBar;
        double ppq, barLength;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The first rows change one part of the transport at a time, so a pass that compares only some
    // of the values before handing them on would miss a row. The last three bring in zero,
    // non-finite and negative input.
    const Case cases[] = {
        { "a transport",            100.0, 3,  1.5,  3.0 },
        { "another tempo",          150.0, 3,  1.5,  3.0 },
        { "other beats per bar",    150.0, 7,  1.5,  3.0 },
        { "a later position",       150.0, 7,  2.75, 3.0 },
        { "another bar length",     150.0, 7,  2.75, 3.5 },
        { "no tempo, no bar",       0.0,   0,  8.0,  0.0 },
        { "values not finite",      inf,   -2, nan,  nan },
        { "negative values",        -60.0, 5,  -4.0, -1.0 },
    };

    ModulationRig rig;
    rig.lists->setNumVoices (1);
    auto mod = addConstant (rig, 0.5f, rig.param (0), 0.5f);
    auto knob = rig.lists->addMetaMod();
    auto velocity = rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
    // One source from each list, and the empty slot 0 as well, which is given the transport
    // although it modulates nothing.
    AutoMod* sources[] = { mod, knob.get(), velocity.get(), rig.lists->getMod (0).get() };

    for (const auto& c : cases)
    {
        rig.context.tempo = c.tempo;
        rig.context.beatsPerBar = c.beatsPerBar;
        rig.context.ppqPosition = c.ppq;
        rig.context.barLengthInQuarterNotes = c.barLength;

        // What a source keeps of these values when given them one by one.
        AutoMod reference;
        // The expected values come from the setters themselves, so the test does not fix how they
        // treat infinite, undefined or negative input, only that the pass treats it the same way.
        reference.setTransport (c.tempo, c.beatsPerBar);
        reference.setPosition (c.ppq, c.barLength);

        for (auto* s : sources)
        {
            // Puts a tempo, position and bar length that occur in no case into every source, so
            // that one the pass leaves out is noticed even where two rows share a value.
            s->setTransport (90.0, 5);
            s->setPosition (64.0, 5.0);
        }

        rig.runBlock();

        for (auto* s : sources)
        {
            EXPECT_EQ (s->getTempo(), reference.getTempo()) << c.name;
            EXPECT_EQ (s->getBeatsPerBar(), reference.getBeatsPerBar()) << c.name;
            EXPECT_EQ (s->getPpqPosition(), reference.getPpqPosition()) << c.name;
            EXPECT_EQ (s->getBarLengthInQuarterNotes(), reference.getBarLengthInQuarterNotes()) << c.name;
        }
    }
}

// The editors show the display voice's state of a source while it plays, else the processor's:
// after every block each processor-level state of the modulation and MIDI lists is shown exactly
// while no voice is, through changes of the shown voice and of the lists (a new snapshot's states
// start shown), with the render caches on as off.
TEST (ModulationLists, TheProcessorStatesAreShownWhileNoVoiceIs)
{
    // The steps build on each other: one rig runs through them in order, so an edit made in one
    // step is still there in the later ones.
    struct Step
    {
        const char* name;
        bool voiceIsShown;
        std::function<void (ModulationRig&)> edit;
    };

    const Step steps[] = {
        { "no voice shown",                 false, {} },
        { "a voice shown",                  true,  {} },
        { "still shown",                    true,  {} },
        { "a MIDI source added",            true,  [] (ModulationRig& r) { r.lists->addMidiMod (MidiMod::aftertouch, "Aftertouch", true); } },
        { "a modulation source added",      true,  [] (ModulationRig& r) { addConstant (r, 0.2f, r.param (1), 0.5f); } },
        { "the voice stops",                false, {} },
        { "the lists edited, none shown",   false, [] (ModulationRig& r) { r.lists->getMod (1)->setLinkScalar (0, 0.25f); } },
        { "shown again with new lists",     true,  [] (ModulationRig& r) { r.lists->setNumMods (4); } },
        { "voices added, still shown",      true,  [] (ModulationRig& r) { r.lists->setNumVoices (2); } },
    };

    for (const auto caches : { true, false })
    {
        // The setting is made before the rig, so every block of the run is rendered under it.
        const RenderCaches::ScopedSetting setting (caches);

        ModulationRig rig;
        rig.lists->setNumVoices (1);
        addConstant (rig, 0.5f, rig.param (0), 0.5f);
        rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);

        for (const auto& step : steps)
        {
            // Steps without an edit hold an empty function, and calling one would throw.
            if (step.edit)
                step.edit (rig);

            rig.context.voiceIsShown = step.voiceIsShown;
            rig.runBlock();

            const auto& snap = rig.lists->getPublished();

            // The meta list is left out, as the rule covers only the modulation and MIDI lists.
            // With voiceIsShown true, each state looked at must have its flag off, and the other
            // way round.
            for (const auto list : { ModulationLists::modList, ModulationLists::midiList })
                for (const auto& entry : snap.lists[(size_t) list])
                    if (entry.state != nullptr)
                        EXPECT_EQ (entry.state->isDisplayState, ! step.voiceIsShown) << step.name << (caches ? ", caches on" : ", caches off");
        }
    }
}

TEST (ModulationLists, ALinkToADeletedParameterContributesNothing)
{
    ModulationRig rig;
    auto doomed = std::make_unique<MidiParam> ("Doomed", juce::NormalisableRange<float> (0.0f, 1.0f));
    // This reference keeps the value object alive after its parameter is gone, so the test can
    // still read its sum.
    ParameterValueObject::Ptr orphan = doomed->getValueObject();
    addConstant (rig, 0.5f, doomed.get(), 1.0f);

    // The link outlives its target until garbage is collected; the newly published lists then
    // carry no link at all.
    doomed.reset();
    rig.lists->collectGarbage();

    EXPECT_TRUE (rig.lists->getPublished().links.empty());
    rig.runBlock();
    EXPECT_EQ (orphan->blockModSum, 0.0f);
}

//==============================================================================
TEST (ModulationLists, CreateModBuildsOnlyTheRackTypes)
{
    ModulationRig rig;

    // A refused type gives null and adds no slot, which the count of 1 after the loop confirms.
    for (const int type : { (int) AutoMod::metaType, (int) AutoMod::midiSourceType, -1, 9, 42 })
        EXPECT_EQ (rig.lists->createMod (type), nullptr) << type;

    EXPECT_EQ (rig.lists->getNumMods(), 1);

    auto env = rig.lists->createMod (AutoMod::adsrType);
    ASSERT_NE (env, nullptr);
    EXPECT_NE (dynamic_cast<ADSRMod*> (env.get()), nullptr);
    EXPECT_EQ (rig.lists->getMod (1), env);
    EXPECT_TRUE (env->hasState (rig.lists->getModState (1).get()));
    EXPECT_TRUE (rig.lists->hasModulation());
}

TEST (ModulationLists, MidiTypeSlotsGoLastAndStayLast)
{
    ModulationRig rig;
    // The order is now empty, a, b. Retyping slot 0 to the MIDI type takes it out of the front, so
    // a and b each move down by one.
    auto a = rig.lists->createMod (AutoMod::adsrType);
    auto b = rig.lists->createMod (AutoMod::adsrType);
    auto first = rig.lists->getMod (0);

    rig.lists->setModType (0, AutoMod::midiSourceType);     // an empty slot, moved to the end

    ASSERT_EQ (rig.lists->getNumMods(), 3);
    EXPECT_EQ (rig.lists->getMod (0), a);
    EXPECT_EQ (rig.lists->getMod (1), b);
    auto moved = rig.lists->getMod (2);
    // The retyped slot holds a new object. The old one is still held by first, so the two
    // addresses cannot coincide by reuse.
    EXPECT_NE (moved, first);
    EXPECT_EQ (moved->getModType(), AutoMod::emptySlotType);

    // Replaces b where it stands; the slot at the end keeps both its place and its object.
    rig.lists->setModType (1, AutoMod::lfoType);
    EXPECT_EQ (rig.lists->getMod (2), moved);
    EXPECT_EQ (rig.lists->getMod (1)->getModType(), AutoMod::lfoType);

    // Each slot keeps its states, in list order.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (rig.lists->getMod (i)->hasState (rig.lists->getModState (i).get())) << i;
}

TEST (ModulationLists, FixedSourcesAreNotRetyped)
{
    ModulationRig rig;
    auto env = rig.lists->createMod (AutoMod::adsrType);
    // The flag alone makes setModType leave the slot as it is, even though the type asked for is
    // one the list can build.
    env->fixed = true;

    rig.lists->setModType (1, AutoMod::lfoType);
    EXPECT_EQ (rig.lists->getMod (1), env);
}

TEST (ModulationLists, RemovingTheOnlySourceLeavesOneEmptySlot)
{
    ModulationRig rig;
    // The source takes over the empty slot instead of being appended, so the list still has a
    // single entry.
    auto env = rig.lists->getModForParam (AutoMod::adsrType, rig.param (0));
    ASSERT_EQ (rig.lists->getNumMods(), 1);
    ASSERT_EQ (env->getNumLinks(), 1);

    // The list does not fall below one slot: the last source is replaced by an empty one, and its
    // link is taken off the target's count.
    rig.lists->removeMod (0);

    ASSERT_EQ (rig.lists->getNumMods(), 1);
    EXPECT_EQ (rig.lists->getMod (0)->getModType(), AutoMod::emptySlotType);
    EXPECT_EQ (rig.lists->getMod (0)->getNumLinks(), 0);
    EXPECT_EQ (rig.param (0)->getValueObject()->modSourceCount, 0);
}

TEST (ModulationLists, SetNumModsResizesWithEmptySlots)
{
    ModulationRig rig;
    rig.lists->setNumMods (4);
    EXPECT_EQ (rig.lists->getNumMods(), 4);
    EXPECT_EQ (rig.lists->getPublished().lists[ModulationLists::modList].size(), 4u);

    // The new source is appended as slot 4, behind the empty ones. Shrinking the list to 2 drops
    // it, and its link has to go with it.
    addConstant (rig, 0.5f, rig.param (0), 1.0f);
    rig.lists->setNumMods (2);
    EXPECT_EQ (rig.lists->getNumMods(), 2);
    EXPECT_EQ (rig.param (0)->getValueObject()->modSourceCount, 0);
}

TEST (ModulationLists, GetModForParamTakesTheSameSourceTwice)
{
    ModulationRig rig;
    // The first call fills the empty slot and links the source at depth 1. The second finds the
    // source dedicated to the same parameter and returns it without adding another link.
    auto first = rig.lists->getModForParam (AutoMod::adsrType, rig.param (0));
    auto second = rig.lists->getModForParam (AutoMod::adsrType, rig.param (0));

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    ASSERT_EQ (first->getNumLinks(), 1);
    EXPECT_EQ (first->getLinks()[0].scalar, 1.0f);
    EXPECT_EQ (first->dedicatedParam.get(), rig.param (0));
    EXPECT_EQ (rig.param (0)->getValueObject()->modSourceCount, 1);

    // Another parameter gets a source of its own; a fixed unlinked source is not taken over.
    auto other = rig.lists->getModForParam (AutoMod::adsrType, rig.param (1));
    EXPECT_NE (other, first);

    auto spare = rig.lists->createMod (AutoMod::adsrType);
    spare->fixed = true;
    // The slots are now first, other, spare and third. The spare is unlinked and of the right type
    // but fixed, so a fourth source is made for parameter 2.
    auto third = rig.lists->getModForParam (AutoMod::adsrType, rig.param (2));
    EXPECT_NE (third, spare);
    EXPECT_EQ (rig.lists->getNumMods(), 4);
}

//==============================================================================
TEST (ModulationLists, AnEditorHoldingTheLockNeverDelaysTheAudioThread)
{
    ModulationRig rig;
    auto* source = addConstant (rig, 0.5f, rig.param (0), 0.5f);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, go = false;

    // The thread takes the lists' lock and then waits with it held until the block below has been
    // rendered. Were the audio path to wait for that lock, go would not be set and the test would
    // hang.
    std::thread editor ([&]
    {
        const juce::ScopedLock sl (rig.lists->getLock());

        {
            std::unique_lock lk (m);
            held = true;
            cv.notify_all();
            // The predicate is tested again at every wake, so a spurious wake-up or an early
            // notification does no harm.
            cv.wait (lk, [&] { return go; });
        }

        // The edit happens while the lock is still held and changes the depth from 0.5 to 1, so
        // the next block gives 50 + 0.5 * 100 = 100 instead of 75.
        source->setLinkScalar (0, 1.0f);
    });

    {
        std::unique_lock lk (m);
        cv.wait (lk, [&] { return held; });
    }

    rig.runBlock();     // the last published lists: depth 0.5
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 75.0f, 1.0e-3f);

    {
        // The flag is set under the mutex the editor waits with, so the change cannot fall between
        // its test and its sleep.
        std::lock_guard lk (m);
        go = true;
    }

    cv.notify_all();
    editor.join();

    rig.runBlock();     // the edit reaches the next block
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 100.0f, 1.0e-3f);
}

TEST (ModulationLists, BlockModulationStartsFromTheHostValueEveryBlock)
{
    ModulationRig rig;
    auto* source = addConstant (rig, 0.3f, rig.param (0), 1.0f);
    auto* vo = rig.param (0)->getValueObject();

    // A constant 0.3 at depth 1 adds 30 to the resting 50. Reading the plain value shows the
    // offset, while the normalised host value stays at 0.5 and the block sum is back at 0 for the
    // next block.
    rig.runBlock();
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 80.0f, 1.0e-3f);
    EXPECT_NEAR (vo->getBlockModOffset(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (rig.param (0)->getValue(), 0.5f, 1.0e-6f);    // the host value is untouched
    EXPECT_EQ (vo->blockModSum, 0.0f);

    // Modulation must not pile up on the last result: the new value is 50 + 10 = 60, where
    // starting from 80 would give 90.
    source->value = 0.1f;
    rig.runBlock();
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 60.0f, 1.0e-3f);
    EXPECT_NEAR (vo->voiceModBuffer[0], 0.1f, 1.0e-6f);     // this block's samples only

    // The host may move the value while it is modulated. The offset of 0.1 then sits on the new
    // 0.2, which gives 30.
    rig.param (0)->setNormalisedValue (0.2f, true, 0.0f);
    rig.runBlock();
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 30.0f, 1.0e-3f);
}

TEST (ModulationLists, InvertedParametersAreModulatedLikePlainOnes)
{
    ModulationRig rig;
    rig.param (1)->setInverted (true);

    for (const int i : { 0, 1 })
        rig.param (i)->setPlainValue (20.0f);

    // The offset counts in the direction of the plain value, so 0.3 takes both from 20 to 50; an
    // inverted parameter must not move the other way.
    addConstant (rig, 0.3f, rig.param (0), 1.0f);
    addConstant (rig, 0.3f, rig.param (1), 1.0f);
    rig.runBlock();

    EXPECT_NEAR (rig.param (0)->getPlainValue(), 50.0f, 1.0e-3f);
    EXPECT_NEAR (rig.param (1)->getPlainValue(), 50.0f, 1.0e-3f);
}

TEST (ModulationLists, AParameterNoLongerModulatedReturnsToItsHostValue)
{
    // Every row ends the modulation by another route: through the source, its link, its slot, or a
    // range of parameters. Slot 1 is the constant source, as slot 0 is the empty one.
    const struct { const char* name; std::function<void (ModulationRig&, ConstantMod&)> stop; } cases[] = {
        { "disabled",        [] (ModulationRig&, ConstantMod& s)      { s.setEnabled (false); } },
        { "depth 0",         [] (ModulationRig&, ConstantMod& s)      { s.setLinkScalar (0, 0.0f); } },
        { "link removed",    [] (ModulationRig&, ConstantMod& s)      { s.removeLink (0); } },
        { "source removed",  [] (ModulationRig& r, ConstantMod&)      { r.lists->removeMod (1); } },
        { "source retyped",  [] (ModulationRig& r, ConstantMod&)      { r.lists->setModType (1, AutoMod::adsrType); } },
        { "range unlinked",  [] (ModulationRig& r, ConstantMod&)      { r.lists->removeModLinksInRange (0, 1); } },
    };

    for (const auto& c : cases)
    {
        ModulationRig rig;
        auto* source = addConstant (rig, 0.3f, rig.param (0), 1.0f);
        rig.runBlock();
        ASSERT_NEAR (rig.param (0)->getPlainValue(), 80.0f, 1.0e-3f) << c.name;

        c.stop (rig, *source);
        // The check comes after two blocks, so it requires the value to have settled by then and
        // not which of the two brought it back.
        rig.runBlock();
        rig.runBlock();

        EXPECT_NEAR (rig.param (0)->getPlainValue(), 50.0f, 1.0e-3f) << c.name;
        // The offset is compared with 0 exactly, since a small remainder would keep shifting the
        // parameter.
        EXPECT_EQ (rig.param (0)->getValueObject()->getBlockModOffset(), 0.0f) << c.name;
    }
}

// A value no source moves any more comes back exactly where it rested before the link was made,
// which is what a save writes of it and what a reload sets: a stored value that its proportion
// does not give back exactly (most typed values) came back a rounding step away.
TEST (ModulationLists, AValueNoLongerModulatedRestsExactlyWhereItWasSavedAndReloads)
{
    // Skewed and non-linear ranges make it likely that going to the normalised value and back
    // changes the last digits.
    const struct { const char* name; juce::NormalisableRange<float> range; std::vector<float> values; } ranges[] = {
        { "skewed times",   { 1.0f, 6000.0f, 0.0f, 0.3f },   { 300.0f, 123.456f, 2500.1f, 7.77f } },
        { "linear",         { -100.0f, 100.0f },            { 33.3f, -12.345f, 0.55000007f } },
        { "steep decibels", { -100.0f, 0.0f, 0.0f, 5.0f },  { -23.45f, -6.1f, -0.7f } },
        { "mel cutoff",     spectrumRange(),                { 1234.567f, 440.0f, 6000.1f } },
    };

    const struct { const char* name; std::function<void (ModulationRig&, ConstantMod&)> stop; } ways[] = {
        { "link removed",   [] (ModulationRig&, ConstantMod& s)     { s.removeLink (0); } },
        { "depth 0",        [] (ModulationRig&, ConstantMod& s)     { s.setLinkScalar (0, 0.0f); } },
        { "disabled",       [] (ModulationRig&, ConstantMod& s)     { s.setEnabled (false); } },
        { "source removed", [] (ModulationRig& r, ConstantMod&)     { r.lists->removeMod (1); } },
    };

    // Goes through the real save path and reads the stored property, so it compares what a saved
    // program would contain and not what the getter reports.
    auto savedValueOf = [] (MidiParam& p)
    {
        juce::ValueTree tree ("Processor");
        p.saveState (tree);
        return (double) tree.getChildWithName (p.getChildName())["value"];
    };

    for (const auto& r : ranges)
    {
        for (const auto v : r.values)
        {
            for (const auto& way : ways)
            {
                const auto what = juce::String (r.name) + ", " + juce::String (v, 9) + ", " + way.name;
                ModulationRig rig;
                auto* p = rig.owner.params.add (std::make_unique<MidiParam> ("Odd", r.range));
                // Turned on explicitly for this added parameter, whose block modulation the test
                // depends on.
                p->acceptsBlockModulation = true;

                juce::ValueTree stored ("Processor"), child (p->getChildName());
                child.setProperty ("value", (double) v, nullptr);
                stored.appendChild (child, nullptr);
                // The starting value is loaded as from a saved program, because a typed value can
                // lose its last digits if it is set through its proportion.
                p->loadValue (stored);

                const auto before = p->getPlainValue();
                const auto saved = savedValueOf (*p);

                auto* source = addConstant (rig, 0.3f, p, 1.0f);
                rig.runBlock();
                // Makes sure the value was really moved; otherwise finding it unchanged afterwards
                // would prove nothing.
                ASSERT_NE (p->getPlainValue(), before) << what;

                way.stop (rig, *source);
                rig.runBlock();
                rig.runBlock();

                // The comparison is exact on purpose. A tolerance would accept the very rounding
                // step that this test is there to rule out.
                EXPECT_EQ (p->getPlainValue(), before) << what << ": " << juce::String (p->getPlainValue(), 9);
                EXPECT_EQ (savedValueOf (*p), saved) << what;

                juce::ValueTree again ("Processor");
                p->saveState (again);
                // A fresh parameter with the same name and range stands for the reload and has to
                // land on the identical float.
                MidiParam reloaded ("Odd", r.range);
                reloaded.loadValue (again);
                EXPECT_EQ (reloaded.getPlainValue(), before) << what;
            }
        }
    }
}

TEST (ModulationLists, TheListsSumsAreAppliedOnce)
{
    ModulationRig rig;
    addConstant (rig, 0.3f, rig.param (0), 1.0f);
    auto knob = rig.lists->addMetaMod();
    // The knob at 50 gives out 0.5, so its link adds 0.5 * 0.2 = 0.1. With the 0.3 of the constant
    // source the offset is 0.4 and the value 90; applying the sums once per list would overshoot
    // that.
    knob->meta->setPlainValue (50.0f);
    knob->addLink (rig.param (0), 0.2f);

    rig.runBlock();

    EXPECT_NEAR (rig.param (0)->getValueObject()->getBlockModOffset(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 90.0f, 1.0e-3f);
}

TEST (ModulationLists, MetaKnobsDriveTheirTargetsAndAreModulatedInTurn)
{
    ModulationRig rig;
    auto a = rig.lists->addMetaMod();
    auto b = rig.lists->addMetaMod();
    a->addLink (rig.param (0), 0.5f);
    b->meta->setPlainValue (50.0f);
    // The second knob drives the first at full depth. Its output of 0.5 lifts the first from the
    // middle of its range to the top, 100, while the host value of the first stays at 0.5.
    b->addLink (a->meta, 1.0f);

    rig.runBlock();     // a renders 0; its knob moves at the end of the block
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 50.0f, 1.0e-3f);
    EXPECT_NEAR (a->meta->getPlainValue(), 100.0f, 1.0e-3f);
    EXPECT_NEAR (a->meta->getValue(), 0.5f, 1.0e-6f);

    // Modulating a knob takes effect one block late. The first knob now gives out 1.0, and 1.0 *
    // 0.5 takes parameter 0 from 50 to 100.
    rig.runBlock();     // the next block shows it
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 100.0f, 1.0e-3f);
}

TEST (ModulationLists, AnEnvelopeOnGainFollowsNotesAndLetsGoWhenDisabled)
{
    ModulationRig rig;
    auto* gain = rig.owner.params.add (std::make_unique<MidiParam> ("Gain", juce::NormalisableRange<float> (-100.0f, 24.0f)));
    gain->setUnits ("dB");
    // The gain rests at the bottom of its range, so what is heard of it comes from the envelope
    // alone and -100 dB means that the envelope is at 0.
    gain->setNormalisedValue (0.0f, true, 0.0f);

    auto env = dynamic_cast<ADSRMod*> (rig.lists->getModForParam (AutoMod::adsrType, gain).get());
    ASSERT_NE (env, nullptr);
    env->attack->setPlainValue (10.0f);
    env->decay->setPlainValue (10.0f);
    env->sustain->setPlainValue (50.0f);
    env->release->setPlainValue (10.0f);

    rig.context.isInstrument = true;
    // Maps an envelope level through the parameter's own range, so the expected decibels do not
    // assume a particular curve.
    auto plainFor = [gain] (float level) { return gain->getCurrentRange().convertFrom0to1 (level); };

    rig.runBlock (48);          // no note
    EXPECT_NEAR (gain->getPlainValue(), -100.0f, 1.0e-3f);

    rig.context.activeNotes = 1;
    // The blocks are 5 ms long if 240 samples make half of a 10 ms attack, that is, at 48 kHz.
    rig.runBlock (240);         // half the attack
    EXPECT_NEAR (gain->getPlainValue(), plainFor (0.5f), 0.05f);

    // Ten blocks are 50 ms, well past the 20 ms of attack and decay, so the level has settled at
    // the sustain of 50 %.
    for (int i = 0; i < 10; ++i)
        rig.runBlock (240);     // sustain

    EXPECT_NEAR (gain->getPlainValue(), plainFor (0.5f), 1.0e-3f);

    rig.context.activeNotes = 0;

    // Three blocks are 15 ms and cover the release of 10 ms.
    for (int i = 0; i < 3; ++i)
        rig.runBlock (240);     // released

    EXPECT_NEAR (gain->getPlainValue(), -100.0f, 1.0e-3f);

    rig.context.activeNotes = 1;

    // Four blocks cover attack and decay once more. The assertion below makes sure the gain is up
    // before the envelope is switched off, as a gain already at the bottom would pass unnoticed.
    for (int i = 0; i < 4; ++i)
        rig.runBlock (240);

    ASSERT_GT (gain->getPlainValue(), -50.0f);
    env->setEnabled (false);
    // The note is still held, so only the disabling can bring the gain down, and one block has to
    // be enough.
    rig.runBlock (240);
    EXPECT_NEAR (gain->getPlainValue(), -100.0f, 1.0e-3f);
}

TEST (ModulationLists, RemovingLinksInARangeEditsEveryList)
{
    ModulationRig rig;
    // Links to parameter 1 exist in two lists and a link to parameter 2 in the third, while the
    // link to parameter 3 lies outside the range and has to survive.
    auto* source = addConstant (rig, 0.1f, rig.param (1), 1.0f);
    source->addLink (rig.param (3), 1.0f);
    auto knob = rig.lists->addMetaMod();
    knob->addLink (rig.param (2), 1.0f);
    auto velocity = rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
    velocity->addLink (rig.param (1), 1.0f);

    rig.runBlock();
    // Only the constant source shows here, 50 + 0.1 * 100 = 60; no note has been played, so the
    // velocity adds nothing.
    ASSERT_NEAR (rig.param (1)->getPlainValue(), 60.0f, 1.0e-3f);

    // The call reaches parameters 1 and 2 in all three lists. Of four links one remains, and the
    // published lists must show that straight away.
    rig.lists->removeModLinksInRange (1, 2);

    EXPECT_EQ (source->getNumLinks(), 1);
    EXPECT_EQ (source->getLinks()[0].target.get(), rig.param (3));
    EXPECT_EQ (knob->getNumLinks(), 0);
    EXPECT_EQ (velocity->getNumLinks(), 0);
    EXPECT_EQ (rig.param (1)->getValueObject()->modSourceCount, 0);
    EXPECT_EQ (rig.param (3)->getValueObject()->modSourceCount, 1);
    EXPECT_EQ (rig.lists->getPublished().links.size(), 1u);

    rig.runBlock();
    EXPECT_NEAR (rig.param (1)->getPlainValue(), 50.0f, 1.0e-3f);
    EXPECT_NEAR (rig.param (3)->getPlainValue(), 60.0f, 1.0e-3f);
}

TEST (ModulationLists, AudioRateSourcesRenderIntoTheirTargetsBuffers)
{
    ModulationRig rig;
    auto* follower = addConstant (rig, 0.5f, rig.param (0), 1.0f, AutoMod::audioFollowerType);
    auto* vo = rig.param (0)->getValueObject();
    // Per-sample modulation is switched on for the target, so it has an output buffer for the
    // source to render into.
    vo->sampleModEnabled = true;

    rig.runBlock();

    EXPECT_EQ (follower->audioCalls.load(), 1);
    EXPECT_EQ (vo->modColour, follower->colour);
    EXPECT_NEAR (vo->modOutput[0], 100.0f, 1.0e-3f);     // 50 % plus the rendered 0.5
    // The block value stays at its rest, because a source at audio rate adds nothing to the block
    // sum.
    EXPECT_NEAR (rig.param (0)->getPlainValue(), 50.0f, 1.0e-3f);

    // With the processor passes turned off in the context, the source is not rendered again and
    // its call count stays at 1.
    rig.context.runsProcessorPasses = false;
    rig.runBlock();
    EXPECT_EQ (follower->audioCalls.load(), 1);
}

//==============================================================================
TEST (ModulationLists, VoicesRenderTheirOwnStates)
{
    ModulationRig rig;
    rig.lists->setNumVoices (2);

    auto filterEnv = rig.lists->getModForParam (AutoMod::adsrType, rig.param (2));
    auto ampEnv = dynamic_cast<ADSRMod*> (rig.lists->createMod (AutoMod::adsrType).get());
    // A short release lets the voice end soon after its note stops.
    ampEnv->release->setPlainValue (1.0f);
    ampEnv->addLink (rig.param (3), 1.0f);

    auto velocity = rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
    velocity->addLink (rig.param (1), 1.0f);
    auto* vo = rig.param (1)->getValueObject();

    // The first number is the velocity. It differs between the two voices, so a state shared by
    // mistake would show up in the checks.
    rig.lists->startVoice (0, { 0.8f, 0.0f, 0.0f, 0.0f }, false);
    rig.lists->startVoice (1, { 0.3f, 0.0f, 0.0f, 0.0f }, false);

    for (const auto& [voice, expected] : { std::pair { 0, 0.8f }, std::pair { 1, 0.3f } })
    {
        EXPECT_FALSE (rig.lists->renderVoice (voice, 64, rig.context));
        // Both voices write to the same value object in turn. Applying a voice has to replace what
        // the last one left: the second must read 0.3 and not 0.8 + 0.3 = 1.1.
        rig.lists->applyVoiceModulation (voice, *vo, true, 64);

        EXPECT_NEAR (vo->getBlockModOffset(), expected, 1.0e-6f) << voice;
        EXPECT_NEAR (vo->voiceModBuffer[0], expected, 1.0e-6f) << voice;
        EXPECT_NEAR (vo->voiceModBuffer[63], expected, 1.0e-6f) << voice;
    }

    // The note stops with tail-off: the amplitude envelope releases and the voice ends.
    rig.lists->stopVoice (0, true, 0.5f);
    bool ended = false;

    // renderVoice returns true once the voice has ended. The limit of 100 blocks turns a voice
    // that does not end into a failed check instead of an endless loop.
    for (int block = 0; block < 100 && ! ended; ++block)
        ended = rig.lists->renderVoice (0, 64, rig.context);

    EXPECT_TRUE (ended);
    EXPECT_FALSE (rig.lists->renderVoice (1, 64, rig.context));    // the other voice still holds
}

TEST (ModulationLists, EverySourceRoundTripsWithItsLinks)
{
    // Sets up every kind of list with values off their defaults, negative depths, a source with
    // two links and a source with none, so that a property lost on the way changes the bytes.
    auto build = [] (ModulationRig& rig)
    {
        auto env = dynamic_cast<ADSRMod*> (rig.lists->getModForParam (AutoMod::adsrType, rig.param (0)).get());
        env->attack->setPlainValue (321.0f);
        env->triggerLevel = 0.125f;

        auto* lfo = addConstant (rig, 0.0f, rig.param (1), 0.25f);
        lfo->addLink (rig.param (2), -0.75f);

        // Two knobs with different values, so that the order in which they are restored can be
        // checked too.
        for (const float value : { 30.0f, -60.0f })
            rig.lists->addMetaMod()->meta->setPlainValue (value);

        rig.lists->getMod (0, ModulationLists::metaList)->addLink (rig.param (3), -0.5f);

        auto velocity = rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
        velocity->curve.setPoints ({ CurvePoint { false, 0.0f, 0.2f, 0.5f, 0.5f, 1 }, CurvePoint { false, 1.0f, 0.9f, 0.5f, 0.1f, 1 } });
        velocity->addLink (rig.param (1), 0.5f);
        rig.lists->addMidiMod (MidiMod::aftertouch, "Aftertouch", true);
    };

    ModulationRig a;
    build (a);
    juce::ValueTree saved ("state");
    a.lists->saveState (saved);

    // The synthesiser builds its MIDI sources before loading; the meta knobs come from the state.
    ModulationRig b;
    b.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
    b.lists->addMidiMod (MidiMod::aftertouch, "Aftertouch", true);
    // MIDI sources are matched with those already there, so loading leaves two of them instead of
    // adding more.
    b.lists->loadState (saved);

    juce::ValueTree again ("state");
    b.lists->saveState (again);

    // Saving the loaded lists again and comparing the bytes covers everything that is written,
    // including the order of the sources and links.
    EXPECT_EQ (toBytes (saved), toBytes (again));
    EXPECT_EQ (b.lists->getNumMods (ModulationLists::metaList), 2);
    EXPECT_EQ (b.lists->getNumMods (ModulationLists::midiList), 2);
    EXPECT_NEAR (dynamic_cast<MetaMod*> (b.lists->getMod (1, ModulationLists::metaList).get())->meta->getPlainValue(), -60.0f, 1.0e-3f);
    EXPECT_EQ (b.lists->getMod (0, ModulationLists::midiList)->getNumLinks(), 1);
}

TEST (ModulationLists, LoadingDropsLinksOutsideTheParameterArray)
{
    juce::ValueTree state ("state");
    state.setProperty ("numOfMods", 1, nullptr);
    juce::ValueTree mod ("mod0");
    mod.setProperty ("modType", (int) AutoMod::adsrType, nullptr);
    juce::ValueTree links ("modLinks");

    // Of the three indices only 2 names a parameter of the rig; -1 and 99 lie on either side of
    // the array.
    for (const int index : { -1, 2, 99 })
    {
        juce::ValueTree link ("link");
        link.setProperty ("paramIndex", index, nullptr);
        link.setProperty ("scalar", 0.5, nullptr);
        links.appendChild (link, nullptr);
    }

    links.appendChild (juce::ValueTree ("link"), nullptr);     // a link saved to no parameter
    mod.appendChild (links, nullptr);
    state.appendChild (mod, nullptr);

    ModulationRig rig;
    rig.lists->loadState (state);

    ASSERT_EQ (rig.lists->getNumMods(), 1);
    auto source = rig.lists->getMod (0);
    EXPECT_EQ (source->getModType(), AutoMod::adsrType);
    // Only one of the four saved links is left. The bad ones are dropped one by one, without
    // losing the source or the good link beside them.
    ASSERT_EQ (source->getNumLinks(), 1);
    EXPECT_EQ (source->getLinks()[0].target.get(), rig.param (2));

    ModulationRig defaults;
    defaults.lists->loadState (juce::ValueTree ("state"));
    EXPECT_EQ (defaults.lists->getNumMods(), 4);      // a state without a count: four slots
}

//==============================================================================
TEST (ModulationLists, SteadyStateBlocksDoNotAllocate)
{
    ModulationRig rig (16);
    rig.lists->setNumVoices (4);

    for (int s = 0; s < 16; ++s)
    {
        auto source = rig.lists->createMod (s % 2 == 0 ? AutoMod::adsrType : AutoMod::lfoType);

        // The targets wrap round: source 15 reaches parameter 15 and then 0 to 6. Each parameter
        // thus gets 8 of the 128 links.
        for (int k = 0; k < 8; ++k)
            source->addLink (rig.param ((s + k) % 16), 0.1f);
    }

    rig.lists->addMetaMod()->addLink (rig.param (0), 0.5f);
    rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true)->addLink (rig.param (1), 0.5f);
    rig.context.isInstrument = true;
    rig.context.activeNotes = 1;

    // One round of everything the audio thread does per block, including picking up published
    // edits and rendering all four voices, whether or not they are sounding.
    auto block = [&rig] (int numSamples)
    {
        rig.runBlock (numSamples);
        rig.lists->publishModulation();

        for (int v = 0; v < 4; ++v)
        {
            rig.lists->renderVoice (v, numSamples, rig.context);
            rig.lists->applyVoiceModulation (v, *rig.param (v)->getValueObject(), true, numSamples);
        }
    };

    rig.lists->startVoice (0, { 0.5f, 0.1f, 0.0f, 0.0f }, false);
    // Warm-up with both block sizes used later, the larger one first, so that buffers have reached
    // their full length before counting begins.
    block (512);
    block (64);

    AllocationCounter allocations;

    // Starting and stopping voices and switching between 64 and 512 samples are part of the steady
    // state and must not allocate either.
    for (int i = 0; i < 20; ++i)
    {
        rig.lists->startVoice (i % 4, { 0.5f, 0.1f, 0.0f, 0.0f }, true);
        block (i % 2 == 0 ? 64 : 512);
        rig.lists->stopVoice (i % 4, true, 0.2f);
    }

    // The count is taken before the check, so that nothing the assertion itself allocates can be
    // included.
    const auto count = allocations.count();
    EXPECT_EQ (count, 0u);
}

TEST (ModulationLists, RemovedSourcesAreReleasedByTheMessageThreadOnly)
{
    ModulationRig rig;
    // A weak reference shows when the source is deleted without keeping it alive.
    juce::WeakReference<AutoMod> removed = addConstant (rig, 0.5f, rig.param (0), 1.0f);

    rig.lists->removeMod (1);
    // The block runs between removal and collection, which is where the audio thread could
    // otherwise be the one to drop the last reference.
    rig.runBlock();
    EXPECT_NE (removed.get(), nullptr);     // kept until the message thread collects it

    rig.lists->collectGarbage();
    EXPECT_EQ (removed.get(), nullptr);
}

TEST (ModulationLists, LinkedParametersTakeTheirSourcesTintUnlessTheyGetNothing)
{
    ModulationRig rig;
    auto* source = addConstant (rig, 1.0f, rig.param (0), 1.0f);
    // Linked, but at depth 0, so the parameter gets nothing from the source and has to stay white.
    source->addLink (rig.param (1), 0.0f);

    rig.runBlock();
    rig.lists->collectGarbage();

    EXPECT_EQ (rig.param (0)->displayColour, juce::Colours::white.interpolatedWith (source->colour, 0.4f));
    EXPECT_EQ (rig.param (1)->displayColour, juce::Colours::white);
}

// A voice's pass renders a MIDI source linked to nothing (but the velocity) only on a shown
// state. A voice that says all of its states are marked unshown in the lists it renders passes
// over such a source without a look at its state; one that says so of other lists (the lists
// changed since it marked its states), or says nothing, looks at each state, and so does every
// voice with the render caches off.
TEST (ModulationLists, AVoiceWhoseStatesAreUnshownPassesOverTheSourcesOnlyAShownVoiceRenders)
{
    struct Case
    {
        const char* name;
        std::uint64_t generationsAgo;       // of the lists said to be unshown (0: these; none said at all when noClaim)
        bool noClaim, caches, rendered;
    };

    const Case cases[] = {
        { "nothing said",              0, true,  true,  true },
        { "said of the lists before",  1, false, true,  true },
        { "said of these lists",       0, false, true,  false },
        { "said, with the caches off", 0, false, false, true },
    };

    for (const auto& c : cases)
    {
        const RenderCaches::ScopedSetting caches (c.caches);

        ModulationRig rig;
        rig.lists->setNumVoices (1);
        rig.lists->addMidiMod (MidiMod::velocity, "Velocity", true);
        rig.lists->addMidiMod (MidiMod::aftertouch, "Aftertouch", true);
        rig.lists->startVoice (0, { 0.8f, 0.6f, 0.0f, 0.0f }, false);

        const auto& snap = rig.lists->getPublished();
        // The state of voice 0 for the aftertouch, which has no links. It is the kind of source
        // that a voice renders for display only.
        auto* state = snap.voiceState (*snap.find (ModulationLists::midiList, MidiMod::aftertouch), 0);
        ASSERT_NE (state, nullptr) << c.name;

        // Shown, so that a pass that looks renders it.
        state->isDisplayState = true;
        // Serves as a marker: rendering sets it to the block length of 64, so a 0 afterwards means
        // the source was passed over.
        state->blockSize = 0;

        auto context = rig.context;
        context.voiceBlock = 3;
        // A generation of 0 says nothing about any lists. In the third case the claim is made
        // although the state is marked as shown, so passing over it proves that the state was not
        // looked at.
        context.unshownGeneration = c.noClaim ? 0 : snap.generation - c.generationsAgo;
        // Subtracting could itself arrive at 0, which would read as no claim and test the wrong
        // case.
        ASSERT_TRUE (c.noClaim || context.unshownGeneration != 0) << c.name;

        rig.lists->renderVoice (0, 64, context);
        EXPECT_EQ (state->blockSize == 64, c.rendered) << c.name;
    }
}

} // namespace ModulationListsTestFile
