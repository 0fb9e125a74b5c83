// The LFO effects' sound and saved states, and those of the stereo widener that the ring modulator
// embeds with them, are pinned down by references stored beside this file:
// each effect renders a short passage (tempo-synced and free-running) and must match its stored
// render sample for sample; a stored state chunk must load and save back byte for byte, and an
// effect set up the same way today must save the same bytes.
//
// To record new references after a deliberate change, run this suite with
// MORVEL_WRITE_EFFECT_REFERENCES set to the folder to write into
// (tests/effects/processors/modulation/references), listen to what changed, and commit the files.

#include "effects/processors/modulation/ChorusProcessor.h"
#include "effects/processors/modulation/FlangerProcessor.h"
#include "effects/processors/modulation/RingModProcessor.h"
#include "effects/processors/modulation/TremoloProcessor.h"
#include "effects/processors/modulation/VibratoProcessor.h"
#include "effects/processors/spectral/StereoizerProcessor.h"

#include "effects/processors/EffectReferenceSupport.h"
#include "effects/processors/ModulationEffectTestSupport.h"
#include "support/StoredReferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int renderLength = 7200;      // 150 ms
    constexpr int preparedBlock = 512;

    juce::File referenceFolder()      { return storedReferenceFolder ("tests/effects/processors/modulation/references"); }
    juce::File folderToRecordInto()   { return folderToRecordReferencesInto ("MORVEL_WRITE_EFFECT_REFERENCES"); }

    //==============================================================================
    /** An effect of the table: made, set up (before its prepare, so that the LFO takes every
        setting at once), and named.
    */
    struct EffectCase
    {
        const char* name;
        std::function<std::unique_ptr<InternalPlugin> (bool synced)> make;
    };

    /** "Freq" in measures (synced) or in Hz at the rate given. */
    void setRate (MidiParam& freq, bool synced, int beatQIndex, float measures, float hz)
    {
        freq.setQIndex (synced ? beatQIndex : 0);
        freq.setPlainValue (synced ? measures : hz);
    }

    std::unique_ptr<InternalPlugin> makeChorus (bool synced)
    {
        auto p = std::make_unique<ChorusProcessor>();
        setRate (*p->params[ChorusProcessor::freqIndex], synced, 5, 0.125f, 3.7f);
        p->lfo.refreshUnits();
        p->params[ChorusProcessor::depthIndex]->setPlainValue (70.0f);
        p->params[ChorusProcessor::stereoIndex]->setPlainValue (1.0f);
        p->lfo.generator->setWaveType (2);
        return p;
    }

    std::unique_ptr<InternalPlugin> makeFlanger (bool synced)
    {
        auto p = std::make_unique<FlangerProcessor>();
        setRate (*p->params[FlangerProcessor::freqIndex], synced, 5, 0.0625f, 4.3f);
        p->lfo.refreshUnits();
        p->params[FlangerProcessor::feedbackIndex]->setPlainValue (40.0f);
        p->params[FlangerProcessor::warpIndex]->setPlainValue (30.0f);
        p->params[FlangerProcessor::toneIndex]->setPlainValue (7.0f);
        p->params[FlangerProcessor::toneDepthIndex]->setPlainValue (40.0f);
        return p;
    }

    std::unique_ptr<InternalPlugin> makeVibrato (bool synced)
    {
        auto p = std::make_unique<VibratoProcessor>();
        setRate (*p->params[VibratoProcessor::freqIndex], synced, 5, 0.0625f, 6.1f);
        p->lfo.refreshUnits();
        p->params[VibratoProcessor::depthIndex]->setPlainValue (80.0f);
        p->params[VibratoProcessor::skewIndex]->setPlainValue (-40.0f);
        return p;
    }

    std::unique_ptr<InternalPlugin> makeTremolo (bool synced)
    {
        auto p = std::make_unique<TremoloProcessor>();
        setRate (*p->params[TremoloProcessor::freqIndex], synced, 5, 0.03125f, 8.9f);
        p->lfo.refreshUnits();
        p->params[TremoloProcessor::depthIndex]->setPlainValue (90.0f);
        p->params[TremoloProcessor::skewIndex]->setPlainValue (25.0f);
        return p;
    }

    std::unique_ptr<InternalPlugin> makeRingMod (bool synced)
    {
        auto p = std::make_unique<RingModProcessor>();
        setRate (*p->params[RingModProcessor::freqIndex], synced, 3, 0.0078125f, 210.0f);
        p->carrier.refreshUnits();
        p->params[RingModProcessor::skewIndex]->setPlainValue (20.0f);
        p->params[RingModProcessor::phaseIndex]->setPlainValue (45.0f);
        p->params[RingModProcessor::tearIndex]->setPlainValue (5.0f);
        p->params[RingModProcessor::flangerEnableIndex]->setPlainValue (1.0f);
        p->params[RingModProcessor::chorusEnableIndex]->setPlainValue (1.0f);
        p->params[RingModProcessor::chorusFreqIndex]->setPlainValue (synced ? 0.25f : 1.5f);
        return p;
    }

    /** The ring modulator with all three sections on and mixed in part (the widener's width at 0:
        its random phases differ from instance to instance).
    */
    std::unique_ptr<InternalPlugin> makeRingModSections (bool synced)
    {
        auto p = makeRingMod (synced);
        p->params[RingModProcessor::flangerMixIndex]->setPlainValue (60.0f);
        p->params[RingModProcessor::chorusMixIndex]->setPlainValue (80.0f);
        p->params[RingModProcessor::chorusDepthIndex]->setPlainValue (35.0f);
        p->params[RingModProcessor::stereoEnableIndex]->setPlainValue (1.0f);
        p->params[RingModProcessor::stereoMixIndex]->setPlainValue (70.0f);
        p->params[RingModProcessor::stereoWidthIndex]->setPlainValue (0.0f);
        p->params[RingModProcessor::stereoMinIndex]->setPlainValue (100.0f);
        p->params[RingModProcessor::stereoMaxIndex]->setPlainValue (9000.0f);
        return p;
    }

    /** The widener at width 0 (see above), mixed in part: its transform, latency and dry path. */
    std::unique_ptr<InternalPlugin> makeStereoizer (bool synced)
    {
        auto p = std::make_unique<StereoizerProcessor>();
        p->params[StereoizerProcessor::mixIndex]->setPlainValue (synced ? 100.0f : 65.0f);
        p->params[StereoizerProcessor::widthIndex]->setPlainValue (0.0f);
        return p;
    }

    const EffectCase effectCases[] = {
        { "Chorus",  makeChorus },
        { "Flanger", makeFlanger },
        { "Vibrato", makeVibrato },
        { "Tremolo", makeTremolo },
        { "RingMod", makeRingMod },
        { "RingModSections", makeRingModSections },
        { "Stereoizer", makeStereoizer },
    };

    juce::AudioBuffer<float> inputSignal()
    {
        return makeSignal (2, renderLength, [] (int c, int i)
        {
            return 0.3f * (float) std::sin (0.031 * i + c) + 0.2f * (float) std::sin (0.0071 * i * (c + 1));
        });
    }

    juce::AudioBuffer<float> render (InternalPlugin& p)
    {
        return EffectReferences::renderWithMovingTransport (p, inputSignal(), renderRate, preparedBlock);
    }

    //==============================================================================
    /** Every parameter of p moved off its default, and the LFOs' waves chosen, so that the state
        carries something of each part.
    */
    void setUpForState (InternalPlugin& p)
    {
        for (int i = 0; i < p.params.size(); ++i)
            p.params[i]->setNormalisedValue (0.3f + 0.05f * (float) (i % 5), false, 0.0f);

        if (auto* chorus = dynamic_cast<ChorusProcessor*> (&p))
            chorus->lfo.generator->setWaveType (2);
        else if (auto* flanger = dynamic_cast<FlangerProcessor*> (&p))
            flanger->lfo.generator->setWaveType (3);
        else if (auto* vibrato = dynamic_cast<VibratoProcessor*> (&p))
            vibrato->lfo.generator->setWaveType (4);
        else if (auto* tremolo = dynamic_cast<TremoloProcessor*> (&p))
            tremolo->lfo.generator->setWaveType (1);
        else if (auto* ringMod = dynamic_cast<RingModProcessor*> (&p))
        {
            ringMod->carrier.generator->setWaveType (2);
            ringMod->carrier.amp->setPlainValue (60.0f);
            ringMod->carrier.pitchOffset->setPlainValue (-5.0f);
            ringMod->flangerLfo.generator->setWaveType (3);
            ringMod->chorusLfo.generator->setWaveType (4);
        }
    }

    class ModulationEffectReference : public ::testing::TestWithParam<std::tuple<EffectCase, bool>> {};
    class ModulationEffectSavedState : public ::testing::TestWithParam<EffectCase> {};
}

//==============================================================================
TEST_P (ModulationEffectReference, RendersAsTheStoredRender)
{
    const auto& [c, synced] = GetParam();
    const auto effect = c.make (synced);
    EffectReferences::expectStoredRender (juce::String (c.name) + (synced ? "_synced" : "_free"), render (*effect),
                                          referenceFolder(), folderToRecordInto());
}

TEST_P (ModulationEffectSavedState, AStoredStateLoadsAndSavesBackByteForByte)
{
    const auto& c = GetParam();
    EffectReferences::expectStoredState (referenceFolder().getChildFile (juce::String (c.name) + ".state"),
                                         [&c] { return c.make (false); }, setUpForState, folderToRecordInto());
}

INSTANTIATE_TEST_SUITE_P (Effects, ModulationEffectReference,
                          ::testing::Combine (::testing::ValuesIn (effectCases), ::testing::Bool()),
                          [] (const auto& info)
                          {
                              return std::string (std::get<0> (info.param).name) + (std::get<1> (info.param) ? "Synced" : "Free");
                          });

INSTANTIATE_TEST_SUITE_P (Effects, ModulationEffectSavedState, ::testing::ValuesIn (effectCases),
                          [] (const auto& info) { return std::string (info.param.name); });
