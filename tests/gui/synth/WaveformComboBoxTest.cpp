/*
 * Checks a waveform picker that draws small previews of a generator's shapes: the static sampling
 * and path functions first, then a live picker driven by hand. Calling checkGenerator stands in
 * for the picker's tick, and several cases first spend settleTicksAfterNewGenerator ticks so that
 * the next skew change goes to a background job. Jobs run in the shared PreviewJobPool and their
 * results arrive through the message loop, so the tests pump that loop before looking at the
 * outcome. The later cases cover lifetime, where the picker or the generator's other owners go
 * while a job is still queued or running.
 */
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/PreviewJobPool.h"
#include "gui/editor/WaveformComboBox.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct PickerFixture : ::testing::Test
    {
        ~PickerFixture() override
        {
            // The pool is shared between tests, so jobs are drained here, while the fixture's
            // members still exist; the loop then runs briefly to deliver what they posted.
            PreviewJobPool::getInstance()->waitForAllJobs (5000);
            runMessageLoopFor (20);
        }

        ScopedStyleSheet sheet;
        std::shared_ptr<WaveGenerator> generator = std::make_shared<WaveGenerator>();
    };
}

TEST (WaveformComboBoxPictures, SamplesFollowTheWidth)
{
    // Two samples per pixel with a floor of 64: width 10 would give 20 and is raised to 64, 32
    // gives exactly 64, and 33 is the first width above the floor with 66.
    const std::pair<int, int> cases[] = { { 10, 64 }, { 32, 64 }, { 33, 66 }, { 200, 400 } };

    for (const auto& [width, samples] : cases)
        EXPECT_EQ (WaveformComboBox::samplesForWidth (width), samples) << "width " << width;
}

TEST (WaveformComboBoxPictures, EachPictureSpansTheWidthAroundTheBaseline)
{
    WaveGenerator generator;
    const auto previews = WaveformComboBox::computePreviews (&generator, 120, 40);

    for (const auto& path : previews)
    {
        const auto bounds = path.getBounds();
        EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
        EXPECT_FLOAT_EQ (bounds.getRight(), 120.0f);
        EXPECT_GT (bounds.getHeight(), 0.0f);
        // The curve may reach 0.45 of the height on either side of the baseline, 36 px of 40 here,
        // with 1% slack making the limit 36.36.
        EXPECT_LE (bounds.getHeight(), 2.0f * 0.45f * 40.0f * 1.01f);
    }

    for (const auto& path : WaveformComboBox::computePreviews (nullptr, 120, 40))
        EXPECT_TRUE (path.isEmpty());
}

TEST_F (PickerFixture, RebuildsKeepExactlySixItems)
{
    WaveformComboBox picker ("waveforms");
    // No items exist until the picker has a size; setBounds alone fills it, before a generator is
    // set.
    EXPECT_EQ (picker.getNumItems(), 0);

    picker.setBounds (0, 0, 200, 60);
    EXPECT_EQ (picker.getNumItems(), 6);

    picker.setWaveGenerator (generator);
    picker.setSize (180, 50);
    picker.checkGenerator();
    generator->setSkew (0.4f);
    picker.setWaveGenerator (std::make_shared<WaveGenerator>());

    for (int i = 0; i < 8; ++i)
        picker.checkGenerator();

    runMessageLoopFor (100);
    EXPECT_EQ (picker.getNumItems(), 6);
}

TEST_F (PickerFixture, TheSamePicturesAgainRepaintNothingAndANewShapeRepaints)
{
    struct CountingPicker : public WaveformComboBox
    {
        CountingPicker() : WaveformComboBox ("waveforms") {}
        // Counts first, then forwards, so the picker still draws as usual while being observed.
        void paint (juce::Graphics& g) override   { ++paints; WaveformComboBox::paint (g); }
        int paints = 0;
    };

    CountingPicker picker;
    MouseDriver window (picker, { 0, 0 }, { 200, 60 });
    picker.setBounds (0, 0, 200, 60);
    picker.setWaveGenerator (generator);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return picker.paints > 0; }, 5000));

    // Every table made and its pictures drawn.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! WavetableManager::getInstance()->hasWorkPending(); }, 30000));
    runMessageLoopFor (300);
    // Counting restarts only after the tables and the first drawing have settled; a late repaint
    // would otherwise be blamed on the steps below.
    picker.paints = 0;

    // The ticks after a new generator, and a table finished again: the same pictures.

    for (int i = 0; i < WaveformComboBox::settleTicksAfterNewGenerator + 2; ++i)
        picker.checkGenerator();

    // A different object with the same default shape: the repaint decision must rest on the
    // pictures, not on the generator's identity.
    picker.setWaveGenerator (std::make_shared<WaveGenerator>());
    WavetableManager::getInstance()->sendChangeMessage();
    runMessageLoopFor (200);
    EXPECT_EQ (picker.paints, 0);

    picker.setWaveGenerator (generator);
    generator->setSkew (0.6f);
    picker.checkGenerator();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return picker.paints > 0; }, 5000)) << "a new shape is drawn";
}

