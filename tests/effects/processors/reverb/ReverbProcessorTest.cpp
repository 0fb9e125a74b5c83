/*
 * Checks the reverb from its parameter list through to its sound. Parameter changes reach the
 * inner core while blocks are processed, so a test changes knobs, runs silence to let fades and
 * glides end, and then reads the core's parameters or records an impulse response. Several tests
 * take the filter out to compare the bare wet path exactly, against a second instance or a plain
 * juce::Reverb. The state tests save a chunk, load it into another instance, and wait for both the
 * reverb and its filter before looking at values.
 */
#include "effects/processors/reverb/ReverbProcessor.h"

#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    /** A reverb as the factory leaves it (registered, not master), prepared, whose blocks run on
        an audio thread of the test's own.
    */
    struct Reverb
    {
        explicit Reverb (double rate = 48000.0, int block = 512) : sampleRate (rate), blockSize (block)
        {
            // This must come before prepareToPlay, which would otherwise be free to load a preset
            // over the default knob values that the tests start from.
            processor.loadDefaultPresetOnPrepare = false;
            processor.registerParameters();
            processor.prepareToPlay (rate, block);
        }

        MidiParam& param (int index)                             { return *processor.params[index]; }

        /** Processes signal in place in blocks of the prepared size, on an audio thread. */
        void run (juce::AudioBuffer<float>& signal)
        {
            // The lambda holds the signal by reference, so its work has to be done by the time the
            // call returns: callers read the result straight away.
            runOnAudioThread ([&]
            {
                juce::MidiBuffer midi;

                for (int start = 0; start < signal.getNumSamples(); start += blockSize)
                {
                    const auto n = juce::jmin (blockSize, signal.getNumSamples() - start);
                    // The view shares the signal's memory, so the output replaces the input. A
                    // signal of 9600 samples in blocks of 512 gives 18 full blocks and a last one
                    // of 384.
                    juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
                    processor.processBlock (view, midi);
                }
            });
        }

        /** Silence long enough for the frame's and the filter's fades to open, and for the core's
            parameter glides to end.
        */
        void settle()
        {
            // 0.2 s is 9600 samples at 48 kHz. Scaling by the rate keeps the time the same at
            // other rates.
            juce::AudioBuffer<float> silence (2, (int) (0.2 * sampleRate));
            silence.clear();
            run (silence);
        }

        /** The response to a unit impulse at sample 0 on both channels, after settling. */
        juce::AudioBuffer<float> impulseResponse (double seconds)
        {
            // Without this the fades and glides would be part of the recording, and two instances
            // set to the same values could differ.
            settle();
            juce::AudioBuffer<float> signal (2, (int) (seconds * sampleRate));
            signal.clear();
            signal.setSample (0, 0, 1.0f);
            signal.setSample (1, 0, 1.0f);
            run (signal);
            return signal;
        }

        double sampleRate;
        int blockSize;
        ReverbProcessor processor;
    };

    /** Takes the wet path's filter out (its switch off), leaving the core and the pre-delay. */
    void bypassFilter (Reverb& r)
    {
        r.param (ReverbProcessor::firstFilterIndex).setPlainValue (0.0f);
    }

    /** The first sample after the dry impulse at 0 whose magnitude passes the threshold, or -1. */
    int firstSoundAfterTheImpulse (const juce::AudioBuffer<float>& b, float threshold = 1.0e-6f)
    {
        // The search starts at 1 because sample 0 holds the dry impulse, which would be found in
        // any response.
        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold || std::abs (b.getSample (1, i)) > threshold)
                return i;

        return -1;
    }

    /** The reverberation time (s) of an impulse response from its backward-integrated energy:
        the time from -5 dB to -25 dB, three times over.
    */
    double reverberationTime (const juce::AudioBuffer<float>& response, double rate)
    {
        const auto n = response.getNumSamples();
        // Entry i holds the energy from sample i to the end. The extra zero entry lets the last
        // sample add to its successor without a special case.
        std::vector<double> remaining ((size_t) n + 1, 0.0);

        // Stops at 1 to leave the dry impulse out of the sum. Its energy would dwarf the tail and
        // shift both crossings.
        for (int i = n - 1; i >= 1; --i)
        {
            const auto l = (double) response.getSample (0, i), r = (double) response.getSample (1, i);
            remaining[(size_t) i] = remaining[(size_t) i + 1] + l * l + r * r;
        }

        auto crossing = [&] (double dB)
        {
            for (int i = 1; i < n; ++i)
                if (10.0 * std::log10 (remaining[(size_t) i] / remaining[1] + 1.0e-30) <= dB)
                    return i;

            return n;
        };

        // The fall from -5 to -25 dB covers 20 dB, a third of the usual 60. Crossings at samples
        // 4000 and 20000 at 48 kHz give 3 * 16000 / 48000 = 1 s.
        return 3.0 * (crossing (-25.0) - crossing (-5.0)) / rate;
    }
}

