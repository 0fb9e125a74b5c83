/*
 * Checks the forms a parameter's value takes: the host's 0..1 proportion, the plain value in its
 * units, typed text, and the state tree that stores it. A typical case sets a parameter by one
 * route and reads it back by another, often by loading its saved state into a second parameter
 * made the same way. Some cases set values from a second thread, which is joined before results
 * are compared. The last ones cover lists whose parameters are linked, handed over or shared
 * between processors.
 */
#include <gtest/gtest.h>

#include "framework/parameters/MidiParam.h"
#include "framework/state/MySharedData.h"
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/parameters/SharedValueRanges.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace MidiParamTestFile
{
namespace
{
    // Writes the whole tree in binary form, so comparing two blocks also catches a property that
    // was added or lost.
    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** The gain knob of the product: -100..24 dB with 0 dB at the centre, default 0 dB. */
    std::unique_ptr<MidiParam> makeGain()
    {
        auto p = std::make_unique<MidiParam> ("Gain", juce::NormalisableRange<float> (-100.0f, 24.0f));
        p->setUnits ("dB");
        // On the linear range 0 dB lies at 100 / 124, about 0.81 of the way up. The skew moves it
        // to 0.5.
        p->setSkewForCentre (0.0);
        p->setDefaultValue (0.0f, false);
        return p;
    }
}

TEST (MidiParam, GainCentreSitsAtHalfTheHostRange)
{
    auto gain = makeGain();

    gain->setNormalisedValue (0.5f, true, 0.0f);
    EXPECT_NEAR (gain->getPlainValue(), 0.0f, 1.0e-4f);

    gain->setPlainValue (0.0f);
    EXPECT_NEAR (gain->getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (gain->getValueForText ("0"), 0.5f, 1.0e-6f);
    EXPECT_EQ (gain->getLabel(), "dB");
}

TEST (MidiParam, StateChildWithoutValueLoadsTheDefault)
{
    auto gain = makeGain();
    // Moves the value off its default, so that the 0 dB expected below has to come from the load.
    gain->setPlainValue (-30.0f);

    juce::ValueTree processor ("Gain_Processor");
    processor.appendChild (juce::ValueTree ("Gain"), nullptr);
    gain->loadState (processor);

    EXPECT_NEAR (gain->getPlainValue(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (gain->getValue(), 0.5f, 1.0e-6f);
}

// A new parameter reports 0 for both values, although proportion 0 means -100 on this range. A set
// that returned early because 0 equals 0 would leave the plain value at 0.
TEST (MidiParam, TheFirstEqualSetStillStores)
{
    MidiParam p ("Level", juce::NormalisableRange<float> (-100.0f, 24.0f));
    ASSERT_EQ (p.getValue(), 0.0f);
    ASSERT_EQ (p.getPlainValue(), 0.0f);

    p.setNormalisedValue (0.0f, true, 0.0f);
    EXPECT_EQ (p.getPlainValue(), -100.0f);
}

// Plain 2 on 0..10 is proportion 0.2, which the host sees as 1 - 0.2 = 0.8. Text takes the same
// path: 7.5 becomes 0.25 for the host and is mirrored back for display.
TEST (MidiParam, InvertedParameterMirrorsTheHostValueAndRoundTripsItsState)
{
    auto make = []
    {
        auto p = std::make_unique<MidiParam> ("Depth", juce::NormalisableRange<float> (0.0f, 10.0f));
        p->setInverted (true);
        return p;
    };

    auto a = make();
    a->setPlainValue (2.0f);
    EXPECT_NEAR (a->getValue(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (a->getPlainValue(), 2.0f, 1.0e-6f);

    // Typed text goes to the host as its host value, and shows as the same text again.
    EXPECT_NEAR (a->getValueForText ("2"), 0.8f, 1.0e-6f);
    EXPECT_EQ (a->getText (a->getValueForText ("7.5"), 16), "7.5");

    juce::ValueTree state ("state");
    a->saveState (state);

    auto b = make();
    b->loadState (state);
    EXPECT_NEAR (b->getPlainValue(), 2.0f, 1.0e-5f);
    EXPECT_NEAR (b->getValue(), 0.8f, 1.0e-6f);
}

TEST (MidiParam, HostTextIsNormalisedOnTheMelRange)
{
    MidiParam freq ("Freq", spectrumRange());

    // The mel scale puts 800 at the middle. Text below the range, such as 5, is clamped to
    // proportion 0, and 440 is checked against the conversion function itself.
    const struct { const char* text; float host; } cases[] = { { "20", 0.0f }, { "800", 0.5f }, { "20000", 1.0f }, { "5", 0.0f }, { "440", convertSpectrumNormalized_Mel (0, 0, 440.0f) } };

    for (const auto& c : cases)
        EXPECT_NEAR (freq.getValueForText (c.text), c.host, 1.0e-5f) << c.text;

    freq.setNormalisedValue (0.5f, true, 0.0f);
    EXPECT_NEAR (freq.getPlainValue(), 800.0f, 0.01f);
}

// Zero steps asks for a switch: the step count becomes 2 and 0..1 replaces 0..50. A proportion of
// 0.7 then gives 1, not 35 or 0.7.
TEST (MidiParam, NumStepsZeroMakesAToggle)
{
    MidiParam p ("Sync", juce::NormalisableRange<float> (0.0f, 50.0f));
    p.setNumSteps (0);

    EXPECT_EQ (p.buttonMode, MidiParam::ButtonMode::toggle);
    EXPECT_TRUE (p.isBoolean());
    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_EQ (p.getCurrentRange().start, 0.0f);
    EXPECT_EQ (p.getCurrentRange().end, 1.0f);

    p.setNormalisedValue (0.7f, true, 0.0f);
    EXPECT_EQ (p.getPlainValue(), 1.0f);    // switch values are integers
}

TEST (MidiParam, UnitsFromStateFollowTheAvailableUnits)
{
    juce::ValueTree state ("state");
    juce::ValueTree child ("Mix");
    child.setProperty ("units", "meas", nullptr).setProperty ("value", 40.0, nullptr);
    state.appendChild (child, nullptr);

    // Made with 0..1 so that the change to 0..100 shows: had the range stayed, the stored 40 would
    // lie far above its end.
    MidiParam noBeat ("Mix", juce::NormalisableRange<float> (0.0f, 1.0f));
    noBeat.setUnits ("%");
    noBeat.loadState (state);

    // "meas" without a Beat unit is ignored; "%" plus a name with "Mix" forces 0..100.
    EXPECT_EQ (noBeat.getUnits(), "%");
    EXPECT_EQ (noBeat.getCurrentRange().start, 0.0f);
    EXPECT_EQ (noBeat.getCurrentRange().end, 100.0f);
    EXPECT_NEAR (noBeat.getPlainValue(), 40.0f, 1.0e-4f);
}

TEST (MidiParam, StateRoundTripKeepsValuesRangesAndUnitsByteForByte)
{
    auto make = []
    {
        auto p = std::make_unique<MidiParam> ("Time", juce::NormalisableRange<float> (0.0f, 2000.0f, 0.0f, 0.4f));
        p->setUnits ("ms");
        p->setUnitRange (1, juce::NormalisableRange<float> (0.015625f, 4.0f), 0, 0);
        return p;
    };

    auto a = make();
    // Moves the range away from what make() gives. The second parameter starts at 0..2000, so the
    // 10 and 1500 found on it come from the state.
    a->setRange (10.0f, 1500.0f);
    a->setPlainValue (333.0f);

    juce::ValueTree first ("state");
    a->saveState (first);

    auto b = make();
    b->loadState (first);

    juce::ValueTree second ("state");
    b->saveState (second);

    EXPECT_EQ (toBytes (first), toBytes (second));
    EXPECT_EQ (b->getPlainValue(), a->getPlainValue());
    EXPECT_EQ (b->getMaxRange().start, 10.0f);
    EXPECT_EQ (b->getMaxRange().end, 1500.0f);
    EXPECT_EQ (b->getUnits(), "ms");
}

TEST (MidiParam, ALoadedRangeIsSeenWholeByTheAudioThread)
{
    // A state load on one thread, host automation on another: the automation converts with the
    // old range or the new one, never with the start of one and the end of the other.
    auto stateWithRange = [] (float low, float high)
    {
        MidiParam p ("Cutoff", juce::NormalisableRange<float> (low, high));
        p.setPlainValue (low);
        juce::ValueTree state ("state");
        p.saveState (state);
        return state;
    };

    const juce::ValueTree states[] { stateWithRange (0.0f, 10.0f), stateWithRange (100.0f, 200.0f) };
    MidiParam param ("Cutoff", juce::NormalisableRange<float> (0.0f, 10.0f));
    std::atomic<bool> done { false };
    std::atomic<int> mixed { 0 }, outside { 0 };

    std::thread audio ([&]
    {
        while (! done)
        {
            // Two alternating proportions make each set differ from the one before it, so neither
            // is a repeat that could be skipped as unchanged.
            param.setNormalisedValue (0.5f, false, 0.0f);
            param.setNormalisedValue (0.25f, false, 0.0f);

            {
                // Start and end are read from the result of a single call; two calls could
                // straddle a load and disagree.
                const auto ranges = param.getValueObject()->readRanges();
                const auto& r = ranges->unq.scaleRange;

                if (! ((r.start == 0.0f && r.end == 10.0f) || (r.start == 100.0f && r.end == 200.0f)))
                    ++mixed;
            }

            const auto n = param.getNormalisedValue();

            // The negated check also counts NaN, for which both comparisons are false. A plain 5
            // from 0..10 measured over 100..200 would be -0.95 if nothing clamped it, the kind of
            // mismatch looked for here.
            if (! (n >= 0.0f && n <= 1.0f))
                ++outside;
        }
    });

    // The last index, 2999, is odd, so the final load is states[1] with its range 100..200.
    for (int i = 0; i < 3000; ++i)
        param.loadState (states[i % 2]);

    done = true;
    audio.join();

    EXPECT_EQ (mixed.load(), 0);
    EXPECT_EQ (outside.load(), 0);
    EXPECT_EQ (param.getCurrentRange().start, 100.0f);     // the last load wins
    EXPECT_EQ (param.getCurrentRange().end, 200.0f);
}

TEST (MidiParam, AudioThreadChangesReachTheStateTreeOnTheMessageThread)
{
    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.setNormalisedValue (0.1f, true, 0.0f);    // on the message thread: the state tree is written at once

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++calls; }
        int calls = 0;
    } counter;

    p.addChangeListener (&counter);
    // Lets messages left over from the set above arrive before the count is cleared, so they are
    // not mistaken for the audio thread's changes.
    runMessageLoopFor (50);
    counter.calls = 0;

    // Starts at 1 so that the check for 0 fails unless the thread stores its own count.
    size_t allocations = 1;
    std::thread audio ([&]
    {
        AllocationCounter counting;
        p.setNormalisedValue (0.25f, true, 0.0f);
        p.setValue (0.5f);
        allocations = counting.count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_NEAR (p.getPlainValue(), 0.5f, 1.0e-6f);
    // The message loop has not run since the thread started, so the tree still has 0.1 while the
    // plain value is already 0.5.
    EXPECT_NEAR ((double) p.getParamState()["value"], 0.1, 1.0e-6);   // not written by the audio thread

    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs ((double) p.getParamState()["value"] - 0.5) < 1.0e-6; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.calls > 0; }));
    // The counter is declared after the parameter and so destroyed before it; it has to leave the
    // listener list first.
    p.removeChangeListener (&counter);
}

TEST (MidiParam, AutomationIsRecordedOnlyOnTheMessageThread)
{
    MidiParam p ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.getValueObject()->recording = true;

    // Recording is on for both sets, so the calling thread decides: this one adds no point, the
    // later one does.
    std::thread audio ([&] { p.setNormalisedValue (0.3f, true, 1.0f); });
    audio.join();
    EXPECT_EQ (p.getValueObject()->getAutomationPoints().size(), 0);

    p.setNormalisedValue (0.6f, true, 2.0f);
    EXPECT_EQ (p.getValueObject()->getAutomationPoints().size(), 1);
}

//==============================================================================
namespace
{
    // Comparing bit patterns tells 0 from -0, which == does not, and lets a NaN equal itself.
    std::uint32_t bitsOf (float v)                 { return std::bit_cast<std::uint32_t> (v); }

    juce::ValueTree stateWithValue (double stored)
    {
        juce::ValueTree state ("state");
        state.appendChild (juce::ValueTree ("Level").setProperty ("value", stored, nullptr), nullptr);
        return state;
    }

    // Returns the stored number without narrowing it to float. The parameter has to be named
    // "Level": under another name the child is not found and the result is 0.
    double savedValueOf (MidiParam& p)
    {
        juce::ValueTree state ("state");
        p.saveState (state);
        return (double) state.getChildWithName ("Level")["value"];
    }

    /** Ranges of the kinds the processors use: linear, skewed, stepped, the mel scale, a switch. */
    struct RangeCase
    {
        const char* what;
        juce::NormalisableRange<float> range;
        bool isSwitch = false;
    };

    std::vector<RangeCase> rangeCases()
    {
        return { { "linear", { 0.1f, 1.0f } },
                 { "skewed", { 0.0f, 2000.0f, 0.0f, 0.4f } },
                 { "wide", { -100.0f, 24.0f } },
                 { "stepped", { 0.0f, 10.0f, 0.5f } },
                 { "mel", spectrumRange() },
                 { "switch", { 0.0f, 7.0f }, true } };
    }

    std::unique_ptr<MidiParam> makeLevel (const RangeCase& c)
    {
        auto p = std::make_unique<MidiParam> ("Level", c.range);
        p->getValueObject()->setSwitch (c.isSwitch);
        return p;
    }
}

TEST (MidiParam, AStoredPlainValueLoadsAsStoredUnlessTheRangeDemandsOtherwise)
{
    // Converting a plain value to a proportion and back can shift its last bits, so the first four
    // rows must return unchanged. The others must change: 3.3 / 0.5 = 6.6 rounds to 7 steps, which
    // is 3.5, while 1.7 and -250 are clamped to the nearer end.
    const struct
    {
        const char* what;
        juce::NormalisableRange<float> range;
        float stored, expected;
    } cases[] {
        { "awkward in float",       { 0.1f, 1.0f },                 0.55000007f, 0.55000007f },
        { "on a skewed range",      { 0.0f, 2000.0f, 0.0f, 0.4f },  333.33334f,  333.33334f },
        { "on the mel scale",       spectrumRange(),                440.12347f,  440.12347f },
        { "on a step",              { 0.0f, 10.0f, 0.5f },          3.5f,        3.5f },
        { "between steps",          { 0.0f, 10.0f, 0.5f },          3.3f,        3.5f },
        { "above the range",        { 0.1f, 1.0f },                 1.7f,        1.0f },
        { "below the range",        { -100.0f, 24.0f },             -250.0f,     -100.0f },
    };

    for (const auto& c : cases)
    {
        const auto state = stateWithValue ((double) c.stored);

        // The load/save thread's whole load, and the host's route that applies only the value.
        for (const auto wholeState : { true, false })
        {
            // A new parameter for each route, so a value left by loadState cannot make loadValue
            // pass.
            MidiParam p ("Level", c.range);

            if (wholeState)
                p.loadState (state);
            else
                p.loadValue (state);

            EXPECT_EQ (bitsOf (p.getPlainValue()), bitsOf (c.expected)) << c.what << ": " << p.getPlainValue();
            // Widening a float to double is exact, so plain equality holds. A stepped or clamped
            // value is saved in its corrected form.
            EXPECT_EQ (savedValueOf (p), (double) c.expected) << c.what;
        }
    }
}

TEST (MidiParam, NewLimitsKeepTheValueSetWhileModulationPlaysItElsewhere)
{
    // Set at 40, played at 70 by a block modulation of +0.3: the limits clamp the value set, and
    // the modulation goes on playing it from there, within the limits.
    struct Case { float low, high, set, played; };
    // The offset stays a share of 0..100, so it adds 30 under the new limits too. Limits 10..90
    // leave 40, played at 70; 50..90 lift it to 50, played at 80; 10..30 lower it to 30, and the
    // resulting 60 is clamped to 30.
    const Case cases[] = {
        { 10.0f, 90.0f, 40.0f, 70.0f },     // the value set lies within the limits
        { 50.0f, 90.0f, 50.0f, 80.0f },     // below them
        { 10.0f, 30.0f, 30.0f, 30.0f },     // above them
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.low) + ".." + juce::String (c.high));
        MidiParam p ("Depth", juce::NormalisableRange<float> (0.0f, 100.0f));
        p.setModulationOffset (0.3f);
        p.setPlainValue (40.0f);
        ASSERT_NEAR (p.getPlainValue(), 70.0f, 1.0e-3f);

        p.setRange (c.low, c.high);

        juce::ValueTree state ("Processor");
        p.saveState (state);
        // The state stores the value set, not the one played; otherwise the offset would be added
        // again after a load.
        EXPECT_NEAR ((float) state.getChild (0)["value"], c.set, 1.0e-3f);
        EXPECT_NEAR (p.getPlainValue(), c.played, 1.0e-3f);
    }
}

// The host's route gives a plain value that is already the rounded result of a conversion. The
// state has to return that very result, or repeated saving and loading could drift by a few bits.
TEST (MidiParam, AHostValueSavedAndLoadedKeepsItsPlainValueBitForBit)
{
    for (const auto& range : rangeCases())
    {
        for (const auto proportion : { 0.3137f, 0.7071f, 0.123457f, 0.55555f, 0.9001f })
        {
            auto a = makeLevel (range);
            a->setValue (proportion);

            juce::ValueTree first ("state");
            a->saveState (first);

            auto b = makeLevel (range);
            b->loadState (first);

            juce::ValueTree second ("state");
            b->saveState (second);

            EXPECT_EQ (bitsOf (b->getPlainValue()), bitsOf (a->getPlainValue())) << range.what << " at " << proportion;
            EXPECT_EQ (toBytes (second), toBytes (first)) << range.what << " at " << proportion;
        }
    }
}

//==============================================================================
namespace
{
    struct HostValueCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override    { ++count; }
        void parameterGestureChanged (int, bool) override   {}
        std::atomic<int> count { 0 };
    };
}

