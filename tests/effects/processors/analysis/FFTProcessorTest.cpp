/*
 * Drives an analysis tap with synthetic blocks and checks what comes back through its three read
 * paths: magnitude bands, the signal-to-reference pair, and the ring that stores audio at its
 * position within the bar. The usual flow is prepareToPlay, which also fixes the transform size,
 * then one or more pushed blocks, then a read. Tests of the ring go through a fixture that owns a
 * scripted transport, because the write position comes from the transport and not from a running
 * count. The last tests cover the audio path's allocations and a size change made while other
 * threads push and read.
 */
#include "effects/processors/analysis/FFTProcessor.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/parameters/SharedValueRanges.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
    // The count is a plain int because the callback arrives while the test itself runs the message
    // loop, so nothing else touches it at the same time.
    struct ChangeCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    juce::AudioBuffer<float> constantBlock (int samples, float left, float right)
    {
        // This constructor leaves the samples uninitialised, so both channels have to be filled
        // over their whole length.
        juce::AudioBuffer<float> buffer (2, samples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, samples);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, samples);
        return buffer;
    }

    // Calls processInternal directly with an empty MIDI buffer. The allocation and stress tests go
    // through processBlock instead.
    void push (FFTProcessor& tap, juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        tap.processInternal (block, midi);
    }

    /** A tap with its history ring at 44.1 kHz, following a scripted 120 BPM transport. */
    struct HistoryTap
    {
        HistoryTap()
        {
            // The ring is created by prepareToPlay for a tap whose history is already enabled, so
            // the enable call has to come first. The sample rate is also given to the shared data,
            // which supplies the bar length that the tests compare with.
            MySharedData::getInstance()->setProcessingSpec (44100.0, 512);
            tap.setHistoryEnabled (true);
            tap.prepareToPlay (44100.0, 512);
            tap.setPlayHead (&transport);
        }

        // Declared before the tap, and therefore destroyed after it, because the tap keeps a
        // pointer to the transport.
        ScriptedPlayHead transport;
        FFTProcessor tap;
    };

    // Returns the first band among equals, so a completely flat spectrum gives band 0.
    int loudestBand (const float* bands, int numBands)
    {
        return (int) (std::max_element (bands, bands + numBands) - bands);
    }
}

//==============================================================================
TEST (FFTProcessor, SizesAreTheNextPowerOfTwo)
{
    FFTProcessor tap;
    EXPECT_EQ (tap.getFFTSize(), 2048);

    // 100 ms at 44.1 kHz is 4410 samples, which is just above 4096 and so rounds up to 8192.
    tap.prepareToPlay (44100.0, 512);
    EXPECT_EQ (tap.getFFTSize(), 8192) << "100 ms at 44.1 kHz";

    tap.setFFTSize (4000);
    EXPECT_EQ (tap.getFFTSize(), 4096);

    tap.prepareToPlay (48000.0, 512);
    // The size is first moved away from 8192, so that the following call in milliseconds has to
    // bring it back: 4800 samples round up to 8192.
    tap.setFFTSize (1024);
    tap.setFFTSizeMs (100.0f);
    EXPECT_EQ (tap.getFFTSize(), 8192) << "100 ms at 48 kHz";

    struct Case { int request, expected; };

    // Requests of 0 and 1 meet the lower limit of 16, an exact power of two stays as it is, one
    // more sample doubles it, and a million is held at the maximum.
    for (const auto& c : { Case { 0, 16 }, Case { 1, 16 }, Case { 4096, 4096 }, Case { 4097, 8192 },
                           Case { 1000000, FFTProcessor::maxFFTSize } })
    {
        tap.setFFTSize (c.request);
        EXPECT_EQ (tap.getFFTSize(), c.expected) << c.request;
        // The window has to be rebuilt along with the size, since a frame is multiplied by it
        // sample by sample.
        EXPECT_EQ (tap.getWindow().size(), c.expected);
    }
}