//==============================================================================
TEST (ReverbProcessor, FactoryMakesItWithSeventeenParametersAroundItsFilter)
{
    // Created through the factory by type id, and not by the fixture, so that registration and the
    // defaults are seen as a host would get them.
    const std::unique_ptr<InternalPlugin> made (ProcessorFactory::create (ReverbProcessor::typeId));
    ASSERT_NE (made, nullptr);
    auto& r = *dynamic_cast<ReverbProcessor*> (made.get());

    EXPECT_EQ (r.getName(), "Reverb");
    EXPECT_EQ (r.processorTypeId, 10);
    EXPECT_TRUE (r.alwaysMix);
    EXPECT_TRUE (r.filter.alwaysMix);
    EXPECT_FALSE (r.filter.loadDefaultPresetOnPrepare);
    ASSERT_EQ (r.getParameters().size(), 17);
    ASSERT_EQ (r.params.size(), (int) ReverbProcessor::numParameters);

    const char* names[] = { "Mix", "PreDelay", "Size", "Damping", "Width", "Freeze" };

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (r.params[i]->getName (100), names[i]) << i;

    // The filter's parameters follow in the filter's own order with "Filter " in front, so a
    // reordering inside the filter moves the reverb's host parameters as well.
    for (int k = 0; k < FlowFilterProcessor::numParameters; ++k)
        EXPECT_EQ (r.params[ReverbProcessor::firstFilterIndex + k]->getName (100), "Filter " + r.filter.params[k]->getName (100)) << k;

    EXPECT_EQ (r.params[ReverbProcessor::mixIndex]->getValueObject(), r.mixParam.getValueObject());
    EXPECT_NEAR (r.mixParam.getPlainValue(), 100.0f, 1e-3f);
    EXPECT_NEAR (r.params[ReverbProcessor::mixIndex]->getDefaultValue(), r.params[ReverbProcessor::mixIndex]->getValue(), 1e-5f);
    // The mix travel is skewed: a plain value of 20 sits at the middle of the knob.
    EXPECT_NEAR (r.mixParam.hostValueForPlain (20.0f), 0.5f, 1e-4f);

    EXPECT_NEAR (r.params[ReverbProcessor::preDelayIndex]->getPlainValue(), 50.0f, 1e-3f);
    EXPECT_EQ (r.params[ReverbProcessor::preDelayIndex]->getUnits(), "ms");

    for (const auto i : { (int) ReverbProcessor::sizeIndex, (int) ReverbProcessor::dampingIndex, (int) ReverbProcessor::widthIndex })
    {
        EXPECT_NEAR (r.params[i]->getPlainValue(), 50.0f, 1e-3f) << i;
        EXPECT_NEAR (r.params[i]->getDefaultValue(), 0.5f, 1e-6f) << i;
        EXPECT_EQ (r.params[i]->getUnits(), "%") << i;
    }

    EXPECT_EQ (r.params[ReverbProcessor::freezeIndex]->getPlainValue(), 0.0f);

    EXPECT_EQ (r.params[ReverbProcessor::filterFreqIndex]->getParamName(), "Freq");
    EXPECT_EQ (r.params[ReverbProcessor::filterResIndex]->getParamName(), "Q");
    // The filter's switch stands outside the group, which starts with the parameter after it.
    EXPECT_EQ (r.getGroupName (ReverbProcessor::firstFilterIndex), "");
    EXPECT_EQ (r.getGroupName (ReverbProcessor::firstFilterIndex + 1), "Filter");
    EXPECT_EQ (r.getGroupName (ReverbProcessor::lfoPhaseIndex), "Filter");
}

