#include "gui/account/AccountUI.h"
#include "gui/account/LoginLayout.h"
#include "gui/account/UserImageBox.h"
#include "gui/account/UserInfoBox.h"
#include "gui/account/UserProfileLayout.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/state/SupportFolders.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
    // Gives each test an empty account and its own service. The account object is a singleton that
    // outlives the fixture, so it is cleared on both sides of a test.
    struct AccountPages : ::testing::Test
    {
        AccountPages()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            service.setDefaultReply ({ 200, {}, 0, true, false });
            shared->settingsReady = true;
            shared->clearUserData();
            setNotificationSink ([] (const juce::String&) {});
        }

        // Messages still queued are delivered first, while the account, the sink and the service
        // are in place. The address is emptied before the service member is destroyed, so nothing
        // later calls it.
        ~AccountPages() override
        {
            runMessageLoopFor (10);
            shared->clearUserData();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        void signInAs (int id)
        {
            juce::ValueTree account ("userData");
            account.setProperty ("id", id, nullptr);
            account.setProperty ("email", "sam@example.invalid", nullptr);
            account.setProperty ("name", "Sam", nullptr);
            shared->mergeUserData (account);
        }

        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
        StandInService service;
    };
}

//==============================================================================
TEST_F (AccountPages, TheLoginFormLaysOutByWidthAndMode)
{
    LoginLayout::LoginFormContainer form;

    // The column is 320 wide and centred, or the width less 60 if that is smaller: at 700 it
    // starts at (700 - 320) / 2 = 190, at 300 it is 240 wide and starts at 30. In sign-up mode the
    // user and password fields are halves of 155 with a gap of 10, so the user field starts at 190
    // + 155 + 10 = 355.
    struct Case { int width; bool signUp; juce::Rectangle<int> user, password, submit; bool emailShown; const char* submitText; const char* userHint; };
    const Case cases[] = {
        { 700, false, { 190, 70, 320, 25 }, { 190, 105, 320, 25 }, { 190, 150, 320, 25 }, false, "Login", "username or email" },
        { 300, false, { 30, 70, 240, 25 },  { 30, 105, 240, 25 },  { 30, 150, 240, 25 },  false, "Login", "username or email" },
        { 700, true,  { 355, 70, 155, 25 }, { 190, 105, 155, 25 }, { 190, 150, 320, 25 }, true,  "Register", "username" },
    };

    for (const auto& c : cases)
    {
        form.setSize (c.width, 200);
        form.setSignUpMode (c.signUp);
        EXPECT_EQ (form.userField.getBounds(), c.user) << c.width;
        EXPECT_EQ (form.passwordField.getBounds(), c.password) << c.width;
        EXPECT_EQ (form.submitButton.getBounds(), c.submit) << c.width;
        EXPECT_EQ (form.emailField.isVisible(), c.emailShown);
        EXPECT_EQ (form.confirmField.isVisible(), c.emailShown);
        EXPECT_EQ (form.submitButton.getButtonText(), c.submitText);
        EXPECT_EQ (form.userField.getTextToShowWhenEmpty(), c.userHint);
    }

    // What was typed survives a change of mode; hints are never text.
    form.userField.setText ("typed");
    // The loop above ends in sign-up mode, so this call is a real change of mode and not a repeat.
    form.setSignUpMode (false);
    EXPECT_EQ (form.userField.getText(), "typed");
    EXPECT_TRUE (form.passwordField.isEmpty());
    EXPECT_NE (form.passwordField.getPasswordCharacter(), 0u);
    EXPECT_NE (form.confirmField.getPasswordCharacter(), 0u);
}

TEST_F (AccountPages, TheSelectorPicksTheSectionUnderThePointer)
{
    // The expected sections fit a whole-number height of 352 / 3 = 117: row 116 is the last of
    // section 0 and row 117 the first of section 1. Row 351 would give 351 / 117 = 3, so the
    // result has to be limited to 2. Positions outside the control, 500 and -3, go to the nearest
    // section.
    struct Case { int y, height, section; };
    const Case cases[] = { { 0, 352, 0 }, { 116, 352, 0 }, { 117, 352, 1 }, { 234, 352, 2 }, { 351, 352, 2 }, { 500, 352, 2 }, { -3, 352, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (AccountUI::SectionSelector::sectionAt (c.y, c.height), c.section) << c.y;
}

TEST_F (AccountPages, TheAccountPageShowsTheSelectedOwnPage)
{
    AccountUI page (nullptr);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 640, 422));
    EXPECT_EQ (page.getSelector().getBounds(), juce::Rectangle<int> (20, 50, 200, 352));
    EXPECT_EQ (page.getViewport().getBounds(), juce::Rectangle<int> (250, 40, 380, 372));

    for (int section = 0; section < AccountUI::SectionSelector::numSections; ++section)
    {
        page.getSelector().setSelected (section);
        runMessageLoopFor (10);
        EXPECT_EQ (page.getViewport().getViewedComponent(), page.getPage (section));

        for (int other = 0; other < AccountUI::SectionSelector::numSections; ++other)
            EXPECT_EQ (page.getPage (other)->isVisible(), other == section);
    }

    page.getSelector().setSelected (7);
    EXPECT_EQ (page.getSelector().getSelected(), 2);
}