TEST (FFTProcessor, OnlyARealSizeChangeSendsAChangeMessage)
{
    FFTProcessor tap;
    ChangeCounter counter;
    tap.addChangeListener (&counter);

    // Neither request is a change: a new tap already has 2048, and 1500 rounds up to the same
    // 2048.
    tap.setFFTSize (2048);
    tap.setFFTSize (1500);
    // Change messages are delivered asynchronously, so a count of zero means something only after
    // the message loop has had time to run.
    runMessageLoopFor (50);
    EXPECT_EQ (counter.count, 0);

    tap.setFFTSize (4000);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.count == 1; }));

    // The counter is declared after the tap and is destroyed first, so it is detached while both
    // still exist.
    tap.removeChangeListener (&counter);
}

// The periodic form divides by N and not by N - 1: w[n] = 0.5 (1 - cos (2 pi n / 16)). Index 8 is
// therefore exactly 1, and index 15 is 0.5 (1 - 0.92388) = 0.03806, where a symmetric window would
// end on 0.
TEST (FFTProcessor, WindowIsThePeriodicHannWindow)
{
    FFTProcessor tap;
    tap.setFFTSize (16);

    struct Case { int index; float value; };

    for (const auto& c : { Case { 0, 0.0f }, Case { 2, 0.1464466f }, Case { 4, 0.5f }, Case { 8, 1.0f },
                           Case { 12, 0.5f }, Case { 15, 0.0380602f } })
        EXPECT_NEAR (tap.getWindow()[c.index], c.value, 1e-6f) << c.index;
}

// The tap holds at most N - 1 unread samples, here 8191. Of 10000 samples the first 10000 - 8191 =
// 1809 must therefore be dropped, and those are the only loud ones.
TEST (FFTProcessor, ALongBlockPushesOnlyItsNewestFrameMinusOne)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 512);
    // Stops the test if the size differs, because the figures 1809 and 8191 below hold only for
    // 8192.
    ASSERT_EQ (tap.getFFTSize(), 8192);

    // Loud for the first 1809 samples, silent for the last 8191: only silence may arrive.
    auto block = constantBlock (10000, 0.0f, 0.0f);
    fillSines (block, 0, 44100.0, 1000.0, 1000.0);
    block.clear (0, 1809, 10000 - 1809);
    block.clear (1, 1809, 10000 - 1809);

    push (tap, block);
    EXPECT_EQ (tap.getNumReady(), 8191);

    const auto* bands = tap.getMagnitudes (64, false);

    // An exact comparison is possible because the bands are read without the logarithm, where
    // silence is 0 and not the log floor.
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ (bands[j], 0.0f) << j;
}

// The two channels cancel when they are combined for the transform, while signal detection has to
// look at them before that. Opposite full-scale channels thus give empty bands and still raise the
// flag.
TEST (FFTProcessor, OppositeChannelsPushSilenceButCountAsSignal)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 2048);

    auto block = constantBlock (2048, 1.0f, -1.0f);
    push (tap, block);

    EXPECT_TRUE (tap.hasSignal.load());
    EXPECT_NE (tap.lastProcessTime.load(), 0u);

    const auto* bands = tap.getMagnitudes (32, false);

    for (int j = 0; j < 32; ++j)
        EXPECT_EQ (bands[j], 0.0f) << j;

    // A level of 1e-6 lies below the detection threshold, so the flag must drop again and not stay
    // set from the earlier block.
    auto quiet = constantBlock (512, 1e-6f, 1e-6f);
    push (tap, quiet);
    EXPECT_FALSE (tap.hasSignal.load());
}

TEST (FFTProcessor, DisabledTapPushesNothing)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 512);
    // Switched off after prepareToPlay, so the tap is fully set up and only the parameter can keep
    // samples out.
    tap.enabledParam.setPlainValue (0.0f);

    auto block = constantBlock (512, 0.5f, 0.5f);
    push (tap, block);
    EXPECT_EQ (tap.getNumReady(), 0);
}

