/*
 * Checks a value object's arithmetic and its behaviour between threads. The quantisers are
 * compared with tables of inputs and results, and automation points with the order and value they
 * leave behind. Per-sample modulation is run as a block: the buffers are prepared, cleared and
 * filled, then applyModulation writes modOutput and the extremes of the input, which are held
 * against a formula worked out separately. The remaining tests cover when listeners are called and
 * how little an unmodulated value costs.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParameterValueObject.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
    struct QuantiseCase { int qIndex; float in; float out; };
}

TEST (ParameterValueObject, BeatQuantiserTable)
{
    // The rows for index 3 give powers of two with the sign kept: 0.3 falls to 0.25, 3.0 rises to
    // 4.0, and 0.003 is small enough to become 0. Index 5 also lands on thirds and three-quarters,
    // so 0.3 goes to 1/3 and 0.7 to 0.75.
    const QuantiseCase cases[] = {
        { 3, 0.3f, 0.25f }, { 3, -0.3f, -0.25f }, { 3, 0.003f, 0.0f }, { 3, 3.0f, 4.0f },
        { 5, 0.3f, 1.0f / 3.0f }, { 5, 0.7f, 0.75f }, { 5, 0.9f, 1.0f }, { 5, 1.2f, 4.0f / 3.0f },
        { 2, 0.3f, 0.375f },            // dotted: P = 0.25, 0.3 > 0.275 doubles it, then 3/4
        { 4, 0.3f, 1.0f / 3.0f },       // triplets: the same power doubled, then 2/3
        { 7, 3.7f, 4.0f },              // next even number above 3
        { 8, 5.2f, 6.0f },              // odd integer part goes up to even
        { 8, 4.9f, 4.0f },
        { 10, 2.6f, 3.0f }, { 10, 0.3f, 3.0f },
        { 11, 12.0f, 11.0f },
        { 1, 0.3f, 0.3f },              // no quantiser of that index
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ParameterValueObject::quantiseBeat (c.qIndex, c.in), c.out, 1.0e-6f) << "q " << c.qIndex << " in " << c.in;

    EXPECT_EQ (ParameterValueObject::quantiseBeat (3, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (ParameterValueObject, MajorScaleQuantiserMovesUpToTheNextDegree)
{
    // The results are those of dropping the fraction towards zero and then moving up if the
    // semitone is not in the scale. So 11.9 stays at 11, 1.5 becomes 1 and moves up to 2, and -2.5
    // becomes -2 and moves up to -1.
    const struct { float in, out; } cases[] = { { 1.5f, 2.0f }, { 4.2f, 4.0f }, { 6.0f, 7.0f }, { 11.9f, 11.0f }, { -1.0f, -1.0f }, { -2.5f, -1.0f } };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterValueObject::quantisePitch (2741, 0, c.in), c.out) << c.in;

    // A base key of 2 (D major): 3 semitones lies between D and E and moves up to E.
    EXPECT_EQ (ParameterValueObject::quantisePitch (2741, 2, 3.0f), 4.0f);
}

TEST (ParameterValueObject, PitchQuantiserTreatsNonFiniteValuesAsZero)
{
    for (auto v : { -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (ParameterValueObject::quantisePitch (2741, 0, v), 0.0f);

    // This input is finite, so the rule for non-finite values does not catch it, yet it is far
    // beyond the range of an int.
    EXPECT_TRUE (std::isfinite (ParameterValueObject::quantisePitch (2741, 0, -1.0e30f)));
}

TEST (ParameterValueObject, QIndexSixOnlyMakesTheValueAnInteger)
{
    ParameterValueObject v;
    v.setQIndex (6);

    EXPECT_TRUE (v.isSwitchValue());
    // The 6 is not kept as an index: the object becomes a switch value and stays unquantised.
    EXPECT_EQ (v.getQIndex(), 0);
    EXPECT_EQ (v.getUnitMode(), ParameterValueObject::unqMode);

    v.setQIndex (3);
    EXPECT_EQ (v.getUnitMode(), ParameterValueObject::beatMode);
    EXPECT_EQ (v.getUnits(), "meas");
    // The lower beat limit is 1/64, and changing the mode moves the stored value itself up to it.
    EXPECT_EQ (v.getPlainValue(), 0.015625f);   // clamped into the beat limits
}

TEST (ParameterValueObject, DuplicateAutomationTimeChangesNothing)
{
    ParameterValueObject v;
    // The arguments are the value and then the time. Points come back in order of time, so the
    // second one added is first in the list. The third repeats time 2 and is dropped, leaving 0.5
    // there.
    v.addAutomationPoint (0.5f, 2.0f);
    v.addAutomationPoint (0.1f, 1.0f);
    v.addAutomationPoint (0.9f, 2.0f);

    const auto points = v.getAutomationPoints();
    ASSERT_EQ (points.size(), 2);
    EXPECT_EQ (points[0].time, 1.0);
    EXPECT_EQ (points[1].value, 0.5f);
    EXPECT_EQ (v.getPlainValue(), 0.5f);    // the value of the latest point
}

//==============================================================================
namespace
{
    /** A value with a skewed 20..20000 range and per-sample modulation enabled. */
    struct ModulatedValue
    {
        ModulatedValue()
        {
            v.setUnitRange (0, juce::NormalisableRange<float> (20.0f, 20000.0f, 0.0f, 0.3f), 0, 1);
            v.prepareModulationBuffers();
            v.sampleModEnabled = true;
            v.setPlainValue (1000.0f, false);
        }

        // The modulation is added to the skewed proportion, not to the plain value, and the sum is
        // limited before it is mapped back. For 1000 the proportion is (980 / 19980) to the power
        // 0.3, about 0.405. Adding 0.1 gives 0.505, which maps back to about 2066.
        float expected (float e) const
        {
            const auto& r = v.getCurrentRange();
            const auto p = std::pow ((1000.0f - r.start) / (r.end - r.start), r.skew);
            return r.start + (r.end - r.start) * std::pow (juce::jlimit (0.0f, 1.0f, p + e), 1.0f / r.skew);
        }

        ParameterValueObject v;
    };
}