TEST_F (AccountPages, TheProfilePageLaysOutForTheSignedInAccount)
{
    signInAs (12);
    UserProfileLayout profile;
    profile.setSize (380, 300);

    EXPECT_EQ (profile.getPicture().getBounds(), juce::Rectangle<int> (10, 20, 95, 95));
    EXPECT_EQ (profile.getNameEditor().getX(), 215);
    EXPECT_EQ (profile.getNameEditor().getWidth(), 145);
    EXPECT_EQ (profile.getLoginButton().getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    EXPECT_EQ (profile.getLoginButton().getButtonText(), "Logout");
    EXPECT_FALSE (profile.getLoginPage().isVisible());
    EXPECT_EQ (profile.getNameEditor().getText(), "Sam");
    EXPECT_EQ (profile.getPicture().getUserId(), 12);

    profile.setSize (380, 120);
    EXPECT_EQ (profile.getHeight(), UserProfileLayout::minimumHeight);
}

TEST_F (AccountPages, AProfileFieldIsSentOnlyWhenItChanged)
{
    signInAs (12);
    juce::TextEditor editor;
    // The editor's name tells storeEditedField which field it holds: this one is sent as "name"
    // and kept in the account as "user_name".
    editor.setName ("userName");
    editor.setText ("Sam");
    // Makes the present text the one later calls compare with, so the first call finds nothing to
    // send. A successful send moves that mark to the new text.
    UserInfoBox::markStored (editor);
    API_Adaptor client;

    EXPECT_FALSE (UserInfoBox::storeEditedField (editor, client)) << "unchanged: no request";
    editor.setText ("Samantha");
    EXPECT_TRUE (UserInfoBox::storeEditedField (editor, client));
    EXPECT_FALSE (UserInfoBox::storeEditedField (editor, client)) << "sent once";

    // No message loop runs before this count, so the request must have reached the service by the
    // time storeEditedField returns.
    ASSERT_EQ (service.countRequestsTo ("/registration/set_user_info/"), 1);
    const auto sent = service.getRequests().getLast().fields;
    EXPECT_EQ (sent["name"], "Samantha");
    EXPECT_EQ (sent["user_email"], "sam@example.invalid");
    EXPECT_EQ (shared->getUserData()["user_name"].toString(), "Samantha");
    EXPECT_EQ (shared->getUserName(), "Samantha");
}

TEST_F (AccountPages, TheInfoBoxShowsAProfileAndIsEditableOnlyForItsOwner)
{
    signInAs (12);

    // Missing and empty differ: a missing field shows "-", an empty one stays empty, and an empty
    // headline is hidden on somebody else's profile. Ownership comes from "id" alone, so a profile
    // with "userId" 12 gets picture id -1 and cannot be edited although account 12 is signed in.
    struct Case { const char* what; juce::String json; juce::String name, headline, url; int pictureId; bool editable, headlineShown; };
    const Case cases[] = {
        { "own profile",           R"({"id": 12, "name": "Sam", "headline": "hi", "url": "https://sam.example"})", "Sam", "hi", "https://sam.example", 12, true, true },
        { "label name wins",       R"({"id": 7, "name": "Al", "label_name": "Al's Label", "headline": "x"})",       "Al's Label", "x", "-", 7, false, true },
        { "missing fields",        R"({"id": 7})",                                                                "-", "-", "-", 7, false, true },
        { "empty headline of another", R"({"id": 7, "name": "Al", "headline": "", "url": ""})",                   "Al", "", "", 7, false, false },
        { "no id",                 R"({"name": "Nobody"})",                                                       "Nobody", "-", "-", -1, false, true },
        { "a userId is no owner",  R"({"userId": 12, "name": "Sam"})",                                            "Sam", "-", "-", -1, false, true },
    };

    // One box takes all the profiles in turn, so a value left over from the previous case would
    // show up in the next.
    UserInfoBox box (-1);
    box.setSize (300, 100);

    for (const auto& c : cases)
    {
        auto profile = juce::ValueTree::fromXml ("<userData/>");
        const auto parsed = juce::JSON::parse (c.json);

        for (const auto& p : parsed.getDynamicObject()->getProperties())
            profile.setProperty (p.name, p.value, nullptr);

        box.setUserInfo (profile);
        EXPECT_EQ (box.getNameEditor().getText(), c.name) << c.what;
        EXPECT_EQ (box.getHeadlineEditor().getText(), c.headline) << c.what;
        EXPECT_EQ (box.getUrlEditor().getText(), c.url) << c.what;
        EXPECT_EQ (box.getPicture().getUserId(), c.pictureId) << c.what;
        EXPECT_EQ (box.isEditable(), c.editable) << c.what;
        EXPECT_EQ (box.getNameEditor().isEnabled(), c.editable) << c.what;
        EXPECT_EQ (box.getHeadlineEditor().isVisible(), c.headlineShown) << c.what;
    }
}

TEST_F (AccountPages, AChosenPictureIsSquaredStoredAsJpegAndUploaded)
{
    signInAs (12);
    UserImageBox box;
    box.setUserId (12);

    juce::TemporaryFile chosen (".png");
    // A blue square of 300 sits in the middle of a red picture of 400 by 300, starting at (400 -
    // 300) / 2 = 50. Squaring has to cut off the red strips at both sides.
    juce::Image picture (juce::Image::RGB, 400, 300, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (50, 0, 300, 300);   // the centred square
    }
    {
        juce::FileOutputStream out (chosen.getFile());
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // Replaces the file dialog and hands the file over at once, so the path from the press to the
    // upload runs inside mouseDown and the checks need no wait.
    box.chooseFile = [&] (std::function<void (const juce::File&)> use) { use (chosen.getFile()); };
    box.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     &box, &box, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });

    const auto stored = UserImageBox::getProfileImageFile();
    ASSERT_TRUE (stored.existsAsFile());
    const auto written = juce::ImageFileFormat::loadFrom (stored);
    EXPECT_EQ (written.getWidth(), 80);
    EXPECT_EQ (written.getHeight(), 80);
    // Pixel 2 of 80 comes from about column 50 + 2 * 300 / 80 = 57 of the original, which is blue.
    // If the whole width were squeezed in, it would come from 2 * 400 / 80 = 10, which is red. The
    // limits are loose because JPEG does not keep colours exactly.
    EXPECT_GT (written.getPixelAt (2, 40).getBlue(), 200) << "only the centred square is kept";
    EXPECT_LT (written.getPixelAt (2, 40).getRed(), 60);
    EXPECT_TRUE (juce::JPEGImageFormat().canUnderstand (*stored.createInputStream()));

    ASSERT_EQ (service.countRequestsTo ("/registration/upload_profile_image/"), 1);
    const auto upload = service.getRequests().getLast();
    ASSERT_EQ (upload.files.size(), 1);
    EXPECT_EQ (upload.files[0].name, "profile_image");
    EXPECT_EQ (upload.files[0].size, stored.getSize());

    // Somebody else's box opens nothing; a file that is no picture changes nothing.
    UserImageBox other;
    other.setUserId (7);
    bool asked = false;
    other.chooseFile = [&] (auto) { asked = true; };
    other.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       &other, &other, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });
    EXPECT_FALSE (asked);

    // The name ends in .jpg but the content is text, so the refusal has to come from reading the
    // file. The one upload counted below is the earlier one.
    juce::TemporaryFile text (".jpg");
    text.getFile().replaceWithText ("not a picture");
    EXPECT_FALSE (box.useProfileImageFile (text.getFile()));
    EXPECT_EQ (service.countRequestsTo ("/registration/upload_profile_image/"), 1);
}