TEST (FFTProcessor, SinePeaksInTheBandOfItsFrequency)
{
    struct Case { double rate, frequency; int bands; };

    for (const auto& c : { Case { 44100.0, 1000.0, 256 }, Case { 48000.0, 1000.0, 128 }, Case { 44100.0, 5000.0, 200 } })
    {
        FFTProcessor tap;
        tap.prepareToPlay (c.rate, 512);

        juce::AudioBuffer<float> block (2, 4096);

        // Three blocks of 4096 give 12288 samples, more than one frame of 8192. Passing i * 4096
        // as the start keeps the sine continuous across the block edges, where a jump would spread
        // energy over other bands.
        for (int i = 0; i < 3; ++i)
        {
            fillSines (block, i * 4096, c.rate, c.frequency, c.frequency);
            push (tap, block);
        }

        const auto* bands = tap.getMagnitudes (c.bands, true);
        // The mel mapping turns the frequency into a position from 0 to 1, and multiplying by the
        // band count gives the expected band. One band of tolerance covers the rounding to whole
        // bands and bins.
        const auto expected = convertSpectrumNormalized_Mel (0.0f, 0.0f, (float) c.frequency) * (float) c.bands;

        EXPECT_NEAR ((float) loudestBand (bands, c.bands), expected, 1.0f) << c.frequency << " Hz at " << c.rate;
    }
}

TEST (FFTProcessor, FewNewSamplesKeepThePreviousBands)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> block (2, 8192);
    fillSines (block, 0, 44100.0, 1000.0, 1000.0);
    push (tap, block);

    std::vector<float> first (64);
    // Copied because the returned pointer refers to storage of the tap, which the second read may
    // reuse. Comparing the two pointers' contents could otherwise compare an array with itself.
    std::copy_n (tap.getMagnitudes (64, true), 64, first.begin());

    // 1024 = N / 8 new samples are not enough for a new transform.
    auto silence = constantBlock (1024, 0.0f, 0.0f);
    // Had a transform run, the silence would have changed the bands, so equal values show that the
    // old result was kept.
    push (tap, silence);

    const auto* again = tap.getMagnitudes (64, true);

    for (int j = 0; j < 64; ++j)
        EXPECT_EQ (again[j], first[(size_t) j]) << j;
}

TEST (FFTProcessor, PairWithoutReferenceIsTheSignalLevelInDecibels)
{
    // Two taps receive the same input, so that reading the bands from one cannot affect the pair
    // read from the other.
    FFTProcessor single, paired;

    for (auto* tap : { &single, &paired })
    {
        tap->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> block (2, 8192);
        fillSines (block, 0, 44100.0, 440.0, 3000.0);
        push (*tap, block);
    }

    const auto* bands = single.getMagnitudes (100, true);
    const auto* pair = paired.getMagnitudePair (100);

    // In logarithmic mode a band is the base-10 logarithm of its magnitude, so a factor of 20
    // gives decibels.
    for (int j = 0; j < 100; ++j)
        EXPECT_FLOAT_EQ (pair[j], 20.0f * bands[j]) << j;
}

TEST (FFTProcessor, PairIsTheSignalRelativeToTheReference)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> reference (2, 8192), signal (2, 8192);
    fillSines (reference, 0, 44100.0, 1000.0, 1000.0);
    signal.makeCopyOf (reference);
    // Halving the amplitude gives 20 log10 (0.5) = -6.0206 dB, which is the value expected in the
    // band of the tone.
    signal.applyGain (0.5f);

    tap.pushInputOutput (reference, signal);
    const auto* pair = tap.getMagnitudePair (128);
    const auto band = (int) std::round (convertSpectrumNormalized_Mel (0.0f, 0.0f, 1000.0f) * 128.0f);

    EXPECT_NEAR (pair[band], -6.0206f, 0.01f);
}

TEST (FFTProcessor, BandsThatCoverNoBinRepeatThePreviousBand)
{
    // 64 bins at 44.1 kHz are 689 Hz apart: many of 256 mel bands fall between two bins.
    juce::Array<std::complex<float>> spectrum;
    spectrum.insertMultiple (0, std::complex<float> (1.0f, 0.0f), 64);

    // Prefilled with -1, which no magnitude can be, so a band left unwritten fails the check for a
    // positive value.
    std::vector<float> bands (256, -1.0f);
    FFTProcessor::mapSpectrumToBands (spectrum, bands.data(), 256, 44100.0f, false);

    auto repeated = 0;

    for (int j = 1; j < 256; ++j)
    {
        const auto centre = convertSpectrumFullRange_Mel (0.0f, 0.0f, (float) j / 256.0f);

        // Lower bands are left out because they may lie before the first bins, where there is no
        // earlier band to repeat. The limit is above the second bin, at 1378 Hz.
        if (centre > 1500.0f)
            EXPECT_GT (bands[(size_t) j], 0.0f) << "band " << j << " at " << centre << " Hz";

        if (bands[(size_t) j] == bands[(size_t) j - 1])
            ++repeated;
    }

    EXPECT_GT (repeated, 20);
}

