#pragma once

#include "gui/browser/SearchBox.h"
#include "gui/look/ColorShiftingComponent.h"
#include "library/BrowserLibrary.h"
#include "library/SearchResults.h"

#include <atomic>
#include <memory>

class InternalPlugin;
class SearchCols;

/** The page that finds presets, packs and audio clips of one processor, locally and in the
    store: "Local" and "Online" toggles and a search box at the top, the result columns below.

    Every result of both searches is merged into one results tree (SearchResults): the local
    search on the thread "Preset Search", the store's replies on the thread "Online Results
    Parser". The page's search request is the current search of the library's web client, which
    the browser's pages share; the page adds and removes only its own requests and replies there
    (its search endpoints for its product), never another owner's.

    Threads: the component, the search request, paging and the processor's preset list are
    touched on the message thread only; the workers post what the page must do there.
*/
class SearchLayout : public ColorShiftingComponent,
                     private juce::ChangeListener,
                     private juce::AsyncUpdater,
                     private juce::Label::Listener,
                     private juce::Button::Listener,
                     private juce::Timer
{
public:
    explicit SearchLayout (InternalPlugin* processor);
    ~SearchLayout() override;

    /** Starts the local and online searches of the current request; a reset empties the results
        first and drops the page's own queued requests and cached replies.
    */
    void startSearch (bool reset);

    /** Sends the current request to the store again (after a pack was picked), dropping the
        page's own earlier search requests and replies first. The results stay.
    */
    void restartOnlineSearch();

    /** Asks the search thread for a local search (on the search thread itself, runs it). */
    void searchLocal();

    /** The store's record of a pack and the library's details, merged into its result pack. */
    void fillPackDetails (const juce::ValueTree& pack);

    /** The record the user last picked (a copy), or an invalid tree. */
    const juce::ValueTree& getFocused() const noexcept         { return focused; }
    void setFocused (const juce::ValueTree& record);

    /** Marks every result with the id as owned and asks the store for it again. Message thread. */
    void markOwned (int id);

    InternalPlugin* getProcessor() const noexcept              { return processor.get(); }
    SearchResults& getResults() noexcept                       { return results; }
    API_Adaptor& getWebClient() const noexcept                 { return library.getWebClient(); }
    SearchCols& getColumns() noexcept                          { return *columns; }
    SearchBox& getSearchBox() noexcept                         { return searchBox; }
    juce::DrawableButton& getLocalButton() noexcept            { return localButton; }
    juce::DrawableButton& getOnlineButton() noexcept           { return onlineButton; }

    SearchResults::Context getContext() const;

    /** True while a local search, a store request or a reply's merge is under way. */
    bool isBusy() const;

    /** What the page says in place of results once its search has ended without any: that the
        web service cannot be reached (when the store was asked) or that nothing matched, each
        with what the user can do. Empty while a search runs or results show.
    */
    juce::String getStatusText() const;

    /** Whether a reply of the web client belongs to this page (one of its search or pack
        endpoints, for its product); search replies only for sendsSearch.
    */
    bool isOwnReply (const juce::URL& url, bool searchesOnly) const;

    /** Merges one store reply (the parser thread's work). Any thread but the message thread. */
    void parseResponseBackground (const API_Adaptor::Response& reply);

    /** A search reply's presets, clips or packs, and its paging (posted). */
    void handleSearchReply (const juce::ValueTree& reply);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    static constexpr int busyIntervalMs = 33;
    static constexpr int pagesFetchedUnasked = 3;

private:
    class SearchThread;
    class OnlineResultsParser;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void handleWebReplies();
    void hidePropertiesBox();
    void dropOwnSearchWork();
    void layOutWhenReady();

    mutable BrowserLibrary library;
    juce::WeakReference<InternalPlugin> processor;
    juce::String productName;
    juce::ValueTree focused;
    SearchResults results;
    SearchBox searchBox;
    juce::DrawableButton localButton { "Local", juce::DrawableButton::ImageFitted },
                         onlineButton { "Online", juce::DrawableButton::ImageFitted };
    std::unique_ptr<SearchCols> columns;
    std::atomic<bool> searchRequested { false };
    std::atomic<int> generation { 0 };
    bool storeUnreachable = false;   // the store's last answer to the page's search was none
    std::unique_ptr<SearchThread> searchThread;
    std::unique_ptr<OnlineResultsParser> parser;
    juce::StringArray handledReplies;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SearchLayout)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
