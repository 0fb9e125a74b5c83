/*
 * Plays one held note through the synth under a simulated host transport and checks what a
 * modulation source renders for the note's voice. Each case sets up one source, gives the host's
 * position for each block and checks the result. playNote drives the blocks and gathers the
 * source's values from the published modulation snapshot, for the first active voice and for the
 * processor. The cases run with the render caches on, then off, each on a new synth.
 */
#include "core/dsp/RenderCaches.h"
#include "framework/modulation/SeqMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/state/MySharedData.h"
#include "synth/SynthRenderSupport.h"
#include "synth/VoiceTestSupport.h"

#include <gtest/gtest.h>

// The voices' modulation sources follow the host's position, tempo and time signature as the
// processor's own sources do.

namespace
{
    using namespace synth_render;

    constexpr int hostBlock = voice_test::block;
    constexpr double quarterNotesPerBlock = hostBlock / voice_test::rate * 2.0;     // at 120 BPM

    /** What one source rendered, block after block: for the voice that plays the note and for
        the processor itself. The processor's state holds the whole block only with the render
        caches off: with them on, nothing but its last value is read, and only that is rendered.
    */
    struct Outputs
    {
        std::vector<float> voice, processor;
        std::vector<float> processorLast;       // the processor's last value of each block
        std::vector<int> blockStarts;           // where each block starts in voice
    };

    // The position is set before a block and the outputs are read after it, so the values gathered
    // belong to that position. The note is struck in block 0 and never released. A block with no
    // active voice adds nothing, so blockStarts must be compared with numBlocks before it is
    // indexed.
    Outputs playNote (MorvelAP& synth, HostTransport& transport, const AutoMod& source, int numBlocks,
                      const std::function<double (int)>& ppqAt)
    {
        Outputs outputs;
        synth.setPlayHead (&transport);

        play (synth, numBlocks, hostBlock, [&] (int b, juce::MidiBuffer& midi)
        {
            transport.info.setPpqPosition (ppqAt (b));

            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        },
        [&] (int)
        {
            const auto& snap = synth.modulation.getPublished();

            for (const auto& entry : snap.lists[ModulationLists::modList])
            {
                if (entry.source != &source)
                    continue;

                for (int v = 0; v < synth.getNumVoices(); ++v)
                {
                    if (! synth.getVoice (v)->isActive())
                        continue;

                    const auto* state = snap.voiceState (entry, v);
                    outputs.blockStarts.push_back ((int) outputs.voice.size());
                    // The copy stops at blockSize, whatever the length of output.
                    outputs.voice.insert (outputs.voice.end(), state->output.begin(), state->output.begin() + state->blockSize);
                    outputs.processor.insert (outputs.processor.end(), entry.state->output.begin(),
                                              entry.state->output.begin() + entry.state->blockSize);
                    outputs.processorLast.push_back (entry.state->getLastOutput());
                    break;
                }
            }
        });

        // The caller's transport is destroyed before the synth, which must not be left pointing at
        // it.
        synth.setPlayHead (nullptr);
        return outputs;
    }

    /** The times (in samples) where the signal rises through 0, between samples. */
    std::vector<double> risingCrossings (const std::vector<float>& x)
    {
        std::vector<double> at;

        // A straight line joins the two samples: -0.25 at index 6 and 0.75 at index 7 cross at 6 +
        // -0.25 / -1 = 6.25. The first is below 0 and the second is not, so the divisor is never
        // 0.
        for (size_t i = 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
                at.push_back ((double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]));

        return at;
    }

    /** Puts the process's transport back to 120 BPM in 4/4 at position 0 for the tests after. */
    struct TransportReset
    {
        // As a destructor this also runs when a failed ASSERT leaves the test early.
        ~TransportReset()
        {
            HostTransport fourFour (120.0, 4, 4);
            MySharedData::getInstance()->playHead.syncFromHost (&fourFour);
        }
    };

    // Full amplitude, swinging around 0: risingCrossings finds nothing in a signal that never goes
    // below 0.
    WaveGenMod& bipolarFilterLfo (MorvelAP& synth)
    {
        auto& lfo = dynamic_cast<WaveGenMod&> (*synth.getFilterLFO());
        lfo.amp->setPlainValue (100.0f);
        lfo.rangeParam->setValue (1.0f);
        return lfo;
    }
}

