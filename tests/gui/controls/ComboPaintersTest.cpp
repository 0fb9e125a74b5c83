/*
 * Checks two path helpers by their bounds and by points inside and outside: one gives nearly flat
 * curves some height, the other turns a curve into a fillable area.
 */
#include "gui/controls/ComboPainters.h"

#include <gtest/gtest.h>

namespace
{
    juce::Path flatCurve (float width, float height)
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (width / 2.0f, height);
        p.lineTo (width, 0.0f);
        return p;
    }
}

TEST (ComboPainters, NearlyFlatCurvesGetAVerticalGuardOthersStayAsTheyAre)
{
    struct Case { float height; bool padded; };

    // Only a height between 0 and 0.1 is padded, with both ends excluded.
    for (const auto c : { Case { 0.05f, true }, Case { 0.0f, false }, Case { 0.1f, false }, Case { 10.0f, false } })
    {
        SCOPED_TRACE (c.height);
        auto p = flatCurve (100.0f, c.height);
        const auto before = p.getBounds();
        padFlatPath (p);

        if (c.padded)
            EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, -5.0f, 100.0f, 10.0f));
        else
            EXPECT_EQ (p.getBounds(), before);
    }
}

TEST (ComboPainters, FilledOutlineClosesTheFirstRunDownToTheBaseline)
{
    juce::Path curve;
    curve.startNewSubPath (10.0f, 5.0f);
    curve.lineTo (50.0f, 2.0f);
    curve.quadraticTo (70.0f, 0.0f, 90.0f, 4.0f);
    curve.startNewSubPath (200.0f, -50.0f);   // a second run is not followed
    curve.lineTo (210.0f, -60.0f);

    const auto area = makeFilledOutline (curve, 20.0f);

    // At x = 50 the curve lies at 2 and the baseline at 20, so y = 10 is inside and y = 1 is above
    // the area.
    EXPECT_FLOAT_EQ (area.getBounds().getBottom(), 20.0f);
    EXPECT_FLOAT_EQ (area.getBounds().getX(), 10.0f);
    EXPECT_TRUE (area.contains (50.0f, 10.0f));
    EXPECT_FALSE (area.contains (205.0f, -55.0f));
    EXPECT_FALSE (area.contains (50.0f, 1.0f));
}
