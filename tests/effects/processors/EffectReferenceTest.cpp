// The sound and saved states of the effects that embed a spectrum tap for their views are pinned
// down by references stored in references/ beside this file: each effect, with every control
// moved off its default, renders a short passage through a moving host transport and must match
// its stored render sample for sample; its stored state must load and save back byte for byte.
//
// To record new references after a deliberate change, run this suite with
// MORVEL_WRITE_EFFECT_REFERENCES set to the folder to write into
// (tests/effects/processors/references), listen to what changed, and commit the files.

#include "effects/processors/EffectReferenceSupport.h"
#include "effects/processors/eq/GraphicEQProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "effects/processors/spectral/Vocoder.h"
#include "effects/processors/vorlane/VorlaneAP.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/StoredReferences.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double tapEffectRate = 48000.0;
    constexpr int tapEffectLength = 7200;      // 150 ms
    constexpr int tapEffectBlock = 512;

    juce::File tapEffectReferences()    { return storedReferenceFolder ("tests/effects/processors/references"); }
    juce::File tapEffectRecordFolder()  { return folderToRecordReferencesInto ("MORVEL_WRITE_EFFECT_REFERENCES"); }

    struct TapEffectCase
    {
        const char* name;
        int typeId;
    };

    const TapEffectCase tapEffectCases[] = {
        { "GraphicEQ",    GraphicEQProcessor::typeId },
        { "MultiBandEQ",  MultiBandEQProcessor::typeId },
        { "TesselEQ",     TesselEQAP::typeId },
        { "Vocoder",      Vocoder::typeId },
        { "Vorlane",      VorlaneAP::typeId },
    };

    std::unique_ptr<InternalPlugin> makeTapEffect (int typeId)
    {
        return std::unique_ptr<InternalPlugin> (ProcessorFactory::create (typeId));
    }

    /** Every control but the enable switch moved off its default. */
    void moveControls (InternalPlugin& p)
    {
        for (int i = 0; i < p.params.size(); ++i)
            if (p.params[i]->getValueObject() != p.enabledParam.getValueObject())
                p.params[i]->setNormalisedValue (0.3f + 0.05f * (float) (i % 5), false, 0.0f);
    }

    juce::AudioBuffer<float> tapEffectInput()
    {
        juce::AudioBuffer<float> signal (2, tapEffectLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tapEffectLength; ++i)
                signal.setSample (c, i, 0.3f * (float) std::sin (0.031 * i + c) + 0.2f * (float) std::sin (0.0071 * i * (c + 1)));

        return signal;
    }

    class TapEffectReference : public ::testing::TestWithParam<TapEffectCase> {};
}

TEST_P (TapEffectReference, RendersAsTheStoredRender)
{
    const auto& c = GetParam();
    const auto effect = makeTapEffect (c.typeId);
    ASSERT_NE (effect, nullptr);
    moveControls (*effect);

    const auto output = EffectReferences::renderWithMovingTransport (*effect, tapEffectInput(), tapEffectRate, tapEffectBlock);
    EffectReferences::expectStoredRender (c.name, output, tapEffectReferences(), tapEffectRecordFolder());
}

TEST_P (TapEffectReference, AStoredStateLoadsAndSavesBackByteForByte)
{
    const auto& c = GetParam();
    EffectReferences::expectStoredState (tapEffectReferences().getChildFile (juce::String (c.name) + ".state"),
                                         [&c] { return makeTapEffect (c.typeId); }, moveControls, tapEffectRecordFolder());
}

INSTANTIATE_TEST_SUITE_P (Effects, TapEffectReference, ::testing::ValuesIn (tapEffectCases),
                          [] (const auto& info) { return std::string (info.param.name); });
