/*
 * Checks how the creative filter answers its calls: type and mode changes, knob targets,
 * per-sample modulation buffers, bad input, the response display and its use from two threads.
 * Simple tests set a filter up, push blocks through it in place and look at the samples or the
 * getters. The parameterized suites further down render the same noise with the render caches on
 * and off, and compare the two outputs against the plain render. Those renders rest on fixed
 * random seeds and a new filter for each run, so only the setting under test differs. Within a
 * render, knob targets are set first, then the block's buffers are handed over, then the block is
 * processed.
 */
#include <gtest/gtest.h>

#include "dsp/filters/CreativeFilter.h"
#include "dsp/filters/FilterTopologyFactory.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/FilterMeasurement.h"
#include "support/AllocationCounter.h"
#include "support/RenderBothWays.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <thread>

using namespace FilterMeasurement;

namespace
{
    // A two-channel block that the filter overwrites with its output. A test that processes the
    // same object again must refill it first, or it feeds the filter its own output.
    struct Stereo
    {
        // The clear is needed because a new juce::AudioBuffer has undefined contents, and several
        // tests use an untouched Stereo as silence or set a single sample in it.
        explicit Stereo (int n) : buffer (2, n) { buffer.clear(); }

        void process (CreativeFilter& filter)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        // The phase is a running sample count owned by the caller and advanced once per sample,
        // not per channel. Passing the same variable for block after block keeps the sine
        // continuous across their borders, and both channels get the same value.
        void fillSine (double frequency, float amplitude, int& phase)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * phase / sampleRate));
        }

        juce::AudioBuffer<float> buffer;
    };

    /** A filter prepared at 44.1 kHz as an owner would set it up: low-pass, 12 dB, snapped. */
    void setUp (CreativeFilter& filter, int blockSize = 512, float cutoff = 1000.0f)
    {
        // The reset comes last so that the filter starts at these knob values. Targets set after
        // it, as several tests do on purpose, are glided to instead, unless another reset follows.
        filter.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        filter.setFilterMode (1);
        filter.setCutoff (cutoff);
        filter.setResonance (0.707f);
        filter.setDrive (0.0f);
        filter.setSlope (12.0f);
        filter.reset();
    }
}

//==============================================================================
TEST (CreativeFilter, StartsAsTheCleanCascadeInPeakModeAndClampsItsInputs)
{
    CreativeFilter filter;
    EXPECT_EQ (filter.getEffectiveType(), 13);
    EXPECT_EQ (filter.getFilterMode(), 7);
    EXPECT_EQ (filter.getCrossfadePosition(), 1.0f);
    EXPECT_FALSE (filter.isTypePending());

    // Types that are not accepted leave the effective type as it was, without an error to the
    // caller.
    for (const auto ignored : { 99, 19, -1 })
    {
        filter.requestType (ignored);
        EXPECT_EQ (filter.getEffectiveType(), 13) << ignored;
    }

    filter.setCutoff (5.0f);
    EXPECT_EQ (filter.getCutoffTarget(), 20.0f);
    filter.setCutoff (30000.0f);
    EXPECT_EQ (filter.getCutoffTarget(), 20000.0f);
    // NaN falls outside any ordinary clamp, as its comparisons are false. The expected 20000 is
    // the target already in place from the call before.
    filter.setCutoff (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (filter.getCutoffTarget(), 20000.0f);

    for (const auto mode : { 1, 2, 5 })
    {
        filter.setFilterMode (mode);
        EXPECT_EQ (filter.getFilterMode(), mode);
    }
}

// Follows a change through its three states: pending, taken by a process call and fading, then
// faded out with the old circuit handed to the retire list. The two block lengths are chosen to
// stop one sample short of the end of the fade and then to complete it.
TEST (CreativeFilter, TypeChangeCrossfadesOverTenMilliseconds)
{
    RetireList retired;
    CreativeFilter filter (retired);
    setUp (filter);

    filter.setType (8);
    EXPECT_TRUE (filter.isTypePending());
    // Until a block is processed the two getters differ: the effective type already names the
    // circuit asked for, while the current type is still the one that sounds.
    EXPECT_EQ (filter.getEffectiveType(), 8);
    EXPECT_EQ (filter.getCurrentType(), 13);

    // 441 samples make 10 ms at 44.1 kHz.
    Stereo first (440), last (1);
    first.process (filter);
    EXPECT_EQ (filter.getCurrentType(), 8);
    // The fade starts with the first sample of the block that takes the change, so 440 samples
    // give 440 / 441, about 0.9977. The outgoing pair still sounds at that point, so nothing may
    // be retired yet.
    EXPECT_NEAR (filter.getCrossfadePosition(), 440.0f / 441.0f, 1e-6f);
    EXPECT_TRUE (retired.isEmpty());

    last.process (filter);
    EXPECT_EQ (filter.getCrossfadePosition(), 1.0f);
    EXPECT_FALSE (retired.isEmpty());    // the outgoing pair waits for the message thread
    // Emptying the list here makes the check at the end of the test tell about the second change
    // alone.
    retired.freeRetired();

    // A change to the same circuit installs fresh instances without a fade.
    filter.setType (8);
    Stereo block (16);
    block.process (filter);
    EXPECT_EQ (filter.getCrossfadePosition(), 1.0f);
    EXPECT_FALSE (retired.isEmpty());
}

// Looks for clicks as jumps between neighbouring output samples. The changes lie 10 blocks or 5120
// samples apart, well over the 441 samples of a fade, so each one starts from a settled circuit.
TEST (CreativeFilter, TypeChangesDoNotClick)
{
    CreativeFilter filter;
    setUp (filter, 512, 5000.0f);

    int phase = 0;
    float largestStep = 0.0f, previous = 0.0f;
    // The steepest step of a sine is its amplitude times its phase advance per sample: 0.5 * 2 pi
    // * 440 / 44100, about 0.031. The test allows twice that, about 0.063.
    const float inputStep = 0.5f * (float) (juce::MathConstants<double>::twoPi * 440.0 / sampleRate);

    for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
    {
        if (blockIndex == 10) filter.setType (6);
        if (blockIndex == 20) filter.setType (8);
        if (blockIndex == 30) filter.setType (13);

        Stereo block (512);
        block.fillSine (440.0, 0.5f, phase);
        block.process (filter);

        for (int i = 0; i < 512; ++i)
        {
            const auto y = block.buffer.getSample (0, i);

            // The first three blocks are left out because the filter is still settling from
            // silence. The previous sample is tracked in them all the same, so the first step
            // measured, into block 3, has a true neighbour.
            if (blockIndex > 2)
                largestStep = juce::jmax (largestStep, std::abs (y - previous));

            previous = y;
        }
    }

    EXPECT_LT (largestStep, 2.0f * inputStep);
}

// Only the left channel gets the bad sample, so the right one shows that the channels are silenced
// apart from each other.
TEST (CreativeFilter, NonFiniteSamplesAreSilencedFromWhereTheyAppearAndTheCircuitRecovers)
{
    CreativeFilter filter;
    setUp (filter);

    int phase = 0;
    Stereo block (512);
    block.fillSine (200.0, 0.5f, phase);
    block.buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    block.process (filter);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_TRUE (std::isfinite (block.buffer.getSample (1, i)));
        // Before sample 100 the output must be non-zero, which proves that the silence starts no
        // earlier than the bad sample. Sample 0 is exempt because the sine itself starts at zero
        // there.
        ASSERT_TRUE (i < 100 ? block.buffer.getSample (0, i) != 0.0f || i == 0 : block.buffer.getSample (0, i) == 0.0f) << i;
    }

    EXPECT_GT (rms (block.buffer.getReadPointer (1), 512), 0.1);

    // The next block is filtered normally: the circuit was reset, not left unstable.
    block.fillSine (200.0, 0.5f, phase);
    block.process (filter);
    // Only the second half is measured, to leave out the restart from an empty state. A sine of
    // amplitude 0.5 has an RMS of about 0.354, so 0.3 asks for nearly the full level.
    EXPECT_GT (rms (block.buffer.getReadPointer (0) + 256, 256), 0.3);
}

