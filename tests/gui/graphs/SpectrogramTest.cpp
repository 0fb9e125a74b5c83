/*
 * Checks a picture of frequency content over time against a fake history whose frames the tests
 * fill by hand. A test sets frames and the newest index, then calls catchUp or lets the window
 * paint, and the frames due are written into the image as columns. The newest index is exclusive:
 * frames before it are drawn, and it becomes the last drawn position. Written columns are opaque,
 * which sets them apart from places where nothing was drawn.
 */
#include "core/dsp/MelScale.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/graphs/Spectrogram.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    /** A history stand-in: a ring of frames (null for missing ones) and a newest index. */
    struct FakeHistory final : Spectrogram::Source
    {
        FakeHistory (int ringSize, int transformSize, double rate)
            : fftSize (transformSize), sampleRate (rate)
        {
            for (int i = 0; i < ringSize; ++i)
                frames.push_back (std::make_unique<SpectralFeatures> (transformSize));
        }

        int getRingSize() override                          { return (int) frames.size(); }
        int getNewestIndex() override                       { return newest; }
        int getFFTSize() override                           { return fftSize; }
        double getSampleRate() override                     { return sampleRate; }

        bool readFrame (int index, const std::function<void (const SpectralFeatures&)>& reader) override
        {
            ++reads;

            // An index outside the ring or an empty slot gives false without calling reader; tests
            // clear a slot to make a frame go missing.
            if (! juce::isPositiveAndBelow (index, (int) frames.size()) || frames[(size_t) index] == nullptr)
                return false;

            reader (*frames[(size_t) index]);
            return true;
        }

        std::vector<std::unique_ptr<SpectralFeatures>> frames;
        int newest = 0, fftSize, reads = 0;
        double sampleRate;
    };

    /** Magnitudes of a Hann-windowed sine of f Hz at a rate, as the history computes them. */
    void fillWithTone (SpectralFeatures& frame, int n, float hertz, double rate)
    {
        // The transform takes its order, not its length: 4096 becomes 12. n therefore has to be a
        // power of two.
        juce::dsp::FFT fft ((int) std::log2 (n));
        // The JUCE call works in place and needs room for 2n floats, although only the first n
        // hold input.
        std::vector<float> work ((size_t) (2 * n), 0.0f);

        // The Hann window fades the block out towards both ends, which keeps a tone that falls
        // between two bins from spreading far across the spectrum.
        for (int i = 0; i < n; ++i)
            work[(size_t) i] = std::sin ((float) (juce::MathConstants<double>::twoPi * hertz * i / rate))
                               * 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) n));

        fft.performFrequencyOnlyForwardTransform (work.data());

        for (int k = 0; k < n / 2; ++k)
            frame.bins.getReference (k).magnitude = work[(size_t) k];
    }

    struct Rig
    {
        Rig (int ring = 16, int n = 4096, double rate = 44100.0)
        {
            auto source = std::make_unique<FakeHistory> (ring, n, rate);
            // The raw pointer is taken before the move. Ownership passes to the spectrogram, so
            // history is valid only as long as that lives.
            history = source.get();
            spectrogram = std::make_unique<Spectrogram> (std::move (source));
        }

        FakeHistory* history;
        std::unique_ptr<Spectrogram> spectrogram;
    };

    /** The middle of the rows drawn at full brightness in a column. */
    float brightestRow (const juce::Image& image, int x)
    {
        // Both stay at -1 if no row is bright enough, and the result is then -1. With rows 276 to
        // 280 bright it is 278.
        int first = -1, last = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.99f)
                last = y, first = first < 0 ? y : first;

        return 0.5f * (float) (first + last);
    }
}

TEST (Spectrogram, GridLinesAndLabelsSitOnTheSharedMelAxis)
{
    std::vector<float> expected;

    // Steps grow with the decade: 8 + 9 + 9 + 5 = 31 lines. Whole numbers of this size are exact
    // in a float, so the loops reach their end values.
    for (float f = 30.0f; f <= 100.0f; f += 10.0f)       expected.push_back (f);
    for (float f = 200.0f; f <= 1000.0f; f += 100.0f)    expected.push_back (f);
    for (float f = 2000.0f; f <= 10000.0f; f += 1000.0f) expected.push_back (f);
    for (float f = 12000.0f; f <= 20000.0f; f += 2000.0f) expected.push_back (f);

    const auto& lines = Spectrogram::getGridLines();
    ASSERT_EQ (lines.size(), expected.size());

    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_FLOAT_EQ (lines[i].hertz, expected[i]) << i;
        EXPECT_EQ (lines[i].labelled, lines[i].hertz == 100.0f || lines[i].hertz == 1000.0f || lines[i].hertz == 10000.0f);
    }

    struct Label { float hertz, proportion; };

    for (const auto& l : { Label { 100.0f, 0.2064f }, Label { 1000.0f, 0.5372f }, Label { 10000.0f, 0.9051f } })
        EXPECT_NEAR (convertSpectrumNormalized_Mel (20.0f, 20000.0f, l.hertz), l.proportion, 5.0e-4f) << l.hertz;
}

