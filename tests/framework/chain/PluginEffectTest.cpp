/*
 * Runs a PluginEffect on its own and checks how it loads effects, mirrors their parameters, mixes
 * audio and keeps its node state. EffectFixture prepares the slot before a test loads a fake, a
 * fixture plug-in or a built-in processor into it. Audio tests then let the mix ramp settle,
 * process a known signal and compare the result with a copy of the input. The shared
 * TestChainServices makes the fakes and records messages and processed blocks, so some
 * expectations are read from there.
 */
#include "framework/chain/PluginEffect.h"
#include "effects/processors/spectral/StereoizerProcessor.h"
#include "effects/processors/spectral/Vocoder.h"
#include "support/ImpulseFlatness.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"

#include "framework/chain/EffectChainTestServices.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // One slot prepared for 48000 Hz and blocks of 512. Tests that loop over cases make a new one
    // each time, so no ramp position or parameter value carries over.
    struct EffectFixture
    {
        EffectFixture()
        {
            effect->prepare (48000.0, 512);
        }

        /** Runs blocks of silence until the mix ramp has settled. */
        void settle (int channels = 2)
        {
            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer midi;

            // Twelve blocks of 512 are 6144 samples, well beyond the 1000 samples that the ramp
            // takes.
            for (int i = 0; i < 12; ++i)
                effect->process (buffer, midi);
        }

        // Must stay declared before effect: members are initialised in order of declaration, and
        // the effect is given this pointer when it is built.
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        PluginEffect::Ptr effect { new PluginEffect (nullptr, services) };
    };

    // Returns null when no parameter has the id, which one test uses to prove that a number is
    // left out.
    MidiParam* paramWithId (ObjectWithParamArray& owner, const juce::String& id)
    {
        for (auto* p : owner.params)
            if (p->getParameterID() == id)
                return p;

        return nullptr;
    }
}

//==============================================================================
TEST (PluginEffect, HostedParametersTakeNumericRangesFromTheirTexts)
{
    EffectFixture f;
    const auto params = f.services->addFixture ("FixtureParams");
    ASSERT_TRUE (params.name.isNotEmpty());
    ASSERT_TRUE (f.effect->loadPlugin (params, true));

    auto* level = f.effect->params[0];
    EXPECT_EQ (level->getParamName(), "Level");
    // The range is in the unit of the hosted parameter's text, -24 to 6 dB, and not the 0 to 1 of
    // a host parameter.
    EXPECT_FLOAT_EQ (level->getCurrentRange().start, -24.0f);
    EXPECT_FLOAT_EQ (level->getCurrentRange().end, 6.0f);
    EXPECT_EQ (level->getUnits(), "dB");

    auto* active = f.effect->params[1];
    EXPECT_EQ (active->getParamName(), "Active");
    EXPECT_FLOAT_EQ (active->getCurrentRange().start, 0.0f);
    EXPECT_FLOAT_EQ (active->getCurrentRange().end, 1.0f);
    EXPECT_FLOAT_EQ (active->getValue(), f.effect->getInstance()->getParameters()[1]->getValue());
    EXPECT_EQ (active->getUnits(), "");
}

TEST (PluginEffect, ParametersBeyondTheTenPremadeSkipNumberTen)
{
    EffectFixture f;
    const auto twelve = f.services->addFixture ("FixtureTwelve");
    ASSERT_TRUE (f.effect->loadPlugin (twelve, true));

    // An ASSERT, because the checks below index up to 11.
    ASSERT_EQ (f.effect->params.size(), 12);   // the bypass parameter is not mirrored

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (f.effect->params[i]->getParameterID(), "plugEffectParam" + juce::String (i));

    // Up to index 9 the number in the id equals the index; from there on it is one ahead, so index
    // 10 gives 11 and index 11 gives 12. Code that looks parameters up by id must not work the
    // number out from the index alone.
    EXPECT_EQ (f.effect->params[10]->getParameterID(), "plugEffectParam11");
    EXPECT_EQ (f.effect->params[11]->getParameterID(), "plugEffectParam12");
    EXPECT_EQ (paramWithId (*f.effect, "plugEffectParam10"), nullptr);
}

TEST (PluginEffect, PremadeParametersDriveTheHostedOnes)
{
    EffectFixture f;
    ASSERT_TRUE (f.effect->loadPlugin (f.services->addFixture ("FixtureParams"), true));
    auto* hostedLevel = f.effect->getInstance()->getParameters()[0];

    f.effect->params[0]->setNormalisedValue (0.25f, true, 0.0f);
    // The slot's value reaches the hosted parameter by way of the message loop, so this waits up
    // to two seconds. The opposite direction below is checked straight after the call.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (hostedLevel->getValue() - 0.25f) < 1.0e-6f; }, 2000));

    hostedLevel->setValueNotifyingHost (0.75f);
    EXPECT_NEAR (f.effect->params[0]->getValue(), 0.75f, 1.0e-6f);
}