TEST (CreativeFilter, ANonFiniteSampleAnywhereInABlockSilencesItsChannelFromThere)
{
    // Blocks shorter than a group of lanes, cut inside one and whole ones, the bad sample at the
    // first, a middle or the last place of either channel: the look over the block finds it
    // wherever it lies, and never finds one in a block of finite samples.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto length : { 1, 3, 4, 7, 8, 15, 16, 17, 31, 33, 64, 100 })
    {
        for (const auto bad : { nan, inf, -inf })
        {
            // For a length of 1 the three places coincide; for 3 they are samples 0, 1 and 2. A
            // new filter for each combination keeps one bad sample from touching the next case.
            for (const auto where : { 0, length / 2, length - 1 })
            {
                for (const auto channel : { 0, 1 })
                {
                    CreativeFilter filter;
                    setUp (filter, length);

                    Stereo block (length);

                    // A constant non-zero input makes an output of exactly zero mean silenced.
                    // With a sine, a zero crossing could be mistaken for it.
                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            block.buffer.setSample (ch, i, i == where && ch == channel ? bad : 0.25f);

                    block.process (filter);

                    const auto context = juce::String (length) + " samples, " + juce::String (bad) + " at " + juce::String (where)
                                       + " of channel " + juce::String (channel);

                    for (int i = 0; i < length; ++i)
                    {
                        const auto sample = block.buffer.getSample (channel, i);
                        ASSERT_TRUE (i < where ? std::isfinite (sample) && sample != 0.0f : sample == 0.0f) << context << ", sample " << i;
                        ASSERT_TRUE (std::isfinite (block.buffer.getSample (1 - channel, i))) << context;
                        ASSERT_NE (block.buffer.getSample (1 - channel, i), 0.0f) << context;
                    }
                }
            }
        }
    }
}

