/*
 * Drives a real preset browser through simulated mouse input and checks its pack column and preset
 * rows: paging, tile growth, selection, loading, buying, dragging and repainting. Records are put
 * straight into the page's results, and the message loop is then run until the columns have caught
 * up, so a test that skips the wait would look at old tiles. Clicks go through the browser's own
 * coordinates, while requests are counted at the service of the base fixture. Selecting a pack
 * decides which rows exist, so the row tests pick a pack first.
 */
#include "gui/browser/SearchCols.h"

#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/BrowserTestSupport.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/PropertiesBox.h"
#include "gui/browser/SearchLayout.h"
#include "support/ComponentSnapshot.h"

namespace
{
    juce::ValueTree pack (const juce::String& name, int id)
    {
        juce::ValueTree p ("object");
        p.setProperty ("name", name, nullptr);
        p.setProperty ("id", id, nullptr);
        return p;
    }

    juce::ValueTree preset (const juce::String& name, int id, const juce::String& tags = {})
    {
        // The tags property is left out altogether when no tags are given, so a record without
        // tags differs from one with an empty text.
        juce::ValueTree p ("preset");
        p.setProperty ("name", name, nullptr);
        p.setProperty ("id", id, nullptr);
        p.setProperty ("producer", "Ana", nullptr);

        if (tags.isNotEmpty())
            p.setProperty ("tags", tags, nullptr);

        return p;
    }

    // Holds one browser with its processor for each test. The ids and counts that fillResults()
    // puts in are repeated as plain numbers in the tests, so the two must change together.
    struct BrowserWindowFixture : BrowserServiceFixture
    {
        BrowserWindowFixture()
        {
            // The condition reads a running clock and not the browser's state, so it holds at once
            // when the counter is already past 600.
            runMessageLoopUntil ([] { return juce::Time::getMillisecondCounter() > 600; }, 2000);
        }

        SearchLayout& page()                   { return browser->getSearchLayout(); }
        SearchCols& columns()                  { return page().getColumns(); }

        /** A point of a component inside the browser, in the browser's coordinates. */
        juce::Point<float> at (juce::Component& c, juce::Point<int> p)
        {
            // The mouse driver is built on the browser, so a point inside a tile or row has to be
            // converted before it can be clicked.
            return browser->getLocalPoint (&c, p).toFloat();
        }

        // Gives "Factory" six presets with ids 100 to 105 and "Shop" one with id 17. The packs
        // have ids 40 and 41. The purchase test relies on 17 and the click test on 40.
        void fillResults()
        {
            juce::Array<SearchResults::Entry> entries;

            for (int i = 0; i < 6; ++i)
                entries.add ({ "Factory", preset ("Glass " + juce::String (i), 100 + i, "warm,soft,keys") });

            entries.add ({ "Shop", preset ("Bought", 17, "pad") });
            page().getResults().addPresetResults (entries, false, page().getContext());
            page().getResults().addPackResults ({ pack ("Factory", 40), pack ("Shop", 41) }, page().getContext());
            // Two packs make three tiles, because the column also has a tile for "All".
            runMessageLoopUntil ([this] { return columns().getPackColumn().getTiles().size() == 3; }, 5000);
        }

        // Members are destroyed in reverse order, so the browser goes before the processor it was
        // given a pointer to, and the style sheet goes last.
        ScopedStyleSheet sheet;
        BrowserTestProcessor processor { "Morvel" };
        std::unique_ptr<PresetBrowserLayout> browser = std::make_unique<PresetBrowserLayout> (&processor);
    };
}

