#include "online/PartnerLoginManager.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "online/AccountSettings.h"
#include "online/BrowserLauncher.h"

namespace
{
    /** 128 bits from the system's random source, as 32 hexadecimal digits. */
    juce::String makeRandomHex()
    {
        juce::MemoryBlock bytes (16, true);
        juce::FileInputStream urandom (juce::File ("/dev/urandom"));

        if (! urandom.openedOk() || urandom.read (bytes.getData(), (int) bytes.getSize()) != (int) bytes.getSize())
        {
            juce::Random random;
            random.setSeedRandomly();
            random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        }

        return juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0);
    }

    juce::String decodeQueryValue (const juce::String& text)
    {
        return juce::URL::removeEscapeChars (text.replaceCharacter ('+', ' '));
    }

    /** A query's parameters, decoded. */
    juce::StringPairArray parseQuery (const juce::String& query)
    {
        juce::StringPairArray parameters;

        for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        {
            const auto key = decodeQueryValue (pair.upToFirstOccurrenceOf ("=", false, false));

            if (key.isNotEmpty() && ! parameters.containsKey (key))
                parameters.set (key, decodeQueryValue (pair.fromFirstOccurrenceOf ("=", false, false)));
        }

        return parameters;
    }

    struct Request
    {
        juce::String method, path, host;
        juce::StringPairArray query;
    };

    Request parseRequest (const juce::String& text)
    {
        Request request;
        const auto lines = juce::StringArray::fromLines (text);
        const auto parts = juce::StringArray::fromTokens (lines[0], " ", {});

        if (parts.size() < 2)
            return request;

        request.method = parts[0];
        request.path = parts[1].upToFirstOccurrenceOf ("?", false, false);
        request.query = parseQuery (parts[1].fromFirstOccurrenceOf ("?", false, false));

        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].startsWithIgnoreCase ("host:"))
                request.host = lines[i].fromFirstOccurrenceOf (":", false, false).trim();

        return request;
    }

    const char* const htmlHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    const char* const jsonHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";

    /** A JavaScript string literal that cannot end the script element it stands in. */
    juce::String scriptString (const juce::String& text)
    {
        return "\"" + PartnerLoginManager::escapeJson (text).replace ("<", "\\u003c").replace (">", "\\u003e") + "\"";
    }
}

//==============================================================================
PartnerLoginManager::PartnerLoginManager (int first, int count)
    : juce::Thread ("Partner Login Listener"),
      shared (MySharedData::getInstance()),
      firstPort (first),
      numPorts (juce::jmax (1, count)),
      port (first)
{
}

PartnerLoginManager::~PartnerLoginManager()
{
    stopListening();
}

void PartnerLoginManager::stopListening()
{
    // Closing the listening socket ends a pending accept; a request being read sees the exit flag
    // within its two-second limit, and the wait after the token has gone is notified.
    ThreadStopping::stopAndWait (*this, [this]
    {
        if (socket != nullptr)
            socket->close();
    });

    socket.reset();
}

//==============================================================================
juce::String PartnerLoginManager::escapeJson (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes ((size_t) text.getNumBytesAsUTF8() + 8);

    for (auto c : text)
    {
        switch (c)
        {
            case '"':  escaped << "\\\""; break;
            case '\\': escaped << "\\\\"; break;
            case '\n': escaped << "\\n"; break;
            case '\r': escaped << "\\r"; break;
            case '\t': escaped << "\\t"; break;
            default:
                if (c < 0x20 || c == 0x2028 || c == 0x2029)
                    escaped << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    escaped << juce::String::charToString (c);
        }
    }

    return escaped;
}

juce::String PartnerLoginManager::getCode() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return code;
}

juce::String PartnerLoginManager::getState() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return state;
}

juce::String PartnerLoginManager::getNonce() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return nonce;
}

void PartnerLoginManager::setSsoToken (const juce::String& newToken)
{
    const std::lock_guard<std::mutex> sl (lock);
    token = newToken;
}

juce::String PartnerLoginManager::getAuthorisationAddress() const
{
    return juce::URL (AccountSettings::googleAuthAddress)
               .withParameter ("client_id", AccountSettings::getGoogleClientId())
               .withParameter ("redirect_uri", getRedirectAddress())
               .withParameter ("response_type", "code")
               .withParameter ("scope", "email profile")
               .withParameter ("state", getState())
               .toString (true);
}

//==============================================================================
bool PartnerLoginManager::startGoogleLogin()
{
    stopListening();

    {
        const std::lock_guard<std::mutex> sl (lock);
        code.clear();
        token.clear();
        state = makeRandomHex();
        nonce = makeRandomHex();
    }

    if (AccountSettings::getGoogleClientId().isEmpty())
    {
        showNotification ("Google sign-in is not set up in this copy");
        return false;
    }

    if (! bindFirstFreePort())
    {
        showNotification ("Google sign-in needs a free local port ("
                          + juce::String (firstPort) + "-" + juce::String (firstPort + numPorts - 1) + ")");
        return false;
    }

    startThread();

    if (! BrowserLauncher::open (getAuthorisationAddress()))
        showNotification ("Could not open the web browser");

    return true;
}