//==============================================================================
TEST (MorvelVoiceTransport, VoiceSourcesFollowTheHostsPositionTempoAndTimeSignature)
{
    const auto tables = managerWithTables ({ 0, 4 });
    const TransportReset transportReset;

    struct Case
    {
        const char* what;
        int numerator;
        int numBlocks;
        std::function<double (int)> ppqAt;
        std::function<const AutoMod& (MorvelAP&)> setUp;
        std::function<void (const Outputs&)> check;
    };

    // Any two values lie at least 0.5 apart, against a tolerance of 0.001, so a wrong step cannot
    // pass.
    const float steps[] = { -0.75f, 0.5f, -0.25f, 1.0f };

    const Case cases[] = {
        {
            "a synced LFO starts where the host stands, as the processor's does",
            4, 3, [] (int b) { return 1.0 + b * quarterNotesPerBlock; },
            [] (MorvelAP& synth) -> const AutoMod&
            {
                auto& lfo = bipolarFilterLfo (synth);
                lfo.freq->setPlainValue (1.0f);         // 1 Hz at 120 BPM: ppq 1 is half a cycle in
                lfo.syncParam->setValue (1.0f);
                return lfo;
            },
            [] (const Outputs& o)
            {
                ASSERT_EQ (o.voice.size(), o.processor.size());
                ASSERT_EQ (o.processorLast.size(), o.blockStarts.size());

                for (size_t k = 0; k < o.blockStarts.size(); ++k)
                {
                    // A block ends where the next one starts, the last one with the data. Its last
                    // value is compared under both cache settings.
                    const auto end = k + 1 < o.blockStarts.size() ? (size_t) o.blockStarts[k + 1] : o.voice.size();
                    ASSERT_NEAR (o.voice[end - 1], o.processorLast[k], 1.0e-4f) << "block " << k;
                }

                if (! RenderCaches::areEnabled())
                    for (size_t i = 0; i < o.voice.size(); i += 97)
                        ASSERT_NEAR (o.voice[i], o.processor[i], 1.0e-4f) << i;
            }
        },
        {
            "a synced 4-step sequencer plays the step the host is at",
            4, 4, [] (int b) { return b + 0.5; },       // one quarter note, one step, a block
            [&steps] (MorvelAP& synth) -> const AutoMod&
            {
                auto* seq = dynamic_cast<SeqMod*> (synth.createMod (AutoMod::sequencerType).get());
                seq->steps->setPlainValue (4.0f);
                seq->amount->setPlainValue (0.0f);
                seq->length->setPlainValue (1.0f);
                seq->rangeParam->setValue (1.0f);
                seq->syncParam->setValue (1.0f);

                // Each value is set at the middle of its step: 0.125, 0.375, 0.625 and 0.875.
                for (int k = 0; k < 4; ++k)
                    seq->setStepValue ((k + 0.5f) / 4.0f, steps[k]);

                return *seq;
            },
            [&steps] (const Outputs& o)
            {
                ASSERT_EQ (o.blockStarts.size(), 4u);

                // Block k starts at ppq k + 0.5, halfway through step k, so rounding at a step's
                // edge cannot pick its neighbour.
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR (o.voice[(size_t) o.blockStarts[k]], steps[k], 1.0e-3f) << "step " << k;
            }
        },
        {
            "in 3/4 at 120 BPM a quarter-measure LFO cycles every 0.375 s",
            3, 100, [] (int b) { return b * quarterNotesPerBlock; },
            [] (MorvelAP& synth) -> const AutoMod&
            {
                auto& lfo = bipolarFilterLfo (synth);
                lfo.syncParam->setValue (0.0f);
                // The unit is chosen before the value, which is meant in measures: one of 3/4
                // lasts 3 * 0.5 = 1.5 s, a quarter of it 0.375 s. Taken as 4/4 it would be 0.5 s
                // and fail.
                lfo.freq->setQIndex (1);                // measures
                lfo.freq->setPlainValue (0.25f);
                return lfo;
            },
            [] (const Outputs& o)
            {
                const auto crossings = risingCrossings (o.voice);
                ASSERT_GE (crossings.size(), 2u);
                // Values per second in the voice's output, worked out from their count rather than
                // taken to be the host's rate. The 100 must match this case's numBlocks.
                const auto voiceRate = (double) o.voice.size() / (100.0 * hostBlock / voice_test::rate);

                for (size_t i = 1; i < crossings.size(); ++i)
                    EXPECT_NEAR ((crossings[i] - crossings[i - 1]) / voiceRate, 0.375, 0.002) << i;
            }
        },
    };

    for (const auto caches : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (caches ? ", render caches on" : ", render caches off"));
            // Made before the synth and kept until after the check, which reads the setting too.
            const RenderCaches::ScopedSetting setting (caches);
            auto synth = voice_test::makeSynth();
            HostTransport transport (120.0, c.numerator, 4);
            const auto& source = c.setUp (*synth);

            const auto outputs = playNote (*synth, transport, source, c.numBlocks, c.ppqAt);
            ASSERT_EQ (outputs.blockStarts.size(), (size_t) c.numBlocks) << "the note sounds throughout";
            c.check (outputs);
        }
    }
}
