// A key struck once and held: it goes on sounding, at its pitch and level, while the instrument
// loads its settings and across changes of the note handling (poly and mono, pitch-bend range,
// glide, unison voice count; unison voices undetuned, so no beating hides a gap). The audio
// thread and the changes take turns, so what is checked never depends on how fast either runs.

#include "support/AudioThread.h"
#include "support/InstrumentUnderTest.h"
#include "support/MessageLoop.h"
#include "support/SpectrumPeak.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace MorvelAPHeldNoteTestFile
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int heldKey = 69;                         // 440 Hz
    constexpr int blocksPerStretch = 94;                // about half a second

    /** What one stretch of blocks played: channel 0, and the RMS of each block. */
    struct Stretch
    {
        std::vector<float> samples;
        std::vector<float> blockRms;

        float quietestBlock() const
        {
            return blockRms.empty() ? 0.0f : *std::min_element (blockRms.begin(), blockRms.end());
        }

        float loudestBlock() const
        {
            return blockRms.empty() ? 0.0f : *std::max_element (blockRms.begin(), blockRms.end());
        }

        double pitch() const
        {
            return strongestFrequency (samples.data(), (int) samples.size(), sampleRate);
        }
    };

    /** Plays blocks on an audio thread that holds the processing lock around each, as a host
        does; the key is struck in the first block of the first stretch only.
    */
    class HeldKeyPlayer
    {
    public:
        explicit HeldKeyPlayer (MorvelAP& s) : synth (s) {}

        Stretch play (int numBlocks)
        {
            Stretch out;
            out.samples.reserve ((size_t) (numBlocks * blockSize));

            runOnAudioThread ([&]
            {
                juce::AudioBuffer<float> buffer (2, blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (256);

                for (int b = 0; b < numBlocks; ++b)
                {
                    midi.clear();

                    if (! struck)
                    {
                        midi.addEvent (juce::MidiMessage::noteOn (1, heldKey, (juce::uint8) 100), 0);
                        struck = true;
                    }

                    buffer.clear();

                    {
                        const juce::ScopedLock hostLock (synth.getCallbackLock());
                        synth.processBlock (buffer, midi);
                    }

                    out.blockRms.push_back (buffer.getRMSLevel (0, 0, blockSize));
                    out.samples.insert (out.samples.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                }
            });

            return out;
        }

    private:
        MorvelAP& synth;
        bool struck = false;
    };

    std::unique_ptr<MorvelAP> makeSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        synth->prepareToPlay (sampleRate, blockSize);
        return synth;
    }

    /** Runs the message loop until the settings load that the constructor posted has run and
        ended. Messages run in order, so one posted now runs after the load's start; the load may
        then have ended already, unseen.
    */
    bool waitForSettingsLoadToEnd (MorvelAP& synth)
    {
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        return runMessageLoopUntil ([&] { return reached->load() && ! synth.isLoading(); }, 20000);
    }

    void setPlain (MorvelAP& synth, int index, float plain)
    {
        auto* p = synth.params[index];
        p->setValueNotifyingHost (p->getCurrentRange().convertTo0to1 (plain));
    }

    struct SetupSequence
    {
        const char* name;
        std::vector<std::function<void (MorvelAP&)>> changes;
    };
}

//==============================================================================
// The settings load that follows a processor's construction changes no sound: the instrument
// plays its MIDI and renders throughout. The test starts the load itself, before the message the
// constructor posted for it: the load then waits for this thread's message loop, which does not
// run until the stretch has played, so the whole stretch falls inside it.
TEST (MorvelAPHeldNote, ANoteStruckWhileTheSettingsLoadSounds)
{
    auto synth = makeSynth();
    synth->startSettingsLoad();
    ASSERT_TRUE (synth->isLoading());

    HeldKeyPlayer player (*synth);
    const auto played = player.play (2 * blocksPerStretch);

    EXPECT_TRUE (synth->isLoading()) << "the stretch was meant to fall inside the settings load";
    EXPECT_NEAR (played.pitch(), 440.0, 1.0);
    EXPECT_GT (played.loudestBlock(), 0.003f);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! synth->isLoading(); }, 20000));
}

