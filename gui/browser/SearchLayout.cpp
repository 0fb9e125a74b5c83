/*
 * Runs the search page: it keeps the web client's current search in step with the box and buttons,
 * starts the local and online searches, and merges both into one set of results. Local matches
 * come from a search thread; store replies arrive as change messages on the message thread, are
 * filtered there and queued to a parser thread that merges them. A generation number ties each
 * queued reply to the search it was queued for, so starting a new search makes waiting ones void.
 * Results then notify the columns, and a timer runs while work is pending to restart idle workers
 * and animate the busy arc. Edits to the search and its paging go through the message thread, and
 * the destructor stops both workers before the members they use are released.
 */
#include "gui/browser/SearchLayout.h"

#include "core/threads/ThreadStopping.h"
#include "framework/processor/InternalPlugin.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/SearchCols.h"
#include "gui/look/StyleSheet.h"
#include "library/LocalSearch.h"

namespace
{
    const juce::StringArray presetSearchEndpoints { "presets/get_presets/", "presets/search_packs/" },
                            clipSearchEndpoints { "audioclip/search_audio/", "clip/search_packs/" };

    // An absent parameter and an empty one both return an empty string; the optional flag tells
    // them apart, which the product checks need.
    juce::String parameterOf (const juce::URL& url, const juce::String& name, bool* present = nullptr)
    {
        const auto i = url.getParameterNames().indexOf (name);

        if (present != nullptr)
            *present = i >= 0;

        return i >= 0 ? url.getParameterValues()[i] : juce::String();
    }

    // Gives the part of the address after the service's base, without parameters. An address
    // elsewhere, or no base set, gives an empty string, which matches none of the endpoints.
    juce::String endpointOf (const juce::URL& url)
    {
        const auto base = API_Adaptor::getBaseAddress();
        const auto address = url.toString (false);
        return base.isNotEmpty() && address.startsWith (base) ? address.substring (base.length()) : juce::String();
    }

    void setIcons (juce::DrawableButton& button, int normalSlot, int onSlot)
    {
        auto* sheet = StyleSheet::getDefault();

        if (sheet == nullptr)
            return;

        // Works on copies, because the accent colour set below would otherwise change the style
        // sheet's own icon. The button makes its own copies too, so these may go at the end of the
        // function.
        auto normal = sheet->getIcon (normalSlot).createCopy();
        auto on = sheet->getIcon (onSlot).createCopy();

        if (auto* path = dynamic_cast<juce::DrawablePath*> (on.get()))
            path->setStrokeFill (juce::FillType (sheet->findColour (StyleSheet::accentColourId)));

        button.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }
}

//==============================================================================
class SearchLayout::SearchThread : public juce::Thread
{
public:
    explicit SearchThread (SearchLayout& p) : juce::Thread ("Preset Search"), page (p) {}

    // Taking the request and clearing the flag is one atomic step. A request made during
    // searchLocal sets the flag again, which both ends that search and makes this loop run once
    // more.
    void run() override
    {
        // A request made while a search runs stops it; the newest request then runs.
        while (! threadShouldExit() && page.searchRequested.exchange (false))
            page.searchLocal();
    }

private:
    SearchLayout& page;
};

//==============================================================================
class SearchLayout::OnlineResultsParser : public juce::Thread
{
public:
    explicit OnlineResultsParser (SearchLayout& p) : juce::Thread ("Online Results Parser"), page (p) {}

    // The generation is stored with the reply so that run can tell later whether it is still
    // wanted. If the thread is just finishing, the reply stays queued and the page's timer starts
    // the thread again.
    void add (const API_Adaptor::Response& reply, int generation)
    {
        {
            const juce::ScopedLock sl (queueLock);
            queue.add ({ reply, generation });
        }

        if (! isThreadRunning())
            startThread();
    }

    void clear()
    {
        const juce::ScopedLock sl (queueLock);
        queue.clear();
    }

    bool hasWaiting() const
    {
        const juce::ScopedLock sl (queueLock);
        return ! queue.isEmpty();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            std::pair<API_Adaptor::Response, int> next;
            {
                // The lock is held only while the oldest reply is taken out, not while it is
                // parsed, so the message thread can add or clear without waiting for a merge.
                const juce::ScopedLock sl (queueLock);

                if (queue.isEmpty())
                    return;

                next = queue.removeAndReturn (0);
            }

            // A reply queued under generation 4 is dropped here once a new search has raised the
            // page's number to 5.
            if (next.second == page.generation.load())
                page.parseResponseBackground (next.first);
        }
    }

