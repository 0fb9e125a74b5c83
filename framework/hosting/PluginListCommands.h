#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The shared object's application commands for plug-ins: 204 "Manage Plugins" opens the plug-in
    list window, 208 "Download Plugins" opens the maker's products page in the default browser.
    The shared object (the command target) forwards its command calls here.
*/
namespace PluginListCommands
{
    enum CommandIds
    {
        managePlugins   = 204,
        downloadPlugins = 208
    };

    /** The maker's products page. */
    juce::URL getProductsPage();

    /** Appends 204 and 208. */
    void getAllCommands (juce::Array<juce::CommandID>& commands);

    /** Fills in 204 and 208; other ids leave info untouched. */
    void getCommandInfo (juce::CommandID commandId, juce::ApplicationCommandInfo& info);

    /** Performs 204 (showPluginList) or 208 (openInBrowser with the products page) and returns
        true; any other id does nothing and returns false.
    */
    bool perform (juce::CommandID commandId,
                  const std::function<void()>& showPluginList,
                  const std::function<void (const juce::URL&)>& openInBrowser
                      = [] (const juce::URL& url) { url.launchInDefaultBrowser(); });
}
