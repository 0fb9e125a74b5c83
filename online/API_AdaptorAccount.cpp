/*
 * Gathers the fields for account, usage, update and crash-report calls and sends them to the
 * service in one of two ways. postForTree blocks the calling thread until the reply is in and
 * hands it back as a tree, while addRequest queues an address built by endpointWith and the caller
 * gets no answer from it. The account's email and id come from accountCopy, the locked copy that
 * other threads may read. Two flags shared by the whole process hold the session start and the
 * crash log to one request a run.
 */
#include "online/API_Adaptor.h"

#include "framework/state/Notifications.h"
#include "framework/state/SupportFolders.h"
#include "online/JsonToJuceReader.h"

// The account, usage, update and crash-report requests of the web client.

namespace
{
    // Shared by every client in the process, so a second API_Adaptor neither starts a second
    // session nor sends the crash log again.
    std::atomic<bool> sessionStarted { false }, crashLogHandled { false };

    const juce::String crashLogTag ("crashLog");
}

//==============================================================================
juce::String API_Adaptor::getOperatingSystemField()
{
    // The bits are those of the system, not of the program: a 32-bit build on 64-bit Windows still
    // reports " (64)".
    return juce::SystemStats::getOperatingSystemName()
         + (juce::SystemStats::isOperatingSystem64Bit() ? " (64)" : " (32)");
}

juce::String API_Adaptor::getRegionField()
{
    return juce::SystemStats::getUserRegion() + " " + juce::SystemStats::getDisplayLanguage();
}

juce::File API_Adaptor::getCrashLogFile()
{
    return supportFolder (SupportArea::content).getChildFile ("crashLog");
}

juce::String API_Adaptor::accountEmail() const
{
    return accountCopy.getEmail();
}

int API_Adaptor::accountId() const
{
    return accountCopy.getId();
}

// The fields go into the address itself, one withParameter each; withParameter returns a changed
// copy, so its result has to be assigned back.
juce::URL API_Adaptor::endpointWith (const juce::String& path, const juce::StringPairArray& fields) const
{
    juce::URL url (getBaseAddress() + path);

    for (int i = 0; i < fields.size(); ++i)
        url = url.withParameter (fields.getAllKeys()[i], fields.getAllValues()[i]);

    return url;
}

juce::ValueTree API_Adaptor::postForTree (const juce::String& path, const juce::StringPairArray& fields,
                                          const juce::Array<WebTransport::FilePart>& files, int timeoutMs,
                                          const juce::Identifier& treeType, bool* connected,
                                          juce::int64 maxReplyBytes)
{
    WebTransport::Request request;
    request.address = getBaseAddress() + path;
    request.fields = fields;
    request.files = files;
    request.timeoutMs = timeoutMs;
    request.maxReplyBytes = maxReplyBytes;

    const auto reply = WebTransport::post (request, &transfersCancelled);

    // A reply with no text counts as not connected, so a caller can tell an empty answer from a
    // tree that merely holds no properties.
    if (connected != nullptr)
        *connected = reply.connected && reply.text.isNotEmpty();

    // The tree is valid before anything is parsed, so isValid() tells a caller nothing about
    // success; look for an expected property or use connected.
    juce::ValueTree tree (treeType);
    JsonToJuceReader reader;
    reader.parse (reply.text, tree, &stopping);
    return tree;
}

//==============================================================================
juce::ValueTree API_Adaptor::login (const juce::String& email, const juce::String& password, bool* connected)
{
    juce::StringPairArray fields;
    fields.set ("email", email);
    fields.set ("password", password);
    return postForTree ("customer/login/", fields, {}, 8000, "response", connected);
}

juce::ValueTree API_Adaptor::registerAccount (const juce::String& email, const juce::String& userName,
                                              const juce::String& password, bool* connected)
{
    juce::StringPairArray fields;
    fields.set ("email", email);
    fields.set ("password", password);
    fields.set ("user_name", userName);
    return postForTree ("customer/register/", fields, {}, 6000, "response", connected);
}

juce::ValueTree API_Adaptor::googleLogin (const juce::String& code, const juce::String& redirectAddress,
                                          const juce::String& codeVerifier)
{
    juce::StringPairArray fields;
    fields.set ("code", code);
    fields.set ("redirect_uri", redirectAddress);

    if (codeVerifier.isNotEmpty())
        fields.set ("code_verifier", codeVerifier);
    return postForTree ("customer/google_login/", fields, {}, 8000, "tree");
}

