/*
 * Runs a browser sign-in over a loopback HTTP listener on a thread of its own. startGoogleLogin
 * ends the earlier listener, makes new random values, binds a port, starts the thread and opens
 * the browser, in that order, since the address contains the bound port and the new state. run
 * gathers requests and passes them to handleRequest, which stores the code and sends the page,
 * then answers that page's polls until a token is there. The strings and codesTaken are shared
 * under lock, port and codeHandled are atomics, and socket changes only while the thread is
 * stopped.
 */
#include "online/PartnerLoginManager.h"

#include "core/threads/ThreadStopping.h"
#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "online/AccountSettings.h"
#include "online/BrowserLauncher.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    /** Bytes from the system's random source; false when it gives none (nothing predictable is
        used instead: what is made from them must not be guessable by another local user).
    */
    bool fillFromSystem (juce::MemoryBlock& bytes)
    {
        auto* data = static_cast<char*> (bytes.getData());
        size_t filled = 0;

        // getrandom may deliver fewer bytes than asked for, so the loop continues behind those
        // already filled. A signal is no failure and just repeats the call.
        while (filled < bytes.getSize())
        {
            const auto got = ::getrandom (data + filled, bytes.getSize() - filled, 0);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return false;

            filled += (size_t) got;
        }

        return true;
    }

    /** 128 bits from the system's random source, as 32 hexadecimal digits; empty without one. */
    juce::String makeRandomHex()
    {
        juce::MemoryBlock bytes (16, true);
        // Group size 0 keeps spaces out of the digits, so 16 bytes give exactly 32 characters that
        // need no escaping in a query.
        return fillFromSystem (bytes) ? juce::String::toHexString (bytes.getData(), (int) bytes.getSize(), 0) : juce::String();
    }

    juce::String base64Url (const void* data, size_t size)
    {
        // The URL-safe alphabet swaps + and / for - and _, and the padding goes. 32 bytes give 44
        // Base64 characters ending in one "=", hence 43 here.
        return juce::Base64::toBase64 (data, size).replaceCharacter ('+', '-').replaceCharacter ('/', '_')
                                                  .trimCharactersAtEnd ("=");
    }

    /** A PKCE code verifier: 256 bits, 43 characters of the unreserved set; empty without randomness. */
    juce::String makeVerifier()
    {
        juce::MemoryBlock bytes (32, true);
        return fillFromSystem (bytes) ? base64Url (bytes.getData(), bytes.getSize()) : juce::String();
    }

    juce::String decodeQueryValue (const juce::String& text)
    {
        // Plus signs become spaces before the escapes are decoded. The other way round, "a%2Bb"
        // would turn into "a b" instead of "a+b".
        return juce::URL::removeEscapeChars (text.replaceCharacter ('+', ' '));
    }

    /** A query's parameters, decoded. */
    juce::StringPairArray parseQuery (const juce::String& query)
    {
        juce::StringPairArray parameters;

        for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
        {
            const auto key = decodeQueryValue (pair.upToFirstOccurrenceOf ("=", false, false));

            // The first value of a repeated key wins. A part without "=" is kept as a key with an
            // empty value, and one with an empty key is dropped.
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

        // A first line without at least two words leaves every field empty, and handleRequest then
        // refuses it because the method is not GET.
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

    // Neither header gives a Content-Length: the body ends where the connection closes, so run has
    // to close the socket after each answer.
    const char* const htmlHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    const char* const jsonHeader = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";

    /** A JavaScript string literal that cannot end the script element it stands in. */
    juce::String scriptString (const juce::String& text)
    {
        return "\"" + PartnerLoginManager::escapeJson (text).replace ("<", "\\u003c").replace (">", "\\u003e") + "\"";
    }
}

//==============================================================================
/** A local connection being read: its socket, what came so far and when it must be complete. */
struct PartnerLoginManager::Connection
{
    // The struct has no destructor that closes this, so run and acceptWaiting must close it before
    // they drop an entry.
    int socket = -1;
    juce::MemoryBlock received;
    // A value of the millisecond counter, fixed when the connection is accepted; data arriving
    // later does not extend it.
    juce::uint32 deadline = 0;
};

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
    // The thread uses the members of this class, so it has to end before they are destroyed.
    stopListening();
}

void PartnerLoginManager::stopListening()
{
    // The listener waits in slices of 100 ms and sees the exit flag between them; the wait after
    // the token has gone is notified. The socket is closed once the thread has ended.
    ThreadStopping::stopAndWait (*this);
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
    // The listener thread writes the code while others read it, so the copy is made under the
    // lock. The lock is not recursive: no caller of these getters may hold it.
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
    // Nothing wakes the listener. The page asks again every 500 ms and finds the token then; an
    // empty token counts as still pending.
    token = newToken;
}

void PartnerLoginManager::rejectCode()
{
    const auto newNonce = makeRandomHex();
    const std::lock_guard<std::mutex> sl (lock);
    code.clear();
    token.clear();
    nonce = newNonce;   // the page that came with the refused code polls in vain

    // With codeHandled cleared, handleRequest takes another code. After the fourth one, or when no
    // new nonce could be made, the flag stays set and further codes are refused.
    if (codesTaken < maxCodes && nonce.isNotEmpty())
        codeHandled = false;
}