private:
    SearchLayout& page;
    juce::CriticalSection queueLock;
    juce::Array<std::pair<API_Adaptor::Response, int>> queue;
};

//==============================================================================
SearchLayout::SearchLayout (InternalPlugin* processorToServe)
    : processor (processorToServe),
      productName (processorToServe != nullptr ? processorToServe->getName() : juce::String())
{
    setName ("search layout");

    // The page's weak-reference master is made here, on the message thread: the parser thread
    // takes references to it later.
    const juce::WeakReference<SearchLayout> self (this);

    searchBox.addListener (this);

    setIcons (localButton, 19, 19);
    setIcons (onlineButton, 56, 56);
    localButton.setTooltip ("Search local");
    onlineButton.setTooltip ("Search online");

    for (auto* b : { &localButton, &onlineButton })
    {
        // Clicking toggles each button by itself, so local and online can be on together, and both
        // start on.
        b->setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        b->setClickingTogglesState (true);
        b->setToggleState (true, juce::dontSendNotification);
        b->addListener (this);
        b->setColour (StyleSheet::strokeColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (b);
    }

    columns = std::make_unique<SearchCols> (*this);
    searchThread = std::make_unique<SearchThread> (*this);
    parser = std::make_unique<OnlineResultsParser> (*this);
    setColour (StyleSheet::trackBackgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (*columns);

    // Set only after the columns exist. The workers may trigger this from their own threads, which
    // is fine because resultsChanged merely schedules an update.
    results.onChange = [this] { columns->resultsChanged(); };
    results.onClipPackWithoutProducer = [this] (const juce::ValueTree& pack)
    {
        // The id is preferred and the name is the fallback; a pack with neither is not asked
        // about.
        const auto id = (int) pack.getProperty ("id", -1);

        if (id != -1)
            getWebClient().getClipPackInfo (id);
        else if (pack["name"].toString().isNotEmpty())
            getWebClient().getClipPackInfoByName (pack["name"].toString());
    };

    // The sample player searches clips (kind 0) and every other product searches presets (kind 2).
    // The whole query is reset first, so nothing of an earlier page's search remains in it.
    const auto kind = productName == BrowserLibrary::samplePlayer ? 0 : 2;
    getWebClient().editCurrentSearch ([this, kind] (API_Adaptor::SearchQuery& q)
    {
        q = {};
        q.platform = productName;
        q.kind = kind;
    });

    addAndMakeVisible (searchBox);
    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);

    startSearch (true);

    getWebClient().addChangeListener (this);

    if (auto* p = processor.get())
        p->addChangeListener (this);

    if (auto* broadcaster = BrowserLibrary::getBroadcaster())
        broadcaster->addChangeListener (this);
}

SearchLayout::~SearchLayout()
{
    // The timer and listeners go first, since their callbacks could start the workers again while
    // they are being stopped.
    stopTimer();

    if (auto* broadcaster = BrowserLibrary::getBroadcaster())
        broadcaster->removeChangeListener (this);

    getWebClient().removeChangeListener (this);

    if (auto* p = processor.get())
        p->removeChangeListener (this);

    // Both workers stop cooperatively: the local search sees the request flag, the parser the
    // exit flag between replies and the merge between batches.
    // They are waited for, never killed: a killed thread keeps the locks it holds.
    ThreadStopping::stopAndWait (*parser, [this] { parser->clear(); ++generation; });
    ThreadStopping::stopAndWait (*searchThread, [this] { searchRequested = true; });

    // The callbacks are cleared only after both workers have ended, because merging results on a
    // worker may call them.
    results.onChange = nullptr;
    results.onClipPackWithoutProducer = nullptr;
    cancelPendingUpdate();
    // Turns null the weak references held by paging callbacks still in the message queue, so that
    // they return without touching this page. It comes after the parser has ended, as that thread
    // creates such references.
    masterReference.clear();
}

//==============================================================================
SearchResults::Context SearchLayout::getContext() const
{
    return { productName, getWebClient().getCurrentSearch().kind };
}

bool SearchLayout::isBusy() const
{
    // Counts accepted work as well as running threads: a queued reply or a raised request flag
    // with no thread running still counts, which keeps the timer alive until it has started the
    // worker.
    return searchThread->isThreadRunning() || parser->isThreadRunning() || parser->hasWaiting()
        || searchRequested.load() || getWebClient().isThreadRunning();
}

void SearchLayout::startSearch (bool reset)
{
    auto& client = getWebClient();

    if (reset)
    {
        // A local search of the old words stops before the results are cleared (it asks again
        // under the results' lock), so none of its matches lands among the new words' results.
        if (searchThread->isThreadRunning())
            searchRequested = true;

        // The number is raised before the queue is cleared, so a reply the parser is taking out at
        // this moment already fails its check. The results are emptied after that, and the
        // columns, the focus and the properties box follow, as they show records of the old
        // search.
        ++generation;
        parser->clear();
        dropOwnSearchWork();
        results.clear();
        columns->clearAll();
        focused = {};
        hidePropertiesBox();
    }

    // Both searches below use this one snapshot of the query.
    const auto query = client.getCurrentSearch();

    if (query.local)
        searchLocal();

    if (query.online)
    {
        storeUnreachable = API_Adaptor::getBaseAddress().isEmpty();   // no service set: no request leaves
        client.search (query, false);
    }

    layOutWhenReady();
    startTimer (busyIntervalMs);
}

// Replaces only the store search, for example after a pack was picked: the results, the columns
// and a running local search stay as they are.
void SearchLayout::restartOnlineSearch()
{
    ++generation;
    parser->clear();
    dropOwnSearchWork();

    if (const auto query = getWebClient().getCurrentSearch(); query.online)
        getWebClient().search (query, false);

    startTimer (busyIntervalMs);
}

// Removes this page's search requests and replies from the web client and leaves the rest, such as
// downloads, purchases and searches naming another product. A request without a product name
// counts as this page's own.
void SearchLayout::dropOwnSearchWork()
{
    const auto kind = getWebClient().getCurrentSearch().kind;
    const auto& endpoints = kind < 2 ? clipSearchEndpoints : presetSearchEndpoints;

    getWebClient().removeRequestsAndResponsesIf ([this, &endpoints] (const juce::URL& url)
    {
        bool hasProduct = false;
        const auto product = parameterOf (url, "product_name", &hasProduct);
        return endpoints.contains (endpointOf (url)) && (! hasProduct || product == productName);
    });
}

void SearchLayout::searchLocal()
{
    // Works in two steps. Called from another thread, it only raises the flag and makes sure the
    // search thread runs; that thread's loop then calls it again, and the second call gets past
    // this test.
    if (juce::Thread::getCurrentThread() != searchThread.get())
    {
        searchRequested = true;

        if (! searchThread->isThreadRunning())
            searchThread->startThread();

        return;
    }

    // The query is read when the search begins, not when it was requested, so several quick
    // requests end in one search for the newest words.
    const auto query = getWebClient().getCurrentSearch();
    auto* p = processor.get();

    if (! query.local || p == nullptr)
        return;

    // The request flag doubles as the stop signal: raising it for a new search ends this one.
    LocalSearch::run (*p, query.text, results, { productName, query.kind }, searchRequested);
}

//==============================================================================
bool SearchLayout::isOwnReply (const juce::URL& url, bool searchesOnly) const
{
    // The search kind decides which endpoints count: below 2 the clip ones, otherwise the preset
    // ones. With searchesOnly set, pack info replies are refused too. A reply that names a product
    // must name this one.
    const auto endpoint = endpointOf (url);
    const auto kind = getWebClient().getCurrentSearch().kind;
    const auto isSearch = (kind < 2 ? clipSearchEndpoints : presetSearchEndpoints).contains (endpoint);
    const auto isPack = endpoint == (kind < 2 ? "clip/get_pack_info/" : "presets/get_pack/");

    if (! isSearch && (searchesOnly || ! isPack))
        return false;

    bool hasProduct = false;
    const auto product = parameterOf (url, "product_name", &hasProduct);
    return ! hasProduct || product == productName;
}

void SearchLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Web replies are handled at once; with search words set, the layout is then left alone. Any
    // other source, such as the processor or the library, leads to a new local search unless one
    // is running.
    if (source == &getWebClient())
    {
        handleWebReplies();

        if (getWebClient().getCurrentSearch().text.isNotEmpty())
            return;
    }
    else if (! searchThread->isThreadRunning())
    {
        searchLocal();
    }

    triggerAsyncUpdate();
}

