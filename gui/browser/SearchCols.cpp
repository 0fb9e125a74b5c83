/*
 * Fills the two columns from the page's results and turns clicks and scrolling into selections,
 * searches, downloads, purchases and loads. Changes to the results arrive through an async update
 * that ends in refresh, which copies packs and presets into the columns. Mouse events of nested
 * components come to this object, which finds the row or tile they belong to, updates the
 * selection, and then checks for missing rows and reports the selection to the page and the
 * browser. Paging and pack filters work by editing the web client's current search, which the page
 * shares.
 */
#include "gui/browser/SearchCols.h"

#include "framework/processor/InternalPlugin.h"
#include "framework/state/MySharedData.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/SearchLayout.h"

namespace
{
    // Climbs from the clicked component towards the stop component, which itself is not tested. A
    // click on a child inside a row or tile thus resolves to that row or tile; anything else gives
    // nullptr.
    template <typename Target>
    Target* findFrom (juce::Component* c, juce::Component* stop)
    {
        for (; c != nullptr && c != stop; c = c->getParentComponent())
            if (auto* t = dynamic_cast<Target*> (c))
                return t;

        return nullptr;
    }
}

//==============================================================================
SearchCols::SearchCols (SearchLayout& owner)
    : page (owner)
{
    for (auto* v : { &packViewport, &presetViewport })
    {
        v->setScrollBarsShown (true, false);
        v->getVerticalScrollBar().addListener (this);
        addAndMakeVisible (v);
    }

    packViewport.setViewedComponent (&packColumn, false);
    presetViewport.setViewedComponent (&presetColumn, false);
    packViewport.setScrollBarPosition (true, false);

    // Listening to all nested children is what brings clicks on tiles and rows here; mouseDown
    // must therefore look at the event's component, not at this one.
    addMouseListener (this, true);
}

SearchCols::~SearchCols()
{
    // An update still waiting in the message queue must not reach refresh once the members are
    // going away.
    cancelPendingUpdate();
    removeMouseListener (this);

    for (auto* v : { &packViewport, &presetViewport })
    {
        v->getVerticalScrollBar().removeListener (this);
        // The columns are members that the viewports do not own, so they are detached, not
        // deleted.
        v->setViewedComponent (nullptr, false);
    }
}

void SearchCols::resultsChanged()
{
    triggerAsyncUpdate();
}

void SearchCols::handleAsyncUpdate()
{
    refresh();
}

//==============================================================================
void SearchCols::refresh()
{
    // Only the first shownCount packs are copied; scrolling raises that limit. Rows are refreshed
    // only while a pack is selected.
    auto& results = page.getResults();
    packColumn.addPacks (results.copyPacks (packColumn.shownCount));

    // Paging is checked on clicks and scrolling only: a refresh comes with every merged batch.
    if (packColumn.getSelectedPack().isNotEmpty())
        presetColumn.setPresets (results.copyPresetsOf (packColumn.getSelectedPack()));
}

void SearchCols::clearAll()
{
    packColumn.clear();
    presetColumn.clear();
}

//==============================================================================
bool SearchCols::isAtEnd (const juce::ScrollBar& bar)
{
    const auto range = bar.getCurrentRange();
    const auto contentEnd = bar.getMaximumRangeLimit();
    // With content 500 pixels tall, a view ending at 485 counts as the end and one ending at 484
    // does not. The cast drops the fraction of the content's height before comparing.
    return range.getEnd() + 15.0 >= (double) (int) contentEnd && contentEnd > 30.0;
}

void SearchCols::scrollBarMoved (juce::ScrollBar* bar, double)
{
    if (! bar->isVisible() || ! isAtEnd (*bar))
        return;

    auto& client = page.getWebClient();

    if (bar == &packViewport.getVerticalScrollBar())
    {
        // Packs already held are shown first, ten more at a time: with 25 packs and a limit of 20,
        // the limit becomes 30 and no request is made. The store is asked only when all are shown
        // and the client is idle, so that continued scrolling does not pile up requests.
        if (page.getResults().getNumPacks() > packColumn.shownCount)
        {
            packColumn.shownCount += 10;
            packColumn.addPacks (page.getResults().copyPacks (packColumn.shownCount));
        }
        else if (! client.isThreadRunning())
        {
            client.requestNextPage();
        }
    }
    else if (bar == &presetViewport.getVerticalScrollBar() && ! client.isThreadRunning())
    {
        // The next page must belong to the pack whose rows are scrolled, so the search is narrowed
        // to its id first; a pack without an id sets -1.
        if (auto* tile = packColumn.getSelectedTile())
        {
            const auto id = (int) tile->getItem().getProperty ("id", -1);
            client.editCurrentSearch ([id] (API_Adaptor::SearchQuery& q) { q.packId = id; });
        }

        client.requestNextPage();
    }
}