TEST (ParameterValueObject, ApplyModulationFollowsTheSkewedRangeAndIgnoresNaN)
{
    ModulatedValue m;
    const float inputs[] = { 0.0f, 0.1f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 2.0f, -2.0f };
    const int n = (int) std::size (inputs);

    // The clear comes before the inputs are written, so that it cannot wipe them.
    m.v.clearModulationBuffer (n);
    std::copy (std::begin (inputs), std::end (inputs), m.v.modInput.get());

    {
        // The inner scope keeps the counter to applyModulation alone, so allocations made by the
        // checks do not count.
        AllocationCounter allocations;
        m.v.applyModulation (n);
        EXPECT_EQ (allocations.count(), 0u);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto e = std::isfinite (inputs[i]) ? inputs[i] : 0.0f;
        EXPECT_NEAR (m.v.modOutput[(size_t) i], m.expected (e), m.expected (e) * 1.0e-5f) << i;
    }

    EXPECT_EQ (m.v.modOutput[3], m.v.modOutput[0]);     // NaN counts as no modulation
    EXPECT_EQ (m.v.modOutput[4], 20000.0f);             // bounded by the scale range only
    EXPECT_EQ (m.v.modOutput[5], 20.0f);
    // The extremes are those of the raw input: 2 and -2 are kept although the output was bounded,
    // and the NaN does not disturb them.
    EXPECT_EQ (m.v.modMax.load(), 2.0f);
    EXPECT_EQ (m.v.modMin.load(), -2.0f);
}

TEST (ParameterValueObject, BlocksLongerThanTheBuffersAreClampedToTheirCapacity)
{
    ModulatedValue m;
    m.v.clearModulationBuffer (100000);
    m.v.applyModulation (100000);                        // would run past 8192 floats otherwise

    EXPECT_TRUE (m.v.modApplied);
    // The last sample within capacity is still written. No input was added after the clear, so it
    // holds the unmodulated 1000.
    EXPECT_NEAR (m.v.modOutput[ParameterValueObject::maxModSamples - 1], 1000.0f, 0.01f);

    m.v.clearVoiceModBuffer (100000);
    EXPECT_EQ (m.v.displayModOffset.load(), 0.0f);
}

TEST (ParameterValueObject, ListenersOnlyHearChangesOnTheMessageThread)
{
    struct Counter : ParameterValueObject::Listener
    {
        void valueObjectChanged (ParameterValueObject*) override   { ++calls; }
        int calls = 0;
    } counter;

    ParameterValueObject v;
    v.addListener (&counter);

    // Notification is asked for here, but on this thread it is only left pending. The dispatch
    // below delivers it, while a change made on the message thread is heard within the call.
    std::thread other ([&] { v.setPlainValue (0.5f, true); });
    other.join();
    EXPECT_EQ (counter.calls, 0);

    v.dispatchPendingNotifications();
    EXPECT_EQ (counter.calls, 1);

    v.setPlainValue (0.25f, true);
    EXPECT_EQ (counter.calls, 2);
    v.removeListener (&counter);
}

// An instance of the synthesiser holds thousands of values, and few are ever modulated: a value
// carries no per-sample modulation buffer of its own until a link targets it (it reads as zeros).
TEST (ParameterValueObject, AValueNoLinkTargetsIsSmallAndReadsNoModulation)
{
    // A buffer of 8192 floats inside the object would take 32768 bytes by itself, so this bound
    // fails if one is ever made a member.
    EXPECT_LT (sizeof (ParameterValueObject), (size_t) 4096);

    ParameterValueObject v;
    v.clearVoiceModBuffer (ParameterValueObject::maxModSamples);
    auto largest = 0.0f;

    for (auto x : v.voiceModBuffer)
        largest = std::max (largest, std::abs (x));

    EXPECT_EQ (largest, 0.0f);
}
