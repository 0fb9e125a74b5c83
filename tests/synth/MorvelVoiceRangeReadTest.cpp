// A voice converts its parameters' proportions with the ranges other threads edit: it reads each
// set whole, follows the newest one, and a set it is converting with is never freed under it.

#include "support/AudioThread.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "synth/VoiceTestSupport.h"

using namespace voice_test;

namespace
{
    using RangeSet = ParameterValueObject::RangeSet;
    using Range = ParameterValueObject::Range;

    constexpr int probedParam = MorvelVoice::unisonGravityParam;     // read only through the voice's values
    constexpr float proportion = 0.25f;

    ParameterValueObject& sharedValue (MorvelAP& synth, int voiceParam)
    {
        return *synth.params[voiceParam + 1]->getValueObject();
    }

    /** One of two whole sets: the plain units over 0..100, or the beat units over 200..400. */
    void publishSet (ParameterValueObject& vo, bool second)
    {
        vo.editRanges ([second] (RangeSet& r)
        {
            r.unq.scaleRange = Range (0.0f, 100.0f);
            r.beat.available = true;
            r.beat.scaleRange = Range (200.0f, 400.0f);
            r.mode = second ? ParameterValueObject::beatMode : ParameterValueObject::unqMode;
        });
    }

    float plainIn (bool second)
    {
        return second ? Range (200.0f, 400.0f).convertFrom0to1 (proportion)
                      : Range (0.0f, 100.0f).convertFrom0to1 (proportion);
    }

    //==============================================================================
    /** What a mapping that watches its own life saw. */
    struct ProbeState
    {
        std::atomic<int> live { 0 };         // mapping copies alive
        std::atomic<bool> armed { false };
        std::atomic<int> liveAfterReplacement { -1 };
        ParameterValueObject* valueObject = nullptr;
    };

    /** A linear custom mapping that counts its copies. Armed, its next call has another thread
        replace the ranges and collect the replaced sets twice, then notes how many copies live.
    */
    struct ProbeMapping
    {
        explicit ProbeMapping (ProbeState& s) : state (&s)     { state->live.fetch_add (1); }
        ProbeMapping (const ProbeMapping& other) : state (other.state) { state->live.fetch_add (1); }
        ProbeMapping& operator= (const ProbeMapping&) = delete;
        ~ProbeMapping()                                         { state->live.fetch_sub (1); }

        float operator() (float start, float end, float x) const
        {
            auto* s = state;     // this copy may be freed by the replacement below

            if (s->armed.exchange (false))
            {
                std::thread editor ([s]
                {
                    s->valueObject->editRanges ([] (RangeSet& r)
                    {
                        r.unq.scaleRange = Range (0.0f, 100.0f);
                        r.unq.customMapping = false;
                    });

                    s->valueObject->collectRetiredRanges();
                    s->valueObject->collectRetiredRanges();
                });

                editor.join();
                s->liveAfterReplacement.store (s->live.load());
            }

            return start + (end - start) * x;
        }

        ProbeState* state;
    };

    //==============================================================================
    /** A voice playing one held note, rendered on its own or by the processor's blocks (its
        voices read their ranges through readers the processor opens per block).
    */
    class Player
    {
    public:
        Player (MorvelAP& s, bool throughProcessor) : synth (s), viaProcessor (throughProcessor)
        {
            if (! viaProcessor)
                voice = std::make_unique<TestVoice> (synth, 0);
        }

        void startNote()
        {
            if (viaProcessor)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else
                voice->start (60, 0.8f);
        }

        /** One block; call on the audio thread. */
        void renderBlock()
        {
            const juce::ScopedLock sl (synth.getCallbackLock());

            if (! viaProcessor)
            {
                voice->processModulation (block);
                return;
            }

            buffer.clear();
            synth.processBlock (buffer, midi);
            midi.clear();
        }

