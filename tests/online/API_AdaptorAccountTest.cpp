#include "online/API_Adaptor.h"

#include "framework/state/Notifications.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
    struct AccountRequests : ::testing::Test
    {
        AccountRequests()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            service.setDefaultReply ({ 200, replyText (R"({"response": "ok", "id": 12})"), 0, true, false });
            // The account has no email yet. The first test sets one after this call and expects
            // requests to carry it, so the client must follow the tree, not read it once here.
            client->setUserData (account);
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
        }

        ~AccountRequests() override
        {
            // The client goes first, while the service and the notification list still exist. The
            // sink captures this fixture, so it must not outlive it.
            client.reset();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        static juce::MemoryBlock replyText (const juce::String& text)   { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

        /** The newest request once there are that many; queued requests start from the message
            loop's timer, so the loop runs meanwhile.
        */
        StandInService::Request lastRequest (int expectedCount)
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return service.getRequests().size() >= expectedCount; }, 20000));
            return service.getRequests().getLast();
        }

        StandInService service;
        juce::ValueTree account { "userData" };
        std::unique_ptr<API_Adaptor> client = std::make_unique<API_Adaptor>();
        juce::StringArray notifications;
    };

    juce::String fieldsOf (const StandInService::Request& r)
    {
        juce::StringArray parts;

        for (int i = 0; i < r.fields.size(); ++i)
            parts.add (r.fields.getAllKeys()[i] + "=" + r.fields.getAllValues()[i]);

        for (const auto& f : r.files)
            parts.add ("file:" + f.name + ":" + f.mimeType);

        return parts.joinIntoString (" ");
    }
}

TEST_F (AccountRequests, EachRequestSendsItsFieldsInOrderToItsPath)
{
    account.setProperty ("email", "sam@example.invalid", nullptr);
    const auto os = API_Adaptor::getOperatingSystemField();
    EXPECT_TRUE (os.startsWith ("Linux") && (os.endsWith (" (64)") || os.endsWith (" (32)"))) << os;

    const auto image = juce::File::createTempFile (".jpg");
    image.replaceWithText ("jpeg");

    juce::ValueTree profile ("profile");
    // An empty property is left out of the request: the set_user_info case below expects the name
    // but no headline.
    profile.setProperty ("headline", "", nullptr);
    profile.setProperty ("name", "Sam", nullptr);

    struct Case { std::function<void()> call; const char* path; juce::String fields; };
    // All cases get the same default reply, yet the type of the returned tree depends on the call:
    // response, tree or userData. Registering takes the name before the password but sends the
    // password first.
    const Case cases[] = {
        { [&] { EXPECT_EQ (client->login ("a@b.c", "pw").getType().toString(), "response"); },
          "/customer/login/", "email=a@b.c password=pw" },
        { [&] { client->registerAccount ("a@b.c", "Sam", "pw"); }, "/customer/register/", "email=a@b.c password=pw user_name=Sam" },
        { [&] { EXPECT_EQ (client->googleLogin ("C0DE", "https://r/").getType().toString(), "tree"); },
          "/customer/google_login/", "code=C0DE redirect_uri=https://r/" },
        { [&] { EXPECT_EQ ((int) client->getUserInfoById (12, true)["id"], 12); }, "/registration/get_user_info/", "user_id=12" },
        { [&] { EXPECT_EQ (client->getUserInfoByEmail ("a@b.c", true).getType().toString(), "userData"); },
          "/registration/get_user_info/", "user_email=a@b.c" },
        { [&] { client->setUserInfo (profile); }, "/registration/set_user_info/", "user_email=sam@example.invalid name=Sam" },
        { [&] { client->uploadProfileImage (image.getFullPathName()); }, "/registration/upload_profile_image/",
          "user_email=sam@example.invalid file:profile_image:image/jpeg" },
        { [&] { client->getAllCurrentVersions(); }, "/updates/get_all_current_versions/", "OS=" + os },
        { [&] { client->sendErrorEmail ("ERROR", "text"); }, "/send_error_email/", "subject=ERROR message=text" },
    };

    int count = 0;

    for (const auto& c : cases)
    {
        c.call();
        // The nth case waits for n requests, so a call that sent none times out here, and one that
        // sent two puts the later cases out of step.
        const auto request = lastRequest (++count);
        EXPECT_EQ (request.path, c.path);
        EXPECT_EQ (fieldsOf (request), c.fields) << c.path;
    }

    EXPECT_TRUE (client->getUserInfoById (0, true).isValid() == false);   // sends nothing
    EXPECT_EQ (notifications, juce::StringArray ("Profile Updated"));
    image.deleteFile();
}