TEST (ReverbProcessor, FilterSlopeAndModeDriveTheFilterAndTheLFOHasItsOwnControls)
{
    Reverb r;
    auto& p = r.processor;

    // Host parameters 11 and 12 are what their names say.
    EXPECT_EQ (p.getParameters()[11]->getName (100), "Filter Slope");
    EXPECT_EQ (p.getParameters()[12]->getName (100), "Filter Mode");
    // Hosts pass normalised values, so the plain slope of 48 and mode of 5 are converted first.
    // The filter's own parameters must then show the plain values.
    p.getParameters()[11]->setValue (p.params[11]->hostValueForPlain (48.0f));
    p.getParameters()[12]->setValue (p.params[12]->hostValueForPlain (5.0f));
    EXPECT_NEAR (p.filter.params[FlowFilterProcessor::slopeIndex]->getPlainValue(), 48.0f, 1e-3f);
    EXPECT_NEAR (p.filter.params[FlowFilterProcessor::modeIndex]->getPlainValue(), 5.0f, 1e-3f);

    // The "Filter LFO ..." shares drive the reverb's LFO, which sweeps the filter's cutoff.
    const auto lfo = p.getLFO();
    ASSERT_NE (lfo, nullptr);
    EXPECT_TRUE (lfo->fixed);
    // The order has to match the reverb's consecutive LFO indices, since the loop pairs entry k
    // with lfoFreqIndex + k.
    MidiParam* const controls[] = { lfo->freq, lfo->amp, lfo->skew, lfo->phase };

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (p.params[ReverbProcessor::lfoFreqIndex + k]->getValueObject(), controls[k]->getValueObject()) << k;

    EXPECT_EQ (p.params[ReverbProcessor::lfoFreqIndex]->getParamName(), "LFO F");
    EXPECT_EQ (p.params[ReverbProcessor::lfoAmpIndex]->getParamName(), "LFO %");
    EXPECT_EQ (lfo->freq->getValue(), 0.0f);
    EXPECT_EQ (lfo->amp->getValue(), 0.0f);
    EXPECT_EQ (lfo->skew->getValue(), 0.5f);

    p.getParameters()[ReverbProcessor::lfoFreqIndex]->setValue (0.7f);
    EXPECT_NEAR (lfo->freq->getValue(), 0.7f, 1e-5f);

    // Both links aim at the same cutoff parameter, one at full and one at half scale, so a check
    // for the target alone would not tell them apart.
    const auto links = lfo->getLinks();
    ASSERT_EQ (links.size(), 2);

    for (const auto& link : links)
        EXPECT_EQ (link.target.get(), p.params[ReverbProcessor::filterFreqIndex]);

    EXPECT_FLOAT_EQ (links[0].scalar, 1.0f);
    EXPECT_FLOAT_EQ (links[1].scalar, 0.5f);
}