        /** The value of voice parameter p as the playing voice plays it (NaN: no voice plays). */
        float valueOf (int p) const
        {
            if (! viaProcessor)
                return voice->getModulatedValue (p);

            for (int i = 0; i < synth.getNumVoices(); ++i)
                if (auto* v = synth.getVoice (i); v != nullptr && v->isActive())
                    return v->getModulatedValue (p);

            return std::numeric_limits<float>::quiet_NaN();
        }

    private:
        MorvelAP& synth;
        const bool viaProcessor;
        std::unique_ptr<TestVoice> voice;
        juce::AudioBuffer<float> buffer { 2, block };
        juce::MidiBuffer midi;
    };

    class MorvelVoiceRanges : public ::testing::TestWithParam<bool> {};
}


//==============================================================================
TEST_P (MorvelVoiceRanges, ASetBeingConvertedOutlivesItsReplacementAndCollection)
{
    ProbeState probe;      // outlives the synthesiser and every copy of the mapping
    auto synth = makeSynth();
    Player player (*synth, GetParam());
    auto& vo = sharedValue (*synth, probedParam);
    probe.valueObject = &vo;

    vo.editRanges ([&probe] (RangeSet& r)
    {
        r.mode = ParameterValueObject::unqMode;
        r.unq.scaleRange = Range (0.0f, 100.0f, ProbeMapping (probe),
                                  [] (float start, float end, float v) { return (v - start) / (end - start); });
        r.unq.customMapping = true;
    });

    vo.collectRetiredRanges();
    vo.collectRetiredRanges();
    ASSERT_EQ (probe.live.load(), 1) << "only the published set holds the mapping";

    vo.storeNormalisedValue (proportion);
    player.startNote();
    probe.armed = true;

    runOnAudioThread ([&] { player.renderBlock(); });

    ASSERT_FALSE (probe.armed.load()) << "the voice converted with the mapping";
    EXPECT_EQ (probe.liveAfterReplacement.load(), 1) << "the set the voice converted with was freed during the conversion";

    // The next block converts with the replacement.
    runOnAudioThread ([&] { player.renderBlock(); });

    EXPECT_EQ (player.valueOf (probedParam), Range (0.0f, 100.0f).convertFrom0to1 (proportion));
}

TEST_P (MorvelVoiceRanges, ReadsWholeRangesWhileAnotherThreadReplacesThem)
{
    auto synth = makeSynth();
    Player player (*synth, GetParam());
    auto& vo = sharedValue (*synth, probedParam);

    publishSet (vo, false);
    vo.storeNormalisedValue (proportion);
    player.startNote();

    std::atomic<bool> stop { false };
    std::atomic<int> edits { 0 };

    // Another thread swaps the unit and range back and forth and frees what it replaced.
    std::thread editor ([&]
    {
        for (bool second = true; ! stop.load(); second = ! second)
        {
            publishSet (vo, second);
            vo.collectRetiredRanges();
            edits.fetch_add (1);
        }
    });

    int blocks = 0, wrong = 0;
    float firstWrong = 0.0f;

    runOnAudioThread ([&]
    {
        // At least 1000 blocks and 500 replacements; bounded either way.
        for (; blocks < 200000 && (blocks < 1000 || edits.load() < 500); ++blocks)
        {
            player.renderBlock();
            const auto v = player.valueOf (probedParam);

            if (v != plainIn (false) && v != plainIn (true) && wrong++ == 0)
                firstWrong = v;
        }
    });

    stop = true;
    editor.join();

    EXPECT_EQ (wrong, 0) << "first value of no published set: " << firstWrong << " (" << blocks << " blocks)";

    // Once the edits stop, the next block plays the last set published.
    for (const bool second : { true, false })
    {
        publishSet (vo, second);
        runOnAudioThread ([&] { player.renderBlock(); });
        EXPECT_EQ (player.valueOf (probedParam), plainIn (second));
    }

    vo.collectRetiredRanges();
    vo.collectRetiredRanges();
}

INSTANTIATE_TEST_SUITE_P (VoiceAloneOrProcessorBlock, MorvelVoiceRanges, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? std::string ("ProcessorBlock") : std::string ("VoiceAlone"); });