// Many instances load their states at once (a project with dozens of synthesisers): each held
// parameter stays silent to the host however many others are held, and speaks again on release.
TEST (MidiParam, AHeldValueIsNotAnnouncedHoweverManyOthersAreHeld)
{
    constexpr int numParams = 1000;
    std::vector<std::unique_ptr<MidiParam>> params;
    HostValueCounter heard;

    for (int i = 0; i < numParams; ++i)
    {
        params.push_back (std::make_unique<MidiParam> ("Freq" + juce::String (i), juce::NormalisableRange<float> (20.0f, 20000.0f)));
        params.back()->addListener (&heard);
        params.back()->holdHostValue();
    }

    for (auto& p : params)
        p->setPlainValue (214.6f);

    EXPECT_EQ (heard.count.load(), 0);

    for (auto& p : params)
    {
        // The first release ends the hold and returns true; a second finds nothing held and
        // returns false.
        EXPECT_TRUE (p->releaseHostValue());
        EXPECT_FALSE (p->releaseHostValue());
    }

    for (auto& p : params)
        p->setPlainValue (800.0f);

    // The total covers the releases as well: had they announced the held 214.6, it would be 2000,
    // not 1000.
    EXPECT_EQ (heard.count.load(), numParams);

    for (auto& p : params)
        p->removeListener (&heard);
}

