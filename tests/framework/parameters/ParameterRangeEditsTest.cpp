/*
 * Checks the edits that can be made to a value object's range: new limits, the skew that centres a
 * chosen value, and a change of units. Objects start from a helper that sets their unquantised
 * range, and results are read back from the active set that readRanges returns. The setters'
 * return values matter as much as the ranges, since they say whether anything changed.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParameterRangeEdits.h"

#include <cmath>
#include <limits>

namespace
{
    ParameterValueObject::Ptr makeRangeEditsValueObject (float scaleStart, float scaleEnd)
    {
        ParameterValueObject::Ptr vo (new ParameterValueObject());
        vo->setUnitRange (ParameterValueObject::unqMode, juce::NormalisableRange<float> (scaleStart, scaleEnd), 0, 1);
        return vo;
    }
}

TEST (ParameterRangeEdits, LimitsWidenTheScaleToTakeThemIn)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The second case reports a change although the scale stays, because the limits moved. In the
    // third the start moves too, from -100 to -50: once a limit lies past the scale, the scale
    // becomes the limits at both ends.
    const struct { float scaleStart, scaleEnd, low, high; bool changes; float newScaleStart, newScaleEnd; } cases[] = {
        { 0.0f,    1.0f,  -24.0f, 24.0f, true,  -24.0f, 24.0f },    // a 0..1 scale takes the limits as they are
        { -100.0f, 24.0f, -50.0f, 0.0f,  true,  -100.0f, 24.0f },   // inside: the scale stays
        { -100.0f, 24.0f, -50.0f, 48.0f, true,  -50.0f, 48.0f },    // past an end: the scale widens
        { -100.0f, 24.0f, nan,    0.0f,  false, -100.0f, 24.0f },   // not a number: nothing changes
    };

    for (const auto& c : cases)
    {
        auto vo = makeRangeEditsValueObject (c.scaleStart, c.scaleEnd);
        EXPECT_EQ (ParameterRangeEdits::setLimits (*vo, c.low, c.high), c.changes) << c.low << ".." << c.high;

        const auto ranges = vo->readRanges();
        EXPECT_EQ (ranges->active().scaleRange.start, c.newScaleStart) << c.low << ".." << c.high;
        EXPECT_EQ (ranges->active().scaleRange.end, c.newScaleEnd) << c.low << ".." << c.high;

        // The refused case is left out because its low limit is NaN, which compares equal to
        // nothing.
        if (c.changes)
        {
            EXPECT_EQ (ranges->active().limitRange.start, c.low);
            EXPECT_EQ (ranges->active().limitRange.end, c.high);
        }
    }
}

TEST (ParameterRangeEdits, TheSameLimitsTwiceChangeNothing)
{
    auto vo = makeRangeEditsValueObject (-100.0f, 24.0f);
    EXPECT_TRUE (ParameterRangeEdits::setLimits (*vo, -60.0f, 12.0f));
    EXPECT_FALSE (ParameterRangeEdits::setLimits (*vo, -60.0f, 12.0f));
}

TEST (ParameterRangeEdits, TheSkewForACentrePutsItInTheMiddle)
{
    const juce::NormalisableRange<float> gain (-100.0f, 24.0f);

    for (const auto centre : { -50.0, 0.0, 12.0 })
    {
        // The skew is an exponent on the linear proportion. For a centre of -50 the proportion is
        // 50 / 124 = 0.403, and 0.403 to the power 0.763 is 0.5.
        const auto skew = ParameterRangeEdits::skewForCentre (gain, centre);
        ASSERT_TRUE (skew.has_value()) << centre;

        auto skewed = gain;
        skewed.skew = (float) *skew;
        EXPECT_NEAR (skewed.convertTo0to1 ((float) centre), 0.5f, 1.0e-5f) << centre;
    }

    // At the two ends the proportion is 0 or 1, which every positive power leaves alone, so no
    // skew can bring them to 0.5.
    for (const auto outside : { -100.0, 24.0, -200.0, 30.0 })
        EXPECT_FALSE (ParameterRangeEdits::skewForCentre (gain, outside).has_value()) << outside;
}

TEST (ParameterRangeEdits, MeasuresNeedABeatUnit)
{
    auto vo = makeRangeEditsValueObject (0.0f, 1.0f);
    vo->setUnits ("dB");

    EXPECT_FALSE (ParameterRangeEdits::acceptsUnits (*vo, "dB"));    // already
    EXPECT_TRUE (ParameterRangeEdits::acceptsUnits (*vo, "Hz"));
    // Compared with the object's own beat flag instead of a fixed answer, so the check holds
    // whichever way that flag starts.
    EXPECT_EQ (ParameterRangeEdits::acceptsUnits (*vo, "meas"), vo->readRanges()->beat.available);
    EXPECT_EQ (ParameterRangeEdits::fallbackRange().start, 0.0f);
    EXPECT_EQ (ParameterRangeEdits::fallbackRange().end, 1.0f);
}
