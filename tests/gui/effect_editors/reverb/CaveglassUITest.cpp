#include "gui/effect_editors/reverb/CaveglassUI.h"

#include "effects/processors/ImpulseTestSupport.h"
#include "effects/processors/reverb/CaveglassProcessor.h"
#include "gui/IdleFrames.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "support/ComponentSnapshot.h"

namespace
{
    // The drawing only has to look plausible in a snapshot. What the tests compare is the width
    // and height, so a caller picks a size that nothing else in its test uses.
    juce::Image pictureOf (int w, int h, juce::Colour colour)
    {
        // The last argument clears the pixels, which would otherwise start with undefined content.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.withRotatedHue (0.4f).darker (0.8f),
                                                 (float) w, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colours::white.withAlpha (0.3f));

        // Ring i is 40i by 16i pixels and starts half of that left of and above the centre, so the
        // rings share the centre (w / 2, 0.6 h). In a 640 x 320 picture ring 3 starts at x = 320 -
        // 60 = 260 and is 120 wide, which puts its middle at 320. Ring 0 has no size, and in small
        // pictures the large rings are clipped.
        for (int i = 0; i < 12; ++i)
            g.drawEllipse ((float) w * 0.5f - (float) i * 20.0f, (float) h * 0.6f - (float) i * 8.0f,
                           (float) i * 40.0f, (float) i * 16.0f, 2.0f);

