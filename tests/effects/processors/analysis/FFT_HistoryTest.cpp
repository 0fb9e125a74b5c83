/*
 * Checks how a bar of recorded audio is turned into 128 spectral frames, one for each equal step
 * of the bar. Audio enters the tap's ring at the transport position, and a pass of the history
 * then computes the frames whose span the write head has completely passed. The fixture plays
 * blocks and runs a pass after each one on the test's own thread, which makes the frame numbers
 * repeatable. Tables check the span and bar-phase arithmetic separately, and a final test runs the
 * history on its own thread beside an audio and a display thread.
 */
#include "effects/processors/analysis/FFT_History.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/parameters/SharedValueRanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int bar = 88200;   // 4/4 at 120 BPM

    /** A tap with its history ring, played block by block from the bar line; the history's
        passes run on the test's thread, one after each block.
    */
    class SpectrumHistoryTest : public ::testing::Test
    {
    protected:
        SpectrumHistoryTest()
        {
            MySharedData::getInstance()->setProcessingSpec (rate, blockSize);
            // Has to precede prepareToPlay, which creates the ring only for a tap with history
            // enabled.
            tap.setHistoryEnabled (true);
            tap.prepareToPlay (rate, blockSize);
            tap.setPlayHead (&transport);
            transport.moveTo (0);
        }

        /** Plays blocks of a 1 kHz sine until the transport reaches the sample position. */
        void playUntil (juce::int64 end)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            // Whole blocks are played, so the transport may stop up to 511 samples past the end:
            // 30000 is reached at 59 x 512 = 30208. The loop ends only because advance moves the
            // position, which it must also do while the transport is stopped.
            while (*transport.position.getTimeInSamples() < end)
            {
                // Starting the sine at the transport position keeps its phase continuous from
                // block to block, which the phase check below relies on.
                fillSines (block, *transport.position.getTimeInSamples(), rate, 1000.0, 1000.0);
                tap.processInternal (block, midi);
                transport.advance (blockSize);
                history.processPendingFrames();
            }
        }

        // The frame the transport is in now, as opposed to the last completed one. Halfway through
        // the bar the phase 0.5 gives frame 64.
        int targetFrame() const
        {
            return (int) (FFT_History::getBarPhase (transport.position, bar, rate) * FFT_History::numFrames);
        }

        // The order matters: the history refers to the tap and the tap points to the transport, so
        // they are destroyed in the reverse order, history first.
        ScriptedPlayHead transport { rate };
        FFTProcessor tap;
        FFT_History history { tap };
    };
}

//==============================================================================
TEST_F (SpectrumHistoryTest, FramesFollowTheTapSizeAtTheNextPass)
{
    EXPECT_EQ (history.getFrameLength(), 0) << "no frames before the first pass";
    EXPECT_FALSE (history.readFrame (0, [] (const SpectralFeatures&) {}));

    // The frames are allocated by a pass and not by the constructor, so reading fails until one
    // has run.
    history.processPendingFrames();
    EXPECT_EQ (history.getFrameLength(), 8192);

    history.readFrame (5, [] (const SpectralFeatures& f)
    {
        EXPECT_EQ (f.spectrum.size(), 8192);
        EXPECT_EQ (f.bins.size(), 8192);
        EXPECT_EQ (f.melBands.size(), 128);
        EXPECT_EQ (f.mfcc.size(), 64);
    });

    // The valid indices are 0 to 127. An index past the end returns false.
    EXPECT_TRUE (history.readFrame (127, [] (const SpectralFeatures&) {}));
    EXPECT_FALSE (history.readFrame (128, [] (const SpectralFeatures&) {}));
}

TEST_F (SpectrumHistoryTest, FirstFrameWaitsUntilTheHeadHasPassedItsSpan)
{
    // Frame 0 covers samples 0 to 8191. With the head at 7680 its last block is still to come; at
    // 8192 the span is complete and the current frame moves on to 1.
    playUntil (8192 - blockSize);
    EXPECT_EQ (history.getCurrentFrame(), 0) << "head at " << tap.getHistoryWriteHead();

    playUntil (8192);
    EXPECT_EQ (history.getCurrentFrame(), 1) << "head at " << tap.getHistoryWriteHead();
}

TEST_F (SpectrumHistoryTest, FramesTrailTheBarPositionByAboutTwelve)
{
    // 689 samples per frame: a frame of 8192 samples is complete about 12 frames later.
    for (const auto position : { 30000, 44100, 70000, 88000 })
    {
        playUntil (position);
        const auto lag = targetFrame() - history.getCurrentFrame();

        EXPECT_GE (lag, 11) << position;
        EXPECT_LE (lag, 13) << position;
    }
}