TEST_F (PickerFixture, ASoundingGeneratorsChangeStartsOneJobAndTheLastPicturesMatchIt)
{
    WaveformComboBox picker ("waveforms");
    picker.setBounds (0, 0, 200, 60);
    picker.setWaveGenerator (generator);

    for (int i = 0; i < WaveformComboBox::settleTicksAfterNewGenerator; ++i)
        picker.checkGenerator();

    // The job counts below are meant for a generator that is not idle, so the test stops here if
    // that does not hold.
    ASSERT_FALSE (generator->isIdle());
    const auto before = picker.getPreviews()[1].toString();

    generator->setSkew (0.8f);
    picker.checkGenerator();
    // A total of one also shows that the settling ticks above started no job.
    EXPECT_EQ (picker.getNumJobsStarted(), 1);
    EXPECT_TRUE (picker.isJobRunning());

    // A change while the job runs starts none.
    generator->setSkew (-0.8f);
    picker.checkGenerator();
    EXPECT_EQ (picker.getNumJobsStarted(), 1);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! picker.isJobRunning(); }, 5000));
    EXPECT_EQ (picker.getNumItems(), 6);

    // The pictures now match the generator's shape (the skew it held when the job read it).
    const auto expected = WaveformComboBox::computePreviews (generator.get(), 200, 60);
    // The size passed to computePreviews repeats the picker's bounds, 200 by 60; with another size
    // the path strings would differ even for the same shape.
    EXPECT_EQ (picker.getPreviews()[1].toString(), expected[1].toString());
    EXPECT_NE (picker.getPreviews()[1].toString(), before);
}

TEST_F (PickerFixture, DeletingThePickerWhileItsJobRunsIsClean)
{
    // Repeated because the moment at which deletion meets the job varies from run to run.
    for (int i = 0; i < 20; ++i)
    {
        auto picker = std::make_unique<WaveformComboBox> ("waveforms");
        picker->setBounds (0, 0, 400, 100);
        picker->setWaveGenerator (generator);

        for (int t = 0; t < WaveformComboBox::settleTicksAfterNewGenerator; ++t)
            picker->checkGenerator();

        // Skews run from 0.04 to 0.8 in steps of 0.04, so each round really changes the shape the
        // shared generator had before.
        generator->setSkew ((float) (i + 1) / 25.0f);
        picker->checkGenerator();
        EXPECT_TRUE (picker->isJobRunning());
        picker.reset();
    }

    EXPECT_TRUE (PreviewJobPool::getInstance()->waitForAllJobs (5000));
    runMessageLoopFor (50);   // the posted hand-overs find their pickers gone
}

// A processor and its editor can go while a preview job still draws their generator: the job then
// holds the generator's last reference, and the generator (whose timer the message thread runs)
// must not be deleted on the job's thread.
TEST_F (PickerFixture, AGeneratorLeftOnlyToAPreviewJobIsDeletedOnTheMessageThread)
{
    // Shared with the job and the deleter, which may outlive this test if it stops early.
    struct Seen { std::atomic<bool> deleted { false }, deletedOnMessageThread { false }, release { false }; };
    const auto seen = std::make_shared<Seen>();

    std::shared_ptr<WaveGenerator> sounding (new WaveGenerator(), [seen] (WaveGenerator* g)
    {
        // The thread is recorded before deleted is set, so the wait at the end, which watches
        // deleted, can't read the thread flag too early.
        seen->deletedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        delete g;
        seen->deleted = true;
    });

    // The pool has one thread: held here, the picker's job waits until its owners are gone.
    PreviewJobPool::getInstance()->addJob ([seen]
    {
        // The time limit frees the pool's thread after 30 seconds even if release is never set.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;

        while (! seen->release.load() && juce::Time::getMillisecondCounter() < giveUpAt)
            std::this_thread::yield();
    });

    // A failed ASSERT returns from the test at once; this destructor still releases the pool's
    // thread then.
    const struct ReleaseOnExit { std::shared_ptr<Seen> s; ~ReleaseOnExit() { s->release = true; } } releaseOnExit { seen };

    {
        WaveformComboBox picker ("waveforms");
        picker.setBounds (0, 0, 200, 60);
        picker.setWaveGenerator (sounding);

        for (int i = 0; i < WaveformComboBox::settleTicksAfterNewGenerator; ++i)
            picker.checkGenerator();

        ASSERT_FALSE (sounding->isIdle());
        sounding->setSkew (0.5f);
        picker.checkGenerator();
        ASSERT_TRUE (picker.isJobRunning());
    }

    // The picker went with its scope, so this drops the last reference outside the job. The
    // blocked pool thread can't have run that job yet, which makes the next check independent of
    // timing.
    sounding.reset();
    EXPECT_FALSE (seen->deleted.load()) << "the queued job holds the generator";
    seen->release = true;

    // The loop has to run here, since the deletion is expected on this very thread.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return seen->deleted.load(); }, 30000));
    EXPECT_TRUE (seen->deletedOnMessageThread.load());
}
