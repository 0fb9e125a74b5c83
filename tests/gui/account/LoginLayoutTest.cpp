#include "gui/account/LoginLayout.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "gui/account/UserProfileLayout.h"
#include "online/AccountSettings.h"
#include "online/BrowserLauncher.h"
#include "support/MessageLoop.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <future>
#include <optional>
#include <thread>

namespace
{
    // Distinctive strings, so that finding one of them in the account file means the secret was
    // written there.
    const juce::String password ("pa55-Secret!"), token ("sso-TOKEN-77");

    // The reply repeats the password and holds the token twice, at the top and inside "session",
    // so a test can see whether both levels are filtered. "plan" is the harmless neighbour that
    // has to be kept.
    juce::String signedInReply (int id = 12)
    {
        return "{\"id\": " + juce::String (id) + ", \"email\": \"sam@example.invalid\", \"name\": \"Sam\", "
               "\"sso_token\": \"" + token + "\", \"password\": \"" + password + "\", "
               "\"session\": {\"access_token\": \"inner-" + token + "\", \"plan\": \"pro\"}}";
    }

    struct SignIn : ::testing::Test
    {
        SignIn()
        {
            API_Adaptor::setBaseAddress (service.getBaseAddress());
            shared->settingsReady = true;
            shared->clearUserData();
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
            login->setSize (400, 200);
        }

        // Writes to the secret store and queued messages are finished first. The page is then
        // destroyed by hand, before the account, the sink and the address it works with are reset;
        // left to the member order, it would go after them.
        ~SignIn() override
        {
            login->getSecretStore().waitUntilIdle (10000);
            runMessageLoopFor (10);
            login.reset();
            shared->clearUserData();
            setNotificationSink (nullptr);
            API_Adaptor::setBaseAddress ({});
        }

        // Puts an account in place without a request, so that a test can tell whether a sign-in
        // replaced it or left it alone.
        void signInAs (int id, const juce::String& email)
        {
            juce::ValueTree account ("userData");
            account.setProperty ("id", id, nullptr);
            account.setProperty ("email", email, nullptr);
            shared->mergeUserData (account);
        }

        void fill (const juce::String& user, const juce::String& pass)
        {
            auto& form = login->getForm();
            form.userField.setText (user);
            form.passwordField.setText (pass);
        }

        /** The sign-up form filled in for "Newcomer". */
        static void fillSignUp (LoginLayout& page)
        {
            auto& form = page.getForm();
            form.setSignUpMode (true);
            form.emailField.setText ("new@example.invalid");
            form.userField.setText ("Newcomer");
            form.passwordField.setText (password);
            form.confirmField.setText (password);
        }

        /** The account file's bytes as text (its strings are stored as they are). */
        juce::String userFile() const
        {
            juce::MemoryBlock bytes;
            MySharedData::getUserDataFile().loadFileAsData (bytes);

            // A juce::String ends at the first zero byte, so without this step a search would
            // cover the file's first part alone. A missing file gives an empty text, in which no
            // secret is found either; tests that also look for an expected e-mail rule that out.
            for (size_t i = 0; i < bytes.getSize(); ++i)
                if (bytes[i] == 0)
                    bytes[i] = '\n';

            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        }

        /** Sends the form and waits for its reply: true when the reply signed somebody in. The
            window answers meanwhile (the request runs on its own thread).
        */
        bool submitAndWait (LoginLayout& page)
        {
            // Stays empty until a reply is taken, which tells "no reply" from "a reply that signed
            // nobody in". The callback is installed before submit, so the reply cannot be missed,
            // and removed before returning, because it refers to this local variable. When submit
            // refuses to send, there is no wait and the result is false.
            std::optional<bool> taken;
            page.onReplyTaken = [&] (bool signedIn) { taken = signedIn; };
            const auto sent = page.submit();
            EXPECT_TRUE (! sent || runMessageLoopUntil ([&] { return taken.has_value(); }, 30000)) << "no reply taken";
            page.onReplyTaken = nullptr;
            return sent && taken.value_or (false);
        }

        bool submitAndWait()        { return submitAndWait (*login); }

        juce::String storedToken()
        {
            // Pending writes are finished before the read. getSecret runs on another thread while
            // this one blocks in get(), so the read must not depend on the message loop.
            EXPECT_TRUE (login->getSecretStore().waitUntilIdle (10000));
            return std::async (std::launch::async, [this] { return login->getSecretStore().getSecret (SecretStore::signInToken); }).get();
        }

        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
        StandInService service;
        // Built before the constructor's body sets the service address, so the page has to use the
        // address that is current when it sends.
        std::unique_ptr<LoginLayout> login = std::make_unique<LoginLayout>();
        juce::StringArray notifications;
    };