void SearchLayout::handleWebReplies()
{
    auto& client = getWebClient();

    if (client.getResponses().size() > 9)
        client.removeOldResponses();

    // A copy of the list, because search replies are removed from the client inside the loop.
    const auto replies = client.getResponses();
    const auto currentText = client.getCurrentSearch().text;

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);
        const auto endpoint = endpointOf (reply.url);
        // Replies other than searches stay in the client and turn up here again at each change;
        // this key marks them as done. The time stamp lets a later reply from the same address
        // count as new.
        const auto key = reply.url.toString (true) + "@" + juce::String (reply.timeStamp);

        if (isOwnReply (reply.url, true))
        {
            // Removed whether or not it is still wanted, so search replies need no key.
            client.removeResponsesFor (reply);

            // A reply to an earlier search's words is no longer wanted.
            if (parameterOf (reply.url, "search") == currentText)
            {
                storeUnreachable = reply.text.trim().isEmpty();   // nothing came back: no connection
                parser->add (reply, generation.load());
            }

            continue;
        }

        if (handledReplies.contains (key))
            continue;

        if (isOwnReply (reply.url, false))
        {
            // Pack records: merged here, and left in the cache for the library.
            handledReplies.add (key);
            parser->add (reply, generation.load());
        }
        else if (endpoint == "presets/purchase/" || endpoint == "clip/purchase/")
        {
            handledReplies.add (key);
            const auto field = endpoint == "presets/purchase/" ? "preset_id" : "clip_id";
            auto id = (int) reply.tree.getProperty (field, -1);

            // The id in the reply is preferred. A reply without one gives -1, and the id is then
            // read from the request's own parameters.
            if (id <= 0)
                id = parameterOf (reply.url, field).getIntValue();

            if (id > 0)
                markOwned (id);

            triggerAsyncUpdate();
        }
        else if (reply.url.toString (false).startsWith ("file"))
        {
            handledReplies.add (key);

            if (auto* p = processor.get())
                p->fileDownloaded (reply.text);

            triggerAsyncUpdate();
        }
    }

    // Keeps the newest 64 keys: with 70, the first 6 are removed.
    if (handledReplies.size() > 64)
        handledReplies.removeRange (0, handledReplies.size() - 64);
}

