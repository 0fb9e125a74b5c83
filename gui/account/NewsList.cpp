/*
 * Fetches the news when it is built and shows one item for each entry of the reply, or a status
 * text while there are none. The adaptor's change message leads to changeListenerCallback, which
 * picks the news reply, sets the status and rebuilds the items. A click on an item's button goes
 * back to the list's runAction, which decides from the address whether to install a pack, open the
 * browser or do nothing.
 */
#include "gui/account/NewsList.h"

#include "framework/state/Notifications.h"
#include "gui/browser/ImageBox.h"
#include "gui/look/StyleSheet.h"
#include "library/BrowserLibrary.h"
#include "library/LibraryManager.h"

namespace
{
    bool isHttpsAddress (const juce::String& address)
    {
        if (address.isEmpty() || address.containsAnyOf (" \t\r\n\"'\\<>`"))
            return false;

        const juce::URL url (address);
        return url.getScheme() == "https" && address.startsWith ("https://") && url.getDomain().isNotEmpty();
    }

    // Accepts either case and surrounding spaces; runAction trims and lowers the text again before
    // handing it on.
    bool isSha256 (const juce::String& text)
    {
        const auto hex = text.trim();
        return hex.length() == 64 && hex.containsOnly ("0123456789abcdefABCDEF");
    }
}

//==============================================================================
NewsList::NewsList (BrowserLauncher launcherToUse)
    : launcher (std::move (launcherToUse))
{
    setOpaque (true);
    // Registered before the request is sent, so that its change message finds a listener.
    adaptor.addChangeListener (this);
    adaptor.sendRequest (juce::URL (API_Adaptor::getBaseAddress() + newsPath)
                             .withParameter ("OS", API_Adaptor::getOperatingSystemField()),
                         false);
}

NewsList::~NewsList()
{
    // No reply may start a rebuild from here on. The items hold a reference to this list, so they
    // are deleted while it still exists.
    adaptor.removeChangeListener (this);
    removeAllChildren();
    items.clear();
}

//==============================================================================
NewsList::Action NewsList::actionFor (const juce::String& address)
{
    if (! isHttpsAddress (address))
        return Action::nothing;

    return address.endsWith (".zip") ? Action::installPack : Action::openBrowser;
}

void NewsList::runAction (const juce::String& address, const juce::String& sha256)
{
    switch (actionFor (address))
    {
        case Action::installPack:
            // Like every pack: from the service's own host, and only with the checksum it must match.
            if (! API_Adaptor::isServiceLink (address) || ! isSha256 (sha256))
                showNotification ("Install Failed");
            else if (auto* library = BrowserLibrary::getManager())
                library->downloadFile (juce::URL (address), sha256.trim().toLowerCase());
            break;

        case Action::openBrowser:
            if (launcher != nullptr)
                launcher (juce::URL (address));   // a failed launch is not reported
            break;

        case Action::nothing:
            break;
    }
}

//==============================================================================
void NewsList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (adaptor.getResponses().size() > 9)
        adaptor.removeOldResponses();

    // The first news reply found decides, as both ways through the loop's end return; other
    // replies are passed over.
    for (const auto& reply : adaptor.getResponses())   // oldest first
    {
        if (! reply.url.toString (false).contains ("marketing/get_news"))
            continue;

        // The same reply again: the items already show it.
        if (showsReply && reply.timeStamp == shownStamp && reply.text == shownText)
            return;

        // Remembered so that a further change message for the same reply does not throw away the
        // items and their images.
        showsReply = true;
        shownStamp = reply.timeStamp;
        shownText = reply.text;
        // For a reply with text, noNews is only provisional: getStatusText ignores the status as
        // soon as rebuild has made an item.
        status = reply.text.trim().isEmpty() ? Status::unreachable : Status::noNews;   // nothing came back: no connection
        rebuild (reply.tree);
        return;
    }

    // The request ended with no reply kept at all.
    if (! showsReply && ! adaptor.isThreadRunning() && adaptor.getNumQueuedRequests() == 0)
    {
        status = Status::unreachable;
        repaint();
    }
}