bool PartnerLoginManager::bindFirstFreePort()
{
    for (int candidate = firstPort; candidate < firstPort + numPorts; ++candidate)
    {
        auto listener = std::make_unique<juce::StreamingSocket>();

        if (listener->createListener (candidate, "127.0.0.1"))
        {
            socket = std::move (listener);
            port = candidate;
            return true;
        }
    }

    socket.reset();
    return false;
}

//==============================================================================
void PartnerLoginManager::run()
{
    bool codeHandled = false, tokenSent = false;

    while (! threadShouldExit() && ! tokenSent)
    {
        std::unique_ptr<juce::StreamingSocket> connection (socket->waitForNextConnection());

        if (connection == nullptr)
        {
            if (! socket->isConnected())
                return;   // closed: nothing more will come

            continue;
        }

        if (threadShouldExit())
            return;

        handleConnection (*connection, codeHandled, tokenSent);
        connection->close();
    }

    if (tokenSent)
        wait (2000);   // the browser leaves the page meanwhile
}

juce::String PartnerLoginManager::readRequest (juce::StreamingSocket& connection)
{
    juce::MemoryBlock buffer;
    char chunk[1024];
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (buffer.getSize() < (size_t) maxRequestBytes && ! threadShouldExit())
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            break;

        // In short slices, so a stop is seen at once rather than at the end of the limit.
        const auto ready = connection.waitUntilReady (true, juce::jmin (100, (int) (deadline - now)));

        if (ready == 0)
            continue;

        if (ready != 1)
            break;

        const auto wanted = juce::jmin ((int) sizeof (chunk), maxRequestBytes - (int) buffer.getSize());
        const auto got = connection.read (chunk, wanted, false);

        if (got <= 0)
            break;

        buffer.append (chunk, (size_t) got);

        if (buffer.toString().contains ("\r\n\r\n"))
            break;
    }

    return juce::String::fromUTF8 (static_cast<const char*> (buffer.getData()), (int) buffer.getSize());
}

bool PartnerLoginManager::send (juce::StreamingSocket& connection, const juce::String& reply)
{
    const auto bytes = reply.getNumBytesAsUTF8();
    return connection.write (reply.toRawUTF8(), (int) bytes) == (int) bytes;
}

void PartnerLoginManager::handleConnection (juce::StreamingSocket& connection, bool& codeHandled, bool& tokenSent)
{
    const auto request = parseRequest (readRequest (connection));

    if (request.method != "GET")
        return;

    juce::String expectedState, expectedNonce;

    {
        const std::lock_guard<std::mutex> sl (lock);
        expectedState = state;
        expectedNonce = nonce;
    }

    if (request.path == "/" && request.query.containsKey ("code"))
    {
        if (codeHandled || request.query["state"] != expectedState || request.query["code"].isEmpty())
            return;

        codeHandled = true;

        {
            const std::lock_guard<std::mutex> sl (lock);
            code = request.query["code"];
        }

        send (connection, htmlHeader + makePage());
        sendChangeMessage();
        return;
    }

    if (request.path == "/sso-token")
    {
        if (! codeHandled || request.query["nonce"] != expectedNonce
             || request.host != "127.0.0.1:" + juce::String (port.load()))
            return;

        juce::String tokenNow;

        {
            const std::lock_guard<std::mutex> sl (lock);
            tokenNow = token;
        }

        if (tokenNow.isEmpty())
        {
            send (connection, juce::String (jsonHeader) + "{\"pending\":true}");
            return;
        }

        tokenSent = send (connection, juce::String (jsonHeader) + "{\"token\":\"" + escapeJson (tokenNow) + "\"}");
    }
}

//==============================================================================
juce::String PartnerLoginManager::makePage() const
{
    const auto site = AccountSettings::getAccountSiteAddress();

    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tarnwick sign-in</title>\n"
           "<style>body{font-family:sans-serif;text-align:center;background:#223;color:#eee}"
           ".spinner{margin:20px auto;width:40px;height:40px;border:4px solid #445;border-top:4px solid #ff9;"
           "border-radius:50%;animation:spin 0.8s linear infinite}"
           "@keyframes spin{to{transform:rotate(360deg)}}</style>\n"
           "<script>\n"
           "const nonce = " + scriptString (getNonce()) + ";\n"
           "const site = " + scriptString (site) + ";\n"
           "function pollToken() {\n"
           "  fetch('/sso-token?nonce=' + encodeURIComponent(nonce), {cache: 'no-store'})\n"
           "    .then(r => r.json())\n"
           "    .then(j => {\n"
           "      if (j.token) {\n"
           "        if (site) window.location.href = site + '/auth/plugin-login/?token=' + encodeURIComponent(j.token);\n"
           "        else document.getElementById('status').textContent = 'You are signed in. You can close this page.';\n"
           "      } else setTimeout(pollToken, 500);\n"
           "    })\n"
           "    .catch(() => setTimeout(pollToken, 1000));\n"
           "}\n"
           "pollToken();\n"
           "</script></head>\n"
           "<body><br><br><h1>Login Successful!</h1><p id=\"status\">Redirecting you to your Tarnwick account...</p>"
           "<div class=\"spinner\"></div></body></html>\n";
}