TEST (CreativeFilter, EveryCircuitSoundsAgainInTheBlockAfterANonFiniteSample)
{
    // Each circuit with the owner's low-pass knobs of setUp and with its own knob defaults (as a
    // user meets it); a setting in which a circuit is silent anyway tells nothing and is left out.
    for (int type = 0; type < numFilterTopologies; ++type)
    {
        // Counts the runs that were loud enough to judge, out of two knob settings times two bad
        // values. Without the check on it after the loops, a circuit skipped in every run would
        // pass untested.
        int measured = 0;

        for (const auto atDefaults : { false, true })
        {
            for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            {
                CreativeFilter filter;
                setUp (filter);
                filter.setType (type);

                if (atDefaults)
                {
                    // Asks for each knob's default in the low-pass mode, the mode setUp chose,
                    // since a circuit's descriptors depend on the mode as well as the type.
                    const auto knob = [type] (int k) { return CreativeFilter::getParameterInfoForType (k, type, FilterModes::lowPass).defaultValue; };
                    filter.setCutoff (knob (0));
                    filter.setResonance (knob (1));
                    filter.setDrive (knob (2));
                    filter.setSlope (knob (3));
                }

                int phase = 0;
                Stereo block (512);

                // Past the type change's crossfade, then the level the circuit settles at.
                for (int i = 0; i < 20; ++i)
                {
                    block.fillSine (200.0, 0.5f, phase);
                    block.process (filter);
                }

                const auto settled = rms (block.buffer.getReadPointer (0) + 256, 256);

                if (settled < 1.0e-3)
                    continue;

                ++measured;
                block.fillSine (200.0, 0.5f, phase);
                block.buffer.setSample (0, 100, bad);
                block.buffer.setSample (1, 100, bad);
                block.process (filter);

                // From the next block on it plays as a circuit started afresh: a comb's first echo
                // comes one period (at most about 20 ms at its lowest tuning) after its input.
                std::array<double, 2> energy {};

                for (int b = 0; b < 3; ++b)
                {
                    block.fillSine (200.0, 0.5f, phase);
                    block.process (filter);

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto* x = block.buffer.getReadPointer (ch);
                        ASSERT_TRUE (std::all_of (x, x + 512, [] (float v) { return std::isfinite (v); })) << "circuit " << type;
                        energy[(size_t) ch] += rms (x, 512) * rms (x, 512) / 3.0;
                    }
                }

                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_GT (std::sqrt (energy[(size_t) ch]), 0.3 * settled)
                        << "circuit " << type << (atDefaults ? " at its defaults" : " low-pass") << " channel " << ch << " after " << bad;
            }
        }

        EXPECT_GT (measured, 0) << "circuit " << type << " is silent in every setting";
    }
}

// Compares the filter sample for sample with a bare circuit whose parameters the test sets by
// hand. The equality is exact, so the filter must update its circuit at the very same samples as
// the loop below.
TEST (CreativeFilter, ModulationBuffersGiveTheSameOutputAsSettingTheCircuitDirectly)
{
    // With 3.9 Hz per sample the cutoff is set anew at every sample after the first. With 0.4 Hz
    // it takes three samples, 1.2 Hz, to pass the threshold, so the circuit keeps its old cutoff
    // for the two in between.
    for (const auto step : { 3.9f, 0.4f })   // above and below the 1 Hz threshold
    {
        CreativeFilter filter;
        filter.prepare ({ sampleRate, 512, 1 });
        filter.setFilterMode (1);
        filter.setCutoff (1000.0f);
        filter.setResonance (0.707f);
        filter.setDrive (0.0f);
        filter.setSlope (24.0f);
        filter.reset();

        LinearSVF bare;
        bare.prepare ({ sampleRate, 512, 1 });
        bare.setFilterMode (1);
        // The bare circuit's control ticks have to start at the same sample as those of the filter
        // after its reset, since an exact comparison leaves no room for a shift.
        bare.restartControlCounter();
        bare.setParameters (1000.0f, 0.707f, 0.0f, 24.0f);

        juce::Random random (17);
        std::vector<float> input (512), ramp (512);

        for (size_t i = 0; i < input.size(); ++i)
        {
            input[i] = random.nextFloat() * 2.0f - 1.0f;
            ramp[i] = 1000.0f + step * (float) i;
        }

        // Processing happens in place, so the filter works on a copy and the input stays intact
        // for the bare circuit.
        auto modulated = input;
        filter.setModulationBuffers (ramp.data(), nullptr, nullptr, nullptr, (int) ramp.size());
        filter.processMono (modulated.data(), (int) modulated.size());

        auto lastCutoff = 1000.0f;

        for (size_t i = 0; i < input.size(); ++i)
        {
            // The difference is taken to the last cutoff that was set, not to the previous sample.
            // Otherwise the slow ramp, at 0.4 Hz per sample, would never trigger an update.
            if (std::abs (ramp[i] - lastCutoff) > 1.0f)
            {
                lastCutoff = ramp[i];
                bare.setParameters (ramp[i], 0.707f, 0.0f, 24.0f);
            }

            ASSERT_EQ (modulated[i], bare.processSample (input[i])) << "step " << step << " sample " << i;
        }
    }
}

// Everything that may allocate, from the buffers to the new circuit built for the type change,
// comes before the counter is created. The calls after it take the pending change, fade, filter
// and recover from a bad sample.
TEST (CreativeFilter, AudioThreadCallsNeverAllocate)
{
    CreativeFilter filter;
    setUp (filter);
    std::vector<float> ramp (512, 2000.0f);
    Stereo block (512);

    filter.setType (6);
    filter.setFilterMode (2);
    filter.setSlope (48.0f);

    AllocationCounter allocations;

    for (int i = 0; i < 4; ++i)
    {
        // The infinity in the third round takes the processing through its recovery as well, which
        // must not allocate either.
        block.buffer.setSample (0, 10, i == 2 ? std::numeric_limits<float>::infinity() : 0.1f);
        filter.setModulationBuffers (ramp.data(), nullptr, nullptr, nullptr, 512);
        block.process (filter);
        filter.processMono (block.buffer.getWritePointer (1), 512);
    }

    filter.applyPendingTypeNow();
    filter.reset();
    EXPECT_EQ (allocations.count(), 0u);
}

// The filter is prepared for 64 samples and gets 5000 in one call. The 441-sample fade therefore
// spans seven prepared lengths and has to end within that call. The constant input passes a
// low-pass at its own level, so the last sample shows that the two circuits were neither lost nor
// summed.
TEST (CreativeFilter, BlocksLongerThanPreparedAreFadedInPieces)
{
    CreativeFilter filter;
    setUp (filter, 64);
    filter.setType (6);

    std::vector<float> samples (5000, 0.25f);
    filter.processMono (samples.data(), (int) samples.size());

    EXPECT_EQ (filter.getCrossfadePosition(), 1.0f);

    for (const auto y : samples)
        ASSERT_TRUE (std::isfinite (y));

    EXPECT_NEAR (samples.back(), 0.25f, 0.01f);
}

