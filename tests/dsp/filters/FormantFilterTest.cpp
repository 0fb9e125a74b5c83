/*
 * Checks a filter that shapes its input with four formants, whose frequencies and amplitudes
 * depend on a vowel position. One helper hands out a prepared filter with its mode and four knobs
 * set, and a second runs seeded noise through it so that two setups can be compared sample for
 * sample. The tests use these to check the reported formants, the knob limits, the display
 * response and the recovery from non-finite input.
 */
#include <gtest/gtest.h>

#include "dsp/filters/FilterMeasurement.h"
#include "dsp/filters/FormantFilter.h"

using namespace FilterMeasurement;

namespace
{
    std::unique_ptr<FormantFilter> makeFormant (float shift, float sharpness, float level, float vowel, int mode = 1)
    {
        auto formant = std::make_unique<FormantFilter>();
        prepare (*formant);
        formant->setFilterMode (mode);
        formant->setParameters (shift, sharpness, level, vowel);
        return formant;
    }

    std::vector<float> filteredNoise (FormantFilter& formant, int n = 8192)
    {
        // The fixed seed gives each call the same input, between -0.5 and 0.5, so outputs of
        // separate filters can be compared with exact equality.
        juce::Random random (11);
        std::vector<float> out ((size_t) n);

        for (auto& y : out)
            y = formant.processSample (random.nextFloat() - 0.5f);

        return out;
    }
}

TEST (FormantFilter, VowelPositionsBlendTheNeighbouringVowels)
{
    // A shift of 1000 leaves the vowels' own frequencies unscaled. Position 2.5 expects an even
    // blend of vowels 2 and 3, while 9 is held at the last vowel, 4, and -1 at vowel 0.
    const struct { float vowel; std::array<float, 4> f, a; } cases[] = {
        { 0.0f, { 700.0f, 1200.0f, 2600.0f, 3800.0f }, { 1.0f, 0.8f, 0.6f, 0.4f } },
        { 2.5f, { 425.0f, 1400.0f, 2600.0f, 3800.0f }, { 1.0f, 0.75f, 0.55f, 0.35f } },
        { 4.0f, { 300.0f, 870.0f, 2600.0f, 3800.0f }, { 1.0f, 0.7f, 0.5f, 0.3f } },
        { 9.0f, { 300.0f, 870.0f, 2600.0f, 3800.0f }, { 1.0f, 0.7f, 0.5f, 0.3f } },
        { -1.0f, { 700.0f, 1200.0f, 2600.0f, 3800.0f }, { 1.0f, 0.8f, 0.6f, 0.4f } }
    };

    for (const auto& c : cases)
    {
        const auto formant = makeFormant (1000.0f, 4.0f, 0.4f, c.vowel);

        for (int n = 0; n < 4; ++n)
        {
            EXPECT_NEAR (formant->getFormantFrequency (n), c.f[(size_t) n], 1e-3f) << c.vowel << " formant " << n;
            EXPECT_NEAR (formant->getFormantAmplitude (n), c.a[(size_t) n], 1e-6f) << c.vowel << " formant " << n;
        }
    }
}

