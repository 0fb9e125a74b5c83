#include "synth/VoiceTestSupport.h"
#include "synth/SynthRenderSupport.h"

#include "core/dsp/RenderCaches.h"
#include "framework/modulation/ADSRMod.h"
#include "framework/modulation/WaveGenMod.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"
#include "support/RenderBothWays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace voice_test;

namespace
{
    float largestOf (const ParameterValueObject& vo, int numSamples)
    {
        return juce::FloatVectorOperations::findMaximum (vo.voiceModBuffer.data(), numSamples)
             - juce::FloatVectorOperations::findMinimum (vo.voiceModBuffer.data(), numSamples);
    }

    float largestMagnitudeOf (const ParameterValueObject& vo)
    {
        auto largest = 0.0f;

        for (auto x : vo.voiceModBuffer)
            largest = std::max (largest, std::abs (x));

        return largest;
    }
}

// The voices clear only the modulation buffers some link drives: a target whose link goes away
// must read as unmodulated from the next pass on, and one still linked keeps its modulation.
TEST (MorvelVoiceModulationBuffers, ATargetWhoseLinkGoesAwayReadsNoModulationAgain)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    lfo->addLink (synth->params[MorvelVoice::unisonSpreadParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice voice (*synth, 0);
    voice.start (60, 0.8f);

    const auto& detune = *voice.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& spread = *voice.params[MorvelVoice::unisonSpreadParam]->getValueObject();
    const auto pass = [&voice] (int blocks)
    {
        runOnAudioThread ([&]
        {
            for (int b = 0; b < blocks; ++b)
                voice.processModulation (block);
        });
    };

    pass (20);
    ASSERT_GT (largestOf (detune, block), 1.0e-4f);
    ASSERT_GT (largestOf (spread, block), 1.0e-4f);

    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);

    EXPECT_EQ (largestMagnitudeOf (detune), 0.0f);
    EXPECT_GT (largestOf (spread, block), 1.0e-4f);

    // The last link goes too.
    lfo->removeLink (0);
    runMessageLoopFor (20);
    pass (1);
    EXPECT_EQ (largestMagnitudeOf (spread), 0.0f);
}

// Voices share the buffers: a parameter no link drives stays silent while the voices fill others.
TEST (MorvelVoiceModulationBuffers, AnUnlinkedParameterStaysSilentWhileOthersAreModulated)
{
    auto synth = makeSynth();
    auto lfo = synth->createMod (AutoMod::lfoType);
    lfo->addLink (synth->params[MorvelVoice::unisonDetuneParam + 1], 0.5f);
    runMessageLoopFor (20);

    TestVoice first (*synth, 0), second (*synth, 1);
    first.start (60, 0.8f);
    second.start (64, 0.8f);

    const auto& detune = *first.params[MorvelVoice::unisonDetuneParam]->getValueObject();
    const auto& pan = *first.params[MorvelVoice::panParam]->getValueObject();

    runOnAudioThread ([&]
    {
        for (int b = 0; b < 20; ++b)
        {
            first.processModulation (block);
            second.processModulation (block);
        }
    });

    EXPECT_GT (largestOf (detune, block), 1.0e-4f);
    EXPECT_EQ (largestMagnitudeOf (pan), 0.0f);
}

namespace MorvelVoiceModulationBuffersTestFile
{
    /** Silences oscillators 2 and 3. The three oscillators of the default sound play one pitch,
        so their sum depends on where in its cycle each one is: a link that moves an oscillator's
        pitch (Octave, Semi, Fine) moves its phase against the others for good, as it would on any
        instrument, and the held note stays louder or quieter after the link goes until the next
        note starts them together again. A lone oscillator sounds as loud wherever it is in its
        cycle, so its level shows whether every value went back to where it was.
    */
    void playOneOscillator (MorvelAP& synth)
    {
        for (int k = 1; k < 3; ++k)
            synth.params[MorvelVoice::firstVolumeParam + k + 1]->setPlainValue (-100.0f);
    }

    /** The synthesiser with an LFO (linked by the test), played on an audio thread block by
        block under the callback lock, as a host plays it; links change only between blocks.
    */
    struct BlockPlayer
    {
        explicit BlockPlayer (bool loneOscillator)
        {
            if (loneOscillator)
                playOneOscillator (*synth);

            midi.ensureSize (256);
            runMessageLoopFor (20);
        }

        /** Renders n blocks and returns the RMS of the last one (left channel). */
        float render (int n, int noteOn = -1)
        {
            float level = 0.0f;

            runOnAudioThread ([&]
            {
                for (int b = 0; b < n; ++b)
                {
                    const juce::ScopedLock sl (synth->getCallbackLock());
                    midi.clear();

                    if (b == 0 && noteOn >= 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, noteOn, 0.8f), 0);

                    buffer.clear();
                    synth->processBlock (buffer, midi);
                    level = buffer.getRMSLevel (0, 0, block);
                }
            });

