/*
 * Drives the Google sign-in listener over real loopback sockets to check which raw HTTP requests
 * it answers, and checks separately which addresses the browser launcher accepts. A fixture swaps
 * the launcher and the notification sink for recorders, so no browser opens and a test can read
 * back what would have been launched or shown. A sign-in has a fixed order: starting it takes a
 * port and makes a state and a nonce, the redirect with the code must carry that state, and polls
 * with the nonce stay pending until the token is set. The tests bind fixed port numbers, so two
 * runs at once on one machine can collide.
 */
#include "online/PartnerLoginManager.h"

#include "framework/state/Notifications.h"
#include "online/AccountSettings.h"
#include "online/BrowserLauncher.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace
{
    /** Sends a raw request and reads the whole reply until the listener closes the connection. */
    juce::String exchange (int port, const juce::String& request, const juce::String& host = "127.0.0.1")
    {
        juce::StreamingSocket client;

        // A refused connection gives a marker text, distinct from the empty string of a connection
        // that was accepted and closed unanswered. The tests rely on telling the two apart.
        if (! client.connect (host, port, 5000))
            return "(no connection)";

        client.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());

        juce::MemoryBlock reply;
        char buffer[2048];
        // Bounds the whole exchange: if the listener never closes, the loop still ends after about
        // 20 seconds and returns what has arrived so far.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // A time-out (0) and an error (-1) both go round again, so a slow reply is awaited in
            // steps of 500 ms until the deadline.
            if (client.waitUntilReady (true, 500) != 1)
                continue;

            // With false, the read returns what is there instead of blocking until all 2048 bytes
            // are filled, which a short reply would never do.
            const auto got = client.read (buffer, (int) sizeof (buffer), false);

            // The peer has closed or the read failed; either way the bytes gathered so far are the
            // reply.
            if (got <= 0)
                break;

            reply.append (buffer, (size_t) got);
        }

        // Decoded only after the last read, since a multi-byte character may be split between two
        // reads.
        return juce::String::fromUTF8 (static_cast<const char*> (reply.getData()), (int) reply.getSize());
    }

    juce::String get (int port, const juce::String& target, const juce::String& host)
    {
        return exchange (port, "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: */*\r\n\r\n");
    }

    // The headers end at the first blank line. A reply without one gives an empty string.
    juce::String bodyOf (const juce::String& reply)
    {
        return reply.fromFirstOccurrenceOf ("\r\n\r\n", false, false);
    }

    // Change messages are delivered on the message thread, so a test has to run the message loop
    // before it reads the count.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++count; }
        int count = 0;
    };

    struct GoogleSignIn : ::testing::Test
    {
        GoogleSignIn()
        {
            AccountSettings::setGoogleClientId ("123-abcdefghijklmnopqrstuvwxyz012345.apps.example");
            // Each launch becomes one string with its arguments joined by spaces, so it begins
            // with the program's name. Returning true reports that the browser started.
            BrowserLauncher::setLauncher ([this] (const juce::StringArray& arguments) { launched.add (arguments.joinIntoString (" ")); return true; });
            setNotificationSink ([this] (const juce::String& text) { notifications.add (text); });
        }

        // The recorders capture this fixture, so they must be unhooked before its lists are
        // destroyed. The client id is shared beyond the fixture too and is emptied for the tests
        // that follow.
        ~GoogleSignIn() override
        {
            BrowserLauncher::setLauncher (nullptr);
            setNotificationSink (nullptr);
            AccountSettings::setGoogleClientId ({});
        }

        juce::StringArray launched, notifications;
    };

    // Occupies a port for as long as the returned socket lives, so the caller has to keep the
    // result.
    std::unique_ptr<juce::StreamingSocket> holdPort (int port)
    {
        auto s = std::make_unique<juce::StreamingSocket>();
        s->createListener (port, {});   // all interfaces, as another program might
        return s;
    }
}