TEST_F (SpectrumHistoryTest, FrameHoldsTheSpectrumOfItsSpan)
{
    // Frame 10 starts near sample 6890 and ends near 15082, so it and frame 11 are long complete
    // at this point.
    playUntil (30000);

    const auto expectedBand = convertSpectrumNormalized_Mel (0.0f, 0.0f, 1000.0f) * 128.0f;

    history.readFrame (10, [&] (const SpectralFeatures& f)
    {
        const auto loudest = std::max_element (f.melBands.begin(), f.melBands.end()) - f.melBands.begin();
        EXPECT_NEAR ((float) loudest, expectedBand, 1.0f);

        // A 1 kHz sine over 8192 samples at 44.1 kHz peaks in bin 186, at 0.5 x 0.5 x 8192 / 2.
        EXPECT_NEAR (f.bins[186].magnitude, 1024.0f, 80.0f);
        EXPECT_LT (f.bins[1000].magnitude, 1.0f);
        EXPECT_EQ (f.bins[4096].magnitude, 0.0f) << "bins above N/2 stay zero";
    });

    // The sine's phase advances 689 samples of 1 kHz from frame to frame.
    history.readFrame (11, [&] (const SpectralFeatures& f)
    {
        // The advance is 1000 x 689 / 44100 = 15.62 turns. Taking off the 15 whole turns leaves
        // 0.62 of a turn, about 3.92 radians.
        const auto expectedAdvance = std::fmod (juce::MathConstants<double>::twoPi * 1000.0 * 689.0 / rate,
                                                juce::MathConstants<double>::twoPi);
        EXPECT_NEAR (f.bins[186].phaseAdvance, expectedAdvance, 0.05);
    });
}

TEST_F (SpectrumHistoryTest, CepstrumIsTheUnscaledDctOfTheMelBands)
{
    playUntil (20000);

    history.readFrame (3, [] (const SpectralFeatures& f)
    {
        // Coefficient 0, which would be the plain sum of the bands, is stored as zero, so the
        // comparison starts at 1.
        EXPECT_EQ (f.mfcc[0], 0.0f);

        for (int k = 1; k < 64; ++k)
        {
            double direct = 0.0;

            // The transform is written out directly as a reference for the stored values. The
            // divisor 256 is twice the 128 bands.
            for (int m = 0; m < 128; ++m)
                direct += 2.0 * f.melBands[m] * std::cos (juce::MathConstants<double>::pi * k * (2 * m + 1) / 256.0);

            // The tolerance is relative for large coefficients and absolute for those below 1,
            // where a relative one would be too strict.
            EXPECT_NEAR (f.mfcc[k], direct, 1e-3 * juce::jmax (1.0, std::abs (direct))) << k;
        }
    });
}

TEST_F (SpectrumHistoryTest, StoppedTransportKeepsFrameZeroAndAClearRing)
{
    playUntil (40000);
    ASSERT_GT (history.getCurrentFrame(), 0);

    // A single pass with the transport stopped already returns to frame 0, before another block is
    // played. The ring itself is cleared later, by the audio side.
    transport.setPlaying (false);
    history.processPendingFrames();
    EXPECT_EQ (history.getCurrentFrame(), 0);

    // The audio thread carries out the clear at its next block, and writes nothing while stopped.
    playUntil (41000);
    EXPECT_EQ (history.getCurrentFrame(), 0);
    EXPECT_EQ (tap.getHistoryWriteHead(), 0);
    EXPECT_EQ (tap.getHistory().getMagnitude (0, tap.getHistory().getNumSamples()), 0.0f);
}

TEST_F (SpectrumHistoryTest, ASmallerTransformResizesEveryFrame)
{
    playUntil (30000);
    // The size changes with the transport at 30208, so early frames were computed at 8192 and
    // later ones are computed at 4096.
    tap.setFFTSize (4096);
    playUntil (60000);

    EXPECT_EQ (history.getFrameLength(), 4096);

    // Frames 0 and 20 were computed before the change and frame 127 has not been reached yet, so
    // old and unused frames must be resized as well.
    for (const auto index : { 0, 20, 127 })
    {
        history.readFrame (index, [&] (const SpectralFeatures& f)
        {
            EXPECT_EQ (f.bins.size(), 4096) << index;
            EXPECT_EQ (f.spectrum.size(), 4096) << index;
        });
    }

    // A frame computed at the new size fills the bins below N/2 only.
    history.readFrame (50, [] (const SpectralFeatures& f)
    {
        const auto filled = std::count_if (f.bins.begin(), f.bins.end(), [] (const SpectralBin& b) { return b.magnitude != 0.0f; });
        EXPECT_GT (filled, 2000);
        EXPECT_LE (filled, 2048);
        EXPECT_EQ (f.bins[2048].magnitude, 0.0f);
    });
}

