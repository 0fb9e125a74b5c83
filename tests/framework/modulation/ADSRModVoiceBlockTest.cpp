// The voices of one block whose envelopes run from the same place (a chord struck together) take
// the first voice's samples; a voice that differs from the one before it in anything its block is
// worked out from plays, sample for sample and state for state, as the plain render plays it.

#include <gtest/gtest.h>

#include "core/dsp/RenderCaches.h"
#include "framework/modulation/ADSRMod.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace ADSRModVoiceBlockTestFile
{
namespace
{
    using State = AutoMod::ModState;

    /** Where both voices start: a stage, a time in it, and a gate that keeps them there. */
    struct Start
    {
        int stage;
        float time;
        float gate;             // 1 holds attack and decay, 0 holds the release
        float releaseLevel = 0.6f;
    };

    constexpr Start inAttack { ADSRMod::attackStage, 3.0f, 1.0f }, inDecay { ADSRMod::decayStage, 5.0f, 1.0f },
                    inRelease { ADSRMod::releaseStage, 7.0f, 0.0f }, attackEndingInTheBlock { ADSRMod::attackStage, 28.5f, 1.0f };

    /** One way the second voice of a block differs from the first, made between their renders. */
    struct VoiceCase
    {
        const char* name;
        Start start;
        std::function<void (ADSRMod&, State& second)> between;
    };

    const VoiceCase voiceCases[] = {
        { "nothing (the second voice takes the first one's block)", inAttack, [] (ADSRMod&, State&) {} },
        { "nothing, in the release", inRelease, [] (ADSRMod&, State&) {} },
        { "the stage", inAttack, [] (ADSRMod&, State& s) { s.stage = ADSRMod::decayStage; } },
        { "the time in the stage", inDecay, [] (ADSRMod&, State& s) { s.time += 0.25f; } },
        { "the release level", inRelease, [] (ADSRMod&, State& s) { s.releaseLevel = 0.3f; } },
        { "the block length", inAttack, [] (ADSRMod&, State& s) { s.blockSize = 96; } },
        { "the sample rate", inAttack, [] (ADSRMod& e, State&) { e.setSampleRate (44100); } },
        { "the attack", inAttack, [] (ADSRMod& e, State&) { e.attackMs.store (20.0f); } },
        { "the decay", inDecay, [] (ADSRMod& e, State&) { e.decayMs.store (25.0f); } },
        { "the release", inRelease, [] (ADSRMod& e, State&) { e.releaseMs.store (35.0f); } },
        { "the sustain", inDecay, [] (ADSRMod& e, State&) { e.sustainLevel.store (0.2f); } },
        { "the attack's slope", inAttack, [] (ADSRMod& e, State&) { e.attackSlope->setPlainValue (60.0f); } },
        { "the decay's slope", inDecay, [] (ADSRMod& e, State&) { e.decaySlope->setPlainValue (-60.0f); } },
        { "the release's slope", inRelease, [] (ADSRMod& e, State&) { e.releaseSlope->setPlainValue (60.0f); } },
        { "whether it decays", attackEndingInTheBlock, [] (ADSRMod& e, State&) { e.hasDecay.store (false); } },
    };

    /** Every sample and where each voice's state stands after each block, as bits. */
    std::vector<std::uint32_t> playTwoVoices (const VoiceCase& c, bool caches)
    {
        const RenderCaches::ScopedSetting setting (caches);

        ADSRMod env;
        env.setSampleRate (48000);
        env.attack->setPlainValue (30.0f);
        env.decay->setPlainValue (40.0f);
        env.release->setPlainValue (50.0f);
        env.sustain->setPlainValue (50.0f);

        State::Ptr first (new State()), second (new State());
        env.addState (first.get());
        env.addState (second.get());

        for (auto* s : { first.get(), second.get() })
        {
            s->active = true;
            s->stage = c.start.stage;
            s->time = c.start.time;
            s->inputLevel = c.start.gate;
            s->releaseLevel = c.start.releaseLevel;
            s->blockSize = 128;
            s->setOutputLength (128);
            s->setLastOutput (c.start.releaseLevel);
        }

        std::vector<std::uint32_t> played;
        const auto note = [&played] (const State& s)
        {
            for (auto x : s.output)
                played.push_back (std::bit_cast<std::uint32_t> (x));

            played.push_back ((std::uint32_t) s.stage);
            played.push_back (std::bit_cast<std::uint32_t> (s.time));
            played.push_back (s.active ? 1u : 0u);
        };

        for (std::uint64_t block = 1; block <= 4; ++block)
        {
            env.processVoice (*first, block);

            if (block == 1)
                c.between (env, *second);

            env.processVoice (*second, block);
            note (*first);
            note (*second);
        }

        return played;
    }
}
}

TEST (ADSRModVoiceBlock, EveryVoicePlaysAsThePlainRenderWhateverItSharesWithTheVoiceBefore)
{
    using namespace ADSRModVoiceBlockTestFile;

    for (const auto& c : voiceCases)
    {
        const auto plain = playTwoVoices (c, false);
        ASSERT_EQ (playTwoVoices (c, true), plain) << c.name;
    }
}
