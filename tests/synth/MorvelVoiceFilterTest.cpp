#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/MidiMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "synth/SynthRenderSupport.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

// What a voice's filter hears: the voice's own modulated cutoff, resonance, drive and slope, not
// the knobs' shared values.

namespace MorvelVoiceFilterTestFile
{
namespace
{
    using namespace synth_render;

    constexpr int note110Hz = 45;
    constexpr int numBlocks = 30;                       // 0.3 s at 48 kHz
    constexpr int analysisStart = 4800, analysisLength = 9600;

    /** A synthesiser that plays one full square (oscillator 1 alone, every overtone) with the
        filter LFO at rest.
    */
    std::unique_ptr<MorvelAP> makeSquareSynth()
    {
        auto synth = voice_test::makeSynth();
        auto& p = synth->params;

        p[MorvelAP::firstOvertonesIndex]->setValueNotifyingHost (1.0f);

        for (int v = 0; v < synth->getNumVoices(); ++v)
        {
            auto& square = *synth->getVoice (v)->getOscillator (0);
            square.setWaveType (4);
            square.setTableParameter (100.0f);
            square.updateWavetable();
        }

        for (int n : { 1, 2 })
        {
            p[29 + n]->setValueNotifyingHost (0.0f);    // "V2 Volume", "V3 Volume": -100 dB

            for (int v = 0; v < synth->getNumVoices(); ++v)
                synth->getVoice (v)->getOscillator (n)->setVolume (0.0f);
        }

        if (auto* lfo = dynamic_cast<WaveGenMod*> (synth->getFilterLFO().get()))
            lfo->amp->setPlainValue (0.0f);

        return synth;
    }

    void setPlain (MorvelAP& synth, int index, float value)
    {
        auto* p = synth.params[index];
        p->setValueNotifyingHost (p->getNormalisableRange().convertTo0to1 (value));
    }

    std::vector<float> playHeldNote (MorvelAP& synth, float velocity)
    {
        return play (synth, numBlocks, voice_test::block, [velocity] (int b, juce::MidiBuffer& midi)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note110Hz, velocity), 0);
        });
    }

    /** Harmonic h of the note relative to its fundamental, in dB, while the note holds. */
    double harmonicRelativeDb (const std::vector<float>& out, int h)
    {
        const auto rate = voice_test::rate;
        return partialLevelDb (out, analysisStart, analysisLength, rate, 110.0 * h)
             - partialLevelDb (out, analysisStart, analysisLength, rate, 110.0);
    }
}

//==============================================================================
TEST (MorvelVoiceFilter, TheFilterEnvelopeOpensTheVoicesFilter)
{
    const auto tables = managerWithTables ({ 0, 4 });

    // A 200 Hz low-pass; the filter envelope (linked to "Filter Freq" twice, 1.0 and 0.5) opens
    // it fully in 1 ms and holds it open, or closes it again at once.
    struct Case { const char* what; float sustainPercent; double lowest, highest; };

    for (const auto& c : { Case { "held open", 100.0f, -25.0, -22.0 },      // a square's 1/15: -23.5 dB
                           Case { "closed again", 0.0f, -400.0, -60.0 } })
    {
        SCOPED_TRACE (c.what);
        auto synth = makeSquareSynth();
        setPlain (*synth, MorvelAP::filterFreqIndex, 200.0f);

        auto* envelope = dynamic_cast<ADSRMod*> (synth->getFilterEnvelope().get());
        ASSERT_NE (envelope, nullptr);
        envelope->attack->setPlainValue (1.0f);
        envelope->decay->setPlainValue (1.0f);
        envelope->sustain->setPlainValue (c.sustainPercent);

        const auto out = playHeldNote (*synth, 1.0f);
        const auto h15 = harmonicRelativeDb (out, 15);

        EXPECT_GT (h15, c.lowest);
        EXPECT_LT (h15, c.highest);
        EXPECT_NEAR (synth->params[MorvelAP::filterFreqIndex]->getPlainValue(), 200.0f, 0.5f)
            << "the knob itself stays where the user left it";
    }
}

TEST (MorvelVoiceFilter, VelocityOnResonanceOrDriveSoundsAsTheKnobTurnedThatFar)
{
    const auto tables = managerWithTables ({ 0, 4 });

    // Velocity 1 through a link of depth d sounds as the knob moved by d (normalised), and not
    // as the knob where it stands: some odd harmonic up to the 15th differs by audibleDb or more
    // (resonance lifts those near the 1 kHz cutoff, drive changes them all a little).
    struct Case { const char* what; int knob; float base, depth; double audibleDb; };

    for (const auto& c : { Case { "resonance", MorvelAP::filterResIndex, 0.2f, 0.6f, 3.0 },
                           Case { "drive", MorvelAP::filterDriveIndex, 0.05f, 0.95f, 0.5 } })
    {
        SCOPED_TRACE (c.what);

        const auto render = [&c] (float knobPosition, bool linked)
        {
            auto synth = makeSquareSynth();
            setPlain (*synth, MorvelAP::filterFreqIndex, 1000.0f);
            synth->getFilterEnvelope()->removeAllLinks();
            synth->params[c.knob]->setValueNotifyingHost (knobPosition);

            if (linked)
            {
                synth->params[c.knob]->getValueObject()->prepareModulationBuffers();
                synth->modulation.getMod (MidiMod::velocity, ModulationLists::midiList)->addLink (synth->params[c.knob], c.depth);
            }

            return playHeldNote (*synth, 1.0f);
        };

        const auto modulated = render (c.base, true);
        const auto turned = render (c.base + c.depth, false);
        const auto unmodulated = render (c.base, false);

        double largestFromTurned = 0.0, largestFromUnmodulated = 0.0;

        for (int h = 1; h <= 15; h += 2)
        {
            const auto level = harmonicRelativeDb (modulated, h);
            largestFromTurned = std::max (largestFromTurned, std::abs (level - harmonicRelativeDb (turned, h)));
            largestFromUnmodulated = std::max (largestFromUnmodulated, std::abs (level - harmonicRelativeDb (unmodulated, h)));
        }

        EXPECT_LT (largestFromTurned, 0.1);
        EXPECT_GT (largestFromUnmodulated, c.audibleDb);
    }
}

TEST (MorvelVoiceFilter, AKnobHeldAtAnEndConvertsInOneLaneGroupAsInAWholeBlock)
{
    // A voice converts a filter knob clamped at an end of its range for a whole block in one group
    // of eight lanes and repeats it: that must be the value the whole block's conversion gives
    // each of its samples, for every knob's unit and both ends.
    auto synth = voice_test::makeSynth();
    auto& voice = *synth->getVoice (0);

    for (int knob = 0; knob < FlowFilter::numKnobs; ++knob)
    {
        const auto* vo = voice.params[MorvelVoice::firstFilterKnobParam + knob]->getValueObject();
        const auto ranges = vo->readRanges();

        for (const auto end : { 0.0f, 1.0f })
        {
            std::vector<float> block (64, end);
            float group[8];
            std::fill_n (group, 8, end);
            ParameterValueObject::proportionsToPlain (ranges->active(), block.data(), (int) block.size());
            ParameterValueObject::proportionsToPlain (ranges->active(), group, 8);

            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ (std::memcmp (&block[i], &group[0], sizeof (float)), 0) << "knob " << knob << " at " << end << ", sample " << i;
        }
    }
}

} // namespace MorvelVoiceFilterTestFile