            return level;
        }

        /** Lets the held note go until it is silent, then holds a new one for n blocks. */
        float playNewNote (int n)
        {
            juce::MidiBuffer off;
            off.addEvent (juce::MidiMessage::noteOff (1, heldNote), 0);

            runOnAudioThread ([&]
            {
                const juce::ScopedLock sl (synth->getCallbackLock());
                buffer.clear();
                synth->processBlock (buffer, off);
            });

            render (300);
            return render (n, heldNote);
        }

        float offsetOf (int p) const            { return synth->params[p]->getValueObject()->getBlockModOffset(); }

        static constexpr int heldNote = 57;
        std::unique_ptr<MorvelAP> synth = makeSynth();
        AutoMod::Ptr lfo = synth->createMod (AutoMod::lfoType);
        juce::AudioBuffer<float> buffer { 2, block };
        juce::MidiBuffer midi;
    };

    float decibels (float gain)                 { return juce::Decibels::gainToDecibels (gain, -200.0f); }

    /** A held note played by the whole synthesiser on an audio thread of its own, one block at a
        time under the processor's callback lock, as a host plays it, until stopped.
    */
    class HeldNoteOnAudioThread
    {
    public:
        explicit HeldNoteOnAudioThread (MorvelAP& s) : synth (s)
        {
            midi.ensureSize (256);
            thread = std::thread ([this] { run(); });
        }

        ~HeldNoteOnAudioThread()                            { stop(); }

        void stop()
        {
            keepGoing = false;

            if (thread.joinable())
                thread.join();
        }

        /** Waits on the message thread until the audio thread has rendered more blocks. */
        bool waitForBlocks (int more)
        {
            const auto target = blocks.load() + more;
            return runMessageLoopUntil ([&] { return blocks.load() >= target; }, 30000);
        }

        /** From here on the blocks count towards the race's figures (peak, finiteness). */
        void startMeasuring()                               { measuring = true; }

        /** The RMS of the latest block: read it between waits, while the thread renders on. */
        float latestLevel() const noexcept                  { return level.load(); }

        float peak = 0.0f;
        bool allFinite = true;
        std::size_t allocations = 0;

    private:
        void renderBlock (bool first)
        {
            const juce::ScopedLock sl (synth.getCallbackLock());
            midi.clear();

            if (first)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);

            buffer.clear();
            synth.processBlock (buffer, midi);
        }

        void run()
        {
            renderBlock (true);

            // The held note settles (its attack, the sources' first outputs) before counting.
            for (int b = 0; b < 20; ++b)
                renderBlock (false);

            AllocationCounter counter;

            while (keepGoing.load())
            {
                renderBlock (false);

                if (measuring.load())
                {
                    for (int c = 0; c < buffer.getNumChannels(); ++c)
                    {
                        const auto* samples = buffer.getReadPointer (c);

                        for (int i = 0; i < buffer.getNumSamples(); ++i)
                        {
                            allFinite = allFinite && std::isfinite (samples[i]);
                            peak = std::max (peak, std::abs (samples[i]));
                        }
                    }
                }

                level = buffer.getRMSLevel (0, 0, buffer.getNumSamples());
                ++blocks;
            }

            allocations = counter.count();
        }

        MorvelAP& synth;
        juce::AudioBuffer<float> buffer { 2, voice_test::block };
        juce::MidiBuffer midi;
        std::atomic<bool> keepGoing { true }, measuring { false };
        std::atomic<int> blocks { 0 };
        std::atomic<float> level { 0.0f };
        std::thread thread;
    };
}

// A user links a source to one parameter after another while a note plays: each target gets
// its per-sample buffer on the message thread when its first link is published, while the
// audio thread renders the held note under the callback lock. The note plays on, finite and
// bounded, the audio thread allocates nothing, and with the links gone it sounds as loud as
// before (one oscillator sounds: three of one pitch sum by their phases, which a pitch link moves).
TEST (MorvelVoiceModulationBuffers, LinksMadeAndUnmadeWhileANotePlaysLeaveItPlayingWithoutAllocating)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    auto synth = makeSynth();
    playOneOscillator (*synth);      // its level does not hang on its phase (see there)
    auto lfo = synth->createMod (AutoMod::lfoType);
    runMessageLoopFor (20);

    HeldNoteOnAudioThread audio (*synth);
    ASSERT_TRUE (audio.waitForBlocks (40));
    const auto levelBefore = audio.latestLevel();
    ASSERT_GT (levelBefore, 1.0e-3f);

    audio.startMeasuring();

    // Every parameter the voices share, each a target for the first time in the first round.
    for (int round = 0; round < 2; ++round)
    {
        for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
        {
            lfo->addLink (synth->params[p], 0.5f);
            ASSERT_TRUE (audio.waitForBlocks (2)) << p;
            lfo->removeAllLinks();
            ASSERT_TRUE (audio.waitForBlocks (1)) << p;
        }
    }

    ASSERT_TRUE (audio.waitForBlocks (20));
    const auto levelAfter = audio.latestLevel();
    audio.stop();

    EXPECT_TRUE (audio.allFinite);
    EXPECT_LT (audio.peak, 4.0f);
    EXPECT_NEAR (decibels (levelAfter), decibels (levelBefore), 0.5f);

    if (AllocationCounter::isCounting())
        EXPECT_EQ (audio.allocations, 0u);

    // Every target that was linked has a buffer of its own now.
    for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
        EXPECT_TRUE (synth->params[p]->getValueObject()->voiceModBuffer.isPrepared()) << p;
}