TEST (FFTProcessor, SilenceIsTheLogFloorInEveryBandEvenBelowTheFirstBin)
{
    juce::Array<std::complex<float>> silence;
    silence.insertMultiple (0, {}, 1024);

    // The vector starts at 0, so a band that was skipped would differ from the floor of -10, the
    // logarithm of 1e-10.
    std::vector<float> bands (32);
    FFTProcessor::mapSpectrumToBands (silence, bands.data(), 32, 44100.0f, true);

    for (const auto b : bands)
        EXPECT_FLOAT_EQ (b, -10.0f);
}

//==============================================================================
TEST (FFTProcessor, RingPositionTable)
{
    // Negative positions wrap to the end of the bar: -100 gives 88200 - 100 = 88100, where the %
    // operator alone would stay negative. 176401 is two bars and one sample, hence 1. A length of
    // 0 gives 0 and must not divide.
    struct Case { juce::int64 position; int length, expected; };

    for (const auto& c : { Case { -100, 88200, 88100 }, Case { 0, 88200, 0 }, Case { 88200, 88200, 0 },
                           Case { 176401, 88200, 1 }, Case { -88201, 88200, 88199 }, Case { 5, 0, 0 } })
        EXPECT_EQ (FFTProcessor::ringPosition (c.position, c.length), c.expected) << c.position;
}

TEST (FFTProcessor, HistoryIsAllocatedOnlyWhenSwitchedOn)
{
    FFTProcessor plain, withHistory;
    withHistory.setHistoryEnabled (true);

    plain.prepareToPlay (48000.0, 512);
    withHistory.prepareToPlay (48000.0, 512);

    EXPECT_EQ (plain.getHistory().getNumSamples(), 0);
    EXPECT_EQ (withHistory.getHistory().getNumChannels(), 2);
    // The storage is sized by the longest history and the sample rate, not by the tempo, which
    // lets later tempo changes do without a new allocation.
    EXPECT_EQ (withHistory.getHistory().getNumSamples(), (int) (FFTProcessor::maxHistorySeconds * 48000.0));
}

TEST (FFTProcessor, HistoryWritesAtTheTransportPositionModuloTheBar)
{
    HistoryTap h;
    auto& tap = h.tap;
    // Starting 100 samples before the bar line makes one block cross it. Samples 0 to 99 land at
    // 88100 to 88199, and samples 100 to 511 at 0 to 411, which leaves the write head at 412.
    h.transport.moveTo (-100);

    juce::AudioBuffer<float> block (2, 512);

    // Each sample carries its own index plus one, with the sign telling the channels apart, so a
    // value found in the ring shows where it came from.
    for (int i = 0; i < 512; ++i)
    {
        block.setSample (0, i, (float) (i + 1));
        block.setSample (1, i, (float) -(i + 1));
    }

    push (tap, block);

    const auto& ring = tap.getHistory();
    EXPECT_EQ (tap.getHistoryLength(), 88200) << "one bar of 4/4 at 120 BPM";
    EXPECT_EQ (ring.getSample (0, 88100), 1.0f);
    EXPECT_EQ (ring.getSample (1, 88199), -100.0f);
    EXPECT_EQ (ring.getSample (0, 0), 101.0f);
    EXPECT_EQ (ring.getSample (0, 411), 512.0f);
    EXPECT_EQ (tap.getHistoryWriteHead(), 412);
}