        return image;
    }

    // Encodes in memory, because the bytes become the body of a service reply and need no file.
    juce::MemoryBlock pngOf (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // Returns false if the file can't be opened or encoded, so callers wrap it in ASSERT_TRUE
    // before they rely on the file.
    bool writePicture (const juce::File& file, const juce::Image& image)
    {
        file.getParentDirectory().createDirectory();
        // A juce::FileOutputStream opens an existing file at its end, so without this delete a
        // second write would append the new picture to the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // openedOk() comes first, so the encoder never runs on a stream that failed to open. The
        // stream is closed on return, before the caller hands the file on.
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    /** A panel that counts its own paints. */
    struct CountingUI : CaveglassUI
    {
        using CaveglassUI::CaveglassUI;
        // Only the panel's own paint is counted. Child components paint through their own methods,
        // which is why the idle test also counts repaints with countRepaintsAfterFrames.
        void paint (juce::Graphics& g) override { ++paints; CaveglassUI::paint (g); }
        int paints = 0;
    };

    /** The panel on screen with the stand-in service as the web service. */
    struct CaveglassUIFixture : BrowserServiceFixture
    {
        // The panel has to exist before the window is built around it. The loop then runs until
        // the panel reports that it can paint, so a test body starts with a panel that is ready
        // for clicks and snapshots.
        CaveglassUIFixture()
        {
            panel = std::make_unique<CountingUI> (processor);
            window = std::make_unique<MouseDriver> (*panel, juce::Point<int> (0, 0), juce::Point<int> (920, 460));
            runMessageLoopUntil ([this] { return panel->isReadyToPaint(); }, 3000);
        }

        ~CaveglassUIFixture() override
        {
            // The window was built on the panel and the panel on the processor, so they go in the
            // reverse order while the processor, a member, is still alive.
            window.reset();
            panel.reset();
        }

        /** The loaded preset names an asset (and a preset name), as a loaded store preset does. */
        void loadAsset (int id, const juce::String& presetName)
        {
            {
                // The lock covers only the edits of the tree. Its block ends before the change
                // message goes out, so the listeners do not run with presetLock held.
                const juce::ScopedLock sl (processor.presetLock);
                // A juce::ValueTree is a handle on shared data, so writing through this local
                // variable changes the tree that the processor holds.
                auto meta = processor.getLoadedPresetTree();
                // An existing "asset" child is reused, so a second call replaces the id instead of
                // adding another child.
                meta.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", id, nullptr);
                meta.setProperty ("preset_name", presetName, nullptr);
                meta.setProperty ("id", id, nullptr);
            }

            // Listeners run inside this call, so the panel has handled the new preset by the time
            // loadAsset returns. Only work that it passes on to later is still open.
            processor.sendSynchronousChangeMessage();
        }

        // Runs the message loop until the box holds an image of exactly this size and returns
        // false when the time runs out. An image's bounds start at (0, 0), and a null image has
        // empty bounds, so an empty box never matches a real size.
        bool showsPictureOfSize (juce::Rectangle<int> size)
        {
            return runMessageLoopUntil ([&] { return panel->imageBox.getImage().getBounds() == size; }, 20000);
        }

        // Declared before the processor and the panel, so the style sheet is in place when they
        // are built and is destroyed after them.
        ScopedStyleSheet sheet;
        CaveglassProcessor processor;
        std::unique_ptr<CountingUI> panel;
        std::unique_ptr<MouseDriver> window;
    };

    // Gives a number from 100000 to 899999. It goes into asset ids and file names, so that files
    // left by another run, or answers remembered for another asset, are unlikely to match.
    int uniqueId()
    {
        return 100000 + juce::Random::getSystemRandom().nextInt (800000);
    }
}

//==============================================================================
TEST (CaveglassUIFiles, ImpulseAndPictureExtensionsInAnyCase)
{
    struct Case { const char* name; bool impulse, picture; };

    // Only the last extension counts, so "Hall.wav.txt" is refused, and "wav" without a dot has no
    // extension at all. No name may be both an impulse and a picture.
    for (const auto& c : { Case { "Hall.wav", true, false },   Case { "Hall.WAV", true, false },
                           Case { "Hall.aif", true, false },   Case { "Hall.AIFF", true, false },
                           Case { "Hall.mp3", true, false },   Case { "Hall.txt", false, false },
                           Case { "Hall.flac", false, false }, Case { "Hall.wav.txt", false, false },
                           Case { "wav", false, false },       Case { "Cave.png", false, true },
                           Case { "Cave.JPG", false, true },   Case { "Cave.jpeg", false, true },
                           Case { "Cave.gif", false, false } })
    {
        // Nothing is written to disk here, so the accepted cases show that the name alone decides.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (c.name);
        EXPECT_EQ (CaveglassUI::isImpulseFile (file), c.impulse) << c.name;
        EXPECT_EQ (CaveglassUI::isPictureFile (file), c.picture) << c.name;
    }
}

TEST (CaveglassUIFiles, NamesFromLinksAndPresetsStayInTheirFolders)
{
    const auto downloads = CaveglassThumbnails::getDownloadFolder();
    const auto cache = CaveglassThumbnails::getCacheFolder();
    // The cache folder lies inside the download folder. A name that climbs out of the cache could
    // therefore still end up in the download folder, which is why the two are checked separately
    // below.
    EXPECT_TRUE (cache.isAChildOf (downloads));

    struct Case { const char* link; const char* expected; };   // expected empty: no file

    // Links are percent-decoded before the name is taken. "..%2F..%2F..%2Fetc%2Fpasswd" turns into
    // a path with slashes, of which only the last part, "passwd", is kept, and "%2E%2E" turns into
    // "..", which names no file.
    for (const auto& c : { Case { "https://h.example/API/Media/1/Cave%20One.png", "Cave One.png" },
                           Case { "https://h.example/a/..%2F..%2F..%2Fetc%2Fpasswd", "passwd" },
                           Case { "https://h.example/a/%2E%2E", "" },
                           Case { "https://h.example/a/..", "" },
                           Case { "https://h.example/", "" },
                           Case { "", "" } })
    {
        const auto file = CaveglassThumbnails::localFileForLink (c.link);

        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_EQ (file, juce::File()) << c.link;
        }
        else
        {
            EXPECT_EQ (file, downloads.getChildFile (c.expected)) << c.link;
            EXPECT_TRUE (file.isAChildOf (downloads)) << c.link;
        }
    }

    // A preset name is looked up without its spaces, and never outside the cache folder.
    const auto picture = cache.getChildFile ("DeepStoneHall.png");
    ASSERT_TRUE (writePicture (picture, pictureOf (8, 8, juce::Colours::red)));
    // The double space in the name shows that every space is dropped, not just one between words.
    EXPECT_EQ (CaveglassThumbnails::cachedPictureFor ("Deep Stone  Hall"), picture);
    EXPECT_EQ (CaveglassThumbnails::cachedPictureFor ("../Deep Stone Hall"), juce::File());

    // A real picture outside the cache folder, the only folder that a preset name may be answered
    // from.
    const auto escape = downloads.getChildFile ("Escape.png");
    ASSERT_TRUE (writePicture (escape, pictureOf (8, 8, juce::Colours::red)));
    EXPECT_EQ (CaveglassThumbnails::cachedPictureFor ("../../Escape"), juce::File());
    EXPECT_EQ (CaveglassThumbnails::cachedPictureFor (".."), juce::File());

    // These names carry no random number, so a file left behind would still be found under the
    // same name by a later run.
    picture.deleteFile();
    escape.deleteFile();
}