//==============================================================================
TEST (PluginEffect, MixZeroOrDisabledGivesTheDryBlockWhileTheInstanceRuns)
{
    struct Case { const char* name; float mix; float enabled; };
    // Each case switches off just one of the two controls and leaves the other fully on, so each
    // has to give the dry signal by itself.
    const Case cases[] = { { "mix 0", 0.0f, 1.0f }, { "enabled off", 100.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectFixture f;
        ASSERT_TRUE (f.effect->loadPlugin (f.services->addFake ("Invert", -1.0f, 8001), true));
        // Settling before the change makes the ramp start from the fully processed signal. The
        // fake multiplies by -1, so any processed part left in the output would show against the
        // input.
        f.settle();

        f.effect->mix.setPlainValue (c.mix);
        f.effect->enabled.setPlainValue (c.enabled);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto blocksBefore = f.services->lastFake->blocks.load();

        // Two blocks are 1024 samples, just enough to finish the ramp. Only the third block is
        // compared, and it must equal its input exactly.
        for (int block = 0; block < 2; ++block)    // 1000 samples of ramp
        {
            fillWithSine (buffer, block * 512);
            f.effect->process (buffer, midi);
        }

        fillWithSine (buffer, 5000);
        const auto input = buffer;
        f.effect->process (buffer, midi);

        EXPECT_EQ (maxDifference (buffer, input, 0), 0.0f);
        EXPECT_EQ (maxDifference (buffer, input, 1), 0.0f);
        // Two blocks of ramp and the measured one make three. The instance must have processed
        // them all, even though none of its output is heard in the last.
        EXPECT_EQ (f.services->lastFake->blocks.load(), blocksBefore + 3);
    }
}

TEST (PluginEffect, OnlyChannelsZeroAndOneAreMixed)
{
    struct Case { int channels; };

    // One channel checks that a missing second channel is coped with, and six that the channels
    // above the stereo pair are left alone.
    for (const auto c : { Case { 1 }, Case { 6 } })
    {
        SCOPED_TRACE (c.channels);
        EffectFixture f;
        ASSERT_TRUE (f.effect->loadPlugin (f.services->addFake ("Invert", -1.0f, 8002), true));
        f.settle (c.channels);

        juce::AudioBuffer<float> buffer (c.channels, 512);
        juce::MidiBuffer midi;
        fillWithSine (buffer);
        const auto input = buffer;

        // This call also does the processing that is checked below. A second call on the same
        // buffer would invert it twice and hide the result.
        EXPECT_EQ (allocationsOnAudioThread ([&] { f.effect->process (buffer, midi); }, 0), 0u);

        // Channels 0 and 1 must come out as the input times -1, channels 2 to 5 as the input times
        // 1.
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (maxDifference (buffer, input, ch, ch < 2 ? -1.0f : 1.0f), 0.0f) << "channel " << ch;
    }
}

TEST (PluginEffect, TheSlotStripShapesWhatTheSlotAdds)
{
    struct Case { const char* name; float volumeDb; float pan; bool mute; };
    const Case cases[] = { { "-6 dB", -6.0f, 0.0f, false },
                           { "panned right", 0.0f, 100.0f, false },
                           { "muted", 0.0f, 0.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectFixture f;
        ASSERT_TRUE (f.effect->loadPlugin (f.services->addFake ("Invert", -1.0f, 8003), true));
        f.effect->volume.setPlainValue (c.volumeDb);
        f.effect->pan.setPlainValue (c.pan);
        f.effect->mute.setPlainValue (c.mute ? 1.0f : 0.0f);
        // Comes after the strip values are set, so that the measured block is past any ramp
        // towards them.
        f.settle();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        fillWithSine (buffer);
        const auto input = buffer;
        f.effect->process (buffer, midi);

        const auto panNormalised = f.effect->pan.getNormalisedValue();

        for (int ch = 0; ch < 2; ++ch)
        {
            // The factor for -6 dB is about 0.501, multiplied by the pan factor of the channel,
            // and it is negated below because the fake inverts. Muted gives 0, so the dry signal
            // must not come through either. Decibel and pan arithmetic rounds, hence a small
            // tolerance instead of exact equality.
            const auto gain = c.mute ? 0.0f : juce::Decibels::decibelsToGain (c.volumeDb) * AudioNode::panFactor (ch, panNormalised);
            EXPECT_LT (maxDifference (buffer, input, ch, -gain), 1.0e-5f) << "channel " << ch;
        }
    }
}

//==============================================================================
TEST (PluginEffect, LiveMakesEnabledMomentaryAndLightBlue)
{
    EffectFixture f;

    f.effect->setLive (true);
    EXPECT_EQ (f.effect->enabled.buttonMode, MidiParam::ButtonMode::momentary);
    EXPECT_EQ (f.effect->enabled.getValueObject()->getColour(), juce::Colour (0xffadd8e6u));
    EXPECT_FLOAT_EQ (f.effect->live.getPlainValue(), 1.0f);

    // Leaving live has to undo both the button mode and the colour.
    f.effect->setLive (false);
    EXPECT_EQ (f.effect->enabled.buttonMode, MidiParam::ButtonMode::toggle);
    EXPECT_EQ (f.effect->enabled.getValueObject()->getColour(), juce::Colour (0xffffd700u));
}

TEST (PluginEffect, AFailedLoadSaysSoAndKeepsThePreviousEffectWorking)
{
    EffectFixture f;
    ASSERT_TRUE (f.effect->loadPlugin (f.services->addFake ("Invert", -1.0f, 8004), true));
    auto* before = f.effect->getInstance();
    f.settle();

    // Loading this fake fails, and the slot must pass the reason on after its own sentence.
    auto broken = f.services->addFake ("broken", 1.0f, 8005);
    EXPECT_FALSE (f.effect->loadPlugin (broken, true));

    ASSERT_EQ (f.services->messages.size(), 1);
    EXPECT_EQ (f.services->messages[0], "Error: Sorry, Plugin cannot load.\n\nthe module is missing");
    // The same pointer means that the old instance was kept and not made anew; the block below
    // shows that it still processes.
    EXPECT_EQ (f.effect->getInstance(), before);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillWithSine (buffer);
    const auto input = buffer;
    f.effect->process (buffer, midi);
    EXPECT_EQ (maxDifference (buffer, input, 0, -1.0f), 0.0f);
}

TEST (PluginEffect, NodeStateIsADeepCopy)
{
    EffectFixture f;
    juce::ValueTree tree ("effect0");
    tree.setProperty ("pluginName", "x", nullptr);
    f.effect->setNodeState (tree);

    // A juce::ValueTree refers to shared data, so storing it by plain assignment would let both of
    // these edits, the property and the child, appear in the slot.
    tree.setProperty ("pluginName", "changed", nullptr);
    tree.appendChild (juce::ValueTree ("extra"), nullptr);

    EXPECT_EQ (f.effect->getNodeState()["pluginName"].toString(), "x");
    EXPECT_EQ (f.effect->getNodeState().getNumChildren(), 0);
}

TEST (PluginEffect, ABuiltInProcessorIsPreparedAtLeastAt44100)
{
    EffectFixture f;
    // Replaces the fixture's 48000 Hz before the processor is handed over. 22050 lies below the
    // lower limit, so the processor must be given 44100.
    f.effect->prepare (22050.0, 256);
    // The slot takes ownership in the next line. The raw pointer is kept for the checks only and
    // must not be used after releaseInstance.
    auto* processor = new NamedTestProcessor ("Gain", 43);
    f.effect->setNativeProcessor (std::unique_ptr<InternalPlugin> (processor));

    EXPECT_DOUBLE_EQ (processor->getSampleRate(), 44100.0);
    EXPECT_TRUE (f.effect->isNative());
    // Comparing the value objects shows that the slot's switch and the processor's own are one and
    // the same value.
    EXPECT_EQ (f.effect->enabled.getValueObject(), processor->enabledParam.getValueObject());

    f.effect->releaseInstance();
    EXPECT_FALSE (f.effect->hasInstance());
    EXPECT_EQ (f.effect->getIdentifier(), "");
}

//==============================================================================
// A slot's "Mix" below 100 % adds the dry block as late as the effect delays the wet one.

TEST (PluginEffect, HalfMixOfAnEffectWithLatencyIsOneAlignedImpulseWithAFlatResponse)
{
    struct Case { const char* name; std::function<InternalPlugin*()> make; };
    // Both processors are set up to delay the signal without colouring it. Half dry and half wet
    // then add up to a single impulse, provided the dry half waits equally long. Without that wait
    // there would be two impulses, one at 0 and one at the latency, and their sum would have
    // comb-filter notches.
    const Case cases[] = {
        { "stereoizer at width 0", []
          {
              auto* p = new StereoizerProcessor();
              p->params[StereoizerProcessor::widthIndex]->setPlainValue (0.0f);
              return (InternalPlugin*) p;
          } },
        { "unshifted pitch shifter", [] { return (InternalPlugin*) new Vocoder(); } }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectFixture f;
        auto* processor = c.make();
        // Has to come before the handover, which prepares the processor; a preset loaded at that
        // point could replace the settings that make has chosen.
        processor->loadDefaultPresetOnPrepare = false;
        f.effect->setNativeProcessor (std::unique_ptr<InternalPlugin> (processor));
        f.effect->mix.setPlainValue (50.0f);
        f.settle();

        const auto latency = processor->getLatencySamples();
        // With a latency of zero the test would pass without any alignment taking place.
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // The effect's own fade-in and the slot's ramp are over: silence, then an impulse.
        for (int i = 0; i < 20; ++i)
        {
            buffer.clear();
            f.effect->process (buffer, midi);
        }

        std::vector<float> response;

        // Collects 16 blocks of 512, or 8192 samples. The impulse is sample 0 of the first block,
        // so an index in the response is directly a delay in samples.
        for (int b = 0; b < 16; ++b)
        {
            buffer.clear();

            if (b == 0)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);

            f.effect->process (buffer, midi);

            for (int i = 0; i < 512; ++i)
                response.push_back (0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i)));
        }

        EXPECT_EQ (strongestSampleIndex (response), latency);
        EXPECT_NEAR (response[0], 0.0f, 1.0e-3f) << "no dry impulse ahead of the processed one";
        EXPECT_LT (magnitudeSpreadDb (response, 48000.0), 1.0);
    }
}