// Each parameter the voices share is linked for a few blocks and unlinked between two blocks
// while a note is held: from the next block on, the voices hear the value unmodulated again
// (its offset is what the built-in sources alone give, as in an instrument never linked),
// and the note settles to the level it had before any link, and that of the same note never
// linked, within 0.5 dB.
TEST (MorvelVoiceModulationBuffers, AfterItsLastLinkGoesEveryValuePlaysUnmodulatedFromTheNextBlock)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    BlockPlayer linked (true), control (true);
    const auto before = linked.render (40, BlockPlayer::heldNote);
    ASSERT_GT (before, 1.0e-3f);
    EXPECT_NEAR (decibels (control.render (40, BlockPlayer::heldNote)), decibels (before), 0.01f);

    for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
    {
        linked.lfo->addLink (linked.synth->params[p], 0.5f);
        linked.render (4);
        control.render (4);
        linked.lfo->removeAllLinks();

        linked.render (1);
        control.render (1);

        // What moves other values keeps its own history: a link to the filter LFO's rate leaves
        // that LFO elsewhere in its cycle, so only the value that was linked is compared.
        ASSERT_NEAR (linked.offsetOf (p), control.offsetOf (p), 1.0e-6f) << p;

        // An envelope moves to its unmodulated level at its own pace.
        const auto settled = linked.render (10);
        ASSERT_NEAR (decibels (settled), decibels (control.render (10)), 0.5f) << p;
    }

    const auto after = linked.render (20);
    EXPECT_NEAR (decibels (after), decibels (before), 0.5f);
    EXPECT_NEAR (decibels (after), decibels (control.render (20)), 0.5f);
}

// The default sound's three oscillators play one pitch. A link that moves one of them in pitch
// leaves it at another point of its cycle than the others when it goes, so the held note sounds
// louder or quieter from then on, by design; the next note starts the oscillators together and
// sounds as a note never linked does.
TEST (MorvelVoiceModulationBuffers, APitchLinkMovesAnOscillatorsPhaseUntilTheNextNote)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    BlockPlayer linked (false), control (false);
    linked.render (40, BlockPlayer::heldNote);
    control.render (40, BlockPlayer::heldNote);

    const auto semi = MorvelVoice::firstSemiParam + 1 + 1;      // the second oscillator's
    linked.lfo->addLink (linked.synth->params[semi], 0.5f);
    linked.render (7);
    control.render (7);
    linked.lfo->removeAllLinks();
    linked.render (1);
    control.render (1);

    EXPECT_NEAR (linked.offsetOf (semi), control.offsetOf (semi), 1.0e-6f);
    EXPECT_NEAR (decibels (linked.playNewNote (20)), decibels (control.playNewNote (20)), 0.5f);
}

// The controls show the display voice's offsets while it plays, and none from the first block it
// no longer shows them: another voice, not playing, is shown, or its note has ended. (On the
// master the processor's own pass then writes the offsets of every linked value again: here
// the synthesiser is not the master, so what shows is the voices' alone.)
TEST (MorvelVoiceModulationBuffers, TheOffsetsShownGoBackToZeroInTheFirstBlockNoVoiceShowsThem)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    struct Case
    {
        const char* name;
        std::function<void (BlockPlayer&)> stopShowing;
    };

    const Case cases[] = {
        { "an idle voice is shown", [] (BlockPlayer& p) { p.synth->setDisplayVoice (5); p.render (1); } },
        { "the note has ended",     [] (BlockPlayer& p) { p.playNewNote (0); } },
    };

    const auto shown = [] (const BlockPlayer& player)
    {
        std::vector<int> moved;

        for (int p = 1; p <= MorvelVoice::numSharedParams; ++p)
            if (player.offsetOf (p) != 0.0f)
                moved.push_back (p);

        return moved;
    };

    const auto pitch = MorvelVoice::firstSemiParam + 1;
    const auto pan = (int) MorvelAP::panIndex;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockPlayer player (false);
        player.synth->setAsMasterProcessor (false);
        player.lfo->addLink (player.synth->params[pitch], 0.5f);
        player.lfo->addLink (player.synth->params[pan], 0.5f);
        runMessageLoopFor (20);

        player.render (20, BlockPlayer::heldNote);
        const auto whilePlaying = shown (player);
        ASSERT_NE (std::find (whilePlaying.begin(), whilePlaying.end(), pitch), whilePlaying.end());
        ASSERT_NE (std::find (whilePlaying.begin(), whilePlaying.end(), pan), whilePlaying.end());

        c.stopShowing (player);
        EXPECT_EQ (shown (player), std::vector<int>());

        // Shown again, they show again.
        player.synth->setDisplayVoice (0);
        player.render (20, BlockPlayer::heldNote);
        EXPECT_EQ (shown (player), whilePlaying);
    }
}