TEST (FormantFilter, ShiftAndSharpnessStopAtTheirLimits)
{
    // The flag picks the knob a pair goes to: shift, or sharpness when false. Both values of a
    // pair must land on the same limit, so the noise comes out identical.
    const struct { float a, b; bool shift; } sameOutput[] = {
        { 4000.0f, 10000.0f, true }, { 50.0f, 100.0f, true }, { 0.005f, 0.01f, false }
    };

    for (const auto& c : sameOutput)
    {
        const auto first = c.shift ? makeFormant (c.a, 4.0f, 0.4f, 1.0f) : makeFormant (1000.0f, c.a, 0.4f, 1.0f);
        const auto second = c.shift ? makeFormant (c.b, 4.0f, 0.4f, 1.0f) : makeFormant (1000.0f, c.b, 0.4f, 1.0f);
        EXPECT_EQ (filteredNoise (*first), filteredNoise (*second)) << c.a;
    }

    // Shift scales by its ratio to 1000, so 4000 moves the 700 Hz formant to 2800 Hz.
    EXPECT_NEAR (makeFormant (4000.0f, 4.0f, 0.4f, 0.0f)->getFormantFrequency (0), 2800.0f, 1e-2f);
    // Damping is the reciprocal of the limited sharpness: 0.005 is raised to 0.01, giving 100, and
    // 200 is lowered to 100, giving 0.01.
    EXPECT_EQ (makeFormant (1000.0f, 0.005f, 0.4f, 0.0f)->getFormantDamping (0), 100.0f);
    EXPECT_EQ (makeFormant (1000.0f, 200.0f, 0.4f, 0.0f)->getFormantDamping (0), 0.01f);
}

TEST (FormantFilter, SoundsTheSameInEveryMode)
{
    const auto reference = filteredNoise (*makeFormant (1300.0f, 6.0f, 0.5f, 1.7f, 1));

    for (const auto mode : { 0, 2, 3, 4, 5, 6, 7, 9, 11 })
        EXPECT_EQ (filteredNoise (*makeFormant (1300.0f, 6.0f, 0.5f, 1.7f, mode)), reference) << mode;
}

TEST (FormantFilter, IsAudibleAtItsDefaultsAndTheVowelKnobMovesTheFormants)
{
    FormantFilter defaults;
    prepare (defaults);
    const auto& knobs = defaults;
    defaults.setParameters (knobs.getNormalKnob (0).defaultValue, knobs.getNormalKnob (1).defaultValue,
                            knobs.getNormalKnob (2).defaultValue, knobs.getNormalKnob (3).defaultValue);
    const auto out = filteredNoise (defaults);
    // Only the second half of the 8192 samples is measured, which keeps the onset out of the
    // level.
    EXPECT_GT (rms (out.data() + 4096, 4096), 0.02);

    // Vowel 0 has its first formant at 700 Hz, vowel 1 at 270 Hz and its second at 2300 Hz.
    const auto open = makeFormant (1000.0f, 8.0f, 0.4f, 0.0f);
    const auto closed = makeFormant (1000.0f, 8.0f, 0.4f, 1.0f);
    EXPECT_GT (open->getMagnitudeForFrequency (700.0f, 44100.0f), 4.0f * closed->getMagnitudeForFrequency (700.0f, 44100.0f));
    EXPECT_GT (closed->getMagnitudeForFrequency (270.0f, 44100.0f), 4.0f * open->getMagnitudeForFrequency (270.0f, 44100.0f));
    EXPECT_GT (closed->getMagnitudeForFrequency (2300.0f, 44100.0f), 2.0f * open->getMagnitudeForFrequency (2300.0f, 44100.0f));
}

TEST (FormantFilter, MeasuredResponseMatchesTheDisplay)
{
    for (const auto vowel : { 0.0f, 1.5f, 3.0f })
    {
        for (const auto sharpness : { 0.5f, 4.0f, 20.0f })
        {
            SCOPED_TRACE ("vowel " + juce::String (vowel) + " sharpness " + juce::String (sharpness));
            const auto formant = makeFormant (1500.0f, sharpness, 0.7f, vowel);
            expectDisplayMatchesMeasurement (*formant, 0.05);
        }
    }
}

TEST (FormantFilter, NonFiniteInputGivesSilenceThenRecovers)
{
    const auto formant = makeFormant (1000.0f, 4.0f, 0.4f, 2.0f);
    // A bad sample must yield exactly 0 and leave no trace in the state, or the finite input after
    // it could keep coming out non-finite.
    EXPECT_EQ (formant->processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (formant->processSample (std::numeric_limits<float>::infinity()), 0.0f);

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (std::isfinite (formant->processSample (0.5f)));
}
