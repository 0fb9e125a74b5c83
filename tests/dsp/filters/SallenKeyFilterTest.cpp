#include <gtest/gtest.h>

#include "dsp/filters/AnalogFilterTesting.h"
#include "dsp/filters/SallenKeyFilter.h"

using namespace FilterMeasurement;
using namespace AnalogFilterTesting;

TEST (SallenKeyFilter, ModeElevenIsAPlainLowPassWithTheShapeAsItsQuality)
{
    const auto input = noise (4096, 5);

    for (const auto shape : { 0.0f, 40.0f, 100.0f })
    {
        SallenKeyFilter morph, lowPass;
        configure (morph, 11, 1200.0f, 9.0f, shape, 30.0f);
        configure (lowPass, 1, 1200.0f, 0.707f + shape * 0.01f * 9.293f, 0.0f, 30.0f);
        EXPECT_EQ (run (morph, input), run (lowPass, input)) << shape;
    }
}

TEST (SallenKeyFilter, SilenceGivesSilenceAndTheEnvelopeOutlivesReset)
{
    SallenKeyFilter filter;
    configure (filter, 1, 1000.0f, 5.0f, 100.0f, 100.0f);

    for (const auto y : run (filter, std::vector<float> (4096, 0.0f)))
        ASSERT_EQ (y, 0.0f);

    run (filter, noise (2000, 1));
    const auto envelope = filter.getEnvelope();
    EXPECT_GT (envelope, 0.1);
    filter.reset();
    EXPECT_EQ (filter.getEnvelope(), envelope);

    // A NaN does not poison the envelope, which nothing else would clear.
    EXPECT_EQ (filter.processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_TRUE (std::isfinite (filter.getEnvelope()));
    EXPECT_GT (rms (run (filter, noise (2000, 2)).data(), 2000), 0.01);
}

TEST (SallenKeyFilter, SmallSignalResponseMatchesTheDisplay)
{
    struct Case { int mode; float knob2, knob3; };
    const Case cases[] { { 1, 0.707f, 0.0f }, { 1, 4.0f, 0.0f }, { 2, 1.0f, 0.0f }, { 3, 2.0f, 0.0f }, { 4, 0.707f, 0.0f },
                         { 5, 12.0f, 0.0f }, { 6, -9.0f, 50.0f }, { 7, 6.0f, 30.0f } };

    for (const auto& c : cases)
    {
        SallenKeyFilter filter;
        configure (filter, c.mode, 1000.0f, c.knob2, c.knob3, 0.0f);    // saturation 0: unit input gain
        const auto response = smallSignalResponse (filter);

        for (const auto f : { 50.0, 400.0, 1000.0, 2500.0, 10000.0 })
        {
            const auto display = toDb (filter.getMagnitudeForFrequency ((float) f, 44100.0f));

            // Above resonance 2 the states leak a little, which lowers the peak by up to 0.3 dB.
            if (display > -60.0)
                EXPECT_NEAR (toDb (magnitudeAt (response, f)), display, 0.35) << "mode " << c.mode << " " << f << " Hz";
        }
    }
}

TEST (SallenKeyFilter, ShelfBoostIsReadFromTheBoostKnob)
{
    // The shelf set's Boost and Shape knobs mean what they say: +12 dB of low shelf below the
    // cutoff at any shape.
    for (const auto shape : { 0.0f, 50.0f })
    {
        SallenKeyFilter filter;
        configure (filter, 5, 1000.0f, 12.0f, shape, 0.0f);
        EXPECT_NEAR (toDb (magnitudeAt (smallSignalResponse (filter), 50.0)), 12.0, 0.2) << shape;
    }
}