    // Counts change messages. A ChangeBroadcaster delivers them later through the message loop, so
    // a test has to run the loop before it reads the count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };
}

//==============================================================================
TEST_F (SignIn, ASuccessfulLoginReplacesTheAccountAndKeepsPasswordAndTokenOutOfIt)
{
    // Another account is there first, so that its old e-mail would still be in the file if the
    // sign-in merged instead of replacing.
    signInAs (5, "old@example.invalid");
    service.setReply ("/customer/login/", signedInReply());
    ChangeCounter changes;
    login->addChangeListener (&changes);

    fill ("sam@example.invalid", password);
    EXPECT_TRUE (submitAndWait());

    ASSERT_EQ (service.countRequestsTo ("/customer/login/"), 1);
    const auto sent = service.getRequests().getLast().fields;
    EXPECT_EQ (sent["email"], "sam@example.invalid");
    EXPECT_EQ (sent["password"], password);

    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_EQ (shared->getUserEmail(), "sam@example.invalid");
    EXPECT_FALSE (shared->userData.hasProperty ("sso_token"));
    EXPECT_FALSE (shared->userData.hasProperty ("password"));
    // The nested object becomes a child tree and keeps its plan. Its access token contains the
    // same token text, so the search of the file below covers it too.
    EXPECT_EQ (shared->userData.getChildWithName ("session")["plan"].toString(), "pro");

    const auto file = userFile();
    EXPECT_TRUE (file.contains ("sam@example.invalid")) << file;
    EXPECT_FALSE (file.contains (token)) << file;
    EXPECT_FALSE (file.contains (password)) << file;
    EXPECT_FALSE (file.contains ("old@example.invalid")) << file;

    EXPECT_EQ (storedToken(), token);
    EXPECT_TRUE (login->getForm().passwordField.isEmpty()) << "the password does not linger in the form";
    // The notice comes through the message loop, so it is waited for. The counter is a local
    // variable and is removed from the page before it goes out of scope.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count == 1; }));
    EXPECT_TRUE (notifications.isEmpty()) << notifications.joinIntoString ("\n");
    login->removeChangeListener (&changes);
}

TEST_F (SignIn, AFailedLoginSaysSoAndLeavesTheAccountAsItWas)
{
    // Each failure says what happened and what the user can do.
    const juce::String unreachable ("Login Failed: the program cannot reach the web service. Check the internet connection and try again.");
    const juce::String notAccepted ("Login Failed: the user name or password was not accepted. Check them and try again.");
    const juce::String noAnswer ("Login Failed: the web service gave no usable answer. Try again later.");

    struct Case { const char* what; juce::String reply; juce::String address; juce::String says; };
    const Case cases[] = {
        { "refused",         R"({"errorMessage": "wrong password"})", service.getBaseAddress(), "Login Failed: wrong password" },
        { "long refusal",    "{\"errorMessage\": \"" + juce::String::repeatedString ("no ", 200) + "\"}", service.getBaseAddress(),
                             "Login Failed: " + juce::String::repeatedString ("no ", 40).trim() + "..." },
        { "no id",           R"({"email": "sam@example.invalid"})",   service.getBaseAddress(), notAccepted },
        { "not JSON",        "Internal error",                         service.getBaseAddress(), noAnswer },
        { "no service set",  {},                                       {},                       unreachable },
        { "no connection",   {},                                       "https://127.0.0.1:1/",   unreachable },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the old account again, so a case that changed it cannot affect the
        // next one.
        signInAs (5, "old@example.invalid");
        notifications.clear();
        service.setReply ("/customer/login/", c.reply);
        API_Adaptor::setBaseAddress (c.address);

        fill ("sam@example.invalid", password);
        EXPECT_FALSE (submitAndWait()) << c.what;
        // Compares the whole list, so a second notification fails the test as well as a wrong one.
        EXPECT_EQ (notifications, juce::StringArray { c.says }) << c.what;
        EXPECT_EQ (shared->getUserId(), 5) << c.what;
        EXPECT_TRUE (userFile().contains ("old@example.invalid")) << c.what;
        EXPECT_FALSE (userFile().contains (password)) << c.what;
    }
}