juce::String PartnerLoginManager::getCodeVerifier() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return verifier;
}

juce::String PartnerLoginManager::challengeFor (const juce::String& codeVerifier)
{
    // The hash covers the verifier's text as sent, without a terminating zero, and not the 32
    // random bytes it was made from. The server computes the same from the verifier it receives.
    const auto digest = juce::SHA256 (codeVerifier.toRawUTF8(), codeVerifier.getNumBytesAsUTF8()).getRawData();
    return base64Url (digest.getData(), digest.getSize());
}

juce::String PartnerLoginManager::getAuthorisationAddress() const
{
    // Call this only after a port is bound and the random values are made, since the redirect
    // address and the challenge are read at this moment. toString (true) appends the parameters in
    // escaped form.
    return juce::URL (AccountSettings::googleAuthAddress)
               .withParameter ("client_id", AccountSettings::getGoogleClientId())
               .withParameter ("redirect_uri", getRedirectAddress())
               .withParameter ("response_type", "code")
               .withParameter ("scope", "email profile")
               .withParameter ("state", getState())
               .withParameter ("code_challenge", challengeFor (getCodeVerifier()))
               .withParameter ("code_challenge_method", "S256")
               .toString (true);
}

//==============================================================================
bool PartnerLoginManager::startGoogleLogin()
{
    // This comes first because the running thread uses the socket and the values replaced below.
    // An earlier sign-in is therefore over even when the new one fails at one of the checks.
    stopListening();

    bool random = false;

    {
        const std::lock_guard<std::mutex> sl (lock);
        code.clear();
        token.clear();
        state = makeRandomHex();
        nonce = makeRandomHex();
        verifier = makeVerifier();
        codesTaken = 0;
        random = state.isNotEmpty() && nonce.isNotEmpty() && verifier.isNotEmpty();
    }

    codeHandled = false;

    if (AccountSettings::getGoogleClientId().isEmpty())
    {
        showNotification ("Google sign-in is not set up in this copy");
        return false;
    }

    if (! random)
    {
        showNotification ("Google sign-in needs the system's random source");
        return false;
    }

    // The port must be known before the address is built. From here on the system queues incoming
    // connections, so the browser cannot arrive too early for the thread.
    if (! bindFirstFreePort())
    {
        // The last port tried is one below the sum: 8080 with 6 ports gives "8080-8085".
        showNotification ("Google sign-in needs a free local port ("
                          + juce::String (firstPort) + "-" + juce::String (firstPort + numPorts - 1) + ")");
        return false;
    }

    startThread();

    // A browser that does not open only causes a notice. The listener keeps running and the result
    // is still true.
    if (! BrowserLauncher::open (getAuthorisationAddress()))
        showNotification ("Could not open the web browser");

    return true;
}

bool PartnerLoginManager::bindFirstFreePort()
{
    for (int candidate = firstPort; candidate < firstPort + numPorts; ++candidate)
    {
        // Each candidate gets a new socket object; one that failed to bind is destroyed at the end
        // of its turn.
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
    // The listening socket is made non-blocking because acceptWaiting accepts until nothing is
    // left, and the last call would otherwise block the thread.
    const auto listener = socket->getRawSocketHandle();
    ::fcntl (listener, F_SETFL, ::fcntl (listener, F_GETFL) | O_NONBLOCK);

    std::vector<Connection> open;
    bool tokenSent = false;

    // Every connection is read side by side, each within its own limit: one that sends nothing
    // holds nobody else's answer.
    while (! threadShouldExit() && ! tokenSent)
    {
        // Rebuilt on every turn: entry 0 is the listening socket and entry i + 1 belongs to
        // open[i]. The loop below relies on this pairing.
        std::vector<pollfd> waiting { { listener, POLLIN, 0 } };

        for (const auto& c : open)
            waiting.push_back ({ c.socket, POLLIN, 0 });

        // The 100 ms limit lets the exit flag and the deadlines be looked at even when no socket
        // has anything to report.
        if (::poll (waiting.data(), (nfds_t) waiting.size(), 100) < 0 && errno != EINTR)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        for (size_t i = 0; i < open.size() && ! tokenSent;)
        {
            auto& c = open[i];
            const auto events = i + 1 < waiting.size() ? waiting[i + 1].revents : 0;
            bool done = false;

            // Hang-ups and errors also lead to recv, whose result then shows whether data is left
            // or the connection is finished.
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char chunk[1024];
                // The size never reaches 0, because a request that fills the limit is handled and
                // closed at once. After 3072 bytes, for example, 1023 more are read, not 1024.
                const auto wanted = juce::jmin (sizeof (chunk), (size_t) maxRequestBytes - c.received.getSize());
                const auto got = ::recv (c.socket, chunk, wanted, MSG_DONTWAIT);

                if (got > 0)
                {
                    c.received.append (chunk, (size_t) got);
                    // The text is made anew from all bytes so far, so a blank line or a multi-byte
                    // character split between two reads is still recognised.
                    const juce::String text (juce::String::fromUTF8 (static_cast<const char*> (c.received.getData()), (int) c.received.getSize()));

                    // A blank line ends the headers, and no body is waited for. A request that
                    // reaches the limit without one is handled with what has come.
                    if (text.contains ("\r\n\r\n") || c.received.getSize() >= (size_t) maxRequestBytes)
                    {
                        handleRequest (c.socket, text, tokenSent);
                        done = true;
                    }
                }
                else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                {
                    done = true;
                }
            }

            // The signed difference stays right when the counter wraps: with now at 0xFFFFFFF0 and
            // the deadline at 0x10 it is -32, so the time is not up yet.
            if (! done && (juce::int32) (now - c.deadline) >= 0)
                done = true;

            // Both lists lose their entry together to stay paired. The next connection moves into
            // slot i, so i is not advanced.
            if (done)
            {
                ::close (c.socket);
                open.erase (open.begin() + (std::ptrdiff_t) i);
                waiting.erase (waiting.begin() + (std::ptrdiff_t) i + 1);
            }
            else
            {
                ++i;
            }
        }

        // New connections are accepted only after the loop, because they have no entry in waiting
        // and may push out the oldest one. They are polled from the next turn on.
        if ((waiting[0].revents & POLLIN) != 0 && ! tokenSent)
            acceptWaiting (open);
    }

    for (auto& c : open)
        ::close (c.socket);

    if (tokenSent)
        wait (2000);   // the browser leaves the page meanwhile
}