TEST_F (BrowserWindowFixture, ScrollingThePackColumnShowsTenMoreTilesThenAsksForTheNextPage)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    // Work already under way has to end before the packs and page numbers are put in by hand, or
    // its replies could mix with them.
    runMessageLoopUntil ([this] { return ! page().isBusy(); }, 20000);

    juce::Array<juce::ValueTree> packs;

    for (int i = 0; i < 35; ++i)
        packs.add (pack ("Pack " + juce::String (i), 200 + i));

    page().getResults().addPackResults (packs, page().getContext());
    // Page 1 of 2 means there is one more page to ask for, which the end of this test depends on.
    page().getWebClient().editCurrentSearch ([] (API_Adaptor::SearchQuery& q) { q.page = 1; q.numPages = 2; });
    auto& tiles = columns().getPackColumn().getTiles();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return tiles.size() == 10; }, 5000));

    const auto scrollToEnd = [&]
    {
        auto& viewport = columns().getPackViewport();
        // The content's full height is further than the view can go, and the viewport limits the
        // position to the last one possible.
        viewport.setViewPosition (0, viewport.getViewedComponent()->getHeight());
    };

    EXPECT_EQ (countRequestsTo ("/presets/get_presets/", "page=2"), 0);

    // Each scroll to the end adds ten tiles until the 35 packs run out, so the last step adds only
    // five.
    for (const auto expected : { 20, 30, 35 })
    {
        scrollToEnd();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return tiles.size() == expected; }, 5000)) << tiles.size();
        // Keeps messages running after the count is reached, so that a second batch set off by the
        // same scroll would be noticed by the next check.
        runMessageLoopFor (30);
        EXPECT_EQ (tiles.size(), expected);
    }

    // With every pack shown, the end of the column asks the store for the next page, once. The
    // column's height follows its last tiles a message later, so the scroll is repeated until the
    // end is reached, as a user's would be.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        scrollToEnd();
        return countRequestsTo ("/presets/get_presets/", "page=2") > 0;
    }, 20000));
    EXPECT_EQ (tiles.size(), 35);
    // Scrolling to the end once more must not repeat the request, so the count below has to stay
    // at one.
    scrollToEnd();
    runMessageLoopUntil ([this] { return ! page().isBusy(); }, 20000);
    EXPECT_EQ (countRequestsTo ("/presets/get_presets/", "page=2"), 1);
}

TEST_F (BrowserWindowFixture, AShortColumnAsksForNothingAtItsEnd)
{
    // The second argument of setCurrentRange() is a size, not an end. A view of 0 to 30 in a range
    // of 30 has nothing to scroll and does not count as being at the end, but one more unit of
    // content makes it count. In a range of 200, a view ending at 100 is not at the end, while one
    // from 85 to 185 is, although 15 units remain.
    juce::ScrollBar bar (true);
    bar.setRangeLimits (0.0, 30.0);
    bar.setCurrentRange (0.0, 30.0);
    EXPECT_FALSE (SearchCols::isAtEnd (bar));
    bar.setRangeLimits (0.0, 31.0);
    EXPECT_TRUE (SearchCols::isAtEnd (bar));
    bar.setRangeLimits (0.0, 200.0);
    bar.setCurrentRange (0.0, 100.0);
    EXPECT_FALSE (SearchCols::isAtEnd (bar));
    bar.setCurrentRange (85.0, 100.0);
    EXPECT_TRUE (SearchCols::isAtEnd (bar));
}

TEST_F (BrowserWindowFixture, TheSelectedTileGrowsToItsWidthAndTheOthersShrinkByFifths)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    auto& column = columns().getPackColumn();
    auto& tiles = column.getTiles();
    column.setSelectedPack ("Factory");

    auto* selected = column.findTile ("Factory");
    auto* other = column.findTile ("Shop");
    const auto target = (float) juce::jmin (200, column.getWidth());
    // Read just before the first step, because that step is measured from this height.
    const auto start = selected->tileHeight;
    column.stepAnimation();
    // One step covers a fifth of the distance left: from 100 towards 200 it would give 120.
    EXPECT_NEAR (selected->tileHeight, start + (target - start) / 5.0f, 0.01f);

    // Steps by hand until the column reports that nothing moves any more. The heights must then
    // equal their targets and not just be close to them.
    while (column.stepAnimation()) {}

    EXPECT_FLOAT_EQ (selected->tileHeight, target);
    // Unselected tiles aim for half the column's width, in whole pixels and at most 200, so a
    // width of 301 would give 150.
    EXPECT_FLOAT_EQ (other->tileHeight, (float) juce::jmin (200, column.getWidth() / 2));
    EXPECT_EQ (tiles.size(), 3);

    // "All" never shows buttons; a selected pack shows Explore and Download, never Unlock.
    runMessageLoopUntil ([&] { return ! column.isAnimating(); }, 5000);
    EXPECT_FALSE (column.findTile ("All")->viewButton.isVisible());
    EXPECT_FALSE (column.findTile ("All")->downloadButton.isVisible());
    EXPECT_TRUE (selected->viewButton.isVisible());
    EXPECT_TRUE (selected->downloadButton.isVisible());
    EXPECT_FALSE (selected->buyButton.isVisible());
    EXPECT_FALSE (other->downloadButton.isVisible());
}