TEST_F (SignIn, EmptyFieldsAndAMismatchedConfirmationSendNothing)
{
    auto& form = login->getForm();

    // Each row leaves out or alters one thing, apart from the first two. The last row is complete
    // except that the confirmation has an extra letter.
    struct Case { const char* what; bool signUp; juce::String email, user, pass, confirm; };
    const Case cases[] = {
        { "login, nothing typed",        false, {}, {}, {}, {} },
        { "login, no password",          false, {}, "sam", {}, {} },
        { "login, no user",              false, {}, {}, password, {} },
        { "sign-up, no e-mail",          true, {}, "sam", password, password },
        { "sign-up, confirmation differs", true, "s@e.invalid", "sam", password, password + "x" },
    };

    for (const auto& c : cases)
    {
        notifications.clear();
        form.setSignUpMode (c.signUp);
        form.emailField.setText (c.email);
        form.userField.setText (c.user);
        form.passwordField.setText (c.pass);
        form.confirmField.setText (c.confirm);

        EXPECT_FALSE (submitAndWait()) << c.what;
        EXPECT_EQ (notifications.size(), 1) << c.what;
        // The bare words are not enough: the message has to tell the user more than that.
        EXPECT_NE (notifications[0], "Login Failed") << c.what;
    }

    EXPECT_TRUE (service.getRequests().isEmpty());
}

TEST_F (SignIn, SignUpSendsTheFormAndSignsIn)
{
    service.setReply ("/customer/register/", signedInReply (31));
    // Id 31 in the reply differs from the 12 used for logins, so the account checked below can be
    // traced to the registration.
    fillSignUp (*login);

    EXPECT_TRUE (submitAndWait());
    ASSERT_EQ (service.countRequestsTo ("/customer/register/"), 1);
    const auto sent = service.getRequests().getLast().fields;
    EXPECT_EQ (sent["email"], "new@example.invalid");
    EXPECT_EQ (sent["user_name"], "Newcomer");
    EXPECT_EQ (sent["password"], password);
    EXPECT_EQ (shared->getUserId(), 31);
    EXPECT_FALSE (userFile().contains (password));
    EXPECT_FALSE (userFile().contains (token));
}

TEST_F (SignIn, LogoutEmptiesTheAccountAndForgetsTheToken)
{
    service.setReply ("/customer/login/", signedInReply());
    // The profile page may send requests of its own once somebody is signed in; this answers the
    // paths that have no reply set.
    service.setDefaultReply ({ 200, {}, 0, true, false });
    UserProfileLayout profile;
    profile.setSize (380, 300);
    auto& pageLogin = profile.getLoginPage();
    pageLogin.getForm().userField.setText ("sam@example.invalid");
    pageLogin.getForm().passwordField.setText (password);
    ASSERT_TRUE (submitAndWait (pageLogin));
    ASSERT_TRUE (pageLogin.getSecretStore().waitUntilIdle (10000));
    runMessageLoopFor (20);
    EXPECT_EQ (profile.getLoginButton().getButtonText(), "Logout");

    // triggerClick posts the click as a message, so the logout happens later, in the loop below.
    // Forgetting the token is queued work as well, hence the second wait.
    profile.getLoginButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! shared->isLoggedIn(); }));
    ASSERT_TRUE (pageLogin.getSecretStore().waitUntilIdle (10000));

    EXPECT_FALSE (shared->getUserData().hasProperty ("id"));
    EXPECT_FALSE (shared->getUserData().hasProperty ("email"));
    EXPECT_FALSE (userFile().contains ("sam@example.invalid")) << userFile();
    EXPECT_EQ (std::async (std::launch::async, [&] { return pageLogin.getSecretStore().getSecret (SecretStore::signInToken); }).get(), "");
    EXPECT_EQ (profile.getLoginButton().getButtonText(), "Login");
    EXPECT_TRUE (pageLogin.isVisible());
    // The form page is 400 wide on a profile page of 380, so centring it gives (380 - 400) / 2 =
    // -10.
    EXPECT_EQ (pageLogin.getBounds(), juce::Rectangle<int> (-10, 50, 400, 200));
}