void PartnerLoginManager::acceptWaiting (std::vector<Connection>& open)
{
    for (;;)
    {
        const auto connection = ::accept4 (socket->getRawSocketHandle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

        if (connection < 0)
            return;

        // Entries are appended in order of arrival, so the front one is the oldest. With 32 open,
        // the 33rd takes its place.
        if ((int) open.size() >= maxConnections)
        {
            ::close (open.front().socket);
            open.erase (open.begin());
        }

        open.push_back ({ connection, {}, juce::Time::getMillisecondCounter() + (juce::uint32) requestTimeLimitMs });
    }
}

bool PartnerLoginManager::send (int connection, const juce::String& reply)
{
    // The answers are small; the socket goes back to blocking writes, bounded in time.
    ::fcntl (connection, F_SETFL, ::fcntl (connection, F_GETFL) & ~O_NONBLOCK);
    // The limit of two seconds applies to each write call. A peer that stops reading makes the
    // write fail instead of holding up the listener for good.
    timeval limit { 2, 0 };
    ::setsockopt (connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

    const auto* data = reply.toRawUTF8();
    auto left = reply.getNumBytesAsUTF8();

    while (left > 0)
    {
        // MSG_NOSIGNAL turns a write to a closed connection into an error, where the default
        // signal would end the process. Partial writes continue behind what was sent.
        const auto sent = ::send (connection, data, left, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        data += sent;
        left -= (size_t) sent;
    }

    return true;
}

void PartnerLoginManager::handleRequest (int connection, const juce::String& text, bool& tokenSent)
{
    const auto request = parseRequest (text);

    if (request.method != "GET")
        return;

    juce::String expectedState, expectedNonce;

    {
        // Copies are taken so that the lock is free again before makePage, which locks it through
        // getNonce.
        const std::lock_guard<std::mutex> sl (lock);
        expectedState = state;
        expectedNonce = nonce;
    }

    if (request.path == "/" && request.query.containsKey ("code"))
    {
        // One code is dealt with at a time: until rejectCode clears the flag, even a code with the
        // right state is dropped without an answer.
        if (codeHandled || request.query["state"] != expectedState || request.query["code"].isEmpty())
            return;

        {
            const std::lock_guard<std::mutex> sl (lock);

            if (codesTaken >= maxCodes)
                return;

            ++codesTaken;
            code = request.query["code"];
        }

        // Set before the page goes out, since its polls are refused without the flag, and before
        // the change message, so that a rejectCode prompted by that message is not overwritten.
        codeHandled = true;
        send (connection, htmlHeader + makePage());
        sendChangeMessage();
        return;
    }

    if (request.path == "/sso-token")
    {
        // A browser puts the host name of the address it opened into Host. A page reached under
        // another name that leads to this machine therefore fails here, even on the right port.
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

        // Only a complete write ends the listener. If it fails, tokenSent stays false and a later
        // poll can still fetch the token.
        tokenSent = send (connection, juce::String (jsonHeader) + "{\"token\":\"" + escapeJson (tokenNow) + "\"}");
    }
}

//==============================================================================
juce::String PartnerLoginManager::makePage() const
{
    const auto site = AccountSettings::getAccountSiteAddress();

    // The script asks again after 500 ms while the token is pending, and after 1000 ms when the
    // request fails, as it does when the listener closes without an answer. With an empty site
    // address it shows a closing message instead of moving on.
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
