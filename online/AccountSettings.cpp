/*
 * Holds two sign-in settings in one process-wide object, filled from the settings file on first
 * use and guarded by its mutex afterwards. The getters return copies made under the lock, and the
 * setters change memory only, so the file keeps its old values.
 */
#include "online/AccountSettings.h"

#include "framework/state/MySharedData.h"
#include "framework/state/SettingsGroups.h"

#include <mutex>

namespace
{
    struct Values
    {
        Values()
        {
            const auto settings = SettingsGroups::readFileOrMoveAside (MySharedData::getSettingsFolder().getChildFile ("web.settings"));
            clientId = settings.getProperty ("googleClientId").toString().trim();
            const auto site = settings.getProperty ("accountSiteAddress").toString().trim();

            if (site.startsWith ("https://"))
                siteAddress = site.trimCharactersAtEnd ("/");
        }

        std::mutex lock;
        juce::String clientId, siteAddress;
    };

    Values& values()
    {
        // C++ builds a local static once even when threads race here, so the file is read a single
        // time.
        static Values instance;
        return instance;
    }
}

juce::String AccountSettings::getGoogleClientId()
{
    const std::lock_guard<std::mutex> sl (values().lock);
    return values().clientId;
}

juce::String AccountSettings::getAccountSiteAddress()
{
    const std::lock_guard<std::mutex> sl (values().lock);
    return values().siteAddress;
}

void AccountSettings::setGoogleClientId (const juce::String& clientId)
{
    const std::lock_guard<std::mutex> sl (values().lock);
    values().clientId = clientId;
}

void AccountSettings::setAccountSiteAddress (const juce::String& address)
{
    const std::lock_guard<std::mutex> sl (values().lock);
    values().siteAddress = address.trimCharactersAtEnd ("/");
}