TEST_F (SignIn, GoogleSignInExchangesTheCodeAndHandsTheTokenToTheBrowserOnly)
{
    AccountSettings::setGoogleClientId ("123-abc.apps.example");
    juce::StringArray launched;
    // Keeps the address, the second argument, instead of opening a browser, and reports success so
    // that the sign-in goes on.
    BrowserLauncher::setLauncher ([&] (const juce::StringArray& a) { launched.add (a[1]); return true; });
    service.setReply ("/customer/google_login/", signedInReply (44));
    login->makeGoogleListener = [] { return std::make_unique<PartnerLoginManager> (28350, 6); };

    ASSERT_TRUE (login->startGoogleSignIn());
    auto* listener = login->getGoogleListener();
    ASSERT_NE (listener, nullptr);
    ASSERT_EQ (launched.size(), 1);

    // The browser comes back with the code: the answer is the page, then the exchange runs.
    juce::String page;
    // The browser needs a thread of its own: its reads block, while this thread has to run the
    // message loop that carries out the exchange.
    std::thread browser ([&]
    {
        juce::StreamingSocket s;
        ASSERT_TRUE (s.connect ("127.0.0.1", listener->getPort(), 5000));
        // The state has to be the listener's own. The code is written with %2F and must reach the
        // service decoded, as "4/ab".
        const auto request = "GET /?code=4%2Fab&state=" + listener->getState() + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (listener->getPort()) + "\r\n\r\n";
        s.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
        char buffer[4096];

        // Collects the page piece by piece until the listener closes the connection or sends
        // nothing for ten seconds.
        for (int got; s.waitUntilReady (true, 10000) == 1 && (got = s.read (buffer, sizeof (buffer), false)) > 0;)
            page += juce::String::fromUTF8 (buffer, got);
    });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shared->getUserId() == 44; }, 20000));
    browser.join();
    EXPECT_TRUE (page.contains ("Login Successful!"));

    ASSERT_EQ (service.countRequestsTo ("/customer/google_login/"), 1);
    const auto sent = service.getRequests().getLast().fields;
    EXPECT_EQ (sent["code"], "4/ab");
    // The exchange has to name the address the listener really got, so the port is read from the
    // listener and not assumed.
    EXPECT_EQ (sent["redirect_uri"], "http://127.0.0.1:" + juce::String (listener->getPort()));
    EXPECT_FALSE (userFile().contains (token));
    EXPECT_EQ (storedToken(), token);

    // A second press reuses the listener.
    ASSERT_TRUE (login->startGoogleSignIn());
    EXPECT_EQ (login->getGoogleListener(), listener);

    // The launcher refers to the local list, so it is removed before the list goes out of scope.
    // The client id is reset too, since it is a setting outside the fixture.
    BrowserLauncher::setLauncher (nullptr);
    AccountSettings::setGoogleClientId ({});
}

// The window answers while the service takes its time: the request runs on a thread of its own,
// the submit button stays off until the reply is in and a second press sends nothing; a page
// closed meanwhile cancels its request and hears nothing more of it.
TEST_F (SignIn, TheWindowAnswersWhileTheServiceTakesItsTime)
{
    // Builds a reply the service keeps back until releaseHeldReplies is called, which lets the
    // test look at the time in between.
    const auto held = [] (const juce::String& text)
    {
        StandInService::Reply reply;
        reply.body = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        reply.held = true;
        return reply;
    };

    service.setReply ("/customer/login/", held (signedInReply()));
    fill ("sam@example.invalid", password);
    ASSERT_TRUE (login->submit()) << "the press returns at once";
    EXPECT_TRUE (login->isSigningIn());
    EXPECT_FALSE (login->getForm().submitButton.isEnabled());

    // Posted after the request was started, so it can only run if the message loop is free while
    // the reply is held. The count in the same wait shows that the request has arrived.
    auto answered = false;
    juce::MessageManager::callAsync ([&] { answered = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answered && service.countRequestsTo ("/customer/login/") == 1; }, 20000));

    // The fields are filled again so that the refusal cannot come from an empty field, but has to
    // come from the request under way.
    fill ("sam@example.invalid", password);
    EXPECT_FALSE (login->submit()) << "one request at a time";
    EXPECT_TRUE (login->isSigningIn());

    service.releaseHeldReplies ("/customer/login/");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! login->isSigningIn(); }, 20000));
    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_TRUE (login->getForm().submitButton.isEnabled());
    EXPECT_EQ (service.countRequestsTo ("/customer/login/"), 1);

    // A sign-up under way when its page closes.
    service.setReply ("/customer/register/", held (signedInReply (31)));
    auto page = std::make_unique<LoginLayout>();
    fillSignUp (*page);
    auto replies = 0;
    page->onReplyTaken = [&] (bool) { ++replies; };

    ASSERT_TRUE (page->submit());
    // The page is closed after the request has arrived, so that a request really is under way at
    // that moment.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return service.countRequestsTo ("/customer/register/") == 1; }, 20000));
    page.reset();
    service.releaseHeldReplies ("/customer/register/");
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a stray reply could show itself.
    runMessageLoopFor (200);
    EXPECT_EQ (replies, 0);
    EXPECT_EQ (shared->getUserId(), 12) << "a closed page signs nobody in";
}