namespace MorvelVoiceModulationBuffersTestFile
{
    /** A source that never fills: value at both ends of its block and value + 0.25 between, so
        its output looks, at its ends, like another source's fill of value. It writes straight
        into the output it is given, which keeps whatever it held before of length.
    */
    class EndsAtValueMod : public AutoMod
    {
    public:
        explicit EndsAtValueMod (float v) : value (v)     { setModType (lfoType); }

        void process (ModState& state) override
        {
            state.setOutputLength (state.blockSize);
            const auto n = juce::jmin (state.blockSize, (int) state.output.size());
            std::fill_n (state.output.begin(), n, value + 0.25f);
            state.output.front() = state.output[(size_t) n - 1] = value;
        }

        const float value;
    };

    ADSRMod& shortEnvelope (AutoMod& source)
    {
        auto& envelope = dynamic_cast<ADSRMod&> (source);
        envelope.attack->setPlainValue (2.0f);
        envelope.decay->setPlainValue (2.0f);
        envelope.sustain->setPlainValue (60.0f);
        envelope.release->setPlainValue (30.0f);
        return envelope;
    }

    int slotOf (MorvelAP& synth, const AutoMod& source)
    {
        for (int i = 0; i < synth.modulation.getNumMods(); ++i)
            if (synth.modulation.getMod (i).get() == &source)
                return i;

        return -1;
    }

    /** A synthesiser and one voice of it, stepped block by block with its render caches on or off. */
    struct FillRig
    {
        explicit FillRig (bool cachesOn) : caches (cachesOn) {}

        void step (int numSamples)
        {
            const RenderCaches::ScopedSetting setting (caches);
            runOnAudioThread ([&] { voice.processModulation (numSamples); });
        }

        /** Voice parameter p's per-sample buffer as the voice left it, bit for bit. */
        std::vector<std::uint32_t> bufferOf (int p, int numSamples) const
        {
            const auto* samples = synth->params[p + 1]->getValueObject()->voiceModBuffer.data();
            std::vector<std::uint32_t> bits ((size_t) numSamples);
            std::transform (samples, samples + numSamples, bits.begin(), [] (float x) { return std::bit_cast<std::uint32_t> (x); });
            return bits;
        }

        const bool caches;
        std::unique_ptr<MorvelAP> synth = makeSynth();
        TestVoice voice { *synth, 0 };
    };

    /** One way a source's block of one value ends or moves while a note plays. */
    struct FillCase
    {
        const char* name;
        int target;                                             // the voice parameter compared
        std::function<void (FillRig&)> setUp;                   // links, before the note starts
        std::function<void (FillRig&, int block)> betweenBlocks;
        int blockWhereTheTargetVaries;                          // its buffer is not one value there
    };

    constexpr int detune = MorvelVoice::unisonDetuneParam, spread = MorvelVoice::unisonSpreadParam;

    void linkTo (MorvelAP& synth, AutoMod& source, int voiceParam, float depth)
    {
        synth.params[voiceParam + 1]->getValueObject()->prepareModulationBuffers();
        source.addLink (synth.params[voiceParam + 1], depth);
    }