TEST (CaveglassUIFiles, TheAssetIdComesFromTheAssetThenTheMetadata)
{
    // In each field -1 means that the property is not written, and as the expected value it means
    // that no asset was found.
    struct Case { int assetChild, assetId, assetClip, expected; };

    // Each case takes away the strongest source of the one before: first the "asset" child's id,
    // then "asset_id", then "asset_clip".
    for (const auto& c : { Case { 7, 8, 9, 7 }, Case { -1, 8, 9, 8 }, Case { -1, -1, 9, 9 }, Case { -1, -1, -1, -1 } })
    {
        juce::ValueTree meta ("meta");

        if (c.assetChild != -1) meta.getOrCreateChildWithName ("asset", nullptr).setProperty ("id", c.assetChild, nullptr);
        if (c.assetId != -1)    meta.setProperty ("asset_id", c.assetId, nullptr);
        if (c.assetClip != -1)  meta.setProperty ("asset_clip", c.assetClip, nullptr);

        EXPECT_EQ (CaveglassThumbnails::assetIdOf (meta), c.expected);
    }
}

//==============================================================================
TEST_F (CaveglassUIFixture, ThumbnailsFromALinkTheDownloadOrTheCache)
{
    const auto base = service.getBaseAddress();
    // One tag for all three file names, so they belong to this run and can't be confused with one
    // another.
    const auto tag = juce::String (uniqueId());

    // 1. A link whose file is in the download folder: shown from there, named in the preset.
    const auto cachedName = "cave" + tag + ".png";
    const auto cachedFile = CaveglassThumbnails::getDownloadFolder().getChildFile (cachedName);
    ASSERT_TRUE (writePicture (cachedFile, pictureOf (31, 17, juce::Colours::teal)));

    // 2. A link without a local file: the box downloads it from the service.
    const auto remotePath = "/API/Media/1/remote" + tag + ".png";
    service.setReply (remotePath, { 200, pngOf (pictureOf (23, 19, juce::Colours::orange)) });

    // 3. No link: the cache folder by the preset name without spaces, here only as ".JPG".
    const auto jpgFile = CaveglassThumbnails::getCacheFolder().getChildFile ("Stone" + tag + "Hall.JPG");
    {
        // writePicture only writes PNG, so this JPEG is written by hand and has to create the
        // folder itself. The block closes the stream, so the file is complete before the panel
        // looks for it.
        jpgFile.getParentDirectory().createDirectory();
        juce::FileOutputStream out (jpgFile);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (pictureOf (29, 13, juce::Colours::purple), out));
    }

    // Consecutive ids are sure to differ, which three separate random draws would not be.
    const auto idA = uniqueId(), idB = idA + 1, idC = idA + 2;

    struct Case { int id; juce::String reply, presetName; juce::Rectangle<int> size; };

    // The raw strings join up to {"thumb_link": "<base>API/Media/1/<name>"}. The base address
    // brings the slash, so substring (1) drops the leading one of remotePath.
    for (const auto& c : { Case { idA, R"({"thumb_link": ")" + base + "API/Media/1/" + cachedName + R"("})", "A", { 31, 17 } },
                           Case { idB, R"({"thumb_link": ")" + base + remotePath.substring (1) + R"("})", "B", { 23, 19 } },
                           Case { idC, "{}", "Stone " + tag + " Hall", { 29, 13 } } })
    {
        SCOPED_TRACE (c.presetName);
        // All three assets ask at the same path, so the reply has to be replaced before loadAsset
        // sets off the request.
        service.setReply ("/clip/get_audio_info/", c.reply);
        // The count runs on through the cases, so each one compares with its own starting value.
        const auto before = countRequestsTo ("/clip/get_audio_info/");

        loadAsset (c.id, c.presetName);
        EXPECT_TRUE (showsPictureOfSize (c.size));
        EXPECT_EQ (countRequestsTo ("/clip/get_audio_info/", "id=" + juce::String (c.id)), 1);

        // More change messages for the same asset ask nothing more.
        for (int k = 0; k < 5; ++k)
            processor.sendSynchronousChangeMessage();

        // Gives a surplus request time to reach the service. Without this wait the count below
        // could be read too early and pass for the wrong reason.
        runMessageLoopFor (150);
        EXPECT_EQ (countRequestsTo ("/clip/get_audio_info/"), before + 1);
        EXPECT_EQ (panel->imageBox.getImage().getBounds(), c.size);
    }

    EXPECT_EQ (countRequestsTo (remotePath), 1);

    // Back to the first asset: its answer is remembered, and the preset names its file.
    loadAsset (idA, "A");
    EXPECT_TRUE (showsPictureOfSize ({ 31, 17 }));
    EXPECT_EQ (processor.getLoadedPresetTree()["thumb_fileName"].toString(), cachedName);
    // One request for each of the three assets. The return to the first one added none.
    EXPECT_EQ (panel->thumbnails.getNumRequested(), 3);

    // No asset: no picture, nothing asked.
    {
        const juce::ScopedLock sl (processor.presetLock);
        // Takes away the "asset" child that loadAsset made. The tree's own "id" property stays,
        // and it does not count as an asset.
        processor.getLoadedPresetTree().removeAllChildren (nullptr);
    }
    processor.sendSynchronousChangeMessage();
    EXPECT_NE (panel->imageBox.getImage().getBounds(), juce::Rectangle<int> (31, 17));
    EXPECT_EQ (panel->thumbnails.getNumRequested(), 3);

    cachedFile.deleteFile();
    jpgFile.deleteFile();
}

