/*
 * Checks that the parameters' timer walks them only when a change has asked for it, and that the
 * walk then carries the change through. Apart from the first test, which changes nothing, each one
 * settles a bank of parameters, makes a change on another thread, joins it and runs the message
 * loop until the effect shows. The effects are a change message, an updated state tree, or the
 * freeing of a replaced range set. Turns and visits are counted for the whole process, so the
 * tests compare differences and not totals.
 */
#include <gtest/gtest.h>

#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterRangeEdits.h"
#include "framework/parameters/ParameterSyncRequest.h"
#include "support/MessageLoop.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ParameterSyncRequestTestFile
{
namespace
{
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++calls; }
        int calls = 0;
    };

    /** A bank of parameters that the parameters' timer has brought up to date. */
    struct SettledParameters
    {
        SettledParameters()
        {
            for (int i = 0; i < 200; ++i)
                params.push_back (std::make_unique<MidiParam> ("P" + juce::String (i), juce::NormalisableRange<float> (0.0f, 1.0f)));

            // Creating them asked for a walk; two quiet turns after it, everything is settled.
            runTurns (4);
        }

        static bool runTurns (int turns)
        {
            // The target is counted from the present turn, since the counter does not start again
            // for each bank.
            const auto until = ParameterSyncRequest::getNumTurns() + (std::uint64_t) turns;
            return runMessageLoopUntil ([until] { return ParameterSyncRequest::getNumTurns() >= until; }, 30000);
        }

        std::vector<std::unique_ptr<MidiParam>> params;
    };
}

TEST (ParameterSyncRequest, WithNothingChangedTheTimerVisitsNoParameter)
{
    SettledParameters bank;
    const auto visits = ParameterSyncRequest::getNumVisits();

    // An assertion, because a loop that made no turns would also show no visits and let the check
    // below pass for nothing.
    ASSERT_TRUE (SettledParameters::runTurns (10));
    EXPECT_EQ (ParameterSyncRequest::getNumVisits() - visits, 0u);
}

TEST (ParameterSyncRequest, AChangeOnAnotherThreadReachesTheMessageThreadAtTheNextTurns)
{
    // What a control hears: a change message from its parameter, whichever thread changed it.
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> changeOnAnotherThread;
    };

    const Case cases[] {
        { "value",                  [] (MidiParam& p) { p.setNormalisedValue (0.7f, true, 0.0f); } },
        { "value object's value",   [] (MidiParam& p) { p.getValueObject()->setPlainValue (0.3f, true); } },
        { "touched flag",           [] (MidiParam& p) { p.setTouchedFlag (! p.isTouched()); } },
    };

    for (const auto& c : cases)
    {
        SettledParameters bank;
        auto& param = *bank.params[57];
        ChangeCounter counter;
        param.addChangeListener (&counter);

        std::thread other ([&] { c.changeOnAnotherThread (param); });
        other.join();

        // Read after the join, so the change is already in place and the turns counted are those
        // it had to wait for.
        const auto turn = ParameterSyncRequest::getNumTurns();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.calls > 0; }, 30000)) << c.what;
        EXPECT_LE (ParameterSyncRequest::getNumTurns() - turn, 2u) << c.what;
        // The counter is declared after the bank and so is destroyed first: it has to leave the
        // parameter's list before that.
        param.removeChangeListener (&counter);
    }
}

TEST (ParameterSyncRequest, AValueSetOnAnotherThreadReachesTheStateTreeAndTheWalkEndsAfterIt)
{
    SettledParameters bank;
    auto& param = *bank.params[3];

    // The second argument is false here and true in the value case above: the state tree must
    // follow without it.
    std::thread other ([&] { param.setNormalisedValue (0.25f, false, 0.0f); });
    other.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs ((double) param.getParamState()["value"] - 0.25) < 1.0e-6; }, 30000));

    // The walks end once nothing is left to do.
    ASSERT_TRUE (SettledParameters::runTurns (3));
    const auto visits = ParameterSyncRequest::getNumVisits();
    ASSERT_TRUE (SettledParameters::runTurns (5));
    EXPECT_EQ (ParameterSyncRequest::getNumVisits() - visits, 0u);
}

TEST (ParameterSyncRequest, ARangeEditAsksForTheWalkThatFreesTheSetItReplaced)
{
    // Edits made on a loading thread, with nothing else changing afterwards.
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> editOnAnotherThread;
    };

    const Case cases[] {
        { "pitch quantisation", [] (MidiParam& p) { p.setPitchQuantisation (3); } },
        { "limits",             [] (MidiParam& p) { ParameterRangeEdits::setLimits (*p.getValueObject(), 0.2f, 0.8f); } },
        { "a whole set",        [] (MidiParam& p) { p.getValueObject()->editRanges ([] (ParameterValueObject::RangeSet& r) { r.unq.unitName = "Hz"; }); } },
    };

    for (const auto& c : cases)
    {
        SettledParameters bank;
        auto& vo = *bank.params[11]->getValueObject();
        // Starting from no retired sets means that whatever is counted later comes from this edit.
        ASSERT_EQ (vo.getNumRetiredRangeSets(), 0u) << c.what;

        std::thread other ([&] { c.editOnAnotherThread (*bank.params[11]); });
        other.join();
        // The editing thread leaves the replaced set waiting instead of freeing it. The message
        // loop has not run since the edit, so the set must still be there.
        ASSERT_GT (vo.getNumRetiredRangeSets(), 0u) << c.what;

        // Nothing else changes after the edit, so the edit itself must have asked for the walk.
        // Without that request the set would stay retired and this wait would time out.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return vo.getNumRetiredRangeSets() == 0; }, 30000)) << c.what;
    }
}

} // namespace ParameterSyncRequestTestFile