TEST_F (BrowserWindowFixture, ClicksPickTilesAndRowsAndTheBoxShowsThem)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    auto& column = columns().getPackColumn();

    // A tile: the pack's name and producer, no "Load", and the store searches within it.
    auto* factory = column.findTile ("Factory");
    mouse.click (at (*factory, { 30, 20 }));
    EXPECT_EQ (column.getSelectedPack(), "Factory");
    EXPECT_TRUE (browser->getPropertiesBox().isVisible());
    EXPECT_TRUE (PropertiesBox::describe (browser->getPropertiesBox().getItem()).startsWith ("Factory"));
    EXPECT_FALSE (browser->getPropertiesBox().loadButton.isVisible());
    // The id 40 is the one fillResults() gave to "Factory", so the search is narrowed by the
    // pack's id and not by its name.
    EXPECT_EQ (page().getWebClient().getCurrentSearch().packId, 40);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/get_presets/", "pack_id=40") > 0; }, 20000));

    // A row: picked, shown with "Load".
    auto& rows = columns().getPresetColumn().getRows();
    // Only the six "Glass" presets are listed, as the "Shop" preset is outside the selected pack.
    ASSERT_EQ (rows.size(), 6);
    mouse.click (at (*rows[2], { 40, 10 }));
    EXPECT_TRUE (rows[2]->selected);
    EXPECT_FALSE (rows[1]->selected);
    EXPECT_EQ (browser->getPropertiesBox().getItem()["name"].toString(), "Glass 2");
    EXPECT_TRUE (browser->getPropertiesBox().loadButton.isVisible());
    EXPECT_EQ (PropertiesBox::describe (browser->getPropertiesBox().getItem()), "Glass 2     By: Ana");

    // "Load" loads the picked preset and hides the page.
    auto& load = browser->getPropertiesBox().loadButton;
    mouse.click (at (load, { 20, 10 }));
    EXPECT_EQ (processor.loaded, juce::StringArray ("Glass 2"));
    EXPECT_FALSE (browser->isVisible());
    // Loading has hidden the browser, and it must be visible again for the double-click to reach a
    // row.
    browser->setVisible (true);

    // A double-click loads too.
    mouse.doubleClick (at (*rows[4], { 40, 10 }));
    EXPECT_EQ (processor.loaded, juce::StringArray ({ "Glass 2", "Glass 4" }));

    // A new search hides the box and gives the page its full height again.
    page().getSearchBox().setText ("glass", juce::sendNotificationSync);
    // The text was set with a synchronous notification, so the box must already be hidden here
    // without running any messages.
    EXPECT_FALSE (browser->getPropertiesBox().isVisible());
    EXPECT_EQ (page().getHeight(), browser->getHeight() - 20);
}