    const FillCase fillCases[] = {
        { "two MIDI values summed, one of them moving between blocks", detune,
          [] (FillRig& rig)
          {
              linkTo (*rig.synth, *rig.synth->modulation.getMod (MidiMod::aftertouch, ModulationLists::midiList), detune, 0.5f);
              linkTo (*rig.synth, *rig.synth->modulation.getMod (MidiMod::velocity, ModulationLists::midiList), detune, 0.25f);
          },
          [] (FillRig& rig, int b) { rig.synth->modulation.setVoiceMidiInput (0, MidiMod::aftertouch, b < 3 ? 0.2f : b < 6 ? 0.7f : 0.0f); },
          -1 },
        { "a MIDI value added to an LFO's samples", spread,
          [] (FillRig& rig)
          {
              auto& filterLfo = dynamic_cast<WaveGenMod&> (*rig.synth->modulation.getMod (0));
              filterLfo.amp->setPlainValue (100.0f);
              linkTo (*rig.synth, filterLfo, spread, 0.5f);
              linkTo (*rig.synth, *rig.synth->modulation.getMod (MidiMod::aftertouch, ModulationLists::midiList), spread, 0.5f);
          },
          [] (FillRig& rig, int b) { rig.synth->modulation.setVoiceMidiInput (0, MidiMod::aftertouch, b < 4 ? 0.3f : 0.9f); },
          0 },
        { "an envelope that leaves its sustain and starts again", MorvelVoice::voiceGainParam,
          [] (FillRig& rig) { shortEnvelope (*rig.synth->modulation.getMod (1)); },
          [] (FillRig& rig, int b)
          {
              if (b == 4)
                  rig.synth->modulation.stopVoice (0, true, 0.0f);

              if (b == 9)
                  rig.voice.start (64, 0.5f);
          },
          4 },
        { "a sustaining envelope's slot given to a source that writes its own samples", detune,
          [] (FillRig& rig)
          {
              auto envelope = rig.synth->createMod (AutoMod::adsrType);
              linkTo (*rig.synth, shortEnvelope (*envelope), detune, 0.5f);
          },
          [] (FillRig& rig, int b)
          {
              if (b != 4)
                  return;

              auto& lists = rig.synth->modulation;
              auto* envelope = lists.getMod (lists.getNumMods() - 1).get();
              const auto sustain = dynamic_cast<ADSRMod&> (*envelope).sustainLevel.load();
              lists.setSourceMaker (AutoMod::lfoType, [sustain] { return AutoMod::Ptr (new EndsAtValueMod (sustain)); });
              lists.setModType (slotOf (*rig.synth, *envelope), AutoMod::lfoType);
              linkTo (*rig.synth, *lists.getMod (lists.getNumMods() - 1), detune, 0.5f);
          },
          4 },
    };
}

// A source that renders one value a block (a MIDI value, a sustaining envelope) fills its state,
// and its links add that one number to every sample. Whatever the value does from block to block
// (moves, adds to another source's samples, gives way to an envelope's release, or to a source
// that writes samples of its own into the same state), every block's buffer holds, bit for bit,
// what the plain render's per-sample multiply-add writes.
TEST (MorvelVoiceModulationBuffers, LinksOfSourcesHoldingOneValueWriteWhatThePlainRenderWrites)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    for (const auto& c : fillCases)
    {
        SCOPED_TRACE (c.name);
        FillRig cached (true), plain (false);

        for (auto* rig : { &cached, &plain })
        {
            c.setUp (*rig);
            runMessageLoopFor (20);
            rig->voice.start (60, 0.8f);
        }

        for (int b = 0; b < 14; ++b)
        {
            for (auto* rig : { &cached, &plain })
            {
                c.betweenBlocks (*rig, b);
                rig->step (block);
            }

            const auto samples = cached.bufferOf (c.target, block);
            ASSERT_EQ (samples, plain.bufferOf (c.target, block)) << "block " << b;

            if (b == c.blockWhereTheTargetVaries)
                EXPECT_NE (std::count (samples.begin(), samples.end(), samples.front()), block) << "block " << b;
        }
    }
}

namespace MorvelVoiceModulationBuffersTestFile
{
    /** A synthesiser playing one held note through its own blocks (the voices' block numbers
        move on, so what the voices share is worked out once per block), with an LFO that the
        cases link, unlink, disable and enable between two blocks.
    */
    struct HeldNoteRig
    {
        HeldNoteRig()
        {
            lfo = synth->createMod (AutoMod::lfoType);
            auto& wave = dynamic_cast<WaveGenMod&> (*lfo);
            wave.amp->setPlainValue (100.0f);
            wave.freq->setPlainValue (3.0f);
            synth->params[target]->getValueObject()->prepareModulationBuffers();
            runMessageLoopFor (20);
        }

        /** Plays numBlocks blocks (the note starts in the first one played). */
        void play (int numBlocks)
        {
            synth_render::play (*synth, numBlocks, block, [this] (int, juce::MidiBuffer& midi)
            {
                if (! started)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);

                started = true;
            });
        }

        /** "Unison Detune" as the voice playing the note played it in the last block. */
        float playedDetune() const
        {
            for (int v = 0; v < synth->getNumVoices(); ++v)
                if (auto* voice = synth->getVoice (v); voice->isActive())
                    return voice->getModulatedValue (MorvelVoice::unisonDetuneParam);

            ADD_FAILURE() << "no voice plays the note";
            return 0.0f;
        }

        /** Whether the last block's detune is away from where it rests by more than a rounding
            step (the LFO moves it by a quarter of its range at the most).
        */
        bool detuneMoved() const
        {
            return std::abs (playedDetune() - resting) > 1.0e-4f * (1.0f + std::abs (resting));
        }