//==============================================================================
TEST_F (GoogleSignIn, TakesTheFirstFreePortKeepsItsSocketAndRedirectsThere)
{
    // With 8080 and 8081 taken, the default search has to move on twice and settle on 8082.
    const auto held8080 = holdPort (8080);
    const auto held8081 = holdPort (8081);

    PartnerLoginManager manager;
    ASSERT_TRUE (manager.startGoogleLogin());
    EXPECT_EQ (manager.getPort(), 8082);

    ASSERT_EQ (launched.size(), 1);
    EXPECT_TRUE (launched[0].startsWith ("xdg-open https://accounts.google.com/o/oauth2/v2/auth?")) << launched[0];
    EXPECT_TRUE (launched[0].contains ("redirect_uri=http%3A%2F%2F127.0.0.1%3A8082&")) << launched[0];
    EXPECT_TRUE (launched[0].contains ("&state=" + manager.getState())) << launched[0];
    // The space in the scope may be encoded as %20 or as +, so both spellings pass.
    EXPECT_TRUE (launched[0].contains ("response_type=code&scope=email%20profile") || launched[0].contains ("scope=email+profile")) << launched[0];

    // The port is held from the start: nobody else can take it between probe and listen.
    juce::StreamingSocket intruder;
    EXPECT_FALSE (intruder.createListener (8082, "127.0.0.1"));
    EXPECT_EQ (get (8082, "/favicon.ico", "127.0.0.1:8082"), "") << "accepted and closed unanswered";

    // Only the loopback interface listens.
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (! address.isIPv6 && address != juce::IPAddress::local())
            EXPECT_EQ (exchange (8082, "GET /favicon.ico HTTP/1.1\r\n\r\n", address.toString()), "(no connection)") << address.toString();
}

TEST_F (GoogleSignIn, WithoutAFreePortOrAClientIdNoBrowserOpens)
{
    const auto a = holdPort (28311);
    const auto b = holdPort (28312);

    {
        // The arguments are the first port and how many to try. Both 28311 and 28312 are held, so
        // the search fails before a thread is started.
        PartnerLoginManager manager (28311, 2);
        EXPECT_FALSE (manager.startGoogleLogin());
        EXPECT_FALSE (manager.isThreadRunning());
    }

    AccountSettings::setGoogleClientId ({});
    {
        // The test holds neither of these ports, so what stops this sign-in is the missing client
        // id.
        PartnerLoginManager manager (28313, 2);
        EXPECT_FALSE (manager.startGoogleLogin());
        EXPECT_FALSE (manager.isThreadRunning());
    }

    EXPECT_TRUE (launched.isEmpty()) << launched.joinIntoString ("\n");
    // One notification for each refusal, in the order of the two blocks above.
    ASSERT_EQ (notifications.size(), 2);
    EXPECT_TRUE (notifications[0].contains ("port")) << notifications[0];
    EXPECT_TRUE (notifications[1].contains ("not set up")) << notifications[1];
}