//==============================================================================
class MorvelAPHeldNoteAcrossSetups : public ::testing::TestWithParam<SetupSequence> {};

TEST_P (MorvelAPHeldNoteAcrossSetups, KeepsSoundingAtItsPitchAndLevel)
{
    auto synth = makeSynth();
    ASSERT_TRUE (waitForSettingsLoadToEnd (*synth));
    ASSERT_TRUE (waitUntilInstrumentSettled (*synth));

    HeldKeyPlayer player (*synth);
    const auto before = player.play (blocksPerStretch);

    // The level of the sustained note: the second half of the first stretch, past the attack.
    const auto reference = before.blockRms.back();
    ASSERT_GT (reference, 0.003f);
    ASSERT_NEAR (before.pitch(), 440.0, 1.0);

    const auto& changes = GetParam().changes;

    for (size_t i = 0; i < changes.size(); ++i)
    {
        changes[i] (*synth);
        runMessageLoopFor (20);
        ASSERT_TRUE (waitUntilInstrumentSettled (*synth));

        const auto after = player.play (blocksPerStretch);

        EXPECT_NEAR (after.pitch(), 440.0, 1.0) << "after change " << i;
        EXPECT_GT (after.quietestBlock(), reference * 0.7f) << "after change " << i;
        EXPECT_LT (after.loudestBlock(), reference * 4.0f) << "after change " << i;
    }

    EXPECT_EQ (synth->getMPEInstrument().getNumPlayingNotes(), 1);
}

INSTANTIATE_TEST_SUITE_P (Changes, MorvelAPHeldNoteAcrossSetups, ::testing::Values (
    SetupSequence { "PolyMonoPoly", {
        [] (MorvelAP& s) { s.setPolyMode (0); },
        [] (MorvelAP& s) { s.setPolyMode (1); },
        [] (MorvelAP& s) { s.setPolyMode (0); } } },
    SetupSequence { "MonoWithGlide", {
        [] (MorvelAP& s) { setPlain (s, MorvelAP::portamentoIndex, s.params[MorvelAP::portamentoIndex]->getCurrentRange().start); },
        [] (MorvelAP& s) { s.setPolyMode (0); },
        [] (MorvelAP& s) { s.setPolyMode (1); } } },
    SetupSequence { "BendRange", {
        [] (MorvelAP& s) { setPlain (s, MorvelAP::pitchBendAmountIndex, 12.0f); },
        [] (MorvelAP& s) { setPlain (s, MorvelAP::pitchBendAmountIndex, 48.0f); },
        [] (MorvelAP& s) { setPlain (s, MorvelAP::pitchBendAmountIndex, 2.0f); } } },
    // Neither detune nor drift ("Unison Drift"): voices in unison hold one level, without beats.
    SetupSequence { "UnisonVoices", {
        [] (MorvelAP& s) { setPlain (s, MorvelAP::unisonDetuneIndex, 0.0f); setPlain (s, MorvelAP::unisonDetuneIndex + 4, 0.0f); setPlain (s, MorvelAP::unisonStackIndex, 4.0f); },
        [] (MorvelAP& s) { setPlain (s, MorvelAP::unisonStackIndex, 8.0f); },
        [] (MorvelAP& s) { setPlain (s, MorvelAP::unisonStackIndex, 1.0f); } } },
    SetupSequence { "EverythingAtOnce", {
        [] (MorvelAP& s) { s.setPolyMode (0); setPlain (s, MorvelAP::pitchBendAmountIndex, 24.0f); setPlain (s, MorvelAP::unisonDetuneIndex, 0.0f); setPlain (s, MorvelAP::unisonStackIndex, 3.0f); },
        [] (MorvelAP& s) { s.setPolyMode (1); setPlain (s, MorvelAP::pitchBendAmountIndex, 2.0f); setPlain (s, MorvelAP::unisonStackIndex, 1.0f); } } }),
    [] (const ::testing::TestParamInfo<SetupSequence>& info) { return std::string (info.param.name); });

} // namespace MorvelAPHeldNoteTestFile
