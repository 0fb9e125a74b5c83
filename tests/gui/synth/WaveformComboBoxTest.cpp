#include "gui/ScopedStyleSheet.h"
#include "gui/editor/PreviewJobPool.h"
#include "gui/editor/WaveformComboBox.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct PickerFixture : ::testing::Test
    {
        ~PickerFixture() override
        {
            PreviewJobPool::getInstance()->waitForAllJobs (5000);
            runMessageLoopFor (20);
        }

        ScopedStyleSheet sheet;
        std::shared_ptr<WaveGenerator> generator = std::make_shared<WaveGenerator>();
    };
}

TEST (WaveformComboBoxPictures, SamplesFollowTheWidth)
{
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
        EXPECT_LE (bounds.getHeight(), 2.0f * 0.45f * 40.0f * 1.01f);
    }

    for (const auto& path : WaveformComboBox::computePreviews (nullptr, 120, 40))
        EXPECT_TRUE (path.isEmpty());
}

TEST_F (PickerFixture, RebuildsKeepExactlySixItems)
{
    WaveformComboBox picker ("waveforms");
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

TEST_F (PickerFixture, ASoundingGeneratorsChangeStartsOneJobAndTheLastPicturesMatchIt)
{
    WaveformComboBox picker ("waveforms");
    picker.setBounds (0, 0, 200, 60);
    picker.setWaveGenerator (generator);

    for (int i = 0; i < WaveformComboBox::settleTicksAfterNewGenerator; ++i)
        picker.checkGenerator();

    ASSERT_FALSE (generator->isIdle());
    const auto before = picker.getPreviews()[1].toString();

    generator->setSkew (0.8f);
    picker.checkGenerator();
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
    EXPECT_EQ (picker.getPreviews()[1].toString(), expected[1].toString());
    EXPECT_NE (picker.getPreviews()[1].toString(), before);
}

TEST_F (PickerFixture, DeletingThePickerWhileItsJobRunsIsClean)
{
    for (int i = 0; i < 20; ++i)
    {
        auto picker = std::make_unique<WaveformComboBox> ("waveforms");
        picker->setBounds (0, 0, 400, 100);
        picker->setWaveGenerator (generator);

        for (int t = 0; t < WaveformComboBox::settleTicksAfterNewGenerator; ++t)
            picker->checkGenerator();

        generator->setSkew ((float) (i + 1) / 25.0f);
        picker->checkGenerator();
        EXPECT_TRUE (picker->isJobRunning());
        picker.reset();
    }

    EXPECT_TRUE (PreviewJobPool::getInstance()->waitForAllJobs (5000));
    runMessageLoopFor (50);   // the posted hand-overs find their pickers gone
}