// Follows one sign-in from stray requests to the token, then starts a second on the same manager.
// The order matters: requests before the code must leave the listener waiting, and those after it
// must neither replace the code nor end the thread.
TEST_F (GoogleSignIn, AnswersOnlyTheRightCodeAndHandsTheTokenOnlyToItsOwnPage)
{
    PartnerLoginManager manager (28320, 6);
    ChangeCounter changes;
    manager.addChangeListener (&changes);
    ASSERT_TRUE (manager.startGoogleLogin());

    const auto port = manager.getPort();
    const auto host = "127.0.0.1:" + juce::String (port);
    // State and nonce are copied now because the second sign-in further down replaces them, and
    // the old values must then be refused.
    const auto state = manager.getState();
    const auto nonce = manager.getNonce();
    const auto poll = "/sso-token?nonce=" + nonce;
    ASSERT_EQ (state.length(), 32);
    ASSERT_EQ (nonce.length(), 32);
    // The state travels in the browser's address, while the nonce alone opens the token poll. If
    // they were equal, knowing the state would be enough to fetch the token.
    ASSERT_NE (state, nonce);

    // The state is right, but 4200 filler characters push the code beyond the first 4095 bytes of
    // the request.
    const juce::String longTarget = "/?state=" + state + "&pad=" + juce::String::repeatedString ("x", 4200) + "&code=late";

    struct Case { const char* what; juce::String target, host, expected; };
    // Several cases are right in part: the error redirect has the valid state but no code, and the
    // poll has the valid nonce but comes too early. All must be closed without a single byte in
    // reply.
    const Case beforeCode[] = {
        { "an icon",                 "/favicon.ico",                              host, "" },
        { "a code with a wrong state", "/?code=4%2Fab&state=0123&scope=x",       host, "" },
        { "a code without a state",  "/?code=4%2Fab&scope=x",                     host, "" },
        { "an error redirect",       "/?error=access_denied&state=" + state,      host, "" },
        { "a code past 4095 bytes",  longTarget,                                  host, "" },
        { "a poll before the code",  poll,                                        host, "" },
    };

    for (const auto& c : beforeCode)
        EXPECT_EQ (get (port, c.target, c.host), c.expected) << c.what;

    // Refused requests leave nothing behind, not even those that carried a well-formed code.
    EXPECT_EQ (manager.getCode(), "");

    // The code is stored decoded, so 4%2Fab becomes 4/ab. The page must contain the nonce, since a
    // poll without it gets no answer.
    const auto page = get (port, "/?code=4%2Fab&state=" + state + "&scope=x", host);
    EXPECT_TRUE (page.startsWith ("HTTP/1.1 200 OK\r\nContent-Type: text/html")) << page;
    EXPECT_TRUE (page.contains ("Login Successful!"));
    EXPECT_TRUE (page.contains (nonce));
    EXPECT_EQ (manager.getCode(), "4/ab");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return changes.count == 1; }, 10000));

    const Case afterCode[] = {
        { "a second code",          "/?code=other&state=" + state,  host, "" },
        { "a poll without nonce",   "/sso-token",                   host, "" },
        { "a poll with a wrong nonce", "/sso-token?nonce=" + state, host, "" },
        { "a foreign Host",         poll,                           "evil.example:" + juce::String (port), "" },
        { "a localhost Host",       poll,                           "localhost:" + juce::String (port), "" },
        { "the page's poll",        poll,                           host, "{\"pending\":true}" },
    };

    for (const auto& c : afterCode)
    {
        const auto reply = get (port, c.target, c.host);
        // For a refused case the whole reply has to be empty. Comparing just the body would let
        // through a reply that has headers and no body.
        EXPECT_EQ (c.expected.isEmpty() ? reply : bodyOf (reply), c.expected) << c.what;
    }

    // A quote, a backslash, a closing script tag, a line break and a two-byte character: a missing
    // JSON escape would break the body or change the value read back.
    const juce::String token (juce::CharPointer_UTF8 ("a\"b\\c</script>\n\xc3\xa9"));
    manager.setSsoToken (token);
    const auto reply = get (port, poll, host);
    EXPECT_TRUE (reply.startsWith ("HTTP/1.1 200 OK\r\nContent-Type: application/json")) << reply;
    EXPECT_EQ (bodyOf (reply), juce::String (juce::CharPointer_UTF8 ("{\"token\":\"a\\\"b\\\\c</script>\\n\xc3\xa9\"}")));
    EXPECT_EQ (juce::JSON::parse (bodyOf (reply))["token"].toString(), token);

    EXPECT_TRUE (manager.waitForThreadToExit (20000)) << "the listener ends after handing the token over";
    // Runs the loop a little longer, so that a second change message would be counted if one had
    // been sent.
    runMessageLoopFor (50);
    EXPECT_EQ (changes.count, 1);

    // The next sign-in forgets the earlier token and code, with a new state and nonce.
    ASSERT_TRUE (manager.startGoogleLogin());
    EXPECT_NE (manager.getState(), state);
    EXPECT_NE (manager.getNonce(), nonce);
    EXPECT_EQ (manager.getCode(), "");
    // The port is asked for again, since the second search may end on a different one.
    const auto newHost = "127.0.0.1:" + juce::String (manager.getPort());
    EXPECT_EQ (get (manager.getPort(), "/?code=old&state=" + state, newHost), "") << "the earlier state is void";
    EXPECT_TRUE (get (manager.getPort(), "/?code=new&state=" + manager.getState(), newHost).contains ("Login Successful!"));
    EXPECT_EQ (bodyOf (get (manager.getPort(), "/sso-token?nonce=" + manager.getNonce(), newHost)), "{\"pending\":true}");
    EXPECT_EQ (get (manager.getPort(), poll, newHost), "") << "the earlier page's nonce is void";

    // The counter is declared after the manager and so destroyed before it; it must not stay
    // registered beyond its life.
    manager.removeChangeListener (&changes);
}