//==============================================================================
void SearchLayout::parseResponseBackground (const API_Adaptor::Response& reply)
{
    // Runs on the parser thread. Search replies go to handleSearchReply; a pack record is stored
    // in the library and then merged into the results.
    const auto endpoint = endpointOf (reply.url);

    if (presetSearchEndpoints.contains (endpoint) || clipSearchEndpoints.contains (endpoint))
    {
        handleSearchReply (reply.tree);
        return;
    }

    // Assigning a juce::ValueTree shares its data, and the reply stays in the client's cache, so
    // the record is copied before it is changed.
    auto record = reply.tree.createCopy();

    if (endpoint == "presets/get_pack/" && record.hasProperty ("name"))
    {
        BrowserLibrary::storePackInfo (productName, record);
        results.applyPackRecord (record);
    }
    else if (endpoint == "clip/get_pack_info/" && record.hasProperty ("pack_name"))
    {
        // Clip packs arrive with "pack_name", while the rest of the page reads "name".
        record.setProperty ("name", record["pack_name"], nullptr);
        BrowserLibrary::storeAudioPackInfo (record);
        results.applyPackRecord (record);
    }
}

void SearchLayout::handleSearchReply (const juce::ValueTree& reply)
{
    const auto context = getContext();
    const auto gen = generation.load();
    std::atomic<bool> stale { false };

    // A reply is merged as presets, clips or packs, whichever child is found first; the paging
    // below applies to all three.
    if (const auto presets = reply.getChildWithName ("presets"); presets.isValid())
    {
        juce::Array<SearchResults::Entry> entries;

        // A preset that names no pack is filed under "User".
        for (const auto& preset : presets)
            entries.add ({ preset.getProperty ("pack", "User").toString(), preset });

        results.addPresetResults (entries, true, context, &stale);
    }
    else if (const auto clips = reply.getChildWithName ("clips"); clips.isValid())
    {
        results.addClipResults (clips, context);
    }
    else if (const auto packs = reply.getChildWithName ("packs"); packs.isValid())
    {
        juce::Array<juce::ValueTree> records;

        for (const auto& pack : packs)
        {
            auto record = pack.createCopy();

            if (record.hasProperty ("pack_name") && ! record.hasProperty ("name"))
                record.setProperty ("name", record["pack_name"], nullptr);

            records.add (record);
        }

        results.addPackResults (records, context, &stale);
    }

    const auto pagination = reply.getChildWithName ("pagination");

    if (! pagination.isValid())
        return;

    // The search request and its paging belong to the message thread.
    const auto page = (int) pagination.getProperty ("page", 1);
    const auto pages = (int) pagination.getProperty ("pages", 1);

    // By the time this runs, the page may be gone or a new search begun; the weak reference covers
    // the first case and the generation the second. Without the check, old page numbers would
    // overwrite those of the new search.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<SearchLayout> (this), gen, page, pages]
    {
        if (safe == nullptr || safe->generation.load() != gen)
            return;

        auto& client = safe->getWebClient();

        if (page < client.getCurrentSearch().page)
            return;   // an older page's reply

        client.editCurrentSearch ([page, pages] (API_Adaptor::SearchQuery& q)
        {
            q.page = page;
            q.numPages = pages;
        });

        // Early pages are fetched without scrolling, one after another, as each reply leads back
        // here. It ends at the last page or at pagesFetchedUnasked, whichever is lower; page 1 of
        // 1 asks for nothing.
        if (page < pages && page < pagesFetchedUnasked)
            client.requestNextPage();

        safe->layOutWhenReady();
    });
}