// No block is processed in this test, so each response read must come from the targets and the
// display values alone.
TEST (CreativeFilter, DisplayFollowsTheTargetsWithoutTheAudioThread)
{
    CreativeFilter filter;
    setUp (filter);

    const auto at12 = filter.getMagnitudeForFrequency (10000.0f, 44100.0f);
    filter.setSlope (96.0f);
    const auto at96 = filter.getMagnitudeForFrequency (10000.0f, 44100.0f);
    EXPECT_LT (at96, 0.1f * at12);

    // Values given for display stay until the targets move again.
    filter.setDisplayParameters (10000.0f, 0.707f, 0.0f, 96.0f);
    // The response is read twice on purpose: the first read must not use up the values given for
    // display.
    EXPECT_GT (filter.getMagnitudeForFrequency (5000.0f, 44100.0f), 0.9f);
    EXPECT_GT (filter.getMagnitudeForFrequency (5000.0f, 44100.0f), 0.9f);
    // The cutoff target was 1000 Hz, so 1001 is a true move and ends the display values. At 96 dB
    // per octave, 5 kHz then lies about 2.3 octaves above the cutoff, far below the limit of 0.01.
    filter.setCutoff (1000.0f + 1.0f);
    EXPECT_LT (filter.getMagnitudeForFrequency (5000.0f, 44100.0f), 0.01f);

    filter.setFilterMode (2);
    EXPECT_GT (filter.getMagnitudeForFrequency (10000.0f, 44100.0f), 0.9f);
}

TEST (CreativeFilter, DescriptorsFollowTheCircuitTheUserWillHearAndItsMode)
{
    CreativeFilter filter;
    EXPECT_STREQ (filter.getParameterInfo (1).label, "Boost");     // mode 7 uses the shelf set
    filter.setFilterMode (1);
    EXPECT_EQ (filter.getParameterName (1), "Res");
    EXPECT_EQ (filter.getParameterName (2), "Spread");

    filter.requestType (6);
    filter.setType (6);
    EXPECT_EQ (filter.getParameterName (1), "Q");
    EXPECT_EQ (filter.getParameterName (2), "Gain");

    // The same knob of the same circuit reads "Gain" in mode 1 and "Q" in mode 5, so a label may
    // be looked up only with both type and mode.
    EXPECT_STREQ (CreativeFilter::getParameterInfoForType (2, 6, 5).label, "Q");
    // Knobs are numbered 0 to 3. An index past either end gives a blank descriptor with a maximum
    // of 1 rather than reading outside the table.
    EXPECT_STREQ (filter.getParameterInfo (4).label, "");
    EXPECT_EQ (filter.getParameterInfo (-1).max, 1.0f);
}

TEST (CreativeFilter, AnUnfedChannelStaysSilent)
{
    CreativeFilter filter;
    setUp (filter);

    int phase = 0;
    Stereo block (512);

    for (int i = 0; i < 8; ++i)
    {
        block.fillSine (440.0, 0.5f, phase);
        // The right channel has to be cleared again for each block, because fillSine writes both
        // channels and the filter leaves its output in them.
        block.buffer.clear (1, 0, 512);
        block.process (filter);
        EXPECT_LT (rms (block.buffer.getReadPointer (1), 512), 0.01);
    }
}

//==============================================================================
// Run under ThreadSanitizer (see the README's MORVEL_TSAN build): the message thread changes
// circuit, mode and knobs and draws the response while the audio thread processes.
TEST (CreativeFilter, TypeAndModeChangesRaceProcessingSafely)
{
    // Declared before the filter that is given it, so it is destroyed after the filter.
    RetireList retired;
    CreativeFilter filter (retired);
    setUp (filter, 256);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        Stereo block (256);
        std::vector<float> ramp (256);
        int phase = 0;

        // The audio thread owns its block and ramp; only the filter and the two atomics are
        // shared. The sweep runs between 100 and 900 Hz and continues across blocks because its
        // argument counts samples from the start.
        for (int n = 0; ! stop.load(); ++n)
        {
            for (size_t i = 0; i < ramp.size(); ++i)
                ramp[i] = 500.0f + 400.0f * (float) std::sin (0.01 * (double) (n * 256 + (int) i));

            block.fillSine (330.0, 0.5f, phase);
            filter.setModulationBuffers (ramp.data(), nullptr, nullptr, nullptr, 256);

            // Every seventh block takes a waiting type at once, the others leave it to the process
            // call, so both ways of taking a change meet the message thread's calls.
            if (n % 7 == 0)
                filter.applyPendingTypeNow();

            block.process (filter);

            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (block.buffer.getSample (0, i)))
                    allFinite = false;
        }
    });

    const int types[] = { 0, 6, 8, 13 };
    juce::Random random (23);

    // 400 rounds with a pause of at least 200 microseconds keep both threads at work for 80 ms or
    // more. The getters' results are dropped: they are called for their reads, which must not
    // clash with the audio thread. Retired circuits are freed on this thread only.
    for (int i = 0; i < 400; ++i)
    {
        filter.setType (types[random.nextInt (4)]);
        filter.setFilterMode (1 + random.nextInt (7));
        filter.setCutoff (100.0f + 5000.0f * random.nextFloat());
        filter.setSlope (12.0f * (float) (1 + random.nextInt (8)));
        filter.getMagnitudeForFrequency (1000.0f, 44100.0f);
        filter.getParameterInfo (random.nextInt (4));
        filter.getEffectiveType();
        retired.freeRetired();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    // The join comes before the result is read and before the filter and the retire list go out of
    // scope, as the audio thread uses them until it ends.
    audio.join();
    EXPECT_TRUE (allFinite.load());
}

