/*
 * Checks what modulation sources have in common: render states kept in step with a list of
 * sources, the value handed to the display, links to parameters, and the base parameters, icons
 * and colours. The display test is the most delicate. There process pushes values into a fifo that
 * drain empties, while a second thread holds the states lock to show what still gets through
 * without it. The link tests follow modSourceCount on the targets, which has to match the links
 * that exist at each moment.
 */
#include <gtest/gtest.h>

#include "framework/modulation/ModulationTestSources.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
    /** Exposes the states lock so a test can hold it from another thread. */
    struct LockableMod : public ConstantMod
    {
        using ConstantMod::ConstantMod;
        // Returned by reference, so the other thread locks the very object that process has to
        // deal with.
        juce::CriticalSection& lock()   { return statesLock; }
    };

    // Reads out whatever is ready and leaves the fifo empty, so each expectation sees just the
    // values pushed since the previous drain.
    std::vector<float> drain (AutoMod& source)
    {
        std::vector<float> values ((size_t) source.displayFifo->getNumReady());
        source.displayFifo->read (values.data(), (int) values.size());
        return values;
    }
}

TEST (AutoMod, SyncModStatesGrowsAndShrinksTheStateList)
{
    juce::ReferenceCountedArray<AutoMod> mods;
    juce::ReferenceCountedArray<AutoMod::ModState> states;

    for (int i = 0; i < 3; ++i)
        mods.add (new ConstantMod());

    // Starting from an empty list, this makes one state per source and registers each with the
    // source at the same index.
    syncModStates (states, mods);
    ASSERT_EQ (states.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (mods[i]->hasState (states[i].get())) << i;
        EXPECT_EQ (mods[i]->getNumStates(), 1) << i;
    }

    // The extra reference keeps the state alive once it has left the list, so the search below
    // compares against a live object and not an address that may have been reused.
    AutoMod::ModState::Ptr surplus = states[2];
    mods.remove (2);
    syncModStates (states, mods);

    EXPECT_EQ (states.size(), 2);
    EXPECT_FALSE (states.contains (surplus.get()));
}

TEST (AutoMod, StatesReserveTheirOutputSoRenderingNeverAllocates)
{
    AutoMod::ModState state;
    EXPECT_GE ((int) state.output.capacity(), AutoMod::outputReserve);

    state.growOutput (100000);      // never beyond the reserve
    EXPECT_EQ ((int) state.output.size(), (int) state.output.capacity());
    // Growing the output renders nothing, so the last output still reads 0.
    EXPECT_EQ (state.getLastOutput(), 0.0f);
}

TEST (AutoMod, DisplayValueNeedsAStateOfTheSourceAndAFreeLock)
{
    LockableMod source (AutoMod::lfoType, 0.25f);
    AutoMod::ModState::Ptr state = new AutoMod::ModState();
    state->blockSize = 8;

    // Not one of the source's states: nothing shown.
    source.process (*state);
    EXPECT_TRUE (drain (source).empty());
    EXPECT_EQ (source.getCurrentState(), nullptr);

    source.addState (state.get());
    source.process (*state);
    // A block of 8 samples hands the display a single value, not eight.
    EXPECT_EQ (drain (source), std::vector<float> { 0.25f });
    EXPECT_EQ (source.getCurrentState(), state.get());
    EXPECT_EQ (source.getLastValue(), 0.25f);

    // An editor holds the lock: the audio thread does not wait. The state shown hands its value
    // over all the same; another state of the source cannot become the shown one, and its
    // value is dropped.
    AutoMod::ModState::Ptr other = new AutoMod::ModState();
    other->blockSize = 8;
    source.addState (other.get());

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;

    // The lock has to be held by another thread: a juce::CriticalSection is re-entrant, so this
    // thread would simply get it again. While the editor sleeps in wait it gives up m but keeps
    // the states lock, which lets the test go on with that lock surely taken.
    std::thread editor ([&]
    {
        const juce::ScopedLock sl (source.lock());
        std::unique_lock lk (m);
        held = true;
        cv.notify_all();
        cv.wait (lk, [&] { return release; });
    });

    {
        // Without this wait the next process call could run before the editor has the lock, and
        // the test would pass or fail by chance.
        std::unique_lock lk (m);
        cv.wait (lk, [&] { return held; });
    }

    source.value = 0.75f;
    source.process (*state);
    EXPECT_EQ (drain (source), std::vector<float> { 0.75f });

    source.value = 0.5f;
    source.process (*other);
    EXPECT_TRUE (drain (source).empty());
    EXPECT_EQ (source.getCurrentState(), state.get());

    {
        // Set under m, so the editor cannot miss the change between testing release and going to
        // sleep.
        std::lock_guard lk (m);
        release = true;
    }

    cv.notify_all();
    // Once the thread has ended the lock is free again, which the takeover by the other state
    // below depends on.
    editor.join();

    // The 0.5 dropped under the lock left no trace: the last value is still the 0.75 of the shown
    // state.
    EXPECT_EQ (source.getLastValue(), 0.75f);

    source.process (*other);
    EXPECT_EQ (drain (source), std::vector<float> { 0.5f });
    EXPECT_EQ (source.getCurrentState(), other.get());

    source.removeState (other.get());
    // source.value is still 0.5, so this state now hands over 0.5 too, and it becomes the shown
    // one again.
    source.process (*state);
    EXPECT_EQ (drain (source), std::vector<float> { 0.5f });
    EXPECT_EQ (source.getCurrentState(), state.get());

    // With its last state removed, the source falls back to no current state and a value of 0.
    source.removeState (state.get());
    EXPECT_EQ (source.getCurrentState(), nullptr);
    EXPECT_EQ (source.getLastValue(), 0.0f);
}