//==============================================================================
TEST (SpectrumHistory, SpanReadinessTable)
{
    // A span is ready once the head has passed its end and the next block cannot reach its start.
    // From 85000 it wraps and ends at 85000 + 8192 - 88200 = 4992. A head at 84000 is still 1000
    // samples away from the start, more than a block of 512, but at 84999 the next block would
    // overwrite it.
    struct Case { int head, start; bool ready; };

    // N = 8192 in a bar of 88200 samples, blocks of up to 512.
    for (const auto& c : { Case { 1000, 500, false },      // the head is inside the span
                           Case { 8691, 500, false },
                           Case { 8692, 500, true },       // the head has just passed the span
                           Case { 80000, 500, true },
                           Case { 499, 500, false },       // ahead of the head: last lap's audio, about to go
                           Case { 3000, 85000, false },    // a span that wraps, ending at 4992
                           Case { 4992, 85000, true },
                           Case { 84000, 85000, true },
                           Case { 84999, 85000, false } })
        EXPECT_EQ (FFT_History::isSpanReady (c.head, c.start, 8192, 88200, 512), c.ready)
            << "head " << c.head << " span from " << c.start;
}

TEST (SpectrumHistory, BarPhaseFollowsTheSameBarAsTheRing)
{
    struct Case { int numerator, denominator; };

    for (const auto& c : { Case { 4, 4 }, Case { 3, 4 }, Case { 7, 8 }, Case { 1, 4 }, Case { 32, 4 } })
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (120.0);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        const auto samplesPerBar = MySharedData::samplesPerBar (position, rate);

        for (const auto samples : { 0, 1000, 30000, 100000, 441000 })
        {
            // A quarter note at 120 BPM lasts 22050 samples, so this is the same moment expressed
            // in quarter notes. In 3/4 the bar has 66150 samples, and 100000 lies 33850 into it, a
            // phase of 0.512 by either route.
            position.setPpqPosition (samples / 22050.0);
            const auto expected = FFTProcessor::ringPosition (samples, samplesPerBar) / (double) samplesPerBar;

            EXPECT_NEAR (FFT_History::getBarPhase (position, samplesPerBar, rate), expected, 1e-4)
                << c.numerator << "/" << c.denominator << " at " << samples;
        }
    }
}

TEST (SpectrumHistory, BarPhaseTable)
{
    struct Case { double bpm, ppq; int numerator; double phase; };

    // Position 5 in a bar of four quarters is 1 quarter in, hence 0.25. A position before the
    // start gives 0 and does not wrap to the end as the ring does, and a tempo of 0 also gives 0.
    for (const auto& c : { Case { 120.0, 2.0, 4, 0.5 }, Case { 120.0, 1.5, 3, 0.5 }, Case { 120.0, 4.0, 4, 0.0 },
                           Case { 120.0, -1.0, 4, 0.0 }, Case { 0.0, 2.0, 4, 0.0 }, Case { 60.0, 5.0, 4, 0.25 } })
    {
        juce::AudioPlayHead::PositionInfo position;
        position.setBpm (c.bpm);
        position.setPpqPosition (c.ppq);
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, 4 });

        EXPECT_NEAR (FFT_History::getBarPhase (position, MySharedData::samplesPerBar (position, rate), rate), c.phase, 1e-6)
            << c.bpm << " BPM, ppq " << c.ppq;
    }
}

//==============================================================================
TEST (SpectrumHistoryThreadStress, TapReaderAndHistoryThreadsShareTheRingSafely)
{
    MySharedData::getInstance()->setProcessingSpec (rate, 256);
    ScriptedPlayHead transport (rate);

    FFTProcessor tap;
    tap.setHistoryEnabled (true);
    tap.prepareToPlay (rate, 256);
    // Set after prepareToPlay, which chooses a size of its own and would replace an earlier one.
    tap.setFFTSize (1024);
    tap.setPlayHead (&transport);

    FFT_History history (tap);
    history.start();

    std::atomic<bool> running { true };
    std::atomic<int> framesSeen { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;

        for (int i = 0; running.load(); ++i)
        {
            fillSines (block, *transport.position.getTimeInSamples(), rate, 700.0, 900.0);
            tap.processBlock (block, midi);
            transport.advance (256);

            // The transport stands still for 50 of every 700 blocks, so the reset to frame 0 and
            // the clearing of the ring also happen while the display is reading.
            if (i % 700 == 350)
                transport.setPlaying (false);
            else if (i % 700 == 400)
                transport.setPlaying (true);

            std::this_thread::sleep_for (std::chrono::microseconds (1500));
        }
    });

    std::thread display ([&]
    {
        while (running.load())
        {
            tap.getMagnitudes (64, true);
            history.readFrame (history.getCurrentFrame(), [&] (const SpectralFeatures& f)
            {
                // A band that is not zero shows that the history thread has written this frame; a
                // blank one is not counted. The counter is atomic because the main thread polls
                // it.
                if (f.melBands[10] != 0.0f)
                    ++framesSeen;
            });
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    // The threads race for at least 1.5 s, and on until the display has read a frame (on a
    // loaded machine the history thread may not have written one by then), for at most 30 s.
    const auto start = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1500)
            || (framesSeen.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds (30)))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // The audio and display threads are joined before the history is stopped, so nothing still
    // pushes or reads when its thread ends. The tap, declared earlier, outlives them all.
    running = false;
    audio.join();
    display.join();
    history.stop();

    EXPECT_FALSE (history.isThreadRunning());
    EXPECT_GT (framesSeen.load(), 0);
}