TEST (CreativeFilter, ASlopeMoveIsHeardInFullOnceItsGlideEnds)
{
    // The circuits read the slope at their control ticks; the glide must end on the exact value.
    const auto impulseBlock = [] (CreativeFilter& filter)
    {
        Stereo block (512);
        block.buffer.setSample (0, 0, 1.0f);
        block.process (filter);
        return std::vector<float> (block.buffer.getReadPointer (0), block.buffer.getReadPointer (0) + 512);
    };

    CreativeFilter moved, direct;
    setUp (moved);
    moved.setSlope (90.0f);

    // Ten silent blocks, about 116 ms, let the glide from 12 to 90 dB run out while the signal
    // state stays at zero. The impulse then meets both filters at rest, and a difference can come
    // only from the slope.
    for (int i = 0; i < 10; ++i)
    {
        Stereo silence (512);
        silence.process (moved);
    }

    setUp (direct);
    direct.setSlope (90.0f);
    // This reset puts the slope at 90 dB without a glide, which makes this filter the reference
    // for the one that glided there.
    direct.reset();

    const auto a = impulseBlock (moved), b = impulseBlock (direct);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-6f) << i;
}

TEST (CreativeFilter, ModulatedBlocksLongerThanPreparedFilterLikePreparedPiecesWithoutAllocating)
{
    // The knob runs are sized for the prepared block: a longer block is gathered in pieces.
    constexpr int prepared = 128, length = 700;
    CreativeFilter whole, pieces;

    for (auto* f : { &whole, &pieces })
    {
        // No reset follows the slope and the drive, so both still glide when the first samples
        // arrive. The glides have to come out the same whether the block is given whole or in
        // pieces.
        setUp (*f, prepared);
        f->setSlope (36.0f);
        f->setDrive (25.0f);     // spread: the two channels run apart
    }

    juce::Random random (9);
    std::vector<float> sweep ((size_t) length);
    Stereo a (length);

    for (int i = 0; i < length; ++i)
    {
        sweep[(size_t) i] = 400.0f + 6.0f * (float) i;

        for (int ch = 0; ch < 2; ++ch)
            a.buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
    }

    size_t allocations = 0;

    // The counter lives only inside the thread's function, so starting the thread is not counted.
    // The plain variable it leaves its count in is read after the join.
    std::thread audio ([&]
    {
        const AllocationCounter counter;
        whole.setModulationBuffers (sweep.data(), nullptr, nullptr, nullptr, length);
        a.process (whole);
        allocations = counter.count();
    });

    audio.join();
    EXPECT_EQ (allocations, 0u);

    // 700 samples make five pieces of 128 and a last one of 60. Each gets the part of the sweep
    // that belongs to it.
    for (int start = 0; start < length; start += prepared)
    {
        const auto n = juce::jmin (prepared, length - start);
        juce::AudioBuffer<float> piece (2, n);
        Stereo original (length);
        // The noise in the first block was overwritten by its output, so it is drawn again from
        // the same seed. This works only while both loops draw in the same order, sample by sample
        // and left before right.
        random.setSeed (9);

        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                original.buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, original.buffer, ch, start, n);

        pieces.setModulationBuffers (sweep.data() + start, nullptr, nullptr, nullptr, n);
        juce::dsp::AudioBlock<float> block (piece);
        pieces.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (piece.getSample (ch, i), a.buffer.getSample (ch, start + i)) << "channel " << ch << " sample " << start + i;
    }
}

namespace
{
    /** Eight 64-sample blocks of per-sample cutoffs (and resonances) as a voice hands them over. */
    struct HeldKnobCase
    {
        const char* name;
        std::function<float (int block, int sample)> cutoff;
        std::function<float (int block, int sample)> resonance;     // empty: the knob's own glide
        // The default equals what setUp sets, so setting it before block 2 starts no glide unless
        // a case gives another value.
        float resonanceTarget = 0.707f;                              // set before block 2
        int type = CreativeFilter::defaultType;
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in messages,
    // instead of the bytes of the struct.
    void PrintTo (const HeldKnobCase& c, std::ostream* os)     { *os << c.name; }

    /** Whether every value of a block is its first; if so, every one but the first is spoilt, so
        that a filter told the buffer is held and reading past its first value plays NaN.
    */
    bool spoilIfHeld (std::vector<float>& values)
    {
        // The vector must not be empty, as its first value is read. A first value of NaN equals
        // nothing, itself included, so such a block counts as not held.
        if (! std::all_of (values.begin(), values.end(), [first = values.front()] (float v) { return v == first; }))
            return false;

        // The damage lasts for one block: the caller writes all 64 values anew before it asks
        // again.
        std::fill (values.begin() + 1, values.end(), std::numeric_limits<float>::quiet_NaN());
        return true;
    }