TEST (AutoMod, LinksKeepTheirTargetsSourceCounts)
{
    MidiParam a ("A", { 0.0f, 1.0f }), b ("B", { 0.0f, 1.0f });
    ConstantMod source;

    source.addLink (&a, 0.5f);
    source.addLink (&b, -1.0f);
    // A second link to the same target counts on its own, so a ends up with two sources.
    source.addLink (&a, 0.25f);

    EXPECT_EQ (a.getValueObject()->modSourceCount, 2);
    EXPECT_EQ (b.getValueObject()->modSourceCount, 1);
    EXPECT_NE (a.getValueObject()->modInput, nullptr);     // buffers prepared when linked

    source.setLinkScalar (1, 0.5f);
    EXPECT_EQ (source.getLinks()[1].scalar, 0.5f);

    // Removal shifts the later links down: b moves from index 1 to 0, and the second link to a
    // moves to index 1. The count of a drops by one, not to zero, since that link remains.
    source.removeLink (0);
    EXPECT_EQ (a.getValueObject()->modSourceCount, 1);
    ASSERT_EQ (source.getNumLinks(), 2);
    EXPECT_EQ (source.getLinks()[0].target.get(), &b);

    source.loadState (juce::ValueTree ("mod0"));     // the base load removes every link
    EXPECT_EQ (source.getNumLinks(), 0);
    EXPECT_EQ (a.getValueObject()->modSourceCount, 0);
    EXPECT_EQ (b.getValueObject()->modSourceCount, 0);
}

TEST (AutoMod, TypeIconsCoverTheKnownTypesOnly)
{
    for (int type = 0; type < AutoMod::numTypes; ++type)
        EXPECT_FALSE (AutoMod::getTypeIcon (type).isEmpty()) << type;

    EXPECT_TRUE (AutoMod::getTypeIcon (9).isEmpty());
    EXPECT_TRUE (AutoMod::getTypeIcon (-1).isEmpty());
    // These two types share one icon, so a type cannot be told from its icon alone.
    EXPECT_EQ (AutoMod::getTypeIcon (AutoMod::envelopeFollowerType).toString(), AutoMod::getTypeIcon (AutoMod::curveType).toString());
}

TEST (AutoMod, SuccessiveSourcesGetSuccessiveHuesAndTheBaseSwitches)
{
    AutoMod a, b;

    // Hue wraps at 1, so the difference can be negative. For hues 0.95 and 0.05 it is -0.9, and
    // adding 1 before the modulo gives the 0.1 expected.
    EXPECT_NEAR (std::fmod (b.colour.getHue() - a.colour.getHue() + 1.0f, 1.0f), 0.1f, 1.0e-3f);
    EXPECT_EQ (a.syncParam->getPlainValue(), 0.0f);
    EXPECT_EQ (a.rangeParam->getPlainValue(), 1.0f);
    EXPECT_EQ (a.loopModeParam->getPlainValue(), 1.0f);
    EXPECT_TRUE (a.rangeParam->getValueObject()->isSwitchValue());
    EXPECT_EQ (a.getParam ("Loop Mode"), a.loopModeParam);

    // The program installs the GUI's editor maker; without it a source makes no editor.
    const auto installed = std::exchange (AutoMod::editorFactory, nullptr);
    EXPECT_EQ (a.createEditor(), nullptr);
    AutoMod::editorFactory = installed;
}
