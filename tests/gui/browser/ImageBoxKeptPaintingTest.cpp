/*
 * Checks that an ImageBox repaints from a kept rendering and makes a fresh one only when something
 * visible has changed. The tests paint the box into an off-screen image, read its centre pixel and
 * compare the box's own count of fresh paintings. That count is cumulative over the life of a box,
 * so each expected number depends on the paints before it. The pictures are temporary PNG files
 * that each test deletes at its end.
 */
#include "gui/browser/ImageBox.h"

#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"

#include <gtest/gtest.h>

namespace
{
    // The stream is a local, so it is flushed and closed before the caller can hand the file to a
    // box. The caller owns the file and must delete it.
    juce::File pictureFile (juce::Colour colour)
    {
        const auto file = juce::File::createTempFile (".png");
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics (image).fillAll (colour);
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }

    // Each call is one complete paint of the box, so calling it also drives the count of fresh
    // paintings, even where the returned colour is ignored.
    juce::Colour centreOf (ImageBox& box)
    {
        juce::Image window (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (window);
        box.paintEntireComponent (g, true);
        return window.getPixelAt (box.getWidth() / 2, box.getHeight() / 2);
    }
}

TEST (ImageBoxKeptPainting, AnIdleBoxPaintsOnceAndANewPictureShowsAtOnce)
{
    ScopedStyleSheet sheet;
    const auto red = pictureFile (juce::Colours::red), blue = pictureFile (juce::Colours::blue);

    ImageBox box;
    box.setSize (200, 100);
    box.setVignette (true);
    box.setImage (red.getFullPathName());

    EXPECT_GT (centreOf (box).getRed(), 150);   // under a vignette
    centreOf (box);
    centreOf (box);
    EXPECT_EQ (box.getNumFreshPaintings(), 1);

    // Same size, same kind of picture: still the new one, never the kept red.
    box.setImage (blue.getFullPathName());
    const auto shown = centreOf (box);
    EXPECT_GT (shown.getBlue(), 150);
    EXPECT_LT (shown.getRed(), 50);
    EXPECT_EQ (box.getNumFreshPaintings(), 2);

    // The vignette and the colours are part of what is kept.
    const auto withVignette = centreOf (box);
    // The count stands at 2 here, as the paint just above reused the blue rendering. Turning the
    // vignette off makes the third fresh painting and the new stroke colour the fourth.
    box.setVignette (false);
    EXPECT_NE (centreOf (box), withVignette);
    box.setColour (StyleSheet::strokeColourId, juce::Colours::yellow);
    centreOf (box);
    EXPECT_EQ (box.getNumFreshPaintings(), 4);

    red.deleteFile();
    blue.deleteFile();
}

TEST (ImageBoxKeptPainting, MovingOnScreenAimsTheGlowAgain)
{
    ScopedStyleSheet sheet;
    const auto file = pictureFile (juce::Colours::darkgreen);
    ImageBox box;
    box.setSize (200, 100);
    box.setImage (file.getFullPathName());
    MouseDriver window (box, { 10, 10 });

    centreOf (box);
    centreOf (box);
    const auto before = box.getNumFreshPaintings();

    // Neither the picture nor the size changes, only the window's place on screen. The loop has to
    // run before the next paint so that the box can learn of the move.
    window.host.setTopLeftPosition (window.host.getX() + 300, window.host.getY());
    runMessageLoopFor (50);
    centreOf (box);
    EXPECT_EQ (box.getNumFreshPaintings(), before + 1);
    file.deleteFile();
}
