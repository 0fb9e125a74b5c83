#include <gtest/gtest.h>

#include "dsp/filters/AnalogFilterTesting.h"
#include "dsp/filters/LadderFilter.h"
#include "dsp/filters/ModernLadderFilter.h"

using namespace FilterMeasurement;
using namespace AnalogFilterTesting;

namespace
{
    std::unique_ptr<LadderFilter> makeLadder (bool modern)
    {
        if (modern)
            return std::make_unique<ModernLadderFilter>();

        return std::make_unique<LadderFilter>();
    }

    std::vector<float> ladderOutput (bool modern, int mode, float slope, const std::vector<float>& input, float resonance = 6.0f)
    {
        auto ladder = makeLadder (modern);
        configure (*ladder, mode, 1500.0f, resonance, 30.0f, slope);
        return run (*ladder, input);
    }
}

TEST (LadderFilter, SlopeOnlyBlendsThePoleTaps)
{
    const auto input = noise (4096, 9);

    for (const auto modern : { false, true })
    {
        for (const auto mode : { 1, 2, 3 })
        {
            SCOPED_TRACE ("modern " + juce::String ((int) modern) + " mode " + juce::String (mode));
            const auto two = ladderOutput (modern, mode, 24.0f, input);
            const auto three = ladderOutput (modern, mode, 36.0f, input);
            const auto between = ladderOutput (modern, mode, 30.0f, input);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_NEAR (between[i], 0.5f * two[i] + 0.5f * three[i], 1.0e-6f) << i;

            // Four poles and beyond: the four-pole mix alone.
            EXPECT_EQ (ladderOutput (modern, mode, 48.0f, input), ladderOutput (modern, mode, 96.0f, input));
        }
    }
}

TEST (LadderFilter, SlopesBelowOnePoleGiveTheOnePoleTap)
{
    // The blend fraction is held at 0 below one pole rather than extrapolating past the taps.
    const auto input = noise (4096, 10);

    for (const auto modern : { false, true })
        EXPECT_EQ (ladderOutput (modern, 1, 1.0f, input), ladderOutput (modern, 1, 12.0f, input)) << modern;
}

TEST (LadderFilter, InstancesAreDeterministic)
{
    const auto input = noise (4096, 11);

    for (const auto modern : { false, true })
        EXPECT_EQ (ladderOutput (modern, 1, 24.0f, input, 10.0f), ladderOutput (modern, 1, 24.0f, input, 10.0f)) << modern;
}

TEST (LadderFilter, FullResonanceLoopGainAndItsPeakAtTheCutoff)
{
    // Four poles at the cutoff: |p^4| = 1/4, so the peak is 1 / (4 - k), and the modern ladder
    // makes up its level by 1 + k.
    const std::pair<bool, double> cases[] { { false, 3.75 }, { true, 3.0 } };

    for (const auto& [modern, k] : cases)
    {
        auto ladder = makeLadder (modern);
        configure (*ladder, 1, 1000.0f, 10.0f, 0.0f, 48.0f);
        EXPECT_DOUBLE_EQ (ladder->getFeedbackGain(), k);
        EXPECT_NEAR (ladder->getMagnitudeForFrequency (1000.0f, 44100.0f), (modern ? 1.0 + k : 1.0) / (4.0 - k), 1.0e-4);
    }
}

TEST (LadderFilter, SmallSignalResponseIsTheDisplayTimesTheInputScale)
{
    // The input enters through 0.75 x the soft clipper; the display leaves that level out.
    struct Case { int mode; float knob2, knob3, knob4; };
    const Case cases[] { { 1, 0.707f, 0.0f, 24.0f }, { 1, 8.0f, 0.0f, 48.0f }, { 2, 2.0f, 0.0f, 30.0f }, { 3, 5.0f, 0.0f, 42.0f },
                         { 4, 0.707f, 0.0f, 48.0f }, { 5, 12.0f, 0.0f, 50.0f }, { 6, -6.0f, 0.0f, 100.0f } };

    for (const auto modern : { false, true })
    {
        for (const auto& c : cases)
        {
            auto ladder = makeLadder (modern);
            configure (*ladder, c.mode, 1000.0f, c.knob2, c.knob3, c.knob4);
            // A level well above the ladder's noise trace (1e-6 x k), still linear in the clipper.
            const auto response = smallSignalResponse (*ladder, 0.02f, 4096);
            const auto shelf = c.mode >= 5;

            for (const auto f : { 60.0, 500.0, 1000.0, 2000.0, 8000.0 })
            {
                // In the shelf modes the direct input passes at full level.
                if (shelf)
                    continue;

                const auto display = toDb (ladder->getMagnitudeForFrequency ((float) f, 44100.0f)) + toDb (0.75);

                if (display > -60.0)
                    EXPECT_NEAR (toDb (magnitudeAt (response, f)), display, 0.1)
                        << "modern " << modern << " mode " << c.mode << " " << f << " Hz";
            }
        }
    }
}