TEST_F (AccountRequests, TheUsageSessionStartsOncePerProcessWithoutAnAccount)
{
    // A second client shows that the limit belongs to the process: its call must not add a session
    // of its own.
    API_Adaptor other;
    client->startSession ("Morvel", 9.375f);
    other.startSession ("Morvel", 9.375f);

    // A later request marks the end of what the two calls sent.
    client->getAllCurrentVersions();
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        return service.getRequests().getLast().path == "/updates/get_all_current_versions/";
    }, 20000));

    juce::Array<StandInService::Request> sessions;
    for (const auto& r : service.getRequests())
        if (r.path == "/usage/start_session/")
            sessions.add (r);

    // One session per process: none here when this process has started one before.
    ASSERT_LE (sessions.size(), 1);

    if (sessions.size() == 1)
    {
        EXPECT_EQ (sessions[0].fields.getAllKeys(), juce::StringArray ({ "user_email", "product_name", "version", "OS", "region" }));
        EXPECT_EQ (sessions[0].fields["user_email"], "");
        // 9.375 is exact in binary and lies halfway between 9.37 and 9.38; the version goes out
        // with two decimals, rounded up.
        EXPECT_EQ (sessions[0].fields["version"], "9.38");
    }
}

TEST_F (AccountRequests, AProfilePictureReplyIsToldAsTheServiceMeantIt)
{
    const auto image = juce::File::createTempFile (".jpg");
    image.replaceWithText ("jpeg");

    // An errorMessage is passed on both to the user and in the mailed report, while an empty reply
    // gets fixed texts. A null mail means that no report is expected.
    struct Case { const char* reply; const char* told; const char* mail; };
    const Case cases[] = {
        { R"({"errorMessage": "Too large"})", "Too large", "connection error Too large" },
        { "", "connection error", "connection error trying to upload profile image" },
        { "{}", "Profile Updated", nullptr },
    };

    int count = 0;

    for (const auto& c : cases)
    {
        service.setReply ("/registration/upload_profile_image/", c.reply);
        notifications.clear();
        client->uploadProfileImage (image.getFullPathName());
        ++count;

        // Read before the loop runs again, so the user must have been told by the time
        // uploadProfileImage returns.
        EXPECT_EQ (notifications, juce::StringArray (c.told)) << c.reply;
        // The upload is still the newest request here because a report waits in the queue for the
        // loop's timer.
        EXPECT_EQ (lastRequest (count).fields["user_email"], "none");   // nobody signed in

        if (c.mail != nullptr)
        {
            // The report is a request too and moves the count on: the uploads are requests 1, 3
            // and 5, the reports 2 and 4.
            const auto mail = lastRequest (++count);
            EXPECT_EQ (mail.path, "/send_error_email/");
            EXPECT_EQ (mail.fields["message"], c.mail);
        }
    }

    image.deleteFile();
}

TEST_F (AccountRequests, ACrashLogTheServiceDidNotTakeStaysForTheNextStart)
{
    const auto log = API_Adaptor::getCrashLogFile();
    log.getParentDirectory().createDirectory();
    ASSERT_TRUE (log.replaceWithText ("crashed here"));

    // The client made at start-up queues the report; the attempt gets no answer.
    API_Adaptor::setBaseAddress ("https://192.0.2.1/");   // refused at once here: off the loopback
    {
        // The fixture's client was made before the log was written, so this is the one that finds
        // it.
        API_Adaptor atStart;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! atStart.isThreadRunning() && ! atStart.isUploading(); }, 20000));
    }

    EXPECT_TRUE (log.existsAsFile());
    // A log left here would be picked up by a client made in a later test.
    log.deleteFile();
}
