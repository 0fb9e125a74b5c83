/*
 * Describes two plug-in commands and carries them out through callbacks passed in by the caller,
 * so nothing here needs to know the window or the browser.
 */
#include "framework/hosting/PluginListCommands.h"

namespace PluginListCommands
{
    juce::URL getProductsPage()
    {
        return juce::URL ("https://www.tarnwick.invalid/products/");
    }

    void getAllCommands (juce::Array<juce::CommandID>& commands)
    {
        commands.add (managePlugins);
        commands.add (downloadPlugins);
    }

    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info)
    {
        // The flags value 0 leaves both commands enabled and unticked.
        if (commandId == managePlugins)
            info.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
        else if (commandId == downloadPlugins)
            info.setInfo ("Download Plugins", {}, "General", 0);
    }

    bool perform (juce::CommandID commandId,
                  const std::function<void()>& showPluginList,
                  const std::function<void (const juce::URL&)>& openInBrowser)
    {
        if (commandId == managePlugins)
        {
            // An empty callback is skipped, yet the command still counts as handled, so the caller
            // does not pass it on.
            if (showPluginList != nullptr)
                showPluginList();

            return true;
        }

        if (commandId == downloadPlugins)
        {
            if (openInBrowser != nullptr)
                openInBrowser (getProductsPage());

            return true;
        }

        return false;
    }
}
