/*
 * Checks wavetable rendering at two depths. Some tests call the static render functions directly
 * and measure the grids they return, sample by sample or as spectra. Others create a manager and
 * drive its queue: they request tables, start the render thread, pump the message loop until a
 * counter or flag changes, then look the table up. Manager tests that count renders make their own
 * instance, so that nothing rendered elsewhere enters the count.
 */
#include <gtest/gtest.h>

#include "dsp/WavetableManager.h"
#include "support/MessageLoop.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace WavetableManagerTestFile
{
namespace
{
    constexpr int frameLength = 2048;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Magnitudes of bins 0..1024 of one frame. */
    std::vector<float> spectrumOf (const float* frame)
    {
        // Order 11 means 2^11 = 2048 points, so it has to change together with frameLength.
        juce::dsp::FFT fft (11);
        // JUCE transforms in place and needs room for twice the FFT size, though only the first
        // half holds input.
        std::vector<float> work (2 * frameLength, 0.0f);
        std::copy (frame, frame + frameLength, work.begin());
        fft.performFrequencyOnlyForwardTransform (work.data(), true);
        // The magnitudes are not divided by the length: a sine of amplitude 1 gives about 1024 in
        // its bin, the scale to read the tolerances against.
        return { work.begin(), work.begin() + frameLength / 2 + 1 };
    }

    juce::File writeWav (const juce::String& name, int numSamples)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        // A FileOutputStream opens an existing file at its end, so a leftover from an earlier run
        // would stay in front of the new audio.
        file.deleteFile();

        juce::AudioBuffer<float> samples (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples.setSample (0, i, (float) std::sin (i * 0.01) * 0.5f);

        juce::WavAudioFormat wav;
        // The writer takes over the stream. Its destruction on return completes the header and
        // closes the file, so callers can read it straight away.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
        return file;
    }

    /** Built-in tables are costly: each test suite renders the ones it needs once. */
    struct RenderedTables
    {
        static const WavetableGrid& get (int type)
        {
            // Kept until the process ends, so returned references stay valid between tests. The
            // type is used as an index unchecked and must be 0..5.
            static std::array<std::unique_ptr<WavetableGrid>, 6> grids;

            if (grids[(size_t) type] == nullptr)
                grids[(size_t) type] = WavetableManager::renderAlgorithmicTable (type);

            return *grids[(size_t) type];
        }
    };
}

//==============================================================================
TEST (WavetableManager, SineFrameWithoutWarpIsAPureSineAtEveryLevel)
{
    const auto& grid = RenderedTables::get (0);
    // Fatal on failure, because the reads below rely on this layout: with 65 frames, frame 32 is
    // the exact middle between 0 and 64.
    ASSERT_EQ (grid.frameCount, 65);

    for (int level = 0; level < WavetableGrid::numLevels; ++level)
    {
        const auto* frame = grid.getFrame (level, 32);
        auto worst = 0.0;

        for (int i = 0; i < frameLength; ++i)
            worst = std::max (worst, std::abs (frame[i] - std::sin (twoPi * i / frameLength)));

        EXPECT_LT (worst, 1.0e-4) << "level " << level;
    }
}

TEST (WavetableManager, WarpedFramesOfTheSineAreNotSines)
{
    const auto& grid = RenderedTables::get (0);

    for (auto frame : { 0, 64 })
    {
        const auto spectrum = spectrumOf (grid.getFrame (0, frame));
        // A ratio cancels the FFT's scale and the frame's loudness; a pure sine would give almost
        // 0 here.
        EXPECT_GT (spectrum[2] / spectrum[1], 0.1f) << "frame " << frame;
    }
}

TEST (WavetableManager, LevelTenKeepsTheFundamentalAndFadesTheNextThreeBins)
{
    const auto& grid = RenderedTables::get (2);

    struct Case { int bin; float gain; };
    // The gains follow half a cosine over four bins, 0.5 * (1 + cos (pi * (bin - 1) / 4)): bin 2
    // gives 0.5 * (1 + 0.707) = 0.854, and bin 5 reaches 0.
    const Case cases[] = { { 1, 1.0f }, { 2, 0.854f }, { 3, 0.5f }, { 4, 0.146f }, { 5, 0.0f }, { 9, 0.0f }, { 100, 0.0f } };

    for (auto frame : { 0, 32, 50 })
    {
        const auto full = spectrumOf (grid.getFrame (0, frame));
        const auto limited = spectrumOf (grid.getFrame (10, frame));

        for (const auto& c : cases)
            EXPECT_NEAR (limited[(size_t) c.bin], full[(size_t) c.bin] * c.gain, 1.0e-3f * full[1])
                << "frame " << frame << " bin " << c.bin;
    }
}

TEST (WavetableManager, OnlySquareAndTriangleGetOneCornerCorrectionPerFrame)
{
    for (int type = 0; type < 6; ++type)
    {
        for (int frame = 0; frame < 65; ++frame)
        {
            const auto corners = WavetableManager::findFrameCorners (type, frame);
            EXPECT_EQ (corners.stepPositions.size(), type == 4 ? 1u : 0u) << "type " << type << " frame " << frame;
            EXPECT_EQ (corners.slopePositions.size(), type == 3 ? 1u : 0u) << "type " << type << " frame " << frame;
        }
    }

    // The middle frame has its corner halfway through the 2048 samples.
    EXPECT_NEAR (WavetableManager::findFrameCorners (4, 32).stepPositions[0], 1024.0, 1.0e-9);
    EXPECT_NEAR (WavetableManager::findFrameCorners (3, 32).slopePositions[0], 1024.0, 1.0e-9);
}

TEST (WavetableManager, StopRequestLeavesTheRestOfTheGridSilent)
{
    int frames = 0;
    // The callback answers false three times and true from the fourth call on, so frames 0, 1 and
    // 2 are rendered and frame 3 is the first left at zero.
    const auto grid = WavetableManager::renderAlgorithmicTable (0, [&] { return ++frames > 3; });

    EXPECT_NE (grid->getFrame (0, 2)[512], 0.0f);
    EXPECT_EQ (grid->getFrame (0, 3)[512], 0.0f);
    // Frame 0 has its level 0 by then, but its higher levels must be untouched too.
    EXPECT_EQ (grid->getFrame (5, 0)[512], 0.0f);
}

//==============================================================================
TEST (WavetableManager, FileTablesTakeWholeFramesUpToTheLimit)
{
    struct Case { int fileSamples; int frames; };

    // 3000 samples hold one whole frame and the remainder is dropped; 4096 are exactly two;
    // 1000000 would make 488 but stop at the limit of 256.
    for (const auto c : { Case { 3000, 1 }, Case { 4096, 2 }, Case { 1000000, 256 } })
    {
        const auto file = writeWav ("morvel-wavetable-" + juce::String (c.fileSamples) + ".wav", c.fileSamples);
        const auto grid = WavetableManager::renderFileTable (file);
        file.deleteFile();

        ASSERT_EQ (grid->frameCount, c.frames) << c.fileSamples;

        // Level 0 is the raw audio, frame after frame.
        const auto lastFrame = c.frames - 1;
        // Checking the last frame shows that frames are neither skipped nor overlapped: for 256
        // frames this is sample 255 * 2048 + 100 = 522340 of the file.
        const auto sample = lastFrame * frameLength + 100;
        EXPECT_NEAR (grid->getFrame (0, lastFrame)[100], std::sin (sample * 0.01) * 0.5, 1.0e-5);
    }
}

TEST (WavetableManager, FileTableLevelsAreHardCut)
{
    // The sine makes about 3.26 cycles per frame, so the raw frame does not close on itself and
    // spreads over all bins, giving the cut something to remove.
    const auto file = writeWav ("morvel-wavetable-levels.wav", 3 * frameLength);
    const auto grid = WavetableManager::renderFileTable (file);
    file.deleteFile();

    const auto level8 = spectrumOf (grid->getFrame (8, 1));   // keeps bins 1..4

    EXPECT_NEAR (level8[0], 0.0f, 1.0e-3f);
    EXPECT_GT (level8[1], 1.0f);

    for (int bin = 5; bin < 1024; ++bin)
        ASSERT_NEAR (level8[(size_t) bin], 0.0f, 1.0e-3f) << bin;
}

TEST (WavetableManager, UnreadableFileGivesTheSineUnderTheRequestedName)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-not-audio.wav");
    file.replaceWithText ("this is not audio");

    const auto manager = std::make_shared<WavetableManager>();
    manager->startWhenSafe();
    manager->requestFile ("user table", file);

    // The file must exist until the render thread has tried it, so it is deleted only after this
    // wait. A failed read counts as a render too.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->getNumRendered() == 1; }, 10000));
    file.deleteFile();

    const auto grid = manager->getTable ("user table");
    // Unknown names return the default table, so a different pointer proves that a grid was
    // installed under this name.
    ASSERT_NE (grid, manager->getDefaultTable());
    EXPECT_EQ (grid->frameCount, 1);
    EXPECT_TRUE (grid->ready);
    // Sample 512 is a quarter of the frame, where a sine peaks at 1.
    EXPECT_NEAR (grid->getFrame (0, 0)[512], 1.0f, 1.0e-6f);
}