    /** Stereo noise through the case's circuit with its knobs, every block's output in a row.
        With markHeld, a buffer that holds one value over its block is handed over as held, with
        every value but its first spoilt.
    */
    std::vector<float> filterHeldKnobs (const HeldKnobCase& c, bool markHeld = false)
    {
        CreativeFilter filter;
        setUp (filter, 64);

        // Another circuit is taken at once and before the reset, so no crossfade runs into the
        // eight blocks compared.
        if (c.type != CreativeFilter::defaultType)
        {
            filter.setType (c.type);
            filter.applyPendingTypeNow();
        }

        filter.setSlope (24.0f);
        filter.reset();

        juce::Random random (23);
        std::vector<float> out, cutoffs (64), resonances (64);
        Stereo stereo (64);

        for (int b = 0; b < 8; ++b)
        {
            if (b == 2)
                filter.setResonance (c.resonanceTarget);

            for (int i = 0; i < 64; ++i)
            {
                cutoffs[(size_t) i] = c.cutoff (b, i);
                resonances[(size_t) i] = c.resonance ? c.resonance (b, i) : 0.0f;

                for (int ch = 0; ch < 2; ++ch)
                    stereo.buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            }

            std::array<bool, 4> held {};

            if (markHeld)
            {
                held[0] = spoilIfHeld (cutoffs);
                // The resonance curve is tested first because without one the buffer holds zeros.
                // Those would look held, and a flag would be set for a buffer that is not handed
                // over.
                held[1] = c.resonance && spoilIfHeld (resonances);
            }

            filter.setModulationBuffers (cutoffs.data(), c.resonance ? resonances.data() : nullptr, nullptr, nullptr, 64);
            // The flags are given anew with each block's buffers, since a buffer held in one block
            // may move in the next, as in the case that holds its cutoff for four blocks and then
            // sweeps it.
            filter.setModulationHeld (held);
            stereo.process (filter);

            // Each block adds 64 left samples and then 64 right ones. Value 200 of the output, for
            // example, is sample 8 of the right channel in block 1: 200 - 128 - 64.
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), stereo.buffer.getReadPointer (ch), stereo.buffer.getReadPointer (ch) + 64);
        }

        return out;
    }

    class CreativeFilterHeldKnobs : public ::testing::TestWithParam<HeldKnobCase> {};
}

TEST_P (CreativeFilterHeldKnobs, KnobsHeldOverABlockAreMarkedAsEverySampleWouldMarkThem)
{
    const auto& c = GetParam();
    const auto [held, plain] = renderWithAndWithoutCaches ([&c] { return filterHeldKnobs (c); });
    expectPlaysAsThePlainRender (held, plain, c.name);
}

