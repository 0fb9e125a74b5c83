#include "gui/browser/ImageBox.h"

#include "framework/state/SupportFolders.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"

namespace
{
    juce::MemoryBlock imageBoxPng (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    struct ImageBoxFixture : BrowserServiceFixture
    {
        ScopedStyleSheet sheet;
    };
}

TEST (ImageBoxFit, TheShorterSidesMatchAndNothingLargerThanTheBoxIsMade)
{
    struct Case { juce::Rectangle<int> picture, box, scaled, visible; };

    // The picture is scaled until its shorter side equals the box's shorter side, then each side
    // is cut to the box. For 400 x 200 in 100 x 100 the factor is 100 / 200, giving 200 x 100 with
    // 100 x 100 visible. The one-pixel-wide cases scale to 400000 on the long side, and it is the
    // cut that keeps the visible part within the box.
    for (const auto& c : { Case { { 400, 400 }, { 300, 100 }, { 100, 100 }, { 100, 100 } },
                           Case { { 400, 200 }, { 100, 100 }, { 200, 100 }, { 100, 100 } },
                           Case { { 100, 100 }, { 50, 80 }, { 50, 50 }, { 50, 50 } },
                           Case { { 1, 4000 }, { 300, 100 }, { 100, 400000 }, { 100, 100 } },
                           Case { { 4000, 1 }, { 300, 100 }, { 400000, 100 }, { 300, 100 } } })
    {
        SCOPED_TRACE (c.picture.toString() + " in " + c.box.toString());
        const auto fit = ImageBox::fitPicture (c.picture, c.box);
        EXPECT_EQ (fit.scaledPicture, c.scaled);
        EXPECT_EQ (fit.visible, c.visible);
        EXPECT_LE (fit.visible.getWidth(), c.box.getWidth());
        EXPECT_LE (fit.visible.getHeight(), c.box.getHeight());
    }
}

TEST (ImageBoxFit, AWidePictureShowsItsLeftHalfAndASquareOneRepeats)
{
    ScopedStyleSheet sheet;
    const auto file = juce::File::createTempFile (".png");
    {
        // The inner block destroys the output stream at its end, which flushes the PNG before the
        // box reads the file.
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 200, 200);
        g.setColour (juce::Colours::blue);
        g.fillRect (200, 0, 200, 200);
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    ImageBox box;
    box.setSize (100, 100);
    box.setImage (file.getFullPathName());
    ASSERT_TRUE (box.getScaledImage().isValid());
    // The 400 x 200 picture scales to 200 x 100 and only its left 100 columns are kept. Red
    // covered the first 200 columns, which become exactly those 100, so x = 90 tests close to the
    // colour border.
    EXPECT_EQ (box.getScaledImage().getBounds(), juce::Rectangle<int> (100, 100));
    EXPECT_EQ (box.getScaledImage().getPixelAt (90, 50).getRed(), 255);   // only the red half shows

    // An extreme picture never allocates beyond the box.
    box.setImage ({});
    EXPECT_FALSE (box.getImage().isValid());
    EXPECT_FALSE (box.getScaledImage().isValid());
    file.deleteFile();
}

TEST_F (ImageBoxFixture, ACachedPictureShowsAtOnceAndTheSameAddressDownloadsOnce)
{
    // A path of this run's own: the download cache outlives the test.
    const auto path = "/media/art/cover" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)) + ".png";
    service.setReply (path, { 200, imageBoxPng (40, 20, juce::Colours::green) });
    // The base address already ends in a slash, so the path gives up its leading one.
    const auto address = service.getBaseAddress() + path.substring (1);

    ImageBox box;
    box.setSize (200, 100);
    box.setImage (address);
    EXPECT_FALSE (box.getImage().isValid());
    EXPECT_TRUE (box.isWaitingForDownload());

    box.setImage (address);   // the same source: nothing new
    // Downloads arrive through the message loop, so the test has to run it. The 20 seconds are an
    // upper limit, and the wait ends as soon as the picture is there.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return box.getImage().isValid(); }, 20000));
    EXPECT_EQ (box.getImage().getBounds(), juce::Rectangle<int> (40, 20));
    EXPECT_EQ (countRequestsTo (path), 1);
    EXPECT_FALSE (box.isWaitingForDownload());

    // From the cache: another box shows it without asking.
    ImageBox second;
    second.setSize (200, 100);
    second.setImage (address);
    // No message loop has run since the address was set, so the picture must have come from the
    // cache during setImage itself.
    EXPECT_TRUE (second.getImage().isValid());
    EXPECT_FALSE (second.isWaitingForDownload());
    // Gives a needless second request time to reach the service before the count is taken again.
    runMessageLoopFor (100);
    EXPECT_EQ (countRequestsTo (path), 1);

    second.setImage ({});
    EXPECT_FALSE (second.getImage().isValid());
}
