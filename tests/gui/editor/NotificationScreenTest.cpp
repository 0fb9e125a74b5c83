/*
 * Tests a status screen laid over an editor by calling tick() by hand, so no timer or message loop
 * takes part. A status goes in through setStatus(), readActivity() gives back what is going on,
 * and tick() turns that into visibility and a dot count. The text comes from the static
 * makeText(), which needs no screen and is checked on its own.
 */
#include "framework/processor/InternalPlugin.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/NotificationScreen.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

TEST (NotificationScreen, TextsFollowTheActivity)
{
    using A = NotificationScreen::Activity;
    struct Case { A activity; int dots; const char* text; };

    A loading;     loading.loading = true;
    A saving;      saving.saving = true;
    A uploading;   uploading.uploading = true;
    A message;     message.message = "Scanning";
    A download;    download.downloading = true; download.message = "Scanning";

    // A dot count of n puts n + 1 dots on each side, so saving with 1 reads ".. Saving ..".
    // Loading and downloading show the dots alone, and a download hides its message even when one
    // is set.
    for (const auto& c : { Case { loading, 0, "." }, Case { saving, 1, ".. Saving .." }, Case { uploading, 2, "... Uploading ..." },
                           Case { message, 3, ".... Scanning ...." }, Case { download, 0, "." } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (c.activity.isBusy());
        EXPECT_EQ (NotificationScreen::makeText (c.activity, c.dots), c.text);
    }

    EXPECT_FALSE (A().isBusy());
}

TEST (NotificationScreen, ShowsWhileBusyWithCyclingDotsAndLetsClicksThrough)
{
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    juce::Component parent;
    parent.setSize (400, 300);
    parent.setVisible (true);
    juce::TextButton under;
    parent.addAndMakeVisible (under);
    under.setBounds (150, 100, 100, 100);

    NotificationScreen screen (processor.get());
    // Added without being made visible, so any later visibility comes from tick().
    parent.addChildComponent (screen);

    screen.tick();
    EXPECT_FALSE (screen.isVisible());

    screen.setStatus (false, "Scanning", 0.0f);
    std::vector<int> dots;

    for (int i = 0; i < 5; ++i)
    {
        screen.tick();
        dots.push_back (screen.getDotCount());
    }

    EXPECT_TRUE (screen.isVisible());
    EXPECT_EQ (screen.getBounds(), parent.getLocalBounds());
    // The count wraps after 3, and the idle tick above must not have moved it, or the row would
    // not begin with 1.
    EXPECT_EQ (dots, std::vector<int> ({ 1, 2, 3, 0, 1 }));
    // The point is the middle of the button. The screen was added later and lies on top, so
    // finding the button proves that the screen refuses the hit.
    EXPECT_EQ (parent.getComponentAt (200, 150), &under);

    screen.setStatus (false, {}, 0.0f);
    screen.tick();
    EXPECT_FALSE (screen.isVisible());
}

TEST (NotificationScreen, AGoneProcessorChangesNothing)
{
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    NotificationScreen screen (processor.get());
    screen.setStatus (false, "Scanning", 0.0f);
    // The status was set while the processor lived, yet it must not be shown or read once the
    // processor is deleted.
    processor.reset();

    screen.tick();
    EXPECT_FALSE (screen.isVisible());
    EXPECT_EQ (screen.getDotCount(), 0);
    EXPECT_FALSE (screen.readActivity().isBusy());
}

TEST (NotificationScreen, Snapshot)
{
    ScopedStyleSheet sheet;
    std::unique_ptr<InternalPlugin> processor (InternalPlugin::createProcessorOfType (43));
    juce::Component parent;
    parent.setSize (420, 240);
    NotificationScreen screen (processor.get());
    parent.addChildComponent (screen);
    screen.setStatus (true, {}, 40.0f);
    screen.tick();

    EXPECT_TRUE (saveComponentSnapshot (parent, getSnapshotFolder().getChildFile ("NotificationScreen.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (parent, getSnapshotFolder().getChildFile ("NotificationScreen@2x.png"), 2.0f));
}
