#include "framework/hosting/PluginListWindow.h"

#include "framework/state/SupportFolders.h"

namespace
{
    // The style sheet's palette colours for the window's background and title text.
    constexpr int paletteBackgroundColourId = 10000;
    constexpr int paletteTextColourId = 10005;

    juce::Component::SafePointer<PluginListWindow>& openWindow()
    {
        static juce::Component::SafePointer<PluginListWindow> window;
        return window;
    }
}

//==============================================================================
PluginListWindow::PluginListWindow (std::shared_ptr<void> keepAlive,
                                    juce::AudioPluginFormatManager& formats,
                                    juce::KnownPluginList& list)
    : DocumentWindow ("Available Plugins",
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      sharedData (std::move (keepAlive))
{
    getDeadMansPedalFile().getParentDirectory().createDirectory();

    auto* component = new juce::PluginListComponent (formats, list, getDeadMansPedalFile(), nullptr, true);
    setContentOwned (component, true);

    // Placed before it is shown: a window shown first opens at the top left of the screen, over
    // whatever is there, then jumps (and on Linux becoming always-on-top re-creates a shown
    // window, so it would appear there twice).
    setAlwaysOnTop (true);
    centreWithSize (getWidth() + 20, getHeight() + 20);
    setTitleBarHeight (20);
    setTitleBarButtonsRequired (DocumentWindow::closeButton, false);

    // The product's look-and-feel defines the palette; JUCE's default one does not.
    auto& palette = component->getLookAndFeel();

    if (palette.isColourSpecified (paletteBackgroundColourId))
        setColour (juce::ResizableWindow::backgroundColourId, component->findColour (paletteBackgroundColourId));

    if (palette.isColourSpecified (paletteTextColourId))
        setColour (juce::DocumentWindow::textColourId, component->findColour (paletteTextColourId));

    setVisible (true);
}

PluginListWindow::~PluginListWindow()
{
    clearContentComponent();
}

PluginListWindow* PluginListWindow::showWindow (std::shared_ptr<void> keepAlive,
                                                juce::AudioPluginFormatManager& formats,
                                                juce::KnownPluginList& list)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& window = openWindow();

    if (window != nullptr)
    {
        window->toFront (true);
        return window.getComponent();
    }

    window = new PluginListWindow (std::move (keepAlive), formats, list);
    return window.getComponent();
}

PluginListWindow* PluginListWindow::getOpenWindow()
{
    return openWindow().getComponent();
}

juce::File PluginListWindow::getDeadMansPedalFile()
{
    return supportFolder (SupportArea::settings).getChildFile ("Settings").getChildFile ("RecentlyCrashedPluginsList");
}

void PluginListWindow::closeButtonPressed()
{
    delete this;
}