// The old items are taken out of the component before they are deleted. A reply without children
// leaves the list empty, and the repaint then shows the status text.
void NewsList::rebuild (const juce::ValueTree& reply)
{
    removeAllChildren();
    items.clear();

    for (const auto& entry : reply)
        addAndMakeVisible (items.add (new NewsItem (*this, entry)));

    resized();
    repaint();
}

juce::String NewsList::getStatusText() const
{
    if (! items.isEmpty())
        return {};

    switch (status)
    {
        case Status::unreachable:
            return "No news: the program cannot reach the web service.\n"
                   "Check the internet connection and open this page again.";
        case Status::noNews:
            return "There is no news at the moment.";
        case Status::loading:
        default:
            return "Loading the news...";
    }
}

//==============================================================================
void NewsList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));

    if (const auto text = getStatusText(); text.isNotEmpty())
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (text, getLocalBounds().withHeight (juce::jmin (getHeight(), 160)).reduced (20, 10),
                          juce::Justification::centred, 4);
    }
}

// Rows follow the width: at 500 a row is 200, so the second item starts at 202, is 198 high and
// ends at 400.
void NewsList::resized()
{
    if (items.isEmpty())
        return;

    const auto width = getWidth();
    const auto row = (float) width / 2.5f;

    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (2, (int) ((float) i * row + 2.0f), width - 14, (int) (row - 2.0f));

    const auto needed = items.getLast()->getBottom() + 4;

    // Two such items need 404 pixels. setSize calls resized() again, but the width is the same and
    // the height now suffices, so it ends there. The list only grows here.
    if (getHeight() < needed)
        setSize (width, needed);
}

//==============================================================================
NewsList::NewsItem::NewsItem (NewsList& ownerList, const juce::ValueTree& entryToShow)
    : owner (ownerList), entry (entryToShow), image (std::make_unique<ImageBox>())
{
    addAndMakeVisible (*image);

    if (entry.hasProperty ("news_image"))
        image->setImage (entry["news_image"].toString());

    actionButton.addListener (this);
    // Added hidden; updateActionButton shows it only when the entry names an action.
    addChildComponent (actionButton);
    updateActionButton();
}

NewsList::NewsItem::~NewsItem()
{
    actionButton.removeListener (this);
}

void NewsList::NewsItem::updateActionButton()
{
    const auto action = entry["action"].toString();
    actionButton.setButtonText (action);
    actionButton.setVisible (action.isNotEmpty());
}

void NewsList::NewsItem::buttonClicked (juce::Button*)
{
    owner.runAction (entry["action_url"].toString(), entry["sha256"].toString());
}

void NewsList::NewsItem::paint (juce::Graphics& g)
{
    shiftColoursFromParent();

    const auto area = getLocalBounds().toFloat();
    const auto panel = findColour (StyleSheet::secondaryFillColourId);
    g.setColour (panel);
    g.fillRoundedRectangle (area.reduced (1.0f), 4.0f);

    const juce::ColourGradient rim (panel.withMultipliedBrightness (1.35f), area.getWidth() * 0.2f, area.getHeight() * 0.2f,
                                    panel.withMultipliedBrightness (0.75f), area.getWidth() * 0.9f, area.getHeight() * 0.9f, true);
    g.setGradientFill (rim);
    g.drawRoundedRectangle (area.reduced (1.5f), 4.0f, 1.5f);

    // The image takes a square at the left and the text the rest. An item of 486 x 198 has its
    // text at x = 206 with a width of 264, the headline in the top third and the body below it.
    const auto h = getHeight();
    const auto x = h + 8;
    const auto w = getWidth() - h - 24;

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (15.0f));
    g.drawText (entry["headline"].toString(), x, 4, w, h / 3 - 4, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (12.5f));
    g.drawFittedText (entry["body"].toString(), x, h / 3 + 4, w, 2 * h / 3 - 8, juce::Justification::topLeft, 5);
}

void NewsList::NewsItem::resized()
{
    const auto h = getHeight();
    // Limited to 0, since an item lower than 16 pixels would give a negative size.
    image->setBounds (8, 8, juce::jmax (0, h - 16), juce::jmax (0, h - 16));
    actionButton.setBounds (getWidth() - 110, getHeight() - 30, 100, 25);
}