//==============================================================================
TEST (WavetableManager, UnknownNamesGetTheDefaultSine)
{
    const auto manager = std::make_shared<WavetableManager>();
    const auto grid = manager->getTable ("nothing here");

    EXPECT_EQ (grid, manager->getDefaultTable());
    EXPECT_TRUE (grid->ready);
    // Type 3 exists but has not been rendered, while -1 is out of range; both give null rather
    // than the default sine.
    EXPECT_EQ (manager->getAlgorithmicTable (3), nullptr);
    EXPECT_EQ (manager->getAlgorithmicTable (-1), nullptr);
}

TEST (WavetableManager, ATableRequestedTwiceIsRenderedOnce)
{
    const auto manager = std::make_shared<WavetableManager>();
    const WavetableManager::RenderRequest request { "ALG_3", true, 3, {} };

    manager->enqueueRequest (request);
    manager->enqueueRequest (request);
    // The thread has not started yet, so nothing can leave the queue before it is counted.
    EXPECT_EQ (manager->getNumQueued(), 1);

    manager->requestTable (3);
    manager->requestTable (3);
    manager->startWhenSafe();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->getAlgorithmicTable (3) != nullptr; }, 20000));
    const auto* installed = manager->getAlgorithmicTable (3);

    manager->enqueueRequest (request);
    manager->requestTable (3);
    // An installed table is not queued again, whichever way it is requested.
    EXPECT_EQ (manager->getNumQueued(), 0);

    // Gives a wrongly repeated render time to show up in the count.
    runMessageLoopFor (100);
    EXPECT_EQ (manager->getNumRendered(), 1);
    EXPECT_EQ (manager->getTable ("ALG_3").get(), installed);
}