        static constexpr int target = MorvelAP::unisonDetuneIndex;
        std::unique_ptr<MorvelAP> synth = makeSynth();
        const float resting = synth->params[target]->getPlainValue();
        AutoMod::Ptr lfo;
        bool started = false;
    };

    /** One change made to the LFO between two blocks of a held note. */
    struct PlanCase
    {
        const char* name;
        std::function<void (HeldNoteRig&)> setUp;       // before the note
        std::function<void (HeldNoteRig&)> change;      // between two blocks
        bool movesBefore, movesAfter;
    };

    void linkLfo (HeldNoteRig& rig)     { rig.lfo->addLink (rig.synth->params[HeldNoteRig::target], 0.5f); }

    const PlanCase planCases[] = {
        { "a link made", [] (HeldNoteRig&) {}, linkLfo, false, true },
        { "its link removed", linkLfo, [] (HeldNoteRig& rig) { rig.lfo->removeLink (0); }, true, false },
        { "its link's depth set to 0", linkLfo, [] (HeldNoteRig& rig) { rig.lfo->setLinkScalar (0, 0.0f); }, true, false },
        { "the linked source disabled", linkLfo, [] (HeldNoteRig& rig) { rig.lfo->setEnabled (false); }, true, false },
        { "the linked source enabled",
          [] (HeldNoteRig& rig) { linkLfo (rig); rig.lfo->setEnabled (false); },
          [] (HeldNoteRig& rig) { rig.lfo->setEnabled (true); }, false, true },
        { "the linked source made an empty slot in place",
          linkLfo, [] (HeldNoteRig& rig) { rig.lfo->setModType (AutoMod::emptySlotType); }, true, false },
    };
}

// What a voice renders and which links move its values are worked out once per block for every
// voice, not at every voice's block: a link made, removed or set to no depth, and a source
// disabled, enabled or emptied while a note is held are heard from the very next block (a
// disabled or emptied source changes no published lists).
TEST (MorvelVoiceModulationBuffers, LinkAndSourceChangesDuringAHeldNoteAreHeardFromTheNextBlock)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    for (const bool caches : { true, false })
    {
        const RenderCaches::ScopedSetting setting (caches);

        for (const auto& c : planCases)
        {
            SCOPED_TRACE (std::string (c.name) + (caches ? "" : ", caches off"));
            HeldNoteRig rig;
            c.setUp (rig);
            runMessageLoopFor (20);

            rig.play (8);
            ASSERT_EQ (rig.detuneMoved(), c.movesBefore) << rig.playedDetune() << " resting at " << rig.resting;

            c.change (rig);
            rig.play (1);
            EXPECT_EQ (rig.detuneMoved(), c.movesAfter) << rig.playedDetune() << " resting at " << rig.resting;
        }
    }
}

// With the render caches on, an LFO linked to nothing only moves its phase on in a voice that is
// not shown; turned off mid-note, the next block renders it there as the plain render does.
TEST (MorvelVoiceModulationBuffers, AnUnlinkedLfoOfAVoiceNotShownRendersOnceTheCachesGoOff)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    const RenderCaches::ScopedSetting on (true);
    HeldNoteRig rig;
    int block = 0;
    const auto play = [&rig, &block] (int numBlocks)
    {
        synth_render::play (*rig.synth, numBlocks, voice_test::block, [&block] (int, juce::MidiBuffer& midi)
        {
            // Two notes: the second one's voice is the one shown.
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (block == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0);

            ++block;
        });
    };

    const auto& snap = rig.synth->modulation.getPublished();
    const auto* entry = &snap.lists[ModulationLists::modList].back();
    ASSERT_EQ (entry->source, rig.lfo.get());

    play (6);
    auto notShown = -1;

    for (int v = 0; v < rig.synth->getNumVoices(); ++v)
        if (rig.synth->getVoice (v)->isActive() && v != rig.synth->getDisplayVoiceIndex())
            notShown = v;

    ASSERT_GE (notShown, 0);
    const auto* state = snap.voiceState (*entry, notShown);
    ASSERT_NE (state, nullptr);
    const auto skipped = state->output;

    play (1);
    ASSERT_EQ (state->output, skipped);

    RenderCaches::setEnabled (false);
    play (1);
    EXPECT_NE (state->output, skipped);
}

namespace MorvelVoiceModulationBuffersTestFile
{
    constexpr int halfBlocks = 7;

    /** A chord whose voices a case makes alike or different within its blocks. */
    struct ChordCase
    {
        const char* name;
        std::function<void (MorvelAP&)> setUp;                  // before the first block
        std::function<void (int, juce::MidiBuffer&)> midi;      // each block's MIDI
        std::function<void (MorvelAP&)> halfway = {};           // on the message thread, between the render's halves
    };