juce::ValueTree API_Adaptor::getUserInfoById (int userId, bool synchronous)
{
    // Ids start at 1 here; this also stops the -1 that accountId() gives when there is no account.
    if (userId <= 0)
        return {};

    juce::StringPairArray fields;
    fields.set ("user_id", juce::String (userId));

    if (synchronous)
        return postForTree ("registration/get_user_info/", fields, {}, 5000, "userData");

    // The queued form returns an invalid tree; the reply does not come back to this caller.
    addRequest (endpointWith ("registration/get_user_info/", fields), formPost, {});
    return {};
}

juce::ValueTree API_Adaptor::getUserInfoByEmail (const juce::String& email, bool synchronous)
{
    juce::StringPairArray fields;
    fields.set ("user_email", email);

    if (synchronous)
        return postForTree ("registration/get_user_info/", fields, {}, 6000, "userData");

    addRequest (endpointWith ("registration/get_user_info/", fields), formPost, {});
    return {};
}

void API_Adaptor::setUserInfo (const juce::ValueTree& profile)
{
    juce::StringPairArray fields;
    fields.set ("user_email", accountEmail());

    // Empty values are left out, so this call never blanks a field; a profile property called
    // user_email replaces the account's email set above.
    for (int i = 0; i < profile.getNumProperties(); ++i)
    {
        const auto name = profile.getPropertyName (i);

        if (const auto text = profile[name].toString(); text.isNotEmpty())
            fields.set (name.toString(), text);
    }

    postForTree ("registration/set_user_info/", fields, {}, 3000, "response");
}

void API_Adaptor::uploadProfileImage (const juce::String& imagePath)
{
    const auto email = accountEmail();
    juce::StringPairArray fields;
    fields.set ("user_email", email.isNotEmpty() ? email : juce::String ("none"));

    bool connected = false;
    const auto reply = postForTree ("registration/upload_profile_image/", fields,
                                    { { "profile_image", juce::File (imagePath), "image/jpeg" } },
                                    10000, "response", &connected);

    // No reply at all is a connection error, not an updated profile.
    if (! connected)
    {
        showNotification ("connection error");
        sendErrorEmail ("ERROR", "connection error trying to upload profile image");
    }
    else if (reply.hasProperty ("errorMessage"))
    {
        const auto message = reply["errorMessage"].toString();
        showNotification (message);
        sendErrorEmail ("ERROR", "connection error " + message);
    }
    else
    {
        showNotification ("Profile Updated");
    }
}

void API_Adaptor::startSession (const juce::String& productName, float version)
{
    // exchange sets the flag and reads its old value in one step, so of two threads calling
    // together only one goes on.
    if (sessionStarted.exchange (true))
        return;

    juce::StringPairArray fields;
    fields.set ("user_email", accountEmail());
    fields.set ("product_name", productName);
    // Two decimals at all times: 1.5 is sent as "1.50".
    fields.set ("version", juce::String (version, 2));
    fields.set ("OS", getOperatingSystemField());
    fields.set ("region", getRegionField());
    addRequest (endpointWith ("usage/start_session/", fields), formPost, {});
}

bool API_Adaptor::hasSessionStarted() noexcept
{
    // True from the moment startSession sets the flag, before the request has been queued or
    // answered.
    return sessionStarted.load();
}

void API_Adaptor::getAllCurrentVersions()
{
    juce::StringPairArray fields;
    fields.set ("OS", getOperatingSystemField());
    addRequest (endpointWith ("updates/get_all_current_versions/", fields), formPost, {});
}

void API_Adaptor::sendCrashLog()
{
    const auto file = getCrashLogFile();

    // The file is looked for first: without one the flag stays false, and a later call in the same
    // run can still send a log.
    if (! file.existsAsFile() || crashLogHandled.exchange (true))
        return;

    const auto email = accountEmail();
    juce::StringPairArray fields;
    fields.set ("product_name", "API");
    fields.set ("version", "1");
    fields.set ("OS", getOperatingSystemField());
    // With no account the report still carries an email field, filled with the same placeholder
    // that addEmailIfSignedIn refuses to send.
    fields.set ("user_email", email.isNotEmpty() ? email : juce::String (placeholderEmail));

    // Through the queue: the start-up never waits for it, and the file goes only once the
    // service has answered (a client that goes first leaves it for the next start).
    addRequest (endpointWith ("crashlogs/report_crash/", fields), upload, crashLogTag,
                { { "crash_file", file, "text/plain" } });
}

void API_Adaptor::sendErrorEmail (const juce::String& subject, const juce::String& message)
{
    juce::StringPairArray fields;
    fields.set ("subject", subject);
    fields.set ("message", message);
    // Queued, so uploadProfileImage can report its own connection error without a second wait.
    addRequest (endpointWith ("send_error_email/", fields), formPost, {});
}
