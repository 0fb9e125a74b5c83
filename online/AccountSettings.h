#pragma once

#include <juce_core/juce_core.h>

/** The addresses and the client id that signing in needs, all empty unless configured.

    They are properties of the "web" settings group file ("Settings/web.settings"):
    "googleClientId" (the OAuth client id of the product's Google sign-in) and
    "accountSiteAddress" (the https address of the account web site, which finishes a Google
    sign-in). Without a client id Google sign-in is not offered a browser.

    Threads: any (read once, then kept; tests may replace them).
*/
class AccountSettings
{
public:
    static juce::String getGoogleClientId();
    static juce::String getAccountSiteAddress();

    /** The address of Google's sign-in page. */
    static constexpr const char* googleAuthAddress = "https://accounts.google.com/o/oauth2/v2/auth";

    static void setGoogleClientId (const juce::String& clientId);
    static void setAccountSiteAddress (const juce::String& address);
};
