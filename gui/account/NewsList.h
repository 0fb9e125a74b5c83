#pragma once

#include "gui/look/ColorShiftingComponent.h"
#include "online/API_Adaptor.h"

#include <functional>

class ImageBox;

/** The account page's news: one item per entry of the web service's news reply, each with a
    picture, a headline, a short text and, when the entry names one, an action button.

    The list asks for the news once, when it is made, through a web client of its own, and builds
    its items from the oldest cached news reply whenever that client tells of a change. Without
    items it says why: the news is loading, the web service cannot be reached, or it has no news. Rows are
    width / 2.5 high; the list grows to hold them and never shrinks by itself.

    An action opens only https addresses. One that ends in ".zip" (exactly so, in lower case) is
    a content pack: it goes to the content library's checked download and install, but only from
    the web service's own host and with the entry's "sha256" (64 hex digits), which the pack must
    match; otherwise it is refused with "Install Failed". Any other https address goes to the
    browser launcher. Anything else does nothing.

    Threads: message thread only; the request runs on the web client's worker.
*/
class NewsList : public ColorShiftingComponent,
                 private juce::ChangeListener
{
public:
    /** Opens an address in the system browser; false when it could not. */
    using BrowserLauncher = std::function<bool (const juce::URL&)>;

    /** Asks for the news at once. Without a launcher, browser actions do nothing. */
    explicit NewsList (BrowserLauncher launcher = {});
    ~NewsList() override;

    class NewsItem;

    int getNumItems() const noexcept                           { return items.size(); }
    NewsItem* getItem (int index) const noexcept               { return items[index]; }

    API_Adaptor& getWebClient() noexcept                       { return adaptor; }

    /** What the list says in place of items: while the news loads, when the web service cannot
        be reached (with what the user can do), or when it has no news; empty while items show.
    */
    juce::String getStatusText() const;

    /** What an entry's action address leads to. */
    enum class Action { nothing, installPack, openBrowser };
    static Action actionFor (const juce::String& address);

    /** Runs an entry's action address (see the class comment); sha256 is the entry's checksum
        of a pack.
    */
    void runAction (const juce::String& address, const juce::String& sha256 = {});

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* newsPath = "marketing/get_news/";

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void rebuild (const juce::ValueTree& reply);

    API_Adaptor adaptor;
    juce::OwnedArray<NewsItem> items;
    BrowserLauncher launcher;
    juce::uint32 shownStamp = 0;
    juce::String shownText;
    bool showsReply = false;

    enum class Status { loading, unreachable, noNews };
    Status status = Status::loading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};

//==============================================================================
/** One news entry: its picture on the left, headline and body on the right, and its action
    button at the bottom right while the entry's "action" text is not empty.
*/
class NewsList::NewsItem : public ColorShiftingComponent,
                           private juce::Button::Listener
{
public:
    NewsItem (NewsList& owner, const juce::ValueTree& entry);
    ~NewsItem() override;

    const juce::ValueTree& getEntry() const noexcept           { return entry; }
    juce::TextButton& getActionButton() noexcept               { return actionButton; }
    ImageBox& getImageBox() noexcept                           { return *image; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void updateActionButton();

    NewsList& owner;
    juce::ValueTree entry;
    std::unique_ptr<ImageBox> image;
    juce::TextButton actionButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
};