// Knob percentages reach the core as fractions, for example a damping of 25 as 0.25. The core must
// stay fully wet with no dry part of its own, because the reverb adds the dry signal itself.
TEST (ReverbProcessor, TheCoreRunsFullyWetWithTheKnobsFromTheStart)
{
    // The pointer to member lets one loop check a different field of juce::Reverb::Parameters for
    // each knob.
    struct Case { int index; float plain; float juce::Reverb::Parameters::* field; float expected; };

    for (const auto& c : { Case { ReverbProcessor::sizeIndex, 100.0f, &juce::Reverb::Parameters::roomSize, 1.0f },
                           Case { ReverbProcessor::widthIndex, 0.0f, &juce::Reverb::Parameters::width, 0.0f },
                           Case { ReverbProcessor::dampingIndex, 25.0f, &juce::Reverb::Parameters::damping, 0.25f },
                           Case { ReverbProcessor::freezeIndex, 1.0f, &juce::Reverb::Parameters::freezeMode, 1.0f } })
    {
        Reverb r;

        // Fresh: the knobs' values, and none of the core's own dry signal.
        const auto fresh = r.processor.getCoreParameters();
        EXPECT_EQ (fresh.roomSize, 0.5f);
        EXPECT_EQ (fresh.damping, 0.5f);
        EXPECT_EQ (fresh.width, 0.5f);
        EXPECT_EQ (fresh.freezeMode, 0.0f);
        EXPECT_EQ (fresh.wetLevel, 1.0f);
        EXPECT_EQ (fresh.dryLevel, 0.0f);

        // A change made on the audio thread (host automation) reaches the core at the next block.
        runOnAudioThread ([&] { r.param (c.index).setPlainValue (c.plain); });
        r.settle();

        const auto now = r.processor.getCoreParameters();
        EXPECT_NEAR (now.*c.field, c.expected, 1e-6f) << c.index;
        EXPECT_EQ (now.wetLevel, 1.0f) << c.index;
        EXPECT_EQ (now.dryLevel, 0.0f) << c.index;
    }
}

// Size and damping come from different threads but reach the core in one set of parameters. A
// stale copy taken during the race must not outlast the last change.
TEST (ReverbProcessor, ChangesRacingFromSeveralThreadsLeaveTheCoreOnTheLastValues)
{
    Reverb r;
    std::atomic<bool> stop { false };

    // The audio thread takes copies while two threads move Size and Damping.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            block.clear();
            r.processor.processBlock (block, midi);
        }
    });

    auto mover = [&r] (int index)
    {
        // The values sweep from 0 to 100 over and over while blocks are being processed.
        for (int i = 0; i < 2000; ++i)
            r.param (index).setPlainValue ((float) (i % 101));

        r.param (index).setPlainValue (80.0f);
    };

    std::thread a (mover, ReverbProcessor::sizeIndex), b (mover, ReverbProcessor::dampingIndex);
    a.join();
    b.join();
    // Stopping after both movers have finished keeps audio running through all the changes. The
    // audio thread must then be joined before settle, which processes the same reverb on another
    // thread.
    stop = true;
    audio.join();

    r.settle();
    // Both movers end on 80, which the core holds as 0.8.
    EXPECT_NEAR (r.processor.getCoreParameters().roomSize, 0.8f, 1e-6f);
    EXPECT_NEAR (r.processor.getCoreParameters().damping, 0.8f, 1e-6f);
}

TEST (ReverbProcessor, PreDelayIsFifteenMillisecondsAtMidTravelAndDelaysTheWholeWetSignal)
{
    Reverb at44k (44100.0, 512);
    auto& preDelay = at44k.param (ReverbProcessor::preDelayIndex);
    // The knob is skewed: half of its travel gives 15 ms.
    preDelay.setNormalisedValue (0.5f, true, 0.0f);
    EXPECT_NEAR (preDelay.getPlainValue(), 15.0f, 1e-3f);

    struct Case { double rate; float ms; int samples; };

    // The delay is the time multiplied by the rate: 0.2 s * 44100 = 8820 and 0.015 s * 48000 =
    // 720. The last row asks for exactly 10.5 samples and expects 11, so halves round up.
    for (const auto& c : { Case { 44100.0, 200.0f, 8820 }, Case { 48000.0, 15.0f, 720 }, Case { 48000.0, 10.5f / 48.0f, 11 } })
    {
        Reverb none (c.rate), delayed (c.rate);

        for (auto* r : { &none, &delayed })
            bypassFilter (*r);

        none.param (ReverbProcessor::preDelayIndex).setPlainValue (0.0f);
        delayed.param (ReverbProcessor::preDelayIndex).setPlainValue (c.ms);
        EXPECT_EQ (delayed.processor.getPreDelaySamples(), c.samples) << c.ms;

        // Both responses are taken with settled knobs, so they should differ by a pure shift of
        // the wet part.
        const auto direct = none.impulseResponse (1.0);
        const auto late = delayed.impulseResponse (1.0);

        // The wet signal only: the dry impulse stays at sample 0 in both.
        const auto onset = firstSoundAfterTheImpulse (direct);
        // Guards against -1, which would mean that no wet sound was found and leave the shift
        // without a reference.
        ASSERT_GT (onset, 0);
        EXPECT_EQ (firstSoundAfterTheImpulse (late), onset + c.samples) << c.ms;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1; i + c.samples < late.getNumSamples(); i += 7)
                ASSERT_EQ (late.getSample (ch, i + c.samples), direct.getSample (ch, i)) << c.ms << " " << i;
    }
}

