/*
 * Checks what an audio follower writes into a linked parameter's per-sample modulation input, and
 * how it picks its channel and restores its settings. Several cases pass a buffer of known levels
 * to processAudio with a single link and read the result back from the target's modInput. The
 * step's hold is tested one level lower, through render and a Follower state that carries on from
 * block to block. The last case renders nothing and compares a follower with a copy loaded from
 * its saved state.
 */
#include "framework/modulation/AudioMod.h"
#include "framework/modulation/SourceTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** A target parameter that takes audio-rate modulation. */
    struct Target
    {
        Target()
        {
            // The buffers have to be prepared before they can be cleared. Clearing the full
            // maxModSamples means whatever a test finds in modInput was put there by the follower.
            vo->sampleModEnabled = true;
            vo->prepareModulationBuffers();
            vo->clearModulationBuffer (ParameterValueObject::maxModSamples);
        }

        MidiParam param { "Target", { 0.0f, 1.0f } };
        // Members are initialised in the order declared: vo is fetched from param, and link is
        // built from vo, so the three must stay in this order.
        ParameterValueObject* vo = param.getValueObject();
        AutoMod::ResolvedLink link { vo, 1.0f, false };
    };

    // Makes one channel per level, filled with that constant, so the value found in the output
    // tells which channel was read.
    juce::AudioBuffer<float> channelsOf (std::initializer_list<float> levels, int numSamples)
    {
        juce::AudioBuffer<float> buffer ((int) levels.size(), numSamples);
        int c = 0;

        for (auto level : levels)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c++), level, numSamples);

        return buffer;
    }
}

TEST (AudioMod, WithoutSpeedOrStepTheSignalPassesThrough)
{
    for (const bool bipolar : { true, false })
    {
        AudioMod follower;
        // At depth 100 the signal arrives unscaled, so the input samples themselves serve as the
        // expected values.
        follower.depth->setPlainValue (100.0f);
        follower.rangeParam->setValue (bipolar ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (2, 256);

        for (int i = 0; i < 256; ++i)
            buffer.setSample (0, i, 0.8f * (float) std::sin (i * 0.1));

        Target target;
        follower.processAudio (buffer, 48000.0, 120.0, nullptr, &target.link, 1);

        for (int i = 0; i < 256; ++i)
        {
            const auto x = buffer.getSample (0, i);
            // Bipolar keeps the sign and unipolar rectifies: a sample of -0.8 is expected as -0.8
            // in the first pass and as 0.8 in the second.
            ASSERT_FLOAT_EQ (target.vo->modInput[(size_t) i], bipolar ? x : std::abs (x)) << i;
        }

        EXPECT_TRUE (target.vo->modOutputValid.load());
        EXPECT_TRUE (follower.displayValid.load());
    }
}

TEST (AudioMod, AQuarterBeatStepHolds6000SamplesAt120BpmAnd48kHz)
{
    AudioMod follower;
    // A beat at 120 BPM lasts 500 ms, so a quarter of it is 125 ms, or 6000 samples at 48 kHz.
    follower.step->setPlainValue (0.25f);

    AudioMod::Follower state;
    juce::AudioBuffer<float> buffer (1, 1000);
    int t = 0;

    // t is shared by all runs, so the ramp goes on across blocks and sample n, counted from 0,
    // holds (n + 1) / 20000.
    auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 1000; ++i)
                buffer.setSample (0, i, (float) ++t / 20000.0f);     // a rising ramp

            follower.render (buffer, 48000.0, 120.0, nullptr, state, nullptr, 0);
        }
    };

    // Six blocks cover samples 0 to 5999, exactly one step, so the next value is taken at the
    // first sample of the seventh block.
    run (6);
    EXPECT_FLOAT_EQ (state.heldValue, 1.0f / 20000.0f);        // still the first sample
    run (1);
    EXPECT_FLOAT_EQ (state.heldValue, 6001.0f / 20000.0f);     // taken again at sample 6000
}

TEST (AudioMod, LogModeMapsMinus20DecibelsToThreeQuarters)
{
    AudioMod follower;
    follower.logMode->setPlainValue (1.0f);
    follower.depth->setPlainValue (100.0f);

    // An amplitude of 0.1 is 20 * log10 (0.1) = -20 dB.
    auto buffer = channelsOf ({ 0.1f }, 16);
    Target target;
    follower.processAudio (buffer, 48000.0, 120.0, nullptr, &target.link, 1);

    EXPECT_NEAR (target.vo->modInput[0], 0.75f, 1.0e-5f);
    EXPECT_NEAR (follower.peakLevel.load(), 0.75f, 1.0e-5f);
}

TEST (AudioMod, SourceIndexBeyondTheListSelectsTheLastAndAnEmptyListReadsChannelZero)
{
    auto buffer = channelsOf ({ 0.1f, 0.2f, 0.3f, 0.4f }, 64);
    // The first field is the channel: entry 0 reads channel 0 (0.1) and entry 1 reads channel 2
    // (0.3).
    const std::vector<AudioMod::SourceEntry> sources { { 0, false, nullptr }, { 2, false, nullptr } };

    // With two entries, index 7 falls back to entry 1 and gives 0.3. With no entries there is
    // nothing to fall back to, and channel 0 is read whatever the index.
    const struct { std::vector<AudioMod::SourceEntry> list; int storedIndex; float expected; } cases[] = {
        { {},      0, 0.1f },
        { {},      5, 0.1f },
        { sources, 0, 0.1f },
        { sources, 1, 0.3f },
        { sources, 7, 0.3f },
    };

    for (const auto& c : cases)
    {
        AudioMod follower;
        juce::ValueTree tree ("mod0");
        tree.setProperty ("sourceIndex", c.storedIndex, nullptr);
        follower.setAudioSources (c.list);
        follower.loadState (tree);
        follower.depth->setPlainValue (100.0f);

        Target target;
        follower.processAudio (buffer, 48000.0, 120.0, nullptr, &target.link, 1);
        // The channels are constant, so one sample is enough to tell them apart.
        EXPECT_FLOAT_EQ (target.vo->modInput[10], c.expected) << c.list.size() << " entries, index " << c.storedIndex;
    }
}

TEST (AudioMod, SavesAndRestoresEveryParameter)
{
    AudioMod follower;
    follower.depth->setPlainValue (70.0f);
    follower.skew->setPlainValue (-40.0f);
    follower.shape->setPlainValue (25.0f);
    follower.speed->setPlainValue (4.0f);
    follower.step->setPlainValue (0.125f);
    follower.logMode->setPlainValue (1.0f);
    follower.rangeParam->setValue (0.0f);

    AudioMod copy;
    copy.loadState (SourceTest::saved (follower));

    for (const auto& name : { "Depth", "Skew", "Shape", "Speed", "Step", "none", "Range" })
        EXPECT_FLOAT_EQ (copy.getParam (name)->getPlainValue(), follower.getParam (name)->getPlainValue()) << name;

    // Comparing the saved bytes also catches a difference in saved data that the names above do
    // not reach.
    EXPECT_EQ (SourceTest::savedBytes (copy), SourceTest::savedBytes (follower));
}