    void strikeTogether (int b, juce::MidiBuffer& midi, float velocity2)
    {
        if (b == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 48, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 55, velocity2), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
        }
    }

    void linkCutoffLfo (MorvelAP& synth)
    {
        auto lfo = synth.createMod (AutoMod::lfoType);
        dynamic_cast<WaveGenMod&> (*lfo).amp->setPlainValue (100.0f);
        dynamic_cast<WaveGenMod&> (*lfo).freq->setPlainValue (7.0f);
        synth.params[MorvelAP::filterFreqIndex]->setPlainValue (900.0f);
        lfo->addLink (synth.params[MorvelAP::filterFreqIndex], 0.3f);
        lfo->addLink (synth.params[MorvelAP::unisonDetuneIndex], 0.4f);
    }

    const ChordCase chordCases[] = {
        { "struck together", linkCutoffLfo, [] (int b, juce::MidiBuffer& m) { strikeTogether (b, m, 0.8f); } },
        { "struck apart: their LFOs in other phases", linkCutoffLfo, [] (int b, juce::MidiBuffer& m)
          {
              if (b == 0 || b == 3 || b == 7)
                  m.addEvent (juce::MidiMessage::noteOn (1, 48 + 7 * b, 0.8f), 0);
          } },
        { "with other velocities, linked", [] (MorvelAP& synth)
          {
              linkCutoffLfo (synth);
              synth.modulation.getMod (MidiMod::velocity, ModulationLists::midiList)->addLink (synth.params[MorvelAP::unisonDetuneIndex], 0.5f);
          },
          [] (int b, juce::MidiBuffer& m) { strikeTogether (b, m, 0.3f); } },
        { "split by a note within the block", linkCutoffLfo, [] (int b, juce::MidiBuffer& m)
          {
              strikeTogether (b, m, 0.8f);

              if (b == 5 || b == 9)
                  m.addEvent (juce::MidiMessage::noteOn (1, 60 + b, 0.8f), 23);
          } },
        { "split by a pitch bend after their sustain moved", [] (MorvelAP& synth)
          {
              // Without the filter LFO, and with both envelopes sustaining soon, every link holds one value.
              synth.modulation.getMod (0)->setEnabled (false);

              for (int k : { 1, 2 })
              {
                  auto& envelope = dynamic_cast<ADSRMod&> (*synth.modulation.getMod (k));
                  envelope.attack->setPlainValue (2.0f);
                  envelope.decay->setPlainValue (2.0f);
              }
          },
          [] (int b, juce::MidiBuffer& m)
          {
              strikeTogether (b, m, 0.8f);

              if (b == halfBlocks)
                  m.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 64), 100);
          },
          [] (MorvelAP& synth) { dynamic_cast<ADSRMod&> (*synth.modulation.getMod (1)).sustain->setPlainValue (35.0f); } },
        { "a link made while they play", [] (MorvelAP& synth) { synth.params[MorvelAP::filterFreqIndex]->setPlainValue (900.0f); },
          [] (int b, juce::MidiBuffer& m) { strikeTogether (b, m, 0.8f); }, linkCutoffLfo },
    };
}

// The voices of a block that apply the same links take the buffers the first of them wrote:
// whatever makes one voice's links bring something else (another phase of an LFO, another
// velocity, a block split by a note or a pitch bend, new links) leaves the chord as the plain
// render plays it.
TEST (MorvelVoiceModulationBuffers, VoicesOfABlockApplyTheirLinksAsThePlainRenderDoes)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    for (const auto& c : chordCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> renders[2];

        for (const auto caches : { true, false })
        {
            const RenderCaches::ScopedSetting setting (caches);
            auto synth = makeSynth();
            c.setUp (*synth);
            runMessageLoopFor (20);

            auto& render = renders[caches ? 0 : 1];
            render = synth_render::play (*synth, halfBlocks, block, c.midi);

            if (c.halfway != nullptr)
            {
                c.halfway (*synth);
                runMessageLoopFor (20);
            }

            const auto rest = synth_render::play (*synth, halfBlocks, block, [&c] (int b, juce::MidiBuffer& m) { c.midi (b + halfBlocks, m); });
            render.insert (render.end(), rest.begin(), rest.end());
        }

        ASSERT_GT (*std::max_element (renders[0].begin(), renders[0].end()), 1.0e-3f) << "the chord is silent";
        EXPECT_EQ (renders[0], renders[1]);
    }
}

