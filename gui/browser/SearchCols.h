#pragma once

#include "gui/browser/PackColumn.h"
#include "gui/browser/PresetColumn.h"
#include "gui/look/ColorShiftingComponent.h"
#include "library/BrowserLibrary.h"

class SearchLayout;

/** The two result columns of the search page: pack tiles on the left (their scroll bar on the
    left too), the presets or clips of the selected pack as rows on the right.

    The columns show copies of the results, taken under the results lock whenever the results
    changed (coalesced into one update on the message thread). A click on a tile selects the pack
    and searches within it; a click on a row picks it, and at its right end downloads its media
    or, after the user confirms, buys it; a double-click (or the properties box's "Load") loads a
    preset or hands a clip to the processor. Scrolling to the end of a column shows more tiles or
    asks the store for the next page.

    Threads: message thread; resultsChanged may be called from any thread.
*/
class SearchCols : public ColorShiftingComponent,
                   private juce::ScrollBar::Listener,
                   private juce::AsyncUpdater
{
public:
    explicit SearchCols (SearchLayout& page);
    ~SearchCols() override;

    /** Tells the columns that the results changed: they refresh soon. Any thread. */
    void resultsChanged();

    /** Brings the tiles and rows up to date with the results. */
    void refresh();

    /** Removes every tile and row and the selection. */
    void clearAll();

    /** Asks for more of the selected pack's presets when its rows fit and some are missing. */
    void checkPresetPaging();

    /** Downloads a record's media into the cache unless it is there. */
    void downloadMedia (const juce::ValueTree& record);

    /** Loads a preset record, or hands a clip's file to the processor (downloading it first
        when missing); hides the browser page when done.
    */
    void loadRecord (const juce::ValueTree& record);

    /** The record's media address: its "preview_link", else its asset's "download_link", else
        its asset's "preview_link"; and that address's file in the download cache.
    */
    static juce::String getMediaUrl (const juce::ValueTree& record);
    static juce::File getMediaFile (const juce::ValueTree& record);

    /** Asks the user to confirm a purchase, then buys (the purchase itself is synchronous). */
    void confirmPurchase (const juce::ValueTree& record);

    PackColumn& getPackColumn() noexcept                       { return packColumn; }
    PresetColumn& getPresetColumn() noexcept                   { return presetColumn; }
    juce::Viewport& getPackViewport() noexcept                 { return packViewport; }
    juce::Viewport& getPresetViewport() noexcept               { return presetViewport; }
    SearchLayout& getPage() noexcept                           { return page; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

    /** Whether a scroll bar's visible range ends within 15 pixels of its content's end, and
        the content is over 30 pixels tall.
    */
    static bool isAtEnd (const juce::ScrollBar& bar);

    static constexpr int buyZoneWidth = 20;

private:
    void handleAsyncUpdate() override;
    void scrollBarMoved (juce::ScrollBar*, double) override;

    void clickedTile (PackItem& tile, const juce::MouseEvent&);
    void clickedRow (PresetItem& row, const juce::MouseEvent&);
    void showSelection();
    void showTreeMenu (const juce::ValueTree& tree);
    void hideBrowserPage();
    void selectPack (const juce::String& name);

    SearchLayout& page;
    BrowserLibrary library;
    PackColumn packColumn;
    PresetColumn presetColumn;
    juce::Viewport packViewport, presetViewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchCols)
};