TEST_F (GoogleSignIn, TheDestructorEndsABlockedAcceptInTime)
{
    auto manager = std::make_unique<PartnerLoginManager> (28330, 6);
    ASSERT_TRUE (manager->startGoogleLogin());
    ASSERT_TRUE (manager->isThreadRunning());

    // Destroying on another thread lets the test put a limit on it. Called directly, a destructor
    // stuck behind the accept would block the test itself.
    auto destroyed = std::async (std::launch::async, [&] { manager.reset(); });
    EXPECT_EQ (destroyed.wait_for (std::chrono::seconds (4)), std::future_status::ready)
        << "the socket's close must end the accept before the thread's time-out";
    // Even after a missed limit the test waits here, because the task refers to the local manager,
    // which must outlive it.
    destroyed.wait();
}

TEST (BrowserLaunch, OpensOnlyHttpsAddressesAsOneArgument)
{
    juce::StringArray seen;
    // The recorder refers to the local variable seen, so the launcher has to be reset before this
    // test returns.
    BrowserLauncher::setLauncher ([&] (const juce::StringArray& arguments) { seen = arguments; return true; });

    struct Case { juce::String address; bool opens; };
    const Case cases[] = {
        { "https://example.com/a?b=c",           true },
        { "https://example.com/$(touch%20x)",    true },    // an argument, never a shell word
        { "https://example.com/`id`",            true },
        { "http://example.com/",                 false },
        { "file:///etc/passwd",                  false },
        { "javascript:alert(1)",                 false },
        { "HTTPS://example.com/",                false },
        { "https://",                            false },
        { "https://example.com/ $(touch x)",     false },
        { "https://example.com/\n",              false },
        { "-https://example.com/",               false },
        { "",                                    false },
    };

    for (const auto& c : cases)
    {
        // Without this, an address recorded in the turn before could pass for a launch in this
        // one.
        seen.clear();
        EXPECT_EQ (BrowserLauncher::open (c.address), c.opens) << c.address;
        const auto expected = c.opens ? juce::StringArray { "xdg-open", c.address } : juce::StringArray();
        EXPECT_EQ (seen, expected) << c.address;
    }

    BrowserLauncher::setLauncher (nullptr);
}

// Local connections that send nothing are served beside the browser's, each with its own limit:
// however many there are, they never hold the answer to the browser.
TEST_F (GoogleSignIn, IdleLocalConnectionsNeverHoldTheBrowsersAnswer)
{
    PartnerLoginManager manager (28340, 6);
    ASSERT_TRUE (manager.startGoogleLogin());
    const auto port = manager.getPort();

    // Keeps the silent connections open while the browser's request is served; a socket destroyed
    // in the loop would close at once.
    std::vector<std::unique_ptr<juce::StreamingSocket>> idle;

    for (int i = 0; i < 30; ++i)
    {
        idle.push_back (std::make_unique<juce::StreamingSocket>());
        ASSERT_TRUE (idle.back()->connect ("127.0.0.1", port, 5000)) << i;
    }

    // Each idle connection used to be read alone for up to two seconds: a minute for these.
    auto page = std::async (std::launch::async, [&]
    {
        return get (port, "/?code=4%2Fab&state=" + manager.getState(), "127.0.0.1:" + juce::String (port));
    });

    // Thirty connections read one after another for two seconds each would take 60 seconds, so a
    // listener that serves them in turn misses this limit.
    ASSERT_EQ (page.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_TRUE (page.get().contains ("Login Successful!"));
    EXPECT_EQ (manager.getCode(), "4/ab");
}