//==============================================================================
// Only a reply whose "id" is a whole number in the account range signs anybody in.
TEST_F (SignIn, ASignInReplyWithoutAProperIdSignsNobodyIn)
{
    // Raw JSON values, put into the reply as they stand. Several would pass if they were simply
    // converted to an int: true becomes 1, "12" becomes 12 and 1.5 becomes 1. 2147483648 is one
    // more than a 32-bit int holds, and 4294967296 would be cut down to 0.
    const char* ids[] = { "null", "\"abc\"", "\"\"", "false", "true", "0", "-7", "4294967296", "2147483648",
                          "1.5", "\"12\"", "[12]", "{\"id\": 12}" };

    for (const auto* id : ids)
    {
        signInAs (5, "old@example.invalid");
        notifications.clear();
        service.setReply ("/customer/login/", juce::String (R"({"id": )") + id + R"(, "email": "sam@example.invalid"})");

        fill ("sam@example.invalid", password);
        EXPECT_FALSE (submitAndWait()) << id;
        EXPECT_EQ (notifications, juce::StringArray { "Login Failed: the user name or password was not accepted. Check them and try again." }) << id;
        EXPECT_EQ (shared->getUserId(), 5) << id;
        EXPECT_TRUE (userFile().contains ("old@example.invalid")) << id;
    }

    // The largest 32-bit int is still a proper id, which fixes the upper end of the range exactly.
    service.setReply ("/customer/login/", R"({"id": 2147483647, "email": "sam@example.invalid"})");
    fill ("sam@example.invalid", password);
    EXPECT_TRUE (submitAndWait());
    EXPECT_EQ (shared->getUserId(), 2147483647);
}

// The account keeps an allow-list of fields: secrets under any other name, and anything else a
// reply brings along, never reach the account or its file.
TEST_F (SignIn, TheAccountKeepsOnlyItsOwnFields)
{
    service.setReply ("/customer/login/", R"({"id": 12, "email": "sam@example.invalid", "name": "Sam", "user_name": "sam",
        "balance": "3.50", "tokens": ["tok-A"], "auth": {"jwt": "jwt-B"}, "api_key": "key-C", "session_id": "sid-D",
        "refreshToken": "rt-E", "directory": "/tmp/elsewhere-F", "Authorization": "Bearer G",
        "session": {"plan": "pro", "cookie": "ck-H"}})");

    fill ("sam@example.invalid", password);
    ASSERT_TRUE (submitAndWait());

    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_EQ (shared->getUserName(), "Sam");
    // The balance is text in the reply and keeps its last zero; as a number it would read 3.5.
    EXPECT_EQ (shared->userData["balance"].toString(), "3.50");
    EXPECT_EQ (shared->userData.getChildWithName ("session")["plan"].toString(), "pro");

    const auto file = userFile();
    // Each value ends in a letter of its own, so a failure shows which field got through. The
    // cookie lies inside "session", whose plan is kept, so the list has to be applied to nested
    // objects too.
    for (const auto* secret : { "tok-A", "jwt-B", "key-C", "sid-D", "rt-E", "elsewhere-F", "Bearer G", "ck-H" })
        EXPECT_FALSE (file.contains (secret)) << secret << " in " << file;
}