// With the mix at its default of 100, the output should be the full dry signal plus half of the
// wet one. Filter and pre-delay are taken out so that a bare juce::Reverb can serve as the
// reference.
TEST (ReverbProcessor, TheWetSignalIsAddedAtHalfLevelToTheDrySignal)
{
    Reverb r;
    bypassFilter (r);
    r.param (ReverbProcessor::preDelayIndex).setPlainValue (0.0f);
    const auto response = r.impulseResponse (0.5);

    // The core's own response to the same impulse, fully wet.
    juce::Reverb core;
    // The parameters go in before the sample rate because setSampleRate makes the smoothed values
    // jump to their targets. In the other order the reference would start with a glide that the
    // settled reverb no longer has.
    core.setParameters (r.processor.getCoreParameters());
    core.setSampleRate (48000.0);
    juce::AudioBuffer<float> wet (2, response.getNumSamples());
    wet.clear();
    wet.setSample (0, 0, 1.0f);
    wet.setSample (1, 0, 1.0f);
    core.processStereo (wet.getWritePointer (0), wet.getWritePointer (1), wet.getNumSamples());

    for (int ch = 0; ch < 2; ++ch)
    {
        // Sample 0 is checked apart from the rest because it alone carries the dry impulse.
        EXPECT_NEAR (response.getSample (ch, 0), 1.0f + 0.5f * wet.getSample (ch, 0), 1e-6f);

        for (int i = 1; i < response.getNumSamples(); ++i)
            ASSERT_NEAR (response.getSample (ch, i), 0.5f * wet.getSample (ch, i), 1e-6f) << i;
    }
}

// Guards against core delays of a fixed number of samples, which would make the tail at 96 kHz
// less than half as long as at 44.1 kHz.
TEST (ReverbProcessor, TheTailLastsAsLongInSecondsAtEveryRate)
{
    std::vector<double> times;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        Reverb r (rate);
        bypassFilter (r);
        // Zero damping leaves the decay to the loop gain, so the high frequencies do not die away
        // sooner and bend the measured slope.
        r.param (ReverbProcessor::dampingIndex).setPlainValue (0.0f);
        r.param (ReverbProcessor::preDelayIndex).setPlainValue (0.0f);
        times.push_back (reverberationTime (r.impulseResponse (3.0), rate));
    }

    // Combs with a loop gain of 0.84 and loops of 25 to 37 ms: roughly a second.
    EXPECT_GT (times[0], 0.7);
    // A gain of 0.84 loses about 1.5 dB per loop, so 60 dB takes about 40 loops: 1.0 s for a loop
    // of 25 ms and nearly 1.5 s for one of 37 ms.
    EXPECT_LT (times[0], 1.5);

    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR (times[i] / times[0], 1.0, 0.05) << i;
}