TEST_F (CaveglassUIFixture, AChangeMessageNeverWaitsForTheService)
{
    const auto id = uniqueId();
    const auto path = "/API/Media/1/held" + juce::String (id) + ".png";
    service.setReply (path, { 200, pngOf (pictureOf (21, 11, juce::Colours::blue)) });

    StandInService::Reply held;
    // The picture's address is a second path whose reply is not held, so only the lookup of the
    // link is kept waiting.
    const auto text = R"({"thumb_link": ")" + service.getBaseAddress() + path.substring (1) + R"("})";
    held.body = textBlock (text);
    held.held = true;
    service.setReply ("/clip/get_audio_info/", held);

    // The reply is held back: the change message returns with no picture yet.
    loadAsset (id, "Held");
    // Reaching this line at all shows that loadAsset returned while the reply was still held.
    EXPECT_NE (panel->imageBox.getImage().getBounds(), juce::Rectangle<int> (21, 11));
    // The request has to arrive before the release, so that there is a held reply to let go.
    ASSERT_TRUE (service.waitForRequests (1));

    service.releaseHeldReplies ("/clip/get_audio_info/");
    EXPECT_TRUE (showsPictureOfSize ({ 21, 11 }));
}

TEST_F (CaveglassUIFixture, AnImpulseFileBecomesAPresetNamedAfterIt)
{
    // The spaces and the upper-case extension test that the preset name is the file name without
    // ".WAV", and otherwise unchanged.
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Morvel Stairwell " + juce::String (uniqueId()) + ".WAV");
    ASSERT_TRUE (ImpulseTest::writeWav (wav, ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0));
    const auto text = wav.withFileExtension (".txt");
    // This file exists, so its refusal below is due to its extension and not to a missing file.
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    // Starts from a preset that has an id, an asset and a picture, so that the test can see all
    // three disappear.
    loadAsset (uniqueId(), "Store Space");
    const auto shown = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-shown-" + juce::String (uniqueId()) + ".png");
    ASSERT_TRUE (writePicture (shown, pictureOf (13, 7, juce::Colours::red)));
    ASSERT_TRUE (panel->imageChosen (shown));

    // Another extension, or no file, changes nothing.
    EXPECT_FALSE (panel->impulseChosen (text));
    EXPECT_FALSE (panel->impulseChosen ({}));
    EXPECT_EQ (processor.getLoadedPresetTree()["preset_name"].toString(), "Store Space");
    EXPECT_TRUE (processor.getImpulsePath().isEmpty());

    ASSERT_TRUE (panel->impulseChosen (wav));
    const auto meta = processor.getLoadedPresetTree();
    EXPECT_EQ (meta["name"].toString(), wav.getFileNameWithoutExtension());
    EXPECT_EQ (meta["preset_name"].toString(), wav.getFileNameWithoutExtension());
    EXPECT_EQ (meta["product_name"].toString(), "Caveglass");
    // The new preset must not keep the id of the one it replaces, or it would still pass for that
    // preset. The asset has to go too, or its picture would be looked up again.
    EXPECT_FALSE (meta.hasProperty ("id"));
    EXPECT_EQ (CaveglassThumbnails::assetIdOf (meta), -1);
    // Only the file names are compared, because the processor's path may lie in another folder.
    // The cleanup deletes both paths for the same reason.
    EXPECT_EQ (juce::File (processor.getImpulsePath()).getFileName(), wav.getFileName());
    EXPECT_NE (panel->imageBox.getImage().getBounds(), juce::Rectangle<int> (13, 7)) << "the picture is cleared";

    // Without developer rights nothing is uploaded.
    runMessageLoopFor (300);
    EXPECT_EQ (countRequestsTo ("/presets/upload_preset/"), 0);

    juce::File (processor.getImpulsePath()).deleteFile();
    wav.deleteFile();
    text.deleteFile();
    shown.deleteFile();
}