// The cases sit at the edges of what counts as held. 1000.5 Hz stays within 1 Hz of the knob's
// 1000, and in lastSampleMoves 63 equal values precede one that differs, so a look at part of the
// buffer would take it for held.
INSTANTIATE_TEST_SUITE_P (Blocks, CreativeFilterHeldKnobs, ::testing::Values (
    HeldKnobCase { "cutoffHeldAwayFromItsKnob",  [] (int, int) { return 5000.0f; }, {} },
    HeldKnobCase { "cutoffHeldWithinAHertz",     [] (int, int) { return 1000.5f; }, {} },
    HeldKnobCase { "cutoffHeldAnewEachBlock",    [] (int b, int) { return 600.0f + 300.0f * (float) b; }, {} },
    HeldKnobCase { "cutoffHeldThenMoving",       [] (int b, int i) { return b < 4 ? 3000.0f : 3000.0f - 20.0f * (float) i; }, {} },
    HeldKnobCase { "lastSampleMoves",            [] (int, int i) { return i == 63 ? 2500.0f : 2000.0f; }, {} },
    HeldKnobCase { "bothHeldAnewEachBlock",      [] (int b, int) { return 1500.0f + 100.0f * (float) b; },
                                                 [] (int b, int) { return b % 2 == 0 ? 0.707f : 3.0f; } },
    HeldKnobCase { "cutoffHeldWhileTheResonanceGlides", [] (int, int) { return 4000.0f; }, {}, 5.0f },
    HeldKnobCase { "cutoffHeldAnewThroughTheLadder",    [] (int b, int) { return 700.0f + 400.0f * (float) b; }, {}, 0.707f, 11 },
    HeldKnobCase { "bothHeldThroughTheSaturatedStages", [] (int b, int) { return 2500.0f - 150.0f * (float) b; },
                                                        [] (int b, int) { return b < 4 ? 0.707f : 2.0f; }, 0.707f, 2 },
    HeldKnobCase { "cutoffHeldThroughTheCleanCascade",  [] (int b, int) { return b % 3 == 0 ? 900.0f : 5000.0f; }, {}, 0.707f, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A buffer marked as held is read at its first value alone, with the caches and without, and
// plays as the whole buffer does in the plain render.
TEST_P (CreativeFilterHeldKnobs, BuffersMarkedAsHeldPlayAsTheirWholeValues)
{
    const auto& c = GetParam();
    // Three renders are compared: marked buffers with the caches, marked buffers without them, and
    // whole unspoilt buffers in the plain render. The scoped setting sits inside a lambda called
    // on the spot, so the caches are off for the reference alone.
    const auto [marked, markedPlain] = renderWithAndWithoutCaches ([&c] { return filterHeldKnobs (c, true); });
    const auto whole = [&c]
    {
        const RenderCaches::ScopedSetting plain (false);
        return filterHeldKnobs (c);
    }();

    expectPlaysAsThePlainRender (marked, whole, std::string (c.name) + ", marked");
    expectPlaysAsThePlainRender (markedPlain, whole, std::string (c.name) + ", marked, without the caches");
}

namespace
{
    using KnobCurve = std::function<float (int block, int sample)>;

    /** Eight 64-sample blocks in which the cutoff moves, as an LFO moves a voice's cutoff, while
        each other knob holds, moves within the blocks (a per-sample buffer) or glides.
    */
    struct MovingCutoffCase
    {
        const char* name;
        KnobCurve cutoff;
        std::array<KnobCurve, 3> others;                       // resonance, drive, slope; empty: no buffer
        // These take effect in every case, also where nothing is meant to glide. A case that
        // starts with another drive must repeat it here, as creepWithSpreadChannels does with 30,
        // or the drive glides back to 0 from block 2.
        std::array<float, 3> targets { 0.707f, 0.0f, 24.0f };  // set before block 2: a glide where no buffer
        float drive = 0.0f;                                    // the drive (spread) the filter starts at
    };

    void PrintTo (const MovingCutoffCase& c, std::ostream* os)     { *os << c.name; }

    // Renders the case from a snapped start. The first two blocks run at the starting knobs, so a
    // glide begun before block 2 meets a filter already in motion.
    std::vector<float> filterMovingCutoff (const MovingCutoffCase& c)
    {
        CreativeFilter filter;
        setUp (filter, 64);
        filter.setSlope (24.0f);
        filter.setDrive (c.drive);
        filter.reset();

        juce::Random random (31);
        std::vector<float> out;
        std::array<std::vector<float>, 4> curves;
        curves.fill (std::vector<float> (64));
        Stereo stereo (64);

        for (int b = 0; b < 8; ++b)
        {
            if (b == 2)
            {
                filter.setResonance (c.targets[0]);
                filter.setDrive (c.targets[1]);
                filter.setSlope (c.targets[2]);
            }

            for (int i = 0; i < 64; ++i)
            {
                curves[0][(size_t) i] = c.cutoff (b, i);

                // Curve 0 is the cutoff, so knob k of the others lies at k + 1. A knob without a
                // curve gets zeros that stay unused, because the lambda below hands over a null
                // pointer for it.
                for (size_t k = 0; k < 3; ++k)
                    curves[k + 1][(size_t) i] = c.others[k] ? c.others[k] (b, i) : 0.0f;

                for (int ch = 0; ch < 2; ++ch)
                    stereo.buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            }

            const auto buffer = [&] (size_t k) { return c.others[k] ? curves[k + 1].data() : nullptr; };
            filter.setModulationBuffers (curves[0].data(), buffer (0), buffer (1), buffer (2), 64);
            stereo.process (filter);

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), stereo.buffer.getReadPointer (ch), stereo.buffer.getReadPointer (ch) + 64);
        }

        return out;
    }

    class CreativeFilterMovingCutoff : public ::testing::TestWithParam<MovingCutoffCase> {};

    // Creeps by 0.3 Hz per sample, so it takes four samples, 1.2 Hz, to pass a threshold of 1 Hz.
    // Block 0 ends at 2018.9 and block 1 starts at 2020, which keeps the cutoff rising across the
    // border.
    float creepingCutoff (int b, int i)     { return 2000.0f + 20.0f * (float) b + 0.3f * (float) i; }

    // Lets a case name its curves in the order resonance, drive, slope, with {} for a knob that
    // gets no buffer.
    std::array<KnobCurve, 3> buffers (KnobCurve resonance, KnobCurve drive, KnobCurve slope)
    {
        return { std::move (resonance), std::move (drive), std::move (slope) };
    }
}

TEST_P (CreativeFilterMovingCutoff, SamplesAreMarkedAsMarkingEveryKnobAtEverySampleMarksThem)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return filterMovingCutoff (c); });
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// The other knobs change in ways that must not be lost between two cutoff updates: steps inside a
// block, at samples 22, 30 or 10, jitter of at most 0.008 in the resonance, and glides. The sweep
// moves by up to 6 Hz per sample at its steepest and by almost nothing at its peaks, so it falls
// on both sides of 1 Hz.
INSTANTIATE_TEST_SUITE_P (Knobs, CreativeFilterMovingCutoff, ::testing::Values (
    MovingCutoffCase { "sweepWithTheOthersHeld",  [] (int b, int i) { return 1000.0f + 600.0f * std::sin (0.01f * (float) (64 * b + i)); }, {} },
    MovingCutoffCase { "creepWithTheOthersHeld",  creepingCutoff, {} },
    MovingCutoffCase { "creepWithSpreadChannels", creepingCutoff, {}, { 0.707f, 30.0f, 24.0f }, 30.0f },
    MovingCutoffCase { "resonanceStepsInBlocks",  creepingCutoff, buffers ([] (int, int i) { return i < 22 ? 0.707f : 2.0f; }, {}, {}) },
    MovingCutoffCase { "resonanceJitterBelowItsThreshold", creepingCutoff, buffers ([] (int, int i) { return 0.707f + 0.004f * (float) (i % 3); }, {}, {}) },
    MovingCutoffCase { "resonanceGlides",         creepingCutoff, {}, { 4.0f, 0.0f, 24.0f } },
    MovingCutoffCase { "spreadStepsInBlocks",     creepingCutoff, buffers ({}, [] (int, int i) { return i < 30 ? 0.0f : 40.0f; }, {}) },
    MovingCutoffCase { "spreadGlides",            creepingCutoff, {}, { 0.707f, 50.0f, 24.0f } },
    MovingCutoffCase { "slopeStepsInBlocks",      creepingCutoff, buffers ({}, {}, [] (int, int i) { return i % 32 < 10 ? 24.0f : 36.0f; }) },
    MovingCutoffCase { "slopeGlides",             creepingCutoff, {}, { 0.707f, 0.0f, 48.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
    /** Ten 64-sample blocks through the clean cascade with the cutoff and the resonance handed
        over as buffers held over their blocks (as a voice's knobs held past an end of their
        range), and the case's change made before a block: whatever reaches the filter between
        such blocks is heard as it would be without them being held.
    */
    struct HeldBlockChange
    {
        const char* name;
        std::function<void (CreativeFilter&, int block)> change;    // before each block
        // Block numbers start at 0, so -1 matches no block and switches the option off. The cases
        // fill these fields by position, which makes their order part of every entry in the list
        // below.
        int shortBuffersAt = -1;        // the block whose buffers cover only its first half
        int movingResonanceAt = -1;     // the block whose resonance moves within it
        // Blocks are 64 samples long in every case, so a smaller size makes each of them longer
        // than the filter was prepared for.
        int preparedSize = 64;
        int unmodulatedAt = -1;         // the block whose knobs no buffer moves
        int slopeHeldFrom = -1;         // the block from which a buffer holds the slope at 48 dB
        int numBlocks = 10;
    };

    void PrintTo (const HeldBlockChange& c, std::ostream* os)     { *os << c.name; }

    // The cutoff buffer stays at 5000 Hz while the knob's target is 1000, so the two differ from
    // the first block on. Every block brings new noise but the same knob inputs, except where the
    // case says otherwise.
    std::vector<float> filterHeldBlocks (const HeldBlockChange& c)
    {
        CreativeFilter filter;
        setUp (filter, c.preparedSize);
        filter.setSlope (24.0f);
        filter.reset();

        juce::Random random (41);
        std::vector<float> out, cutoffs (64, 5000.0f), resonances (64), slopes (64, 48.0f);
        Stereo stereo (64);

        for (int b = 0; b < c.numBlocks; ++b)
        {
            c.change (filter, b);
            const auto moving = b == c.movingResonanceAt;

            for (int i = 0; i < 64; ++i)
            {
                // In the moving block the resonance climbs from 0.8 to 3.95; in the others it
                // rests at 0.9.
                resonances[(size_t) i] = moving ? 0.8f + 0.05f * (float) i : 0.9f;

                for (int ch = 0; ch < 2; ++ch)
                    stereo.buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            }

            // A voice hands its buffers over at every block, none where no knob of it moves.
            const auto slopeHeld = c.slopeHeldFrom >= 0 && b >= c.slopeHeldFrom;

            if (b == c.unmodulatedAt)
                filter.setModulationBuffers (nullptr, nullptr, nullptr, nullptr, 64);
            else
                filter.setModulationBuffers (cutoffs.data(), resonances.data(), nullptr, slopeHeld ? slopes.data() : nullptr,
                                             b == c.shortBuffersAt ? 32 : 64);

            // The resonance loses its flag in the block in which it moves, because a buffer marked
            // as held is read at its first value alone. The drive never has a buffer here, so its
            // flag stays down.
            filter.setModulationHeld ({ true, ! moving, false, slopeHeld });
            stereo.process (filter);

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), stereo.buffer.getReadPointer (ch), stereo.buffer.getReadPointer (ch) + 64);
        }

        return out;
    }

    class CreativeFilterHeldBlocks : public ::testing::TestWithParam<HeldBlockChange> {};

    /** A change made once, before block `at`. */
    std::function<void (CreativeFilter&, int)> before (int at, std::function<void (CreativeFilter&)> change)
    {
        // The block number decides, not a note that the change was made. The closure keeps no
        // state, so the same case can be rendered twice, with the caches and without, and gets its
        // change both times.
        return [at, change = std::move (change)] (CreativeFilter& f, int b) { if (b == at) change (f); };
    }
}

TEST_P (CreativeFilterHeldBlocks, AChangeBetweenHeldBlocksIsHeardAsInThePlainRender)
{
    const auto& c = GetParam();
    const auto [cached, plain] = renderWithAndWithoutCaches ([&c] { return filterHeldBlocks (c); });
    expectPlaysAsThePlainRender (cached, plain, c.name);
}

// A circuit change before block 3 starts its fade at sample 192 and ends it 441 samples later, at
// 633, just inside the 640 samples of ten blocks. The last case needs 40 blocks: the buffers stop
// for block 4, and from block 5 on they come back with the slope held as well.
INSTANTIATE_TEST_SUITE_P (Changes, CreativeFilterHeldBlocks, ::testing::Values (
    HeldBlockChange { "nothing",                 [] (CreativeFilter&, int) {} },
    HeldBlockChange { "cutoffTargetMoves",       before (3, [] (CreativeFilter& f) { f.setCutoff (3000.0f); }) },
    HeldBlockChange { "driveTargetGlides",       before (3, [] (CreativeFilter& f) { f.setDrive (40.0f); }) },
    HeldBlockChange { "slopeTargetGlides",       before (3, [] (CreativeFilter& f) { f.setSlope (48.0f); }) },
    HeldBlockChange { "snapThenAGlide",          [] (CreativeFilter& f, int b)
                                                 {
                                                     // The snap must serve its own block only: the drive
                                                     // set three blocks later still has to glide.
                                                     if (b == 3) f.requestSnap();
                                                     if (b == 6) f.setDrive (40.0f);
                                                 } },
    HeldBlockChange { "modeChanges",             before (3, [] (CreativeFilter& f) { f.setFilterMode (2); }) },
    HeldBlockChange { "circuitChanges",          before (3, [] (CreativeFilter& f) { f.setType (0); }) },
    HeldBlockChange { "buffersCoverHalfABlock",  [] (CreativeFilter&, int) {}, 4 },
    HeldBlockChange { "resonanceMovesInABlock",  [] (CreativeFilter&, int) {}, -1, 4 },
    HeldBlockChange { "blocksLongerThanPrepared", [] (CreativeFilter&, int) {}, -1, -1, 32 },
    // The slope a held buffer gives takes over at a control tick: the block without buffers must
    // leave the ticks where they were.
    HeldBlockChange { "aBlockWithoutBuffersThenTheSlopeHeld", [] (CreativeFilter&, int) {}, -1, -1, 64, 4, 5, 40 }),
    [] (const auto& info) { return std::string (info.param.name); });