// A value that plays on as it was while it comes to stand for another proportion of its range (a
// range edit that keeps it, a state that stores it over another scale) is told to the host: a host
// that kept the old proportion would show another value, and send it back as automation.
TEST (MidiParam, AChangeOfTheProportionAloneIsToldToTheHost)
{
    struct HostValueWatch : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override  { last = v; ++count; }
        void parameterGestureChanged (int, bool) override   {}
        float last = -1.0f;
        int count = 0;
    };

    const auto storedOver = [] (float high, float value)
    {
        juce::ValueTree state ("Processor"), child ("Depth");
        child.setProperty ("value", (double) value, nullptr);

        for (auto* property : { "UnQ_Prop_CurrentRange_max", "UnQ_Prop_MaxRange_max" })
            child.setProperty (property, (double) high, nullptr);

        state.appendChild (child, nullptr);
        return state;
    };

    // The value 50 starts as proportion 0.5 of 0..100. Over 0..200 it becomes 0.25 and over 0..400
    // it becomes 0.125, while the plain value stays at 50.
    const struct { const char* what; std::function<void (MidiParam&)> change; float proportion; } cases[] = {
        { "limits that widen the scale", [] (MidiParam& p) { p.setRange (0.0f, 200.0f); },        0.25f },
        { "a state over another scale",  [&] (MidiParam& p) { p.loadState (storedOver (400.0f, 50.0f)); }, 0.125f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiParam p ("Depth", juce::NormalisableRange<float> (0.0f, 100.0f));
        p.setPlainValue (50.0f);

        // Attached after the value is set, so that the announcement of 50 is not counted.
        HostValueWatch host;
        p.addListener (&host);
        c.change (p);
        p.removeListener (&host);

        EXPECT_EQ (p.getPlainValue(), 50.0f) << "the value plays on";
        EXPECT_FLOAT_EQ (p.getValue(), c.proportion);
        EXPECT_EQ (host.count, 1);
        EXPECT_EQ (host.last, p.getValue()) << "what the host was told";
    }
}