TEST_F (CaveglassUIFixture, APictureShowsButOnlyDeveloperRightsUploadIt)
{
    loadAsset (uniqueId(), "Pictured");
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-space-" + juce::String (uniqueId()) + ".png");
    ASSERT_TRUE (writePicture (file, pictureOf (27, 15, juce::Colours::green)));

    // No .bmp file is written, and its extension is not one of the accepted ones. The .png beside
    // it is then accepted and shown at once, without the message loop.
    EXPECT_FALSE (panel->imageChosen (file.withFileExtension (".bmp")));
    ASSERT_TRUE (panel->imageChosen (file));
    EXPECT_EQ (panel->imageBox.getImage().getBounds(), juce::Rectangle<int> (27, 15));

    // An upload would need the message loop and some time to reach the service, so the zero below
    // means something only after this wait.
    runMessageLoopFor (300);
    EXPECT_FALSE (shared->isDeveloperAccount());
    EXPECT_EQ (countRequestsTo ("/clip/set_audio_thumbnail/"), 0);
    file.deleteFile();
}

TEST_F (CaveglassUIFixture, TogglesShowTheControlsAndTheBrowserWithItsLoadButton)
{
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 920, 460));

    // Both start off.
    EXPECT_FALSE (panel->paramPanel.isVisible());
    EXPECT_FALSE (panel->volumeMeter.isVisible());
    EXPECT_FALSE (panel->browser.isVisible());
    EXPECT_FALSE (panel->loadButton.isVisible());

    // Clicks are given in the panel's coordinates, and so are the bounds of its direct children,
    // so the centre of a button can be used as it is.
    window->click (panel->controlsButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (panel->paramPanel.isVisible());
    EXPECT_TRUE (panel->volumeMeter.isVisible());
    // The column ends at 33 + 423 = 456, 4 pixels above the bottom of the panel. The meter starts
    // 4 pixels to its right, at 4 + 115 + 4 = 123.
    EXPECT_EQ (panel->paramPanel.getBounds(), juce::Rectangle<int> (4, 33, 115, 423));
    EXPECT_EQ (panel->volumeMeter.getBounds(), juce::Rectangle<int> (123, 306, 25, 149));

    window->click (panel->browserButton.getBounds().getCentre().toFloat());
    EXPECT_TRUE (panel->browser.isVisible());
    EXPECT_TRUE (panel->loadButton.isVisible());
    // The browser reaches the right edge, 644 + 276 = 920. The load button shares its left edge
    // and ends at 4 + 20 = 24, which leaves 4 pixels above the browser's top.
    EXPECT_EQ (panel->browser.getBounds(), juce::Rectangle<int> (644, 28, 276, 428));
    EXPECT_EQ (panel->loadButton.getBounds(), juce::Rectangle<int> (644, 4, 20, 20));

    // Hiding the browser hides the load button too.
    window->click (panel->browserButton.getBounds().getCentre().toFloat());
    EXPECT_FALSE (panel->browser.isVisible());
    EXPECT_FALSE (panel->loadButton.isVisible());

    // The "Out" knob is the meter's, named "V"; the column places every other parameter.
    ASSERT_NE (panel->volumeMeter.getSlider(), nullptr);
    EXPECT_EQ (panel->volumeMeter.getSlider()->getName(), "V");
    const auto& sliders = panel->paramPanel.sliders;
    // The column has a slider for every parameter, including the last one, which the meter shows.
    // That one keeps empty bounds, so the loop below stops before it.
    ASSERT_EQ (sliders.size(), processor.params.size());
    EXPECT_TRUE (sliders.getLast()->getBounds().isEmpty());

    for (int i = 0; i < sliders.size() - 1; ++i)
        EXPECT_TRUE (panel->paramPanel.getLocalBounds().contains (sliders[i]->getBounds())) << i;
}