// Covers the case that scrollBarMoved cannot: rows too few to need a scroll bar give the user
// nothing to scroll. With a visible bar this returns at once.
void SearchCols::checkPresetPaging()
{
    auto* tile = packColumn.getSelectedTile();

    if (tile == nullptr || presetViewport.getVerticalScrollBar().isVisible())
        return;

    const auto& pack = tile->getItem();
    // The larger count wins: a preset_count of 12 and a result_count of 30 expect 30 rows. A
    // record with neither expects 1.
    const auto expected = juce::jmax ((int) pack.getProperty ("preset_count", 1), (int) pack.getProperty ("result_count", 0));

    if (presetColumn.getPresetList().getNumChildren() >= expected)
        return;

    const auto id = (int) pack.getProperty ("id", -1);
    auto& client = page.getWebClient();
    const auto query = client.getCurrentSearch();

    // The next page fits only if the current search already lists this pack: words with a pack
    // that has no id, or no words with the search set to this pack's id. For example, pack 7 with
    // packId 7 and no words asks for a page, while pack 7 with the words "bass" goes through the
    // tile's explore().
    if ((id == -1 && query.text.isNotEmpty()) || (query.packId == id && query.text.isEmpty()))
        client.requestNextPage();
    else
        tile->explore();
}

//==============================================================================
juce::String SearchCols::getMediaUrl (const juce::ValueTree& record)
{
    if (const auto own = record["preview_link"].toString(); own.isNotEmpty())
        return own;

    const auto asset = record.getChildWithName ("asset");

    if (! asset.isValid())
        return {};

    const auto download = asset["download_link"].toString();
    return download.isNotEmpty() ? download : asset["preview_link"].toString();
}

juce::File SearchCols::getMediaFile (const juce::ValueTree& record)
{
    const auto address = getMediaUrl (record);

    if (address.isEmpty())
        return {};

    const auto path = API_Adaptor::getLocalFileForUrl (juce::URL (address), false);
    // Without an address or a local path the result is an empty juce::File, for which existsAsFile
    // is false; callers rely on that instead of testing separately.
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

void SearchCols::downloadMedia (const juce::ValueTree& record)
{
    const auto address = getMediaUrl (record);

    if (address.isNotEmpty() && ! getMediaFile (record).existsAsFile())
        page.getWebClient().downloadFile (juce::URL (address));
}

void SearchCols::confirmPurchase (const juce::ValueTree& record)
{
    // A "title" marks a clip; presets carry a "name". The same test picks the label here and the
    // purchase call later.
    const auto isClip = record.hasProperty ("title");
    const auto id = (int) record.getProperty ("id", -1);
    const auto label = isClip ? record["title"].toString() : record["name"].toString();

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Buy")
                             .withMessage ("Buy \"" + label + "\" from your balance?")
                             .withButton ("Buy")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);

    // The answer comes after this method has returned, when the columns may be gone: hence the
    // safe pointer, and the id and kind captured as plain values. Result 1 is the first button,
    // "Buy"; cancelling gives another value.
    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<SearchCols> (this), isClip, id] (int result)
    {
        if (safe == nullptr || result != 1)
            return;

        if (isClip)
            safe->page.getWebClient().purchaseClip (id);
        else
            safe->page.getWebClient().purchasePreset (id);
    });
}

void SearchCols::loadRecord (const juce::ValueTree& record)
{
    auto* processor = page.getProcessor();

    if (processor == nullptr || ! record.isValid())
        return;

    // Kind 2 is the preset search: the record's copy is handed to the processor before the preset
    // is loaded by its name, so a record without a name is ignored. The other kinds continue below
    // as clips.
    if (page.getWebClient().getCurrentSearch().kind == 2)
    {
        if (! record.hasProperty ("name"))
            return;

        processor->updatePresetEntry (record.createCopy(), false);
        processor->loadPresetByName (record["name"].toString(), true);
        hideBrowserPage();
        return;
    }

    auto file = getMediaFile (record);

    // A record with no media address can still name a file on this machine through "path".
    if (getMediaUrl (record).isEmpty() && record.hasProperty ("path"))
        file = juce::File (record["path"].toString());

    // With no file on disk, this call only starts the download: nothing is handed over and the
    // page stays open.
    if (! file.existsAsFile())
    {
        downloadMedia (record);
        return;
    }

    BrowserLibrary::sampleFileChosen (*processor, file.getFullPathName());
    hideBrowserPage();
}

void SearchCols::hideBrowserPage()
{
    if (auto* browser = findParentComponentOfClass<PresetBrowserLayout>())
        browser->hidePage();
}