//==============================================================================
namespace
{
    struct ParamOwner : ObjectWithParamArray
    {
        bool isMasterProcessor() const override     { return master; }
        bool master = false;
    };
}

TEST (ObjectWithParamArray, LinkSkipsEnabledAndPacksTheRest)
{
    ParamOwner source, own;

    for (auto name : { "A", "Enabled", "C", "D", "E" })
        source.params.add (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));

    // Makes the list reach index 4, one entry more than the four that can be linked, to show what
    // happens to the surplus one.
    own.getOrCreateParam (4);
    auto* previousOfLast = own.params[4]->getValueObject();

    own.linkParamsTo (&source);

    ASSERT_EQ (own.params.size(), 5);
    // Source index 1 is "Enabled" and is skipped, so own index 1 takes "C" and the rest close up.
    const int shared[] = { 0, 2, 3, 4 };

    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (own.params[j]->getValueObject(), source.params[shared[j]]->getValueObject()) << j;
        EXPECT_EQ (own.params[j]->getParamName(), source.params[shared[j]]->getParamName());
    }

    EXPECT_EQ (own.params[4]->getValueObject(), previousOfLast);
}

TEST (ObjectWithParamArray, HandedOverParametersAreNotFreedTwice)
{
    auto* handed = new MidiParam ("Handed", juce::NormalisableRange<float> (0.0f, 1.0f));
    std::unique_ptr<MidiParam> framework (handed);     // stands in for the AudioProcessor's ownership

    {
        ParamOwner owner;
        owner.params.add (handed);
        owner.getOrCreateParam (1);
        // Without this call the list would delete the parameter at the end of the block, and the
        // unique_ptr would delete it again.
        owner.params.handOver (handed);

        EXPECT_FALSE (owner.params.owns (0));
        EXPECT_TRUE (owner.params.owns (1));
    }

    EXPECT_EQ (framework->getParamName(), "Handed");   // still alive after its array went
}

