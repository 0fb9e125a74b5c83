#include "gui/browser/PresetSavePanel.h"

#include "effects/processors/ImpulseTestSupport.h"
#include "effects/processors/reverb/CaveglassProcessor.h"

#include "framework/state/Notifications.h"
#include "framework/state/PresetFiles.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/account/UserInfoBox.h"
#include "gui/browser/BrowserTestSupport.h"
#include "online/API_Adaptor.h"
#include "support/ComponentSnapshot.h"

namespace
{
    struct SaveFixture : BrowserServiceFixture
    {
        SaveFixture()
        {
            // The sink captures this fixture, so the destructor has to remove it before the
            // notifications list goes away.
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
            service.setReply ("/presets/upload_preset/", R"({"response": "ok"})");
            // Removed at both ends: here so that files from an earlier run cannot satisfy a check,
            // and in the destructor so that none are left behind.
            productFolder.deleteRecursively();
            signIn();
        }

        ~SaveFixture() override
        {
            setNotificationSink (nullptr);
            shared->clearUserData();
            productFolder.deleteRecursively();
        }

        void signIn()
        {
            // A ValueTree is a handle to shared data, so these writes reach the account that
            // panels read. One test calls this again while a panel is open and expects the panel
            // to follow.
            auto user = shared->getUserData();
            user.setProperty ("id", 41, nullptr);
            user.setProperty ("email", "sam@example.invalid", nullptr);
            user.setProperty ("name", "Sam Rivers", nullptr);
            user.setProperty ("headline", "Pads, drones and slow basses", nullptr);
        }

        /** The processor's loaded preset: a store preset with its ids. */
        void loadStorePreset (const juce::String& name)
        {
            // Also a shared handle, so the properties land in the processor's own tree. The four
            // ids differ from each other and stand for a preset that already has a store identity,
            // which a save under a new name must drop.
            auto meta = processor.getLoadedPresetTree();
            meta.setProperty ("name", name, nullptr);
            meta.setProperty ("preset_name", name, nullptr);
            meta.setProperty ("id", 7, nullptr);
            meta.setProperty ("AssetId", 8, nullptr);
            meta.setProperty ("userId", 9, nullptr);
            meta.setProperty ("pack_id", 10, nullptr);
            meta.setProperty ("tags", "pad,warm", nullptr);
        }

        /** The panel in a real window, as the save button's frame shows it. */
        struct Shown
        {
            // The panel is declared before the mouse driver because the driver's window is built
            // around it. Destruction runs the other way, so the window goes before the panel it
            // shows.
            Shown (InternalPlugin& p, bool developer = false)
                : panel (std::make_unique<PresetSavePanel> (&p, developer)),
                  mouse (*panel, { 0, 0 }, { 320, 440 })
            {
            }

            void clickSave()
            {
                // Sends a real click to the middle of the button, so its position and enabled
                // state take part in the test.
                mouse.click (panel->getSaveButton().getBounds().getCentre().toFloat());
            }

            std::unique_ptr<PresetSavePanel> panel;
            MouseDriver mouse;
        };

        // A cast to a reference throws std::bad_cast if the processor's client is of another type,
        // so a wrong type cannot pass unnoticed.
        API_Adaptor& processorClient()    { return dynamic_cast<API_Adaptor&> (processor.getWebClient()); }

        // Returns the upload with the given number, counting from 1. The count drops only on
        // requests to the upload path, as the path is compared first: with 2, the first upload
        // lowers it to 1 and the second to 0, which is the one returned. If the wait times out, a
        // failure is recorded and an empty request comes back.
        StandInService::Request waitForUpload (int count = 1)
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return requestsTo ("/presets/upload_preset/").size() >= count; }, 20000));

            for (const auto& r : service.getRequests())
                if (r.path == "/presets/upload_preset/" && --count == 0)
                    return r;

            return {};
        }

        ScopedStyleSheet sheet;
        BrowserTestProcessor processor { "Morvel" };
        juce::File productFolder = PresetFiles::getUserPresetsFolder().getChildFile ("Morvel");
        juce::StringArray notifications;
    };
}