TEST_F (AccountPages, AProfilePictureLinkStaysInsideTheDownloadCache)
{
    const auto cache = supportFolder (SupportArea::content).getChildFile ("Downloads");

    // A usable link is https, ends in a picture extension in either case and does not climb out of
    // its folder. The climbing rows write the dots plainly, as %2e, or with slashes as %2f, since
    // a test for ".." or "/" before decoding would miss the encoded forms. They end in .jpg, so
    // the extension cannot be what refuses them.
    struct Case { juce::String link; bool usable; };
    const Case cases[] = {
        { "https://cdn.example/images/u12.jpg",                 true },
        { "https://cdn.example/images/u12.PNG",                 true },
        { "https://cdn.example/../../../../etc/passwd.jpg",     false },
        { "https://cdn.example/a/%2e%2e/%2e%2e/%2e%2e/x.jpg",   false },
        { "https://cdn.example/a/..%2f..%2f..%2fx.jpg",         false },
        { "file:///etc/x.jpg",                                  false },
        { "/etc/x.jpg",                                         false },
        { "http://cdn.example/u12.jpg",                         false },
        { "https://cdn.example/u12.exe",                        false },
    };

    for (const auto& c : cases)
    {
        // An empty juce::File is the answer for a refused link.
        const auto file = UserImageBox::getCacheFileForLink (c.link);
        EXPECT_EQ (file != juce::File(), c.usable) << c.link << " -> " << file.getFullPathName();

        if (file != juce::File())
            EXPECT_TRUE (file.isAChildOf (cache)) << c.link;
    }
}