//==============================================================================
void SearchCols::mouseDown (const juce::MouseEvent& e)
{
    // Clicks outside rows and tiles change nothing. The selection is updated before the two calls
    // at the end, because both read it.
    if (auto* row = findFrom<PresetItem> (e.eventComponent, this))
        clickedRow (*row, e);
    else if (auto* tile = findFrom<PackItem> (e.eventComponent, this))
        clickedTile (*tile, e);
    else
        return;

    checkPresetPaging();
    showSelection();
}

void SearchCols::clickedTile (PackItem& tile, const juce::MouseEvent& e)
{
    const auto pack = tile.getItem();
    selectPack (pack["name"].toString());
    page.fillPackDetails (pack);

    // The store search now looks within this pack; only this page's search work is dropped.
    const auto id = (int) pack.getProperty ("id", -1);
    const auto name = pack["name"].toString();
    auto& client = page.getWebClient();
    // An id takes precedence over a name, and setting one resets the other, so two filters never
    // apply together: id 12 gives packId 12 with an empty packName. The page counters go back to 1
    // because they belonged to the previous filter.
    client.editCurrentSearch ([id, name] (API_Adaptor::SearchQuery& q)
    {
        if (id != -1)
        {
            q.packId = id;
            q.packName = {};
        }
        else if (name.isNotEmpty())
        {
            q.packId = -1;
            q.packName = name;
        }

        q.page = 1;
        q.numPages = 1;
    });

    // The packs named "All" and "User" show what is already held, without a new online search.
    if (name != "All" && name != "User")
        page.restartOnlineSearch();

    presetViewport.setViewPosition (0, 0);

    if (sharedData->isDeveloperAccount() && e.mods.isRightButtonDown())
        showTreeMenu (pack);
}

void SearchCols::selectPack (const juce::String& name)
{
    // The old rows are removed before the new pack's are set, so rows of two packs do not mix.
    packColumn.setSelectedPack (name);
    presetColumn.clear();
    presetColumn.setPresets (page.getResults().copyPresetsOf (name));
}

void SearchCols::clickedRow (PresetItem& row, const juce::MouseEvent& e)
{
    presetColumn.focusRow (row.index);
    const auto record = row.getItem();

    if (sharedData->isDeveloperAccount() && e.mods.isRightButtonDown())
        showTreeMenu (record);

    // The click may have landed on a child of the row, so its position is converted first. In a
    // row 300 pixels wide, x above 280 is in the zone.
    const auto local = e.getEventRelativeTo (&row).position;

    if (local.x > (float) (row.getWidth() - buyZoneWidth))
    {
        // Media that has an address but no file is downloaded first; once the file exists, or if
        // there is no address at all, the same click asks about buying.
        if (! getMediaFile (record).existsAsFile() && getMediaUrl (record).isNotEmpty())
            downloadMedia (record);
        else
            confirmPurchase (record);
    }
}

void SearchCols::showSelection()
{
    juce::ValueTree shown;

    // A focused preset or clip takes precedence over its pack. With neither, an invalid tree is
    // passed on, which clears the page's focus.
    if (presetColumn.getFocusedPreset().isValid())
        shown = presetColumn.getFocusedPreset();
    else if (auto* tile = packColumn.getSelectedTile())
        shown = tile->getItem();

    page.setFocused (shown);

    if (auto* browser = findParentComponentOfClass<PresetBrowserLayout>())
        browser->showProperties (shown);
}

void SearchCols::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* row = findFrom<PresetItem> (e.eventComponent, this))
        loadRecord (row->getItem());
}

// Lists the record's properties as entries without an action, with one submenu per direct child;
// deeper levels are not shown.
void SearchCols::showTreeMenu (const juce::ValueTree& tree)
{
    juce::PopupMenu menu;
    const auto entries = [] (juce::PopupMenu& m, const juce::ValueTree& t)
    {
        for (int i = 0; i < t.getNumProperties(); ++i)
            m.addItem (t.getPropertyName (i).toString() + " : " + t[t.getPropertyName (i)].toString(), nullptr);
    };

    for (const auto& child : tree)
    {
        juce::PopupMenu sub;
        entries (sub, child);
        menu.addSubMenu (child.getType().toString(), sub);
    }

    entries (menu, tree);
    menu.showMenuAsync ({});
}

//==============================================================================
void SearchCols::resized()
{
    packViewport.setBoundsRelative (0.0f, 0.0f, 0.4f, 1.0f);
    presetViewport.setBoundsRelative (0.4f, 0.0f, 0.6f, 1.0f);
    const auto t = packViewport.getScrollBarThickness();
    // Leaves room for the scroll bar and 4 pixels: a viewport 400 wide with a bar of 8 gives a
    // column of 388. resized is called explicitly because setSize skips it when the size is
    // unchanged.
    packColumn.setSize (packViewport.getWidth() - 4 - t, packColumn.getHeight());
    packColumn.resized();
    presetColumn.setSize (presetViewport.getWidth() - 4 - t, presetColumn.getHeight());
    presetColumn.resized();
}
