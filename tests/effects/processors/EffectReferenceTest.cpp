// The sound and saved states of the effects that embed other processors (spectrum taps for their
// views, filters, compressors, EQs, a widener, a convolver) are pinned down by references stored
// in references/ beside this file: each effect, with every control moved off its default and a
// play head of its own that runs apart from the shared transport (what the effect, or anything it
// passes its play head on to, reads from it shows in the sound), renders a short passage through
// a moving host transport and must match its stored render sample for sample (an effect that rolls
// dice renders no reference); its stored state must load and save back byte for byte.
//
// To record new references after a deliberate change, run this suite with
// MORVEL_WRITE_EFFECT_REFERENCES set to the folder to write into
// (tests/effects/processors/references), listen to what changed, and commit the files.

#include "effects/processors/EffectReferenceSupport.h"
#include "effects/processors/distortion/BitCrusherProcessor.h"
#include "effects/processors/distortion/BrascaProcessor.h"
#include "effects/processors/distortion/OverdriveProcessor.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/dynamics/MBandCompressorProcessor.h"
#include "effects/processors/eq/FlowFilterProcessor.h"
#include "effects/processors/eq/GraphicEQProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "effects/processors/eq/TesselEQAP.h"
#include "effects/processors/glitch/GlitchProcessor.h"
#include "effects/processors/reverb/CaveglassProcessor.h"
#include "effects/processors/reverb/ReverbProcessor.h"
#include "effects/processors/spectral/Vocoder.h"
#include "effects/processors/time/DelayProcessor.h"
#include "effects/processors/vorlane/VorlaneAP.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/StoredReferences.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double embeddingEffectRate = 48000.0;
    constexpr int embeddingEffectLength = 7200;      // 150 ms
    constexpr int embeddingEffectBlock = 512;

    juce::File embeddingEffectReferences()    { return storedReferenceFolder ("tests/effects/processors/references"); }
    juce::File embeddingEffectRecordFolder()  { return folderToRecordReferencesInto ("MORVEL_WRITE_EFFECT_REFERENCES"); }

    struct EmbeddingEffectCase
    {
        const char* name;
        int typeId;
        bool rendersAlike = true;       // false: it rolls dice, so only its state is pinned down
    };

    const EmbeddingEffectCase embeddingEffectCases[] = {
        { "GraphicEQ",       GraphicEQProcessor::typeId },
        { "MultiBandEQ",     MultiBandEQProcessor::typeId },
        { "TesselEQ",        TesselEQAP::typeId },
        { "Vocoder",         Vocoder::typeId },
        { "Vorlane",         VorlaneAP::typeId },
        { "FlowFilter",      FlowFilterProcessor::typeId },
        { "BitCrusher",      BitCrusherProcessor::typeId },
        { "Brasca",          BrascaProcessor::typeId },
        { "Overdrive",       OverdriveProcessor::typeId },
        { "Compressor",      CompressorProcessor::typeId },
        { "MBandCompressor", MBandCompressorProcessor::typeId },
        { "Glitch",          GlitchProcessor::typeId, false },
        { "Caveglass",       CaveglassProcessor::typeId },
        { "Reverb",          ReverbProcessor::typeId },
        { "Delay",           DelayProcessor::typeId },
    };

    std::unique_ptr<InternalPlugin> makeEmbeddingEffect (int typeId)
    {
        return std::unique_ptr<InternalPlugin> (ProcessorFactory::create (typeId));
    }

    /** The effect switched on (some start off) and every other control moved off its default (the
        bit crusher's noise off and its spread kept at or below 100 %: its noise and its widener's
        phases are random).
    */
    void moveControls (InternalPlugin& p)
    {
        p.enabledParam.setPlainValue (1.0f);

        for (int i = 0; i < p.params.size(); ++i)
            if (p.params[i]->getValueObject() != p.enabledParam.getValueObject())
                p.params[i]->setNormalisedValue (0.3f + 0.05f * (float) (i % 5), false, 0.0f);

        if (dynamic_cast<BitCrusherProcessor*> (&p) != nullptr)
        {
            p.params[BitCrusherProcessor::noiseIndex]->setPlainValue (-100.0f);
            p.params[BitCrusherProcessor::spreadIndex]->setPlainValue (70.0f);
        }
    }

    /** moveControls, then the values once saved and opened again, as a stored preset holds them:
        a loaded value is the one saved, bit for bit (a ratio of 0.55000007 once came back as
        0.55000013), so the stored state is both what the set-up saves and what a load saves back.
    */
    void moveControlsAndSettle (InternalPlugin& p)
    {
        moveControls (p);
        const auto saved = chunkOf (p);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_TRUE (waitUntilLoaded (p));
    }

    juce::AudioBuffer<float> embeddingEffectInput()
    {
        juce::AudioBuffer<float> signal (2, embeddingEffectLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < embeddingEffectLength; ++i)
                signal.setSample (c, i, 0.3f * (float) std::sin (0.031 * i + c) + 0.2f * (float) std::sin (0.0071 * i * (c + 1)));

        return signal;
    }

    class EmbeddingEffectReference : public ::testing::TestWithParam<EmbeddingEffectCase> {};
}

TEST_P (EmbeddingEffectReference, RendersAsTheStoredRender)
{
    const auto& c = GetParam();

    if (! c.rendersAlike)
        GTEST_SKIP() << c.name << " rolls dice";

    EffectReferences::StubHostTransport ownHead (embeddingEffectRate);
    const auto effect = makeEmbeddingEffect (c.typeId);
    ASSERT_NE (effect, nullptr);
    moveControls (*effect);

    const auto output = EffectReferences::renderWithMovingTransport (*effect, embeddingEffectInput(), embeddingEffectRate,
                                                                     embeddingEffectBlock, &ownHead);
    EffectReferences::expectStoredRender (c.name, output, embeddingEffectReferences(), embeddingEffectRecordFolder());
}

TEST_P (EmbeddingEffectReference, AStoredStateLoadsAndSavesBackByteForByte)
{
    const auto& c = GetParam();
    EffectReferences::expectStoredState (embeddingEffectReferences().getChildFile (juce::String (c.name) + ".state"),
                                         [&c] { return makeEmbeddingEffect (c.typeId); }, moveControlsAndSettle,
                                         embeddingEffectRecordFolder());
}

INSTANTIATE_TEST_SUITE_P (Effects, EmbeddingEffectReference, ::testing::ValuesIn (embeddingEffectCases),
                          [] (const auto& info) { return std::string (info.param.name); });