TEST (Spectrogram, FrameValuesByModeAndOutsideTheArraysZero)
{
    SpectralFeatures frame (1024);

    // A 1024 point frame has 512 bins. The fills differ so that a result points to its source: the
    // -1 of mode 3 comes from magnitudeChange and the 0.25 of mode 5 from melChange.
    for (int k = 0; k < 512; ++k)
    {
        auto& bin = frame.bins.getReference (k);
        bin.magnitude = 3.0f;
        bin.magnitudeChange = -1.0f;
        bin.phase = 0.5f;
    }

    for (int j = 0; j < frame.melBands.size(); ++j)
    {
        frame.melBands.set (j, 2.0f);
        frame.melChange.set (j, 0.25f);
    }

    for (int j = 0; j < frame.mfcc.size(); ++j)
        frame.mfcc.set (j, 4.0f);

    struct Case { int mode; float p, expected; };

    // p is a position from 0 to 1 along the axis. In modes 4 and 6, p = 1 falls past the last
    // element and has to read as 0 rather than go out of bounds.
    for (const auto& c : { Case { 1, 0.5f, 3.0f }, Case { 2, 0.5f, 1.5f }, Case { 3, 0.5f, -1.0f }, Case { 4, 0.5f, 2.0f },
                           Case { 5, 0.5f, 0.25f }, Case { 6, 0.5f, 1.0f }, Case { 7, 0.5f, 2.0f },
                           Case { 4, 1.0f, 0.0f }, Case { 6, 1.0f, 0.0f } })
        EXPECT_FLOAT_EQ (Spectrogram::sampleFrame (frame, c.p, c.mode, 1024, 44100.0), c.expected) << c.mode << " " << c.p;

    // Bins past the array (a tiny transform at a low rate) read 0; a quiet bin has no phase.
    EXPECT_FLOAT_EQ (Spectrogram::sampleFrame (SpectralFeatures (16), 1.0f, 1, 16, 8000.0), 0.0f);
    // Quietens just the bin that p = 0.5 maps to. Its phase is still 0.5, so the 0 that mode 2
    // returns comes from the low magnitude.
    frame.bins.getReference (Spectrogram::binForFrequency (convertSpectrumFullRange_Mel (20.0f, 20000.0f, 0.5f), 1024, 44100.0)).magnitude = 0.005f;
    EXPECT_FLOAT_EQ (Spectrogram::sampleFrame (frame, 0.5f, 2, 1024, 44100.0), 0.0f);
}

TEST (Spectrogram, AThousandHertzToneSitsOnItsRowAtEitherRate)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        Rig rig (16, 4096, rate);
        rig.spectrogram->setSize (400, 600);
        fillWithTone (*rig.history->frames[0], 4096, 1000.0f, rate);
        // Newest 1 makes frame 0 alone due, and it lands in column 0, where the row is looked up.
        rig.history->newest = 1;
        ASSERT_EQ (rig.spectrogram->catchUp(), 1);

        const auto& image = rig.spectrogram->getImage();
        // Low frequencies are at the bottom, hence 1 - proportion: about (1 - 0.5372) * 600 = 278.
        // Bin spacing changes with the rate, 10.8 Hz against 11.7 Hz, but the row must not.
        const auto expectedRow = (1.0f - convertSpectrumNormalized_Mel (20.0f, 20000.0f, 1000.0f)) * (float) image.getHeight();
        EXPECT_NEAR (brightestRow (image, 0), expectedRow, 2.0f) << rate;
    }
}

TEST (Spectrogram, NegativeValuesKeepTheBrightnessBelowSoAnAllNegativeFrameIsBlack)
{
    Rig rig (8, 256);
    rig.spectrogram->setSize (200, 100);

    for (auto& bin : rig.history->frames[0]->bins)
        bin.magnitude = -1.0f;

    rig.history->newest = 1;
    rig.spectrogram->catchUp();
    const auto& image = rig.spectrogram->getImage();

    for (int y = 0; y < image.getHeight(); ++y)
    {
        EXPECT_EQ (image.getPixelAt (0, y).getBrightness(), 0.0f) << y;
        // Full alpha tells a column written in black from one that was never written.
        EXPECT_EQ (image.getPixelAt (0, y).getAlpha(), 255) << y;
    }
}