// Loading a state must leave no trace of the earlier knob positions, down to the exact sample
// values.
TEST (ReverbProcessor, AFreshReverbAndOneRestoredToTheDefaultsSoundTheSame)
{
    Reverb fresh, restored, defaults;
    const auto chunk = chunkOf (defaults.processor);

    restored.param (ReverbProcessor::sizeIndex).setPlainValue (90.0f);
    restored.param (ReverbProcessor::dampingIndex).setPlainValue (10.0f);
    restored.param (ReverbProcessor::widthIndex).setPlainValue (20.0f);
    restored.settle();
    // Confirms that the core really left its defaults. Otherwise the restore would have nothing to
    // undo.
    ASSERT_NEAR (restored.processor.getCoreParameters().roomSize, 0.9f, 1e-6f);

    restored.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // The reverb and its filter finish loading separately, so both are awaited before any audio is
    // compared.
    ASSERT_TRUE (waitUntilLoaded (restored.processor));
    ASSERT_TRUE (waitUntilLoaded (restored.processor.filter));

    const auto a = fresh.impulseResponse (1.0);
    const auto b = restored.impulseResponse (1.0);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (std::equal (a.getReadPointer (ch), a.getReadPointer (ch) + a.getNumSamples(), b.getReadPointer (ch))) << ch;
    // Sample 0 is left out because the dry impulse alone would pass. This shows that the equal
    // responses are not both silent.
    EXPECT_GT (a.getMagnitude (1, a.getNumSamples() - 1), 1.0e-3f);
}

// Saving the restored instance again must give the same bytes, so nothing may be lost, rounded or
// reordered on the way through.
TEST (ReverbProcessor, StateRoundTripsByteForByte)
{
    Reverb a, b;
    a.param (ReverbProcessor::preDelayIndex).setPlainValue (120.0f);
    a.param (ReverbProcessor::sizeIndex).setPlainValue (80.0f);
    a.param (ReverbProcessor::freezeIndex).setPlainValue (1.0f);
    a.param (ReverbProcessor::filterSlopeIndex).setPlainValue (48.0f);
    a.param (ReverbProcessor::lfoAmpIndex).setNormalisedValue (0.4f, true, 0.0f);
    const auto chunk = chunkOf (a.processor);

    b.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));
    ASSERT_TRUE (waitUntilLoaded (b.processor.filter));

    EXPECT_EQ (chunkOf (b.processor), chunk);
    EXPECT_NEAR (b.processor.filter.params[FlowFilterProcessor::slopeIndex]->getPlainValue(), 48.0f, 1e-3f);
    EXPECT_NEAR (b.processor.getLFO()->amp->getValue(), 0.4f, 1e-5f);
    // Still the two links of a new reverb: a restore must not add them a second time.
    EXPECT_EQ (b.processor.getLFO()->getNumLinks(), 2);

    // The core takes over restored values while blocks run, so its parameters are read after some
    // audio.
    b.settle();
    EXPECT_NEAR (b.processor.getCoreParameters().roomSize, 0.8f, 1e-6f);
    EXPECT_EQ (b.processor.getCoreParameters().freezeMode, 1.0f);
}

// Rebuilds a state in the older parameter order from a current one, then expects the values to
// arrive at the controls they belonged to.
TEST (ReverbProcessor, OlderStatesKeepTheirLFOAndTheFilterItsOwnSlope)
{
    Reverb a;
    a.param (ReverbProcessor::lfoFreqIndex).setNormalisedValue (0.8f, true, 0.0f);
    a.param (ReverbProcessor::lfoAmpIndex).setNormalisedValue (0.3f, true, 0.0f);
    a.param (ReverbProcessor::lfoSkewIndex).setNormalisedValue (0.6f, true, 0.0f);
    a.param (ReverbProcessor::filterSlopeIndex).setPlainValue (36.0f);
    a.param (ReverbProcessor::filterModeIndex).setPlainValue (2.0f);

    // The older layout: the LFO's rate, amount, skew and phase under the names of 11..14, and
    // the filter's own LFO warp and phase under those of 15 and 16.
    auto tree = a.processor.createStateTree (false);
    // Copies are taken before anything is written, because the exchange below overwrites entries
    // that it still needs: 15 takes the content of 11 after 11 has been replaced.
    std::vector<juce::ValueTree> saved;

    for (int i = ReverbProcessor::filterSlopeIndex; i <= ReverbProcessor::lfoPhaseIndex; ++i)
    {
        saved.push_back (tree.getChildWithName (a.param (i).getChildName()).createCopy());
        ASSERT_TRUE (saved.back().isValid()) << i;
    }

    for (int i = ReverbProcessor::filterSlopeIndex; i <= ReverbProcessor::lfoPhaseIndex; ++i)
    {
        const auto k = (size_t) (i - ReverbProcessor::filterSlopeIndex);
        // Shifts the six entries by two places: 11 to 14 receive the LFO values of 13 to 16, while
        // 15 and 16 receive those of 11 and 12. The entry named for the slope therefore holds the
        // LFO rate of 0.8.
        tree.getChildWithName (a.param (i).getChildName()).copyPropertiesFrom (saved[(k + 2) % saved.size()], nullptr);
    }

    juce::ValueTree root ("state");
    root.addChild (tree, -1, nullptr);
    const auto bytes = bytesOf (root);

    Reverb b;
    b.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.processor));
    ASSERT_TRUE (waitUntilLoaded (b.processor.filter));

    const auto lfo = b.processor.getLFO();
    EXPECT_NEAR (lfo->freq->getValue(), 0.8f, 1e-4f);
    EXPECT_NEAR (lfo->amp->getValue(), 0.3f, 1e-4f);
    EXPECT_NEAR (lfo->skew->getValue(), 0.6f, 1e-4f);
    // The slope must come back as 36 and the mode as 2 although the entries under their names now
    // hold LFO values.
    EXPECT_NEAR (b.processor.filter.params[FlowFilterProcessor::slopeIndex]->getPlainValue(), 36.0f, 1e-3f);
    EXPECT_NEAR (b.param (ReverbProcessor::filterModeIndex).getPlainValue(), 2.0f, 1e-3f);
}