// The voice shown takes the values of the voice before it like any other voice of its block,
// and goes on to show its offsets: every control shows after every block what it shows when the
// plain render plays the chord, with the mod wheel down and up.
TEST (MorvelVoiceModulationBuffers, TheVoiceShownShowsTheOffsetsThePlainRenderShows)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    for (const auto& c : chordCases)
    {
        for (const auto wheel : { 0.0f, 0.6f })
        {
            SCOPED_TRACE (juce::String (c.name) + ", wheel " + juce::String (wheel));
            auto moved = false;

            const auto [cached, plain] = renderWithAndWithoutCaches ([&]
            {
                auto synth = makeSynth();
                c.setUp (*synth);
                synth->params[MorvelAP::modWheelIndex]->getValueObject()->storeNormalisedValue (wheel);
                runMessageLoopFor (20);

                std::vector<std::uint32_t> offsets;
                const auto record = [&] (int)
                {
                    for (auto* param : synth->params)
                    {
                        const auto offset = param->getValueObject()->getBlockModOffset();
                        moved = moved || offset != 0.0f;
                        offsets.push_back (std::bit_cast<std::uint32_t> (offset));
                    }
                };

                synth_render::play (*synth, halfBlocks, block, c.midi, record);

                if (c.halfway != nullptr)
                {
                    c.halfway (*synth);
                    runMessageLoopFor (20);
                }

                synth_render::play (*synth, halfBlocks, block, [&c] (int b, juce::MidiBuffer& m) { c.midi (b + halfBlocks, m); }, record);
                return offsets;
            });

            ASSERT_TRUE (moved) << "no control shows an offset";
            EXPECT_EQ (cached, plain);
        }
    }
}

namespace MorvelVoiceModulationBuffersTestFile
{
    /** A source that holds one value a block and, as each voice renders it, moves a value the
        voices read afterwards (through move, given how many times it rendered before): what a
        voice plays then differs from what the voice before it in the same block played.
    */
    class MovesBetweenVoicesMod : public AutoMod
    {
    public:
        explicit MovesBetweenVoicesMod (std::function<void (int)> m) : move (std::move (m))   { setModType (lfoType); }

        void process (ModState& state) override
        {
            move (renders++);
            state.fillOutput (*this, 0.5f, state.blockSize);
        }

    private:
        std::function<void (int)> move;
        int renders = 0;
    };

    /** A value moved between two voices of one block. */
    struct BetweenVoicesCase
    {
        const char* name;
        int valueIndex;             // the processor's parameter moved
        float wheel, cutoff;        // the mod wheel and the cutoff from the start (proportions)
    };

    const BetweenVoicesCase betweenVoicesCases[] = {
        { "the mod wheel", MorvelAP::modWheelIndex, 0.0f, 0.3f },
        { "the cutoff the mod wheel opens", MorvelAP::filterFreqIndex, 0.6f, 0.3f },
        { "a linked value", MorvelAP::unisonDetuneIndex, 0.0f, 0.3f },
    };

    /** Every voice's values after every block (their bits), and the samples, of three notes
        struck together with the case's value moved at each voice's render.
    */
    std::vector<std::uint32_t> playMovedBetweenVoices (const BetweenVoicesCase& c)
    {
        auto synth = makeSynth();
        auto* moved = synth->params[c.valueIndex]->getValueObject();
        synth->params[MorvelAP::modWheelIndex]->getValueObject()->storeNormalisedValue (c.wheel);
        synth->params[MorvelAP::filterFreqIndex]->getValueObject()->storeNormalisedValue (c.cutoff);

        synth->modulation.setSourceMaker (AutoMod::lfoType, [moved]
        {
            return AutoMod::Ptr (new MovesBetweenVoicesMod ([moved] (int k) { moved->storeNormalisedValue (0.2f + 0.15f * (float) (k % 4)); }));
        });

        auto source = synth->createMod (AutoMod::lfoType);
        linkTo (*synth, *source, detune, 0.5f);
        runMessageLoopFor (20);

        std::vector<std::uint32_t> played;
        const auto samples = synth_render::play (*synth, 8, block, [] (int b, juce::MidiBuffer& m) { strikeTogether (b, m, 0.8f); },
                                                 [&] (int)
        {
            for (int v = 0; v < synth->getNumVoices(); ++v)
                if (const auto* voice = synth->getVoice (v); voice->isActive())
                    for (int p = 0; p < MorvelVoice::numSharedParams; ++p)
                        played.push_back (std::bit_cast<std::uint32_t> (voice->getModulatedValue (p)));
        });

        for (auto x : samples)
            played.push_back (std::bit_cast<std::uint32_t> (x));

        return played;
    }
}

// The later voices of a block take the values the voice before them moved, while they move them
// alike: a voice that finds the mod wheel, the cutoff it opens or a linked value's proportion
// elsewhere than the voice before it did plays its values as the plain render plays them.
TEST (MorvelVoiceModulationBuffers, AVoiceThatFindsAValueMovedSinceTheVoiceBeforePlaysItsOwnValues)
{
    using namespace MorvelVoiceModulationBuffersTestFile;

    for (const auto& c : betweenVoicesCases)
    {
        SCOPED_TRACE (c.name);
        const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return playMovedBetweenVoices (c); });

        ASSERT_FALSE (plain.empty());
        EXPECT_EQ (cached, plain);
    }
}