TEST (FFTProcessor, StoppedTransportWritesNothingAndAClearRequestEmptiesTheRing)
{
    HistoryTap h;
    auto& tap = h.tap;
    auto& transport = h.transport;

    auto block = constantBlock (512, 0.25f, 0.25f);
    transport.moveTo (1000);
    push (tap, block);
    EXPECT_EQ (tap.getHistoryWriteHead(), 1512);

    // The position still moves to 5000 while stopped, so an untouched ring there shows that the
    // playing state decides, not the position.
    transport.setPlaying (false);
    transport.moveTo (5000);
    push (tap, block);
    EXPECT_EQ (tap.getHistoryWriteHead(), 1512);
    EXPECT_EQ (tap.getHistory().getSample (0, 5000), 0.0f);

    // The request only leaves a note for the audio side. The next block carries it out, even with
    // the transport stopped.
    tap.requestHistoryClear();
    push (tap, block);
    EXPECT_EQ (tap.getHistoryWriteHead(), 0);
    EXPECT_EQ (tap.getHistory().getMagnitude (0, tap.getHistory().getNumSamples()), 0.0f);
}

TEST (FFTProcessor, TempoChangesMoveTheBarWithoutReallocating)
{
    HistoryTap h;
    auto& tap = h.tap;
    auto& transport = h.transport;

    const auto* storage = tap.getHistory().getReadPointer (0);
    auto block = constantBlock (512, 0.25f, 0.25f);

    // The bar grows from 88200 samples to 176400 and 529200, then shrinks to 44100. It is limited
    // to the storage, and after shrinking the head has to lie inside the new bar.
    for (const auto bpm : { 120.0, 60.0, 20.0, 240.0 })
    {
        transport.position.setBpm (bpm);
        transport.advance (512);
        push (tap, block);

        const auto bar = juce::jmin (MySharedData::getInstance()->getSamplesPerBar(), tap.getHistory().getNumSamples());
        EXPECT_EQ (tap.getHistoryLength(), bar) << bpm;
        EXPECT_LT (tap.getHistoryWriteHead(), bar) << bpm;
    }

    EXPECT_EQ (tap.getHistory().getReadPointer (0), storage);
}

//==============================================================================
TEST (FFTProcessor, AudioPathNeverAllocates)
{
    // Without counting, a result of zero would say nothing about the audio path.
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    HistoryTap h;
    auto& tap = h.tap;
    auto& transport = h.transport;

    std::size_t allocations = 1;

    juce::AudioBuffer<float> block (2, 512), reference (2, 300);
    juce::MidiBuffer midi;

    // The first function is a warm-up block whose allocations are not counted; the second is the
    // measured part. It includes a tempo change halfway and repeated clear requests, so these
    // paths are measured too.
    allocations = allocationsOnAudioThread ([&]
    {
        fillSines (block, 0, 44100.0, 300.0, 500.0);
        tap.processBlock (block, midi);
    }, [&]
    {
        for (int i = 0; i < 400; ++i)
        {
            if (i == 200)
                transport.position.setBpm (97.0);

            transport.advance (512);
            tap.processBlock (block, midi);
            tap.pushInputOutput (reference, reference);

            if (i % 50 == 0)
                tap.requestHistoryClear();
        }
    });

    EXPECT_EQ (allocations, 0u);
}

// The reads discard their results, since the point is that pushes, reads and size changes overlap.
TEST (FFTProcessorStress, SizeChangesRaceNeitherPushesNorReaders)
{
    FFTProcessor tap;
    tap.prepareToPlay (44100.0, 256);

    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        for (juce::int64 start = 0; running.load(); start += 256)
        {
            fillSines (block, start, 44100.0, 1000.0, 1000.0);
            tap.processBlock (block, midi);
            tap.pushInputOutput (block, block);
            // A block of 256 samples lasts about 5.8 ms at 44.1 kHz, so this short pause pushes
            // far faster than real time and makes overlaps more frequent.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread reader ([&]
    {
        while (running.load())
        {
            tap.getMagnitudes (128, true);
            tap.getMagnitudePair (64);
            tap.getNumReady();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        tap.setFFTSize (i % 2 == 0 ? 1024 : 8192);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // Both threads use the tap by reference and must have ended before it goes out of scope. The
    // last loop pass, i = 39, leaves the size at 8192 for the final read.
    running = false;
    audio.join();
    reader.join();

    const auto* bands = tap.getMagnitudes (16, true);
    EXPECT_TRUE (std::all_of (bands, bands + 16, [] (float b) { return std::isfinite (b); }));
}