TEST (WavetableManager, LastOwnerStopsTheRenderThread)
{
    std::weak_ptr<WavetableManager> weak;

    {
        auto manager = std::make_shared<WavetableManager>();
        weak = manager;
        manager->startWhenSafe();
        manager->requestTable (5);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isRendering(); }, 5000));
    }   // destroyed mid-render: the thread is told to stop and is joined here

    EXPECT_TRUE (weak.expired());
}

TEST (WavetableManager, GetInstanceSharesOneManagerWhileItIsHeld)
{
    auto first = WavetableManager::getInstance();
    // The temporary pointer is gone after this statement, leaving first as the only owner. The
    // weak pointer can then expire only if the class itself keeps no owning reference.
    EXPECT_EQ (WavetableManager::getInstance(), first);

    std::weak_ptr<WavetableManager> weak = first;
    first.reset();
    EXPECT_TRUE (weak.expired());
}

//==============================================================================
TEST (WavetableManager, BuildsTablesOnTheCallingThreadWithoutItsRenderThread)
{
    const auto manager = std::make_shared<WavetableManager>();   // its render thread never starts
    manager->requestTable (3);

    manager->buildTablesNow ({ 3, 0, 3, 9 });   // a repeat and a type that does not exist are ignored

    ASSERT_NE (manager->getAlgorithmicTable (3), nullptr);
    ASSERT_NE (manager->getAlgorithmicTable (0), nullptr);
    EXPECT_FALSE (manager->isRendering());
    EXPECT_FALSE (manager->hasWorkPending());
    // Types 3 and 0 count once each, although 3 was also queued beforehand; building it here must
    // clear that request as well.
    EXPECT_EQ (manager->getNumRendered(), 2);

    // The same table the render thread would have built.
    const auto expected = WavetableManager::renderAlgorithmicTable (3);
    const auto& built = *manager->getAlgorithmicTable (3);
    EXPECT_TRUE (built.ready);

    // Equality is exact because both paths must run the same computation. The stride of 97 checks
    // 22 samples per frame.
    for (const auto [level, frame] : { std::pair { 0, 0 }, std::pair { 4, 32 }, std::pair { 10, 64 } })
        for (int s = 0; s < frameLength; s += 97)
            ASSERT_EQ (built.getFrame (level, frame)[s], expected->getFrame (level, frame)[s]) << level << " " << frame << " " << s;

    // Built tables are not built again, by anyone.
    manager->buildTablesNow ({ 3 });
    manager->startWhenSafe();
    runMessageLoopFor (100);
    EXPECT_EQ (manager->getNumRendered(), 2);
}

TEST (WavetableManager, BuildingWhileTheRenderThreadWorksBuildsEveryTableOnce)
{
    const auto manager = std::make_shared<WavetableManager>();
    manager->startWhenSafe();
    // Nothing has been requested yet, so this waits for the thread itself to be up before the two
    // sides compete for work.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return manager->isRendering(); }, 5000));

    // The render thread takes some of them while this thread builds the others or waits for them.
    for (int type = 1; type < WavetableManager::numAlgorithmicTypes; ++type)
        manager->requestTable (type);

    manager->buildRequestedTablesNow();

    // The message loop has not run since the build call, so that call must return only once every
    // requested table is installed, including one the render thread was working on.
    for (int type = 1; type < WavetableManager::numAlgorithmicTypes; ++type)
        EXPECT_NE (manager->getAlgorithmicTable (type), nullptr) << type;

    EXPECT_FALSE (manager->hasWorkPending());
    runMessageLoopFor (100);
    // Type 0 was never requested, hence one less than the number of types; a table built by both
    // threads would raise the count.
    EXPECT_EQ (manager->getNumRendered(), WavetableManager::numAlgorithmicTypes - 1);
}

} // namespace WavetableManagerTestFile