// A mono block must sound exactly like the left side of a stereo block with the same signal on
// both channels.
TEST (ReverbProcessor, AMonoBlockFeedsBothSidesOfTheCore)
{
    Reverb mono, stereo;
    bypassFilter (mono);
    bypassFilter (stereo);
    mono.settle();

    // 4800 samples are 100 ms. The default pre-delay of 50 ms takes 2400 and the shortest loop of
    // 25 ms about 1200 more, so wet sound falls inside the compared stretch.
    juce::AudioBuffer<float> one (1, 4800), two (2, 4800);
    one.clear();
    two.clear();
    one.setSample (0, 0, 1.0f);
    two.setSample (0, 0, 1.0f);
    two.setSample (1, 0, 1.0f);
    mono.run (one);
    stereo.settle();
    stereo.run (two);

    EXPECT_GT (one.getMagnitude (0, 4800), 0.0f);

    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << i;
}

// Covers blocks of one sample and blocks well past the prepared 512, with the LFO running and with
// size and pre-delay changing before each block.
TEST (ReverbProcessor, BlocksOfAnyLengthNeverAllocateOnTheAudioThread)
{
    Reverb r (44100.0, 512);
    r.param (ReverbProcessor::lfoAmpIndex).setNormalisedValue (0.5f, true, 0.0f);
    r.param (ReverbProcessor::lfoFreqIndex).setNormalisedValue (0.5f, true, 0.0f);

    juce::AudioBuffer<float> buffer (2, 2000);
    juce::MidiBuffer midi;
    // Space for the events is reserved here, outside the counted part, so that filling the buffer
    // does not count as an allocation.
    midi.ensureSize (1024);
    auto blockIndex = 0;

    const auto blocks = [&]
    {
        // 2000 is nearly four times the prepared size, and the small blocks after it check the way
        // back down.
        for (const auto n : { 1, 7, 64, 511, 512, 2000, 333, 1 })
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, 0.25f * std::sin (0.01f * (float) i + (float) c));

            fillDrivingMidi (midi, blockIndex);
            r.param (ReverbProcessor::sizeIndex).setNormalisedValue ((float) (blockIndex % 10) / 10.0f, true, 0.0f);
            r.param (ReverbProcessor::preDelayIndex).setNormalisedValue ((float) (blockIndex % 7) / 7.0f, true, 0.0f);
            // The view borrows the channel pointers of a buffer made beforehand, so changing the
            // block length needs no new sample memory.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, n);
            r.processor.processBlock (view, midi);
            ++blockIndex;
        }
    };

    EXPECT_EQ (allocationsOnAudioThread (blocks), 0u);
}