TEST_F (BrowserWindowFixture, TheRightEndOfARowBuysOnlyAfterTheUserConfirms)
{
    // The reply names preset 17, the only record in "Shop", so that the purchase can be matched to
    // the row clicked below.
    service.setReply ("/presets/purchase/", "{\"balance\": 5, \"preset_id\": 17}");
    shared->getUserData().setProperty ("id", 3, nullptr);
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    columns().getPackColumn().setSelectedPack ("Shop");
    mouse.click (at (*columns().getPackColumn().findTile ("Shop"), { 30, 20 }));
    auto& rows = columns().getPresetColumn().getRows();
    ASSERT_EQ (rows.size(), 1);

    // Gives null both when nothing is modal and when the modal component is not an alert window.
    const auto modal = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

    struct Case { int fromRight; bool asks; int answer; };

    // A click 25 pixels from the right edge opens no question, and one at 10 pixels does. The
    // confirming answer 1 has to come last, because each round first checks that no purchase has
    // been requested so far.
    for (const auto c : { Case { 25, false, 0 }, Case { 10, true, 0 }, Case { 10, true, 1 } })
    {
        SCOPED_TRACE (juce::String (c.fromRight) + " answer " + juce::String (c.answer));
        mouse.click (at (*rows[0], { rows[0]->getWidth() - c.fromRight, 10 }));
        runMessageLoopFor (50);
        // This has to stop the test on a mismatch, since the window is used through its pointer
        // just below.
        ASSERT_EQ (modal() != nullptr, c.asks);
        EXPECT_EQ (countRequestsTo ("/presets/purchase/"), 0);   // nothing is bought before the answer

        if (c.asks)
        {
            modal()->exitModalState (c.answer);
            runMessageLoopUntil ([&] { return modal() == nullptr; }, 5000);
            runMessageLoopFor (50);
        }
    }

    // Exactly one request in total shows that the answer 0 sent none.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return countRequestsTo ("/presets/purchase/", "preset_id=17") == 1; }, 20000));
    // The record turns owned only after the reply has been handled, so this waits for it. A record
    // without the property reads as not owned.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (bool) page().getResults().copyPresetsOf ("Shop").getChild (0).getProperty ("owned", false); }, 20000));
    shared->getUserData().removeProperty ("id", nullptr);
}

TEST_F (BrowserWindowFixture, ARowStartsADragAfterMoreThanNinePixels)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    columns().getPackColumn().setSelectedPack ("Factory");
    columns().refresh();
    auto& rows = columns().getPresetColumn().getRows();
    ASSERT_FALSE (rows.isEmpty());
    auto& row = *rows[1];

    // The two distances lie on either side of the limit: with a threshold of 9, moving 9 pixels
    // starts nothing and moving 10 starts a drag.
    for (const auto distance : { 9, 10 })
    {
        SCOPED_TRACE (distance);
        const auto start = at (row, { 40, 10 });
        mouse.press (start);
        mouse.drag (start + juce::Point<float> ((float) distance, 0.0f));
        EXPECT_EQ (row.isDragAndDropActive(), distance > PresetItem::dragThreshold);
        mouse.release (start + juce::Point<float> ((float) distance, 0.0f));
        // The drag may end some messages after the release, and the next round must begin with
        // none active.
        runMessageLoopUntil ([&] { return ! row.isDragAndDropActive(); }, 5000);
    }
}

TEST_F (BrowserWindowFixture, SnapshotsWithResults)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    mouse.click (at (*columns().getPackColumn().findTile ("Factory"), { 30, 20 }));
    mouse.click (at (*columns().getPresetColumn().getRows()[1], { 40, 10 }));
    // Waits for the tiles to stop growing, so that both pictures show the final layout.
    runMessageLoopUntil ([this] { return ! columns().getPackColumn().isAnimating(); }, 5000);

    const auto folder = getSnapshotFolder();
    EXPECT_TRUE (saveComponentSnapshot (*browser, folder.getChildFile ("PresetBrowser_1x.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*browser, folder.getChildFile ("PresetBrowser_2x.png"), 2.0f));
}

TEST_F (BrowserWindowFixture, AnIdleBrowserDoesNotRepaint)
{
    MouseDriver mouse (*browser, { 0, 0 }, { 550, 600 });
    fillResults();
    runMessageLoopUntil ([this] { return ! page().isBusy() && ! columns().getPackColumn().isAnimating(); }, 20000);
    runMessageLoopFor (100);

    // A transparent child that covers the whole browser is painted again whenever something
    // beneath it is, so its count also reveals repaints of the other components.
    struct Counter : juce::Component
    {
        void paint (juce::Graphics&) override   { ++paints; }
        int paints = 0;
    };

    Counter counter;
    counter.setBounds (browser->getLocalBounds());
    // Lets the mouse through, so that the cover does not change what the browser's components
    // receive.
    counter.setInterceptsMouseClicks (false, false);
    browser->addAndMakeVisible (counter);
    // Adding the cover causes paints of its own. They are given time to finish before the count is
    // taken as the starting value.
    runMessageLoopFor (200);
    const auto settled = counter.paints;
    runMessageLoopFor (500);
    EXPECT_EQ (counter.paints, settled);
    // The browser outlives this local component, so it is taken out before it goes out of scope.
    browser->removeChildComponent (&counter);
}