//==============================================================================
void SearchLayout::fillPackDetails (const juce::ValueTree& pack)
{
    const auto context = getContext();
    const auto id = (int) pack.getProperty ("id", -1);
    const auto name = pack.getProperty ("name", "User").toString();

    if (results.packDetails != nullptr)
        if (auto details = results.packDetails (name, id, context); details.isValid() && details.getNumProperties() > 0)
        {
            // The name is set on the details so that the merge below cannot rename the pack.
            details.setProperty ("name", name, nullptr);
            auto merged = results.copyPack (name);

            // Details are laid over a copy of the held record, where their values replace equal
            // properties and the others stay. A pack no longer in the results is skipped.
            if (merged.isValid())
            {
                for (int i = 0; i < details.getNumProperties(); ++i)
                    merged.setProperty (details.getPropertyName (i), details[details.getPropertyName (i)], nullptr);

                results.applyPackRecord (merged);
            }
        }

    // Clip packs lacking a producer are looked up in the store; the reply comes back through
    // handleWebReplies and is merged by the parser.
    if (context.kind < 2 && ! pack.hasProperty ("producer") && results.onClipPackWithoutProducer != nullptr)
        results.onClipPackWithoutProducer (pack);
}

void SearchLayout::setFocused (const juce::ValueTree& record)
{
    // Shares the record's data rather than copying it, so the "owned" mark set in markOwned also
    // shows wherever that same tree is held.
    focused = record;
}

// Marks a bought preset or clip in the results, the loaded preset and the focused record.
void SearchLayout::markOwned (int id)
{
    const auto marked = results.markOwned (id);
    auto& client = getWebClient();
    bool asked = false;

    for (const auto& record : marked)
    {
        // The same id can come back in several records, but the store is asked for its fresh data
        // once.
        if (! asked)
        {
            if (record.hasProperty ("title"))
                client.getAudioInfo (id, false, true);
            else
                client.getPresetById (id, false);

            asked = true;
        }

        if (auto* p = processor.get())
            if ((int) p->getLoadedPresetTree().getProperty ("id", -1) == id)
                p->updatePresetEntry (record, false);
    }

    if (focused.isValid() && (int) focused.getProperty ("id", -1) == id)
        focused.setProperty ("owned", true, nullptr);
}

//==============================================================================
void SearchLayout::labelTextChanged (juce::Label* label)
{
    if (label != &searchBox)
        return;

    const auto text = searchBox.getText();

    if (SearchBox::meansNoWords (text))
    {
        // Going from no words to no words, as when the box is clicked and left again, must not
        // restart the search.
        if (getWebClient().getCurrentSearch().text.isEmpty())
            return;

        getWebClient().editCurrentSearch ([] (API_Adaptor::SearchQuery& q) { q.text = {}; });
    }
    else
    {
        // New words search from page 1 and across all packs, so the filter left by a clicked tile
        // is dropped.
        getWebClient().editCurrentSearch ([text] (API_Adaptor::SearchQuery& q)
        {
            q.text = text.trim();
            q.page = 1;
            q.packId = -1;
            q.packName = {};
        });
    }

    startSearch (true);
}

