#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <vector>

class MySharedData;

/** Google sign-in through the user's browser and a small HTTP listener on this machine.

    startGoogleLogin binds a listening socket to 127.0.0.1 on the first free port of 8080-8085
    and keeps that very socket, then opens Google's sign-in page with a redirect to
    "http://127.0.0.1:<port>", a random `state` made for this sign-in and a PKCE challenge (S256):
    the code verifier behind it stays in this process's memory, and only the exchange of the code
    at the web service sends it, so a code obtained for any other request cannot be exchanged
    here. When Google sends the browser back with a code and the same state, the listener answers
    with a page that polls "/sso-token" with a nonce of its own, and sends a change message: the
    login page exchanges the code and hands the sign-in token over with setSsoToken, or refuses
    the code with rejectCode, which voids the page's nonce and lets the next code in (a code
    another process delivered first cannot lock the real one out). The token goes only to a poll
    carrying the nonce and the listener's own Host; the listener ends two seconds after it went.
    Everything else is closed unanswered. Every local connection is served side by side with its
    own two-second limit, so idle ones never hold the others' answers. The random values come from
    the system's random source only; without it, or without a free port or a configured client
    id, no browser opens and the user is told why.

    Threads: startGoogleLogin, setSsoToken and the destructor on the message thread; the listener
    runs on its own thread ("Partner Login Listener"). The change message arrives on the message
    thread.
*/
class PartnerLoginManager : public juce::Thread,
                            public juce::ChangeBroadcaster,
                            public juce::DeletedAtShutdown
{
public:
    /** firstPort and numPorts: the ports tried, in order. */
    explicit PartnerLoginManager (int firstPort = 8080, int numPorts = 6);
    ~PartnerLoginManager() override;

    /** Starts a new sign-in (ending any earlier one and forgetting its code and token). True
        when the listener runs and the browser was asked to open Google's page.
    */
    bool startGoogleLogin();

    /** Hands over the token that the page's next poll receives. */
    void setSsoToken (const juce::String& newToken);

    /** The code handed over could not be exchanged: it is forgotten, the page's nonce is made
        anew and the next code with this sign-in's state is taken (at most maxCodes in all).
    */
    void rejectCode();

    /** The PKCE code verifier of this sign-in, sent with the code's exchange only. */
    juce::String getCodeVerifier() const;

    /** The S256 challenge of a verifier: base64url (no padding) of its SHA-256. */
    static juce::String challengeFor (const juce::String& verifier);

    /** The authorisation code of this sign-in (empty until it arrived). */
    juce::String getCode() const;

    /** The port the listener is bound to (the first port before any sign-in). */
    int getPort() const noexcept                                { return port; }

    /** The redirect address Google sends the browser back to. */
    juce::String getRedirectAddress() const                     { return "http://127.0.0.1:" + juce::String (port); }

    /** The address of Google's sign-in page for this sign-in. */
    juce::String getAuthorisationAddress() const;

    /** This sign-in's OAuth state and the page's poll nonce (tests). */
    juce::String getState() const;
    juce::String getNonce() const;

    /** The sign-in page of this sign-in. */
    juce::String makePage() const;

    /** Escapes text for a JSON string (without the quotes). */
    static juce::String escapeJson (const juce::String& text);

    /** Size of the largest request read. */
    static constexpr int maxRequestBytes = 4095;

    /** The longest a connection may take to send its request, and how many are served at once
        (the oldest goes when more come).
    */
    static constexpr int requestTimeLimitMs = 2000;
    static constexpr int maxConnections = 32;

    /** How many codes one sign-in takes before it gives up. */
    static constexpr int maxCodes = 4;

private:
    struct Connection;

    void run() override;
    void stopListening();
    bool bindFirstFreePort();
    void acceptWaiting (std::vector<Connection>& open);
    void handleRequest (int connection, const juce::String& text, bool& tokenSent);
    static bool send (int connection, const juce::String& reply);

    std::shared_ptr<MySharedData> shared;
    const int firstPort, numPorts;
    std::atomic<int> port;
    std::atomic<bool> codeHandled { false };

    mutable std::mutex lock;     // code, token, state, nonce, verifier, codesTaken
    juce::String code, token, state, nonce, verifier;
    int codesTaken = 0;

    std::unique_ptr<juce::StreamingSocket> socket;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartnerLoginManager)
};