TEST (ObjectWithParamArray, MenuTicksSharedValuesAndUsesItsIds)
{
    ParamOwner owner;
    owner.params.add (new MidiParam ("Freq", juce::NormalisableRange<float> (0.0f, 1.0f)));
    owner.params.add (new MidiParam ("Res", juce::NormalisableRange<float> (0.0f, 1.0f)));
    // The view is not in the list itself but shares its value with entry 1, so the tick has to
    // follow the shared value and not the object's address.
    MidiParam view ("View", owner.params[1]);

    auto menu = owner.buildParamMenu (&view);
    juce::PopupMenu::MenuItemIterator it (menu);

    std::vector<std::pair<int, bool>> items;
    while (it.next())
        items.emplace_back (it.getItem().itemID, it.getItem().isTicked);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0], std::make_pair (30000, false));
    EXPECT_EQ (items[1], std::make_pair (30001, true));
}

// The key is set on the copy and read from the original, which shows that learning passes through
// the delegate.
TEST (MidiParam, CopiesOnOtherProcessorsDelegateLearningToTheMaster)
{
    auto shared = MySharedData::getInstance();
    ParamOwner master;
    master.master = true;
    auto* original = master.params.add (new MidiParam ("Cutoff", juce::NormalisableRange<float> (0.0f, 1.0f)));
    shared->registerPlugin (&master);

    MidiParam copy ("Cutoff", original);
    EXPECT_EQ (copy.getDelegate(), original);

    copy.setKeyTrigger (juce::KeyPress::createFromDescription ("K"));
    EXPECT_EQ (original->getKeyTrigger().getKeyCode(), 'K');

    original->resetDelegate();
    EXPECT_EQ (original->getDelegate(), nullptr);
    // The master is a local object, while the shared data is reached through getInstance(), so its
    // entry is removed before it goes.
    shared->unregisterPlugin (&master);
}

} // namespace MidiParamTestFile