void SearchLayout::buttonClicked (juce::Button* button)
{
    if (button != &localButton && button != &onlineButton)
        return;

    // The buttons have already toggled when this is called, so these are the new states. Both may
    // be off: the restart then only clears the page, and getStatusText explains why it is empty.
    const auto local = localButton.getToggleState(), online = onlineButton.getToggleState();
    getWebClient().editCurrentSearch ([local, online] (API_Adaptor::SearchQuery& q)
    {
        q.local = local;
        q.online = online;
    });

    layOutWhenReady();
    startSearch (true);
}

void SearchLayout::hidePropertiesBox()
{
    if (auto* browser = findParentComponentOfClass<PresetBrowserLayout>())
        browser->showProperties ({});
}

void SearchLayout::handleAsyncUpdate()
{
    layOutWhenReady();
}

void SearchLayout::timerCallback()
{
    // A request that arrived while a worker was finishing is picked up here.
    if (searchRequested.load() && ! searchThread->isThreadRunning())
        searchThread->startThread();

    if (parser->hasWaiting() && ! parser->isThreadRunning())
        parser->startThread();

    // Repaints just the 40 pixel strip beside the box, where paintOverChildren draws the arc.
    repaint (searchBox.getRight(), 0, 40, searchBox.getBottom());

    if (! isBusy())
    {
        stopTimer();
        repaint();   // the results, or what the page says in their place
    }
}

void SearchLayout::layOutWhenReady()
{
    if (isReadyToPaint())
        resized();
}

//==============================================================================
void SearchLayout::resized()
{
    // The 58 is two buttons of 25, each with a gap of 4. A page 300 wide gets the minimum box of
    // 140, so the row of 198 starts at 51 and the box at 109.
    const auto w3 = getWidth() / 3;
    const auto boxWidth = juce::jmax (140, (int) ((float) w3 * 1.15f));
    auto x = getWidth() / 2 - (boxWidth + 58) / 2;

    for (auto* b : { &localButton, &onlineButton })
    {
        if (b->isVisible())
        {
            b->setBounds (x, 5, 25, 20);
            x = b->getRight() + 4;
        }
    }

    searchBox.setBounds (x, 0, boxWidth, 30);
    const auto top = searchBox.getBottom() + 8;
    columns->setBounds (0, top, getWidth(), getHeight() - top);
}

void SearchLayout::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::trackBackgroundColourId));
}

juce::String SearchLayout::getStatusText() const
{
    // An empty text means there is nothing to say: work is still going on or there are packs to
    // see. The checks after it run from the most specific cause to the general one, so an
    // unreachable store is reported before a plain lack of matches.
    if (isBusy() || results.getNumPacks() > 0)
        return {};

    const auto query = getWebClient().getCurrentSearch();

    if (query.online && storeUnreachable)
        return "No results: the program cannot reach the web service to search the store.\n"
               "Check the internet connection and search again.";

    const auto words = query.text.trim();

    if (! query.local && ! query.online)
        return "Nothing is searched: switch on \"Local\" or \"Online\".";

    return (words.isNotEmpty() ? "Nothing found for \"" + words + "\". Try other words" : juce::String ("Nothing found. Try some words"))
         + (query.online ? juce::String (".") : juce::String (", or search the store too (\"Online\")."));
}

void SearchLayout::paintOverChildren (juce::Graphics& g)
{
    if (const auto status = getStatusText(); status.isNotEmpty())
    {
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (15.0f));
        // The text keeps to the top of the columns, within at most 120 pixels, on up to four
        // lines.
        g.drawFittedText (status, columns->getBounds().withHeight (juce::jmin (columns->getHeight(), 120)).reduced (20, 10),
                          juce::Justification::centred, 4);
    }

    if (! isBusy())
        return;

    // The web client can become busy without a search being started here; the first paint that
    // notices it starts the timer that animates the arc and later stops itself.
    if (! isTimerRunning())
        startTimer (busyIntervalMs);

    // One turn a second: 250 ms into the second gives a quarter turn, about 1.57. The arc spans
    // 4.712389, three quarters of a circle, and the gap makes the turning visible.
    const auto a = (float) (juce::Time::getMillisecondCounter() % 1000) / 1000.0f * juce::MathConstants<float>::twoPi;
    juce::Path arc;
    arc.addCentredArc ((float) searchBox.getRight() + 20.0f, (float) searchBox.getBounds().getCentreY(), 6.0f, 6.0f, 0.0f,
                       a, a + 4.712389f, true);
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (0.7f));
    g.strokePath (arc, juce::PathStrokeType (2.0f));
}
