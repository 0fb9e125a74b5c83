// A processor with latency, mixed with its dry signal by the frame: the dry copy waits as long as
// the processing does, so a partial mix is one aligned response, not a comb.

#include "effects/processors/spectral/StereoizerProcessor.h"
#include "effects/processors/spectral/Vocoder.h"
#include "support/ImpulseFlatness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace InternalPluginDryDelayTestFile
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    struct LatencyCase
    {
        const char* name;
        std::function<std::unique_ptr<InternalPlugin>()> make;
    };

    /** The stereoizer at width 0 (both channels the mono signal), the pitch shifter unshifted. */
    std::unique_ptr<InternalPlugin> neutralStereoizer()
    {
        auto p = std::make_unique<StereoizerProcessor>();
        p->params[StereoizerProcessor::widthIndex]->setPlainValue (0.0f);
        return p;
    }

    std::unique_ptr<InternalPlugin> unshiftedPitchShifter()     { return std::make_unique<Vocoder>(); }

    /** The mid (L + R) / 2 of what the processor makes of an impulse, from the impulse on. */
    std::vector<float> midImpulseResponse (InternalPlugin& p, int length)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (2, blockSize);
        std::vector<float> response;

        // Silence until the first fade-in is over, then the impulse.
        for (int b = 0; b < 20; ++b)
        {
            block.clear();
            p.processBlock (block, midi);
        }

        for (int b = 0; (int) response.size() < length; ++b)
        {
            block.clear();

            if (b == 0)
                block.setSample (0, 0, 1.0f), block.setSample (1, 0, 1.0f);

            p.processBlock (block, midi);

            for (int i = 0; i < blockSize; ++i)
                response.push_back (0.5f * (block.getSample (0, i) + block.getSample (1, i)));
        }

        return response;
    }

    class DryDelay : public ::testing::TestWithParam<LatencyCase> {};
}

//==============================================================================
TEST_P (DryDelay, HalfMixGivesOneAlignedImpulseWithAFlatResponse)
{
    auto p = GetParam().make();
    p->loadDefaultPresetOnPrepare = false;
    p->alwaysMix = true;                        // as a processor embedded in another mixes itself
    p->registerParameters();
    p->mixParam.setPlainValue (50.0f);
    p->prepareToPlay (rate, blockSize);

    const auto latency = p->getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto response = midImpulseResponse (*p, 8192);
    EXPECT_EQ (strongestSampleIndex (response), latency);
    EXPECT_NEAR (response[0], 0.0f, 1.0e-3f) << "no dry impulse ahead of the processed one";
    EXPECT_LT (magnitudeSpreadDb (response, rate), 1.0);
}

INSTANTIATE_TEST_SUITE_P (InternalPlugin, DryDelay,
                          ::testing::Values (LatencyCase { "Stereoizer", neutralStereoizer },
                                             LatencyCase { "PitchShifter", unshiftedPitchShifter }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace InternalPluginDryDelayTestFile