TEST (Spectrogram, CatchUpIsBoundedAndSkipsWhatIsNotThere)
{
    Rig rig (16, 256);
    rig.spectrogram->setSize (200, 100);

    // Before the first frame (-1) and past the ring: nothing written, no hang.
    for (const auto newest : { -1, 16, 1000 })
    {
        rig.history->newest = newest;
        EXPECT_EQ (rig.spectrogram->catchUp(), 0) << newest;
        EXPECT_EQ (rig.spectrogram->getLastDrawn(), 0) << newest;
    }

    // A missing frame is skipped and the rest are written.
    rig.history->frames[2].reset();
    rig.history->newest = 5;
    // Five steps, frames 0 to 4: the missing frame 2 counts in the result although nothing is
    // written for it.
    EXPECT_EQ (rig.spectrogram->catchUp(), 5);
    EXPECT_EQ (rig.spectrogram->getLastDrawn(), 5);
    EXPECT_EQ (rig.spectrogram->getImage().getPixelAt (2 * 200 / 16 + 1, 50).getAlpha(), 0);
    EXPECT_EQ (rig.spectrogram->getImage().getPixelAt (1, 50).getAlpha(), 255);

    // Wrapping round: from 5 to 3 is 14 frames, never more than the ring.
    rig.history->newest = 3;
    // Slots 5 to 15 make 11 steps and slots 0 to 2 make 3.
    EXPECT_EQ (rig.spectrogram->catchUp(), 14);
    EXPECT_EQ (rig.spectrogram->getLastDrawn(), 3);
}

TEST (Spectrogram, ResizingKeepsAtMost720RowsAndThePositionInTheRing)
{
    Rig rig (128, 256);
    rig.spectrogram->setSize (400, 1000);
    EXPECT_EQ (rig.spectrogram->getImage().getHeight(), 720);
    EXPECT_EQ (rig.spectrogram->getImage().getWidth(), 128);

    rig.spectrogram->setSize (400, 300);
    const auto picture = rig.spectrogram->getImage();
    EXPECT_EQ (picture.getHeight(), 300);

    rig.spectrogram->setSize (20, 300);
    // Image equality in JUCE means sharing the same pixel data, so this shows that a width of 20
    // did not create a new picture.
    EXPECT_EQ (rig.spectrogram->getImage(), picture);

    rig.history->newest = 7;
    rig.spectrogram->catchUp();
    // Shrinks the ring without telling the component. The new size below makes it read the ring
    // again, and position 7 still fits in 64 slots and is kept.
    rig.history->frames.resize (64);
    rig.spectrogram->setSize (400, 301);
    EXPECT_EQ (rig.spectrogram->getImage().getWidth(), 64);
    EXPECT_EQ (rig.spectrogram->getLastDrawn(), 7);
}

TEST (Spectrogram, InAWindowItPaintsOnlyWhenFramesArriveAndLeavesPictures)
{
    ScopedStyleSheet sheet;
    Rig rig (128, 1024, 48000.0);
    auto& spectrogram = *rig.spectrogram;
    spectrogram.setSize (500, 260);

    // A tone gliding up over a soft noise floor, one frame per ring slot.
    for (int i = 0; i < 128; ++i)
    {
        auto& frame = *rig.history->frames[(size_t) i];
        // The tone climbs one octave every 20 frames, from 200 Hz to about 16.3 kHz at frame 127,
        // below the 24 kHz limit of this rate.
        fillWithTone (frame, 1024, 200.0f * std::pow (2.0f, (float) i / 20.0f), 48000.0);

        // The floor varies between 0.1 and 0.5 by bin number and not at random, so the pictures
        // repeat from run to run.
        for (auto& bin : frame.bins)
            bin.magnitude += 0.3f + 0.2f * std::sin ((float) (&bin - frame.bins.begin()) * 0.37f);
    }

    MouseDriver window (spectrogram, { 0, 0 }, { 500, 260 });
    EXPECT_FALSE (spectrogram.hasNewFrame());   // nothing new at frame 0

    rig.history->newest = 100;
    EXPECT_TRUE (spectrogram.hasNewFrame());
    // catchUp is not called here: the running message loop has to bring the position to 100.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return spectrogram.getLastDrawn() == 100; }, 5000));
    EXPECT_FALSE (spectrogram.hasNewFrame());

    spectrogram.setVisible (false);
    rig.history->newest = 110;
    EXPECT_FALSE (spectrogram.hasNewFrame());   // hidden: no work
    spectrogram.setVisible (true);

    const auto folder = getSnapshotFolder();
    EXPECT_TRUE (saveComponentSnapshot (spectrogram, folder.getChildFile ("Spectrogram.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (spectrogram, folder.getChildFile ("Spectrogram@2x.png"), 2.0f));
}