TEST_F (CaveglassUIFixture, FeedbackShowsTheAlertAndAClickClearsIt)
{
    processor.setFeedbackDetected (true);
    // The flag is set on the processor without a change message, so the panel notices it only
    // while the message loop runs.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return panel->feedbackAlert.isVisible(); }, 3000));
    EXPECT_NE (panel->volumeMeter.getComponentEffect(), nullptr);
    // The controls are switched off here, yet the alert brings the meter into view. Once the alert
    // is cleared the meter has to hide again.
    EXPECT_TRUE (panel->volumeMeter.isVisible());

    saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("CaveglassEditorFeedback.png"), 1.0f);

    // The middle of the 920 x 460 panel. The results are checked directly after it, so the click
    // itself has to clear both the processor's flag and the display.
    window->click ({ 460.0f, 230.0f });
    EXPECT_FALSE (processor.isFeedbackDetected());
    EXPECT_FALSE (panel->feedbackAlert.isVisible());
    EXPECT_EQ (panel->volumeMeter.getComponentEffect(), nullptr);
    EXPECT_FALSE (panel->volumeMeter.isVisible());
}

TEST_F (CaveglassUIFixture, AMissingImpulseFileShowsNotLoaded)
{
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Morvel Vanishing " + juce::String (uniqueId()) + ".wav");
    ASSERT_TRUE (ImpulseTest::writeWav (wav, ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0));
    ASSERT_TRUE (panel->impulseChosen (wav));
    EXPECT_FALSE (panel->isImpulseMissing());

    // Both the path that the processor holds and the chosen file are deleted, so the impulse can't
    // be found at either place.
    juce::File (processor.getImpulsePath()).deleteFile();
    wav.deleteFile();
    // The panel checks for the file when a change message arrives, so without this one it would
    // keep its earlier answer.
    processor.sendSynchronousChangeMessage();
    EXPECT_TRUE (panel->isImpulseMissing());
    saveComponentSnapshot (*panel, getSnapshotFolder().getChildFile ("CaveglassEditorNotLoaded.png"), 1.0f);
}

TEST_F (CaveglassUIFixture, AnIdlePanelPaintsNothingAndLeavesPictures)
{
    const auto id = uniqueId();
    const auto name = "Snapshot Cave " + juce::String (id);
    // Named the way the cache lookup expects, without spaces. The "{}" reply below has no link, so
    // the panel has to turn to this file.
    const auto file = CaveglassThumbnails::getCacheFolder().getChildFile (name.removeCharacters (" ") + ".png");
    ASSERT_TRUE (writePicture (file, pictureOf (640, 320, juce::Colour (0xff3a6f8f))));
    service.setReply ("/clip/get_audio_info/", "{}");

    loadAsset (id, name);
    ASSERT_TRUE (showsPictureOfSize ({ 640, 320 }));
    window->click (panel->controlsButton.getBounds().getCentre().toFloat());
    window->click (panel->browserButton.getBounds().getCentre().toFloat());
    // Lets the paints that follow the two clicks and the opened browser finish before the pictures
    // are taken.
    runMessageLoopFor (800);

    const auto folder = getSnapshotFolder();
    EXPECT_TRUE (saveComponentSnapshot (*panel, folder.getChildFile ("CaveglassEditor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*panel, folder.getChildFile ("CaveglassEditor@2x.png"), 2.0f));

    // Settled: neither the panel nor its display children paint again while nothing changes.
    runMessageLoopFor (500);
    // Zeroed only after the snapshots and another wait, so the paints they caused are left out and
    // any later one is a repaint without a reason.
    panel->paints = 0;
    runMessageLoopFor (1200);
    EXPECT_EQ (panel->paints, 0);
    EXPECT_EQ (countRepaintsAfterFrames (*panel, 2, 40), 0);
    file.deleteFile();
}

TEST (CaveglassEditor, OpensInItsOwnColoursAndResizesFreely)
{
    ScopedStyleSheet sheet;
    CaveglassProcessor processor;
    // createEditor() hands ownership to the caller. The editor is declared after the processor and
    // the style sheet, so it is destroyed before them.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    // Its own window's colours, not the program's.
    EXPECT_EQ (editor->findColour (StyleSheet::seedColourId), juce::Colour (0xff202530).withBrightness (0.1f));
    ASSERT_NE (editor->getConstrainer(), nullptr);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 10000);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 10000);
}