// The Google sign-in binds its code to this program's own request (PKCE, S256): the verifier
// never appears in the browser's address, only in the code's exchange, and a code another
// process delivers first does not lock the real one out.
TEST_F (SignIn, GoogleSignInSendsItsOwnVerifierAndAFirstForeignCodeDoesNotWin)
{
    AccountSettings::setGoogleClientId ("123-abc.apps.example");
    juce::StringArray launched;
    BrowserLauncher::setLauncher ([&] (const juce::StringArray& a) { launched.add (a[1]); return true; });
    login->makeGoogleListener = [] { return std::make_unique<PartnerLoginManager> (28360, 6); };

    ASSERT_TRUE (login->startGoogleSignIn());
    auto* listener = login->getGoogleListener();
    ASSERT_NE (listener, nullptr);
    ASSERT_EQ (launched.size(), 1);

    const juce::URL address (launched[0]);
    // Looks up one parameter of the launched address and gives an empty string when it is absent.
    const auto parameter = [&] (const char* name)
    {
        const auto i = address.getParameterNames().indexOf (name);
        return i >= 0 ? address.getParameterValues()[i] : juce::String();
    };

    const auto challenge = parameter ("code_challenge");
    EXPECT_EQ (parameter ("code_challenge_method"), "S256");
    // A SHA-256 digest has 32 bytes, which Base64 writes as 44 characters with one "=" at the end;
    // without that padding 43 are left.
    ASSERT_EQ (challenge.length(), 43) << launched[0];

    // Plays a browser that returns with the given code and the state from the launched address. It
    // is called on another thread, and gives an empty page when it cannot connect.
    const auto deliver = [&] (const juce::String& code)
    {
        juce::String page;
        juce::StreamingSocket s;

        if (! s.connect ("127.0.0.1", listener->getPort(), 5000))
            return page;

        const auto request = "GET /?code=" + code + "&state=" + parameter ("state") + " HTTP/1.1\r\nHost: 127.0.0.1:"
                           + juce::String (listener->getPort()) + "\r\n\r\n";
        s.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
        char buffer[4096];

        for (int got; s.waitUntilReady (true, 10000) == 1 && (got = s.read (buffer, sizeof (buffer), false)) > 0;)
            page += juce::String::fromUTF8 (buffer, got);

        return page;
    };

    // Another process, which read the state off the browser's command line, answers first with a
    // code of its own: the service refuses to exchange it.
    service.setReply ("/customer/google_login/", R"({"errorMessage": "invalid_grant"})");
    // Remembered before the first code is delivered: the listener changes its nonce when it gives
    // up a refused code, and the wait below takes that change as the sign.
    const auto firstNonce = listener->getNonce();
    juce::String intruderPage;
    std::thread intruder ([&] { intruderPage = deliver ("intruder"); });
    // The result is kept and asserted after the join. A failed ASSERT returns from the test at
    // once, and destroying a thread that has not been joined would end the whole program.
    const auto refused = runMessageLoopUntil ([&] { return listener->getNonce() != firstNonce; }, 20000);
    intruder.join();
    ASSERT_TRUE (refused) << "the refused code was never given up";
    EXPECT_EQ (service.countRequestsTo ("/customer/google_login/"), 1);
    EXPECT_FALSE (shared->isLoggedIn());

    // The browser's real code comes next and is taken.
    service.setReply ("/customer/google_login/", signedInReply (44));
    juce::String realPage;
    std::thread browser ([&] { realPage = deliver ("real"); });
    // The second code carries the same state as the first, so this succeeds only if the listener
    // went on listening after the refusal.
    const auto signedIn = runMessageLoopUntil ([&] { return shared->getUserId() == 44; }, 20000);
    browser.join();
    ASSERT_TRUE (signedIn);
    EXPECT_TRUE (realPage.contains ("Login Successful!"));

    const auto requests = service.getRequests();
    ASSERT_EQ (service.countRequestsTo ("/customer/google_login/"), 2);
    const auto sent = requests.getLast().fields;
    EXPECT_EQ (sent["code"], "real");

    const auto verifier = sent["code_verifier"];
    // PKCE allows a verifier of 43 to 128 characters from the unreserved set: letters, digits and
    // "-._~".
    ASSERT_GE (verifier.length(), 43);
    ASSERT_LE (verifier.length(), 128);
    EXPECT_TRUE (verifier.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"));
    EXPECT_FALSE (launched[0].contains (verifier)) << "the verifier left the program";

    // Works out the challenge again from the verifier that was sent: its SHA-256 digest in Base64,
    // with "+" and "/" replaced by "-" and "_" and the padding removed. Equality shows that the
    // address and the exchange belong to the same verifier.
    const auto digest = juce::SHA256 (verifier.toRawUTF8(), verifier.getNumBytesAsUTF8()).getRawData();
    const auto expected = juce::Base64::toBase64 (digest.getData(), digest.getSize())
                              .replaceCharacter ('+', '-').replaceCharacter ('/', '_').trimCharactersAtEnd ("=");
    EXPECT_EQ (challenge, expected);

    // The page the intruder got polls in vain: its nonce is void.
    EXPECT_TRUE (intruderPage.contains (firstNonce));
    EXPECT_NE (firstNonce, listener->getNonce());

    // Removed before the local list the launcher refers to goes out of scope.
    BrowserLauncher::setLauncher (nullptr);
    AccountSettings::setGoogleClientId ({});
}