TEST (PresetSaveTags, OneCharacterTagsAndBlanksGoAndQuotedCommasStay)
{
    struct Case { const char* typed; const char* stored; };

    // Tags are split at commas outside quotes and trimmed, and those shorter than two characters
    // are dropped. So "a, bb ,c,dd" keeps bb and dd. The quotes do not count towards the length,
    // which is why a quoted single letter goes too, while a quoted tag that stays keeps its
    // quotes.
    for (const auto& c : { Case { "a, bb ,c,dd", "bb,dd" },
                           Case { "\"rock, pop\", x, lo-fi ", "\"rock, pop\",lo-fi" },
                           Case { " , ,, ", "" },
                           Case { "\"a\",\"\",pad", "pad" },
                           Case { "tags", "tags" },
                           Case { "", "" } })
    {
        EXPECT_EQ (PresetSavePanel::tagsFrom (c.typed), juce::String (c.stored)) << c.typed;
    }
}

TEST_F (SaveFixture, RenamingMakesANewPresetAndKeepingTheNameKeepsItsIds)
{
    struct Case { const char* typed; const char* savedAs; bool keepsIds; };

    // The service's record spans both cases, so the second one has to wait for upload number 2, or
    // it would be handed the first again.
    int uploads = 0;

    for (const auto& c : { Case { "Warm Pad", "Warm Pad", true }, Case { "cold pad", "Cold Pad", false } })
    {
        SCOPED_TRACE (c.typed);
        // Reloaded for each case, since the save edits this same tree and the renamed case must
        // start with the ids present.
        loadStorePreset ("Warm Pad");
        Shown shown (processor);
        auto& panel = *shown.panel;

        EXPECT_EQ (panel.getNameEditor().getText(), "Warm Pad");
        panel.getNameEditor().setText (c.typed, false);
        panel.getTagsEditor().setText ("a, bb ,c,dd", false);
        panel.getCommentsEditor().setText ("Slow attack.", false);
        shown.clickSave();

        // Read after the click: saving updates the processor's loaded preset as well as writing
        // the file. The typed "cold pad" comes back with its words capitalised, and the ids go
        // because the name differs from the loaded one.
        const auto meta = processor.getLoadedPresetTree();
        EXPECT_EQ (meta["name"].toString(), c.savedAs);
        EXPECT_EQ (meta["tags"].toString(), "bb,dd");
        EXPECT_EQ (meta["pack"].toString(), "User");
        // The version is stored as text with two decimals, so 1.5 would read "1.50".
        EXPECT_EQ (meta["product_version"].toString(), juce::String (processor.getVersionNumber(), 2));

        // The ids stand or fall together: a preset that kept only some of them would still point
        // at the store's entry.
        for (const auto* id : { "id", "AssetId", "userId", "pack_id" })
            EXPECT_EQ (meta.hasProperty (id), c.keepsIds) << id;

        const auto file = productFolder.getChildFile ("User").getChildFile (juce::String (c.savedAs) + ".fx");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (PresetFiles::loadPresetXml (file)["comments"].toString(), "Slow attack.");
        EXPECT_FALSE (panel.isVisible());   // closes its frame

        // The upload carries the written file and the account, and the ids only when kept.
        const auto upload = waitForUpload (++uploads);
        EXPECT_EQ (upload.fields["name"], c.savedAs);
        EXPECT_EQ (upload.fields["user_email"], "sam@example.invalid");
        EXPECT_EQ (upload.fields.containsKey ("id"), c.keepsIds);
        ASSERT_EQ (upload.files.size(), 1);
        EXPECT_EQ (upload.files[0].name, "preset_file");
        EXPECT_EQ (upload.files[0].size, file.getSize());
    }

    EXPECT_FALSE (notifications.contains ("You must name the preset"));
}

TEST_F (SaveFixture, TheFileUploadedIsTheOneWrittenNotAnOlderOneOfTheSameName)
{
    // An older preset of the same name in another pack, bigger than any the save writes.
    const auto older = productFolder.getChildFile ("Aaa Pack").getChildFile ("Night Drive.fx");
    older.getParentDirectory().createDirectory();
    older.replaceWithText ("<Preset name=\"Night Drive\"><Old>" + juce::String::repeatedString ("x", 200000) + "</Old></Preset>");

    loadStorePreset ("Something");
    Shown shown (processor);
    shown.panel->getNameEditor().setText ("Night Drive", false);
    shown.clickSave();

    const auto written = productFolder.getChildFile ("User/Night Drive.fx");
    ASSERT_TRUE (written.existsAsFile());
    const auto upload = waitForUpload();
    ASSERT_EQ (upload.files.size(), 1);
    // The request records a file's size, so the size is what tells which of the two files was
    // sent.
    EXPECT_EQ (upload.files[0].size, written.getSize());
    EXPECT_TRUE (older.existsAsFile());   // left where it was
}

TEST_F (SaveFixture, WithSharingOffNothingIsUploaded)
{
    loadStorePreset ("Warm Pad");
    Shown shown (processor);
    auto& toggle = shown.panel->getShareToggle();
    EXPECT_TRUE (toggle.isShowing());
    EXPECT_TRUE (toggle.getToggleState());   // on unless the preset says otherwise

    // Narrowing the bounds to 20 pixels puts the click 10 pixels from the toggle's left edge, not
    // in the middle of its full width.
    shown.mouse.click (toggle.getBounds().withWidth (20).getCentre().toFloat());
    EXPECT_FALSE (toggle.getToggleState());
    shown.clickSave();

    EXPECT_TRUE (productFolder.getChildFile ("User/Warm Pad.fx").existsAsFile());
    EXPECT_FALSE (shown.panel->isVisible());
    EXPECT_EQ (processorClient().getNumQueuedRequests(), 0);   // the upload would be queued at once
    EXPECT_FALSE (processorClient().isThreadRunning());
    EXPECT_FALSE ((bool) processor.getLoadedPresetTree()["shared"]);

    // The next panel for this preset starts with sharing off.
    Shown next (processor);
    // The first panel opened with sharing on for this same preset, so the off state here can only
    // come from what the save stored in the preset.
    EXPECT_FALSE (next.panel->getShareToggle().getToggleState());
}

TEST_F (SaveFixture, NoNameOrNoFileSavesNothing)
{
    struct Case { const char* typed; const char* message; };

    // The word "name" alone is refused just as blanks are. "a/b" passes the name check but yields
    // no file, so it reaches the other message.
    for (const auto& c : { Case { "name", "You must name the preset" },
                           Case { "   ", "You must name the preset" },
                           Case { "a/b", "The preset was not saved" } })
    {
        SCOPED_TRACE (c.typed);
        notifications.clear();
        loadStorePreset ("Warm Pad");
        Shown shown (processor);
        shown.panel->getNameEditor().setText (c.typed, false);
        shown.clickSave();

        // Asserted, not merely expected, because the next line reads the first entry.
        ASSERT_EQ (notifications.size(), 1);
        EXPECT_TRUE (notifications[0].startsWith (c.message)) << notifications[0];
        EXPECT_TRUE (shown.panel->isVisible());   // the user may try again
        EXPECT_EQ (processorClient().getNumQueuedRequests(), 0);
    }

    // Holds for the failed write as well: no empty pack folder may be left behind.
    EXPECT_FALSE (productFolder.getChildFile ("User").exists());
}

TEST_F (SaveFixture, SignedOutTheUserStillSavesAndOnlySharingWaitsForAnAccount)
{
    // Undoes the sign-in made by the fixture's constructor, and must come before the panel is
    // built for the form to open signed out.
    shared->clearUserData();
    loadStorePreset ("Warm Pad");
    Shown shown (processor);
    auto& panel = *shown.panel;
    auto& toggle = panel.getShareToggle();

    EXPECT_TRUE (panel.getSaveButton().isEnabled());
    EXPECT_FALSE (toggle.isEnabled());
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_TRUE (toggle.getButtonText().containsIgnoreCase ("sign in"));
    EXPECT_TRUE (toggle.getTooltip().containsIgnoreCase ("sign in"));

    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("PresetSavePanelSignedOut.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("PresetSavePanelSignedOut@2x.png"), 2.0f));

    shown.mouse.click (toggle.getBounds().withWidth (20).getCentre().toFloat());   // a disabled toggle ignores it
    EXPECT_FALSE (toggle.getToggleState());

    panel.getNameEditor().setText ("Night Pad", false);
    shown.clickSave();

    EXPECT_TRUE (productFolder.getChildFile ("User/Night Pad.fx").existsAsFile());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (processorClient().getNumQueuedRequests(), 0);
    EXPECT_FALSE (processorClient().isThreadRunning());
    // Saving without an account is a normal save, so nothing is reported to the user.
    EXPECT_TRUE (notifications.isEmpty()) << notifications.joinIntoString ("\n");

    // Signing in while a form is open offers sharing again, as the preset had it.
    Shown next (processor);
    EXPECT_FALSE (next.panel->getShareToggle().isEnabled());
    // The panel is already open and no message loop runs before the checks, so it has to react to
    // the account data as it changes.
    signIn();
    EXPECT_TRUE (next.panel->getShareToggle().isEnabled());
    // The toggle showed off during the signed-out save, yet it returns to on. That save must
    // therefore not have stored the forced off state as the user's choice.
    EXPECT_TRUE (next.panel->getShareToggle().getToggleState());
    EXPECT_EQ (next.panel->getShareToggle().getButtonText(), "share online");
}

TEST_F (SaveFixture, OnlyTheDeveloperAccountPicksThePack)
{
    for (const auto* pack : { "Bass Pack", "Keys" })
        productFolder.getChildFile (pack).createDirectory();

    loadStorePreset ("Warm Pad");
    // Gives the preset a pack other than "User", so the two cases can tell whether the panel
    // honours it.
    processor.getLoadedPresetTree().setProperty ("pack", "Keys", nullptr);

    struct Case { bool developer; const char* shown; bool enabled; };

    // An ordinary user gets "User" whatever pack the preset names, in a box that can be neither
    // opened nor typed in. The developer gets the preset's own pack and may change it.
    for (const auto& c : { Case { false, "User", false }, Case { true, "Keys", true } })
    {
        SCOPED_TRACE (c.developer ? "developer" : "ordinary");
        Shown shown (processor, c.developer);
        auto& box = shown.panel->getPackBox();
        // Only two folders exist, since the fixture emptied the product's folder. The third entry,
        // "User", is offered even before its folder is there.
        EXPECT_EQ (box.getNumItems(), 3);
        EXPECT_EQ (box.getItemText (0), "Bass Pack");
        EXPECT_EQ (box.getItemText (2), "User");
        EXPECT_EQ (box.getText(), c.shown);
        EXPECT_EQ (box.isEnabled(), c.enabled);
        EXPECT_EQ (box.isTextEditable(), c.enabled);
    }
}

TEST_F (SaveFixture, LooksLikeAForm)
{
    loadStorePreset ("Warm Pad");
    processor.getLoadedPresetTree().setProperty ("comments", "A slow pad with a warm low end.", nullptr);
    Shown shown (processor);
    auto& panel = *shown.panel;

    // Stops the test here if there is no producer box, as the next line dereferences it.
    ASSERT_NE (panel.getProducerBox(), nullptr);
    EXPECT_EQ (panel.getProducerBox()->getNameEditor().getText(), "Sam Rivers");   // the producer: the signed-in user
    EXPECT_EQ (panel.getBounds().getWidth(), 300);
    EXPECT_EQ (panel.getBounds().getHeight(), 420);

    // Every child must lie inside the panel and overlap no other child. Rectangles that merely
    // share an edge do not intersect, so neighbours may touch.
    for (auto* c : panel.getChildren())
    {
        EXPECT_TRUE (panel.getLocalBounds().contains (c->getBounds())) << c->getName();

        for (auto* other : panel.getChildren())
            if (other != c)
                EXPECT_FALSE (c->getBounds().intersects (other->getBounds())) << c->getName() << " / " << other->getName();
    }

    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("PresetSavePanel.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (panel, getSnapshotFolder().getChildFile ("PresetSavePanel@2x.png"), 2.0f));
}

TEST_F (SaveFixture, ASharedConvolutionReverbPresetUploadsItsImpulseFirstAndNamesItAsItsAsset)
{
    const ImpulseTest::ClipFile impulse ("Night Hall IR.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);
    const auto link = service.getBaseAddress() + "files/Caveglass/Night_Hall_IR.wav";
    // The reply is spliced together from two raw strings: the first ends with the opening quote of
    // the link and the second begins with its closing quote, so the JSON holds the link as a
    // string.
    service.setReply ("/clip/upload_audio/", R"({"id": 512, "title": "Night Hall IR", "download_link": ")" + link + R"("})");
    const auto reverbFolder = PresetFiles::getUserPresetsFolder().getChildFile ("Caveglass");
    // The reverb saves under its own product name, outside the folder the fixture cleans, so this
    // test clears it at both ends. A failed assertion leaves the test early, which makes the
    // clearing at the start matter.
    reverbFolder.deleteRecursively();

    struct Case { bool share; int impulseUploads, presetUploads; };

    // The unshared case has to come first. The service's counts add up over the loop, so after a
    // shared save the expected zeros could no longer hold.
    for (const auto& c : { Case { false, 0, 0 }, Case { true, 1, 1 } })
    {
        SCOPED_TRACE (c.share ? "shared" : "not shared");
        CaveglassProcessor reverb;
        ASSERT_TRUE (reverb.loadImpulseFromPath (impulse.file.getFullPathName()));

        Shown shown (reverb);
        shown.panel->getNameEditor().setText ("Night Hall", false);
        auto& toggle = shown.panel->getShareToggle();

        // Clicks only when the toggle differs from the wanted state, since a click on one that
        // already matches would switch it the wrong way.
        if (toggle.getToggleState() != c.share)
            shown.mouse.click (toggle.getBounds().withWidth (20).getCentre().toFloat());

        ASSERT_EQ (toggle.getToggleState(), c.share);
        shown.clickSave();
        EXPECT_FALSE (shown.panel->isVisible());

        const auto saved = reverbFolder.getChildFile ("User/Night Hall.fx");
        ASSERT_TRUE (saved.existsAsFile());
        EXPECT_EQ (countRequestsTo ("/clip/upload_audio/"), c.impulseUploads);   // sent before the save returns

        if (c.share)
        {
            // The impulse went up as a clip of the reverb's pack, as the signed-in user...
            StandInService::Request upload;

            // Keeps the last match, which is the sole one, as the count above has already been
            // checked.
            for (const auto& r : service.getRequests())
                if (r.path == "/clip/upload_audio/")
                    upload = r;

            EXPECT_EQ (upload.fields["pack"], "Caveglass");
            EXPECT_EQ (upload.fields["user_id"], "41");
            ASSERT_EQ (upload.files.size(), 1);
            // Measured on the file the processor names as its impulse after loading, not on the
            // path the test passed in.
            EXPECT_EQ (upload.files[0].size, juce::File (reverb.getImpulsePath()).getSize());

            // ...and the preset saved and shared after it names the uploaded clip as its asset.
            const auto asset = PresetFiles::loadPresetXml (saved).getChildWithName ("asset");
            // The id and link exist only in the service's reply to the impulse upload. Finding
            // them in the saved file shows that the reply was taken in before the preset was
            // written.
            EXPECT_EQ ((int) asset["id"], 512);
            EXPECT_EQ (asset["download_link"].toString(), link);
            const auto presetUpload = waitForUpload();
            ASSERT_EQ (presetUpload.files.size(), 1);
            EXPECT_EQ (presetUpload.files[0].size, saved.getSize());

            // Both paths contain "upload", so this filter keeps the two requests and their order
            // in the record. The impulse must be first, as the preset refers to it.
            juce::StringArray order;

            for (const auto& r : service.getRequests())
                if (r.path.contains ("upload"))
                    order.add (r.path);

            EXPECT_EQ (order.joinIntoString (" "), "/clip/upload_audio/ /presets/upload_preset/");
        }

        EXPECT_EQ (countRequestsTo ("/presets/upload_preset/"), c.presetUploads);
        // Without this, the file from the first case would satisfy the existence check in the
        // second even if nothing had been written.
        saved.deleteFile();
    }

    reverbFolder.deleteRecursively();
}
