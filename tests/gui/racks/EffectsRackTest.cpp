/*
 * Checks the rack that shows one panel per slot, from plain layout arithmetic to loading through
 * the menu, drag and drop, saving and mouse input. RackFixture holds a chain of four empty slots,
 * and ShownRack puts its rack on the display. Most loads go by an item id: the menu is built for a
 * slot, an entry is looked up by its text, and the id goes to EffectMenu::handleResult(). The
 * panel can lag behind its slot, so tests that read it wait for it separately. The menu's sort
 * method is static and shared by all slots.
 */
#include "framework/chain/EffectChainTestServices.h"
#include "framework/hosting/PluginListWindow.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/TextFit.h"
#include "gui/controls/TW_Button.h"
#include "gui/controls/TW_Slider.h"
#include "gui/racks/EffectMenu.h"
#include "gui/racks/EffectPanel.h"
#include "gui/racks/EffectSelector.h"
#include "gui/racks/EffectsRack.h"
#include "gui/racks/RackTestSupport.h"
#include "gui/racks/XY_EffectPad.h"

namespace
{
    /** A chain on test services (a private known list, nothing shown to the user). */
    struct RackFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        // Declared before the host, so the message lock is taken before the chain is built and let
        // go only after the chain has been destroyed.
        juce::MessageManagerLock mml;
        EffectsHost host { nullptr, services };

        RackFixture()
        {
            for (int i = 0; i < 4; ++i)
                host.addSlot();
        }

        /** The item id of a menu entry with this text (searching submenus too), or 0. */
        static int findItem (const juce::PopupMenu& menu, const juce::String& text)
        {
            // Entries that open a submenu are passed over, so a folder or maker with the same text
            // as an effect cannot match. 0 is free to mean not found, as JUCE reserves it for a
            // menu closed without a choice.
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                    return it.getItem().itemID;

            return 0;
        }

        /** The texts of the menu's plug-in items in menu order (submenus included). */
        static juce::StringArray effectTexts (const juce::PopupMenu& menu)
        {
            juce::StringArray texts;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().itemID >= 0x324503f4)
                    texts.add (it.getItem().text);

            return texts;
        }

        // Takes the route of a user's choice after the menu has closed, without showing a menu. A
        // name not in the menu gives false at once. The slot should be empty before the call,
        // since one that already holds an effect can meet the waiting condition before the new
        // effect is in.
        bool loadFromMenu (PluginReferencer& slot, const juce::String& name)
        {
            const auto id = findItem (EffectMenu::build (EffectMenu::effectsFor (slot)), name);

            if (id == 0)
                return false;

            EffectMenu::handleResult (slot, id);
            return runMessageLoopUntil ([&slot] { return slot.hasPluginInstance(); }, 5000);
        }
    };

    /** The chain's rack in a 400 x 200 window of the display. */
    struct ShownRack
    {
        explicit ShownRack (EffectsHost& host) : rack (&host), window (rack, { 0, 0 }, { 400, 200 }) {}

        /** Waits until the rack may paint, then shows the chain's slots. */
        bool isReady()
        {
            if (! waitUntilReadyToPaint (rack))
                return false;

            rack.refresh();
            return true;
        }

        // Declared before the window that refers to it, so the rack is built first and destroyed
        // last.
        EffectsRack rack;
        MouseDriver window;
    };

    // The sort method is static, so a test that changes it would change the menus of later tests.
    // The old value is read on construction and put back by the destructor, which also runs when
    // an ASSERT leaves the test early.
    struct SortMethodRestorer
    {
        ~SortMethodRestorer()       { PluginReferencer::setMenuSortMethod (was); }
        int was = PluginReferencer::getMenuSortMethod();
    };
}

//==============================================================================
TEST (EffectPanelLayout, AspectBoundariesBelongToTheVerticalLayout)
{
    using L = EffectPanel::Layout;

    struct Case { int w, h; L expected; };
    // The pad layout needs width / height strictly between 0.5 and 1.5: 101 / 200 = 0.505 gets it,
    // 100 / 200 = 0.5 and 150 / 100 = 1.5 do not. Height decides first: 60 x 99 has the ratio 0.61
    // and is still compact, while 149 x 100 is not.
    const Case cases[] = {
        { 100, 200, L::vertical },      // each panel of a rack at its own 400 x 200
        { 150, 100, L::vertical },      // exactly 1.5
        { 99, 200, L::vertical },
        { 101, 200, L::xy },
        { 149, 100, L::xy },
        { 120, 120, L::xy },
        { 300, 100, L::vertical },
        { 60, 99, L::compact },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EffectPanel::chooseLayout (c.w, c.h), c.expected) << c.w << " x " << c.h;
}

TEST (EffectPanelLayout, KnobCountFollowsTheFreeHeight)
{
    struct Case { int w, freeHeight, expected; };
    // The knob height depends on the width: 100 pixels hold four knobs at width 20, while 40
    // pixels hold none at width 60. At the minimum of 20 pixels 100 / 20 would be five, so the
    // limit of four applies there too.
    const Case cases[] = {
        { 60, 161, 3 },     // a 60 x 200 panel
        { 60, 2000, 4 },    // never more than four
        { 60, 40, 0 },      // less than one knob
        { 60, 0, 0 },
        { 20, 100, 4 },     // a knob is at least 20 high
    };

    for (const auto& c : cases)
        EXPECT_EQ (EffectPanel::knobsForHeight (c.w, c.freeHeight), c.expected) << c.w << ", " << c.freeHeight;
}

TEST_F (RackFixture, PanelsFollowTheSlotsAndANewRackShowsItsKnobs)
{
    ShownRack shown (host);
    auto& rack = shown.rack;
    ASSERT_TRUE (shown.isReady());

    ASSERT_EQ (rack.getNumPanels(), 4);

    for (int i = 0; i < 4; ++i)
    {
        auto* panel = rack.getPanel (i);
        // Four slots share 400 pixels, so panel 2 starts at 200. Each panel is 100 x 200, a ratio
        // of exactly 0.5, the widest that still gets the vertical layout at this height; at 101
        // pixels the pad layout would take over.
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (i * 100, 0, 100, 200)) << i;
        EXPECT_EQ (panel->getSlot(), host.getSlot (i).get()) << i;
        EXPECT_TRUE (panel->getSelector().isVisible());
        EXPECT_FALSE (panel->getSelector().getBounds().isEmpty());
        EXPECT_GT (panel->getNumVisibleKnobs(), 0) << "a panel of a new rack lays out its knobs";
        EXPECT_LE (panel->getNumVisibleKnobs(), EffectPanel::maxKnobs);
    }
}

TEST_F (RackFixture, PanelKnobCountsAtTheirSizes)
{
    EffectPanel panel (host.getSlot (0));

    struct Case { int w, h, expected; };
    // The expected count is used only from a height of 100. Below it the compact layout may show
    // one knob at most, and that is all the check asks there.
    const Case cases[] = { { 60, 200, 3 }, { 40, 900, 4 }, { 60, 70, 0 }, { 60, 40, 0 } };

    for (const auto& c : cases)
    {
        panel.setSize (c.w, c.h);

        if (c.h < 100)
            EXPECT_LE (panel.getNumVisibleKnobs(), 1) << c.w << " x " << c.h << " is the compact layout";
        else
            EXPECT_EQ (panel.getNumVisibleKnobs(), c.expected) << c.w << " x " << c.h;
    }

    // The last case left the panel at 60 x 40. Back at 60 x 200 it shows three knobs, so the loop
    // has something to compare.
    panel.setSize (60, 200);

    for (int k = 0; k < panel.getNumVisibleKnobs(); ++k)
        EXPECT_EQ (panel.getKnob (k)->getParam(), host.getSlot (0)->params[k]) << "knob " << k << " drives macro " << k;
}

TEST_F (RackFixture, AnEmptySlotShowsLoadDashedKnobsAndDisabledButtons)
{
    ShownRack shown (host);
    auto& rack = shown.rack;
    ASSERT_TRUE (shown.isReady());

    auto* panel = rack.getPanel (1);
    EXPECT_EQ (panel->getSelector().getShownText(), "<load>");
    ASSERT_GT (panel->getNumKnobs(), 0);

    for (int k = 0; k < panel->getNumKnobs(); ++k)
    {
        EXPECT_EQ (panel->getKnob (k)->getName(), "-");
        EXPECT_FALSE (panel->getKnob (k)->isEnabled());
    }

    EXPECT_FALSE (panel->getEnableButton().isEnabled());
    EXPECT_FALSE (panel->getViewButton().isEnabled());
    EXPECT_FALSE (panel->getBrowseButton().isEnabled());

    ASSERT_TRUE (loadFromMenu (*host.getSlot (1), "Gain"));
    // The slot can have its instance before the panel has caught up, so the view button is waited
    // for before the other controls are read.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getViewButton().isEnabled(); }, 3000));
    EXPECT_EQ (panel->getSelector().getShownText(), host.getSlot (1)->getEffect()->getEffectName());
    EXPECT_TRUE (panel->getEnableButton().isEnabled());
    EXPECT_TRUE (panel->getKnob (0)->isEnabled());

    snapshotAtBothScales (rack, "EffectsRack");
}

TEST_F (RackFixture, EmptyInTheEffectMenuEmptiesTheSlotAndItSavesAndLoadsAsEmpty)
{
    ShownRack shown (host);
    auto& rack = shown.rack;
    ASSERT_TRUE (shown.isReady());

    auto slot = host.getSlot (0);
    auto* panel = rack.getPanel (0);
    // The second argument says whether there is an effect to remove. For this empty slot it is
    // false, and the entry is absent (id 0).
    EXPECT_EQ (findItem (EffectMenu::build (EffectMenu::effectsFor (*slot), slot->hasPluginInstance()), "Empty"), 0)
        << "an empty slot offers to empty it";

    // Taken before anything is loaded, as the reference for the emptied slot's saved state.
    juce::ValueTree neverLoaded ("state");
    host.saveState (neverLoaded);

    ASSERT_TRUE (loadFromMenu (*slot, "Delay"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getSelector().getShownText() != "<load>"; }, 3000));

    // The selector's menu, opened with the mouse; "Empty" is its first item.
    auto& selector = panel->getSelector();
    // Clicks are given in the rack's coordinates, so the selector's centre is converted first. The
    // menu appears as the modal component and takes the keys directly: down marks its first item,
    // return chooses it.
    shown.window.click (rack.getLocalPoint (&selector, selector.getLocalBounds().getCentre()).toFloat());
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));
    auto* menuWindow = juce::Component::getCurrentlyModalComponent();
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! slot->hasPluginInstance(); }, 5000)) << "the slot still holds its effect";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return panel->getSelector().getShownText() == "<load>"; }, 3000));
    EXPECT_FALSE (panel->getEnableButton().isEnabled());
    snapshotAtBothScales (rack, "EffectsRackEmptied");

    // Saved, it is an empty slot as one never loaded; restored, it holds nothing.
    juce::ValueTree saved ("state");
    host.saveState (saved);
    const auto effect0 = saved.getChildWithName ("effectsChain").getChildWithName ("effect0");
    EXPECT_TRUE (effect0.isEquivalentTo (neverLoaded.getChildWithName ("effectsChain").getChildWithName ("effect0")))
        << effect0.toXmlString();

    // The new chain is given a Delay on purpose, so that restoring has to remove an effect and not
    // just leave an empty slot alone. It also has to grow from one slot to the saved four.
    EffectsHost restored { nullptr, services };
    restored.addSlot();
    ASSERT_TRUE (restored.getSlot (0)->hasPluginInstance() == false);
    ASSERT_TRUE (loadFromMenu (*restored.getSlot (0), "Delay"));
    restored.restoreState (saved);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return restored.getNumSlots() == host.getNumSlots() && ! restored.getSlot (0)->hasPluginInstance(); }, 5000))
        << "the restored chain kept the effect the empty slot replaced";
}

namespace
{
    juce::Image switchPictureOf (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // Asks for exact equality: another size or a single pixel of another colour makes the pictures
    // differ.
    bool sameSwitchPictures (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST_F (RackFixture, TheEnableSwitchLooksTheSameBeforeAndAfterItsEffectsEditorOpened)
{
    ShownRack shown (host);
    auto& rack = shown.rack;
    ASSERT_TRUE (shown.isReady());

    auto* panel = rack.getPanel (0);
    ASSERT_TRUE (loadFromMenu (*host.getSlot (0), "Delay"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return panel->getEnableButton().isEnabled(); }, 3000));

    auto& button = panel->getEnableButton();
    EXPECT_EQ (button.getShownText(), juce::String()) << "the switch writes its name where its icon belongs";
    const auto cuts = TextFit::findCutTexts (rack);
    EXPECT_TRUE (cuts.empty()) << TextFit::describe (cuts);
    const auto before = switchPictureOf (button);
    snapshotAtBothScales (rack, "EffectsRackEnableSwitch");

    auto* native = host.getSlot (0)->getEffect()->getNativeProcessor();
    ASSERT_NE (native, nullptr);
    // The editor is built but not shown. It lives until the end of the test, so the second picture
    // is taken while it exists, and the 50 ms of message loop let posted updates reach the button
    // first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (native->createEditor());
    runMessageLoopFor (50);

    EXPECT_EQ (button.getShownText(), juce::String());
    EXPECT_TRUE (sameSwitchPictures (before, switchPictureOf (button))) << "the switch changed its form when the editor opened";
}

TEST_F (RackFixture, MenuLoadsABuiltInAndAHostedPlugin)
{
    const auto fake = services->addFake ("Shimmer Box", 0.5f, 4711);
    auto slot = host.getSlot (0);

    const auto menu = EffectMenu::build (EffectMenu::effectsFor (*slot));
    EXPECT_NE (findItem (menu, "Manage Plugins"), 0);
    EXPECT_EQ (findItem (menu, "ABC"), EffectMenu::sortAlphabetical);
    EXPECT_EQ (findItem (menu, "Folder"), EffectMenu::sortFolder);

    ASSERT_TRUE (loadFromMenu (*slot, "Gain"));
    EXPECT_TRUE (slot->getEffect()->isNative());

    // This slot is still empty, so the wait inside loadFromMenu() really waits for the hosted
    // plug-in.
    ASSERT_TRUE (loadFromMenu (*host.getSlot (2), fake.name));
    EXPECT_FALSE (host.getSlot (2)->getEffect()->isNative());
    EXPECT_EQ (host.getSlot (2)->getEffect()->getEffectName(), fake.name);
}

TEST_F (RackFixture, SortByReordersEveryLaterMenu)
{
    SortMethodRestorer restore;
    auto early = services->addFake ("Aardvark Verb", 1.0f, 11);
    services->known.removeType (early);
    // Makers and names are set against each other: by name Aardvark Verb comes before Zebra Delay,
    // by maker AAA First Maker comes before Zed Works, so the order has to flip. The list holds
    // its own copy of a description, so a new maker reaches the menus only when the changed one is
    // added again.
    early.manufacturerName = "Zed Works";
    services->known.addType (early);
    auto late = services->addFake ("Zebra Delay", 1.0f, 12);
    late.manufacturerName = "AAA First Maker";
    services->known.removeType (services->known.getTypes()[services->known.getNumTypes() - 1]);
    services->known.addType (late);

    auto slot = host.getSlot (0);
    EffectMenu::handleResult (*slot, EffectMenu::sortAlphabetical);
    EXPECT_EQ (PluginReferencer::getMenuSortMethod(), (int) juce::KnownPluginList::sortAlphabetically);
    const auto byName = effectTexts (EffectMenu::build (EffectMenu::effectsFor (*slot)));

    // Chosen through slot 0 but read from slot 3's menu, which shows that the method belongs to
    // all slots.
    EffectMenu::handleResult (*slot, EffectMenu::sortManufacturer);
    const auto byMaker = effectTexts (EffectMenu::build (EffectMenu::effectsFor (*host.getSlot (3))));

    EffectMenu::handleResult (*slot, EffectMenu::sortCategory);
    EXPECT_EQ (PluginReferencer::getMenuSortMethod(), (int) juce::KnownPluginList::sortByCategory);

    ASSERT_TRUE (byName.contains ("Zebra Delay"));
    EXPECT_GT (byName.indexOf ("Zebra Delay"), byName.indexOf ("Aardvark Verb"));
    EXPECT_LT (byMaker.indexOf ("Zebra Delay"), byMaker.indexOf ("Aardvark Verb")) << "its maker sorts first";

    // Gives the id of the first ticked entry, submenus included, or 0 when there is none.
    const auto ticked = [] (const juce::PopupMenu& m)
    {
        for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
            if (it.getItem().isTicked)
                return it.getItem().itemID;

        return 0;
    };

    EXPECT_EQ (ticked (EffectMenu::build (EffectMenu::effectsFor (*slot))), EffectMenu::sortCategory);
}

TEST_F (RackFixture, ManagePluginsOpensThePluginList)
{
    EffectMenu::handleResult (*host.getSlot (0), PluginReferencer::manageCommandId);
    auto* window = PluginListWindow::getOpenWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (host.getSlot (0)->hasPluginInstance());
    // The test takes the window down itself, so that it does not stay open for the next one.
    delete window;
}

TEST_F (RackFixture, DropsOfKnownIdentifiersLoadAndUnknownOnesAreRefused)
{
    EffectPanel panel (host.getSlot (0));
    panel.setSize (100, 200);
    juce::Component source;

    // A drag carries the plug-in's identifier string as its description. Only text that matches a
    // known plug-in is of interest: a made-up identifier and the number 42 are turned down.
    const auto known = services->builtIn (43).createIdentifierString();
    const juce::DragAndDropTarget::SourceDetails good (known, &source, {});
    const juce::DragAndDropTarget::SourceDetails unknown ("VST3-Nothing-deadbeef-1", &source, {});
    const juce::DragAndDropTarget::SourceDetails notText (juce::var (42), &source, {});

    EXPECT_FALSE (panel.isInterestedInDragSource (unknown));
    EXPECT_FALSE (panel.isInterestedInDragSource (notText));
    ASSERT_TRUE (panel.isInterestedInDragSource (good));

    // No itemDragExit() is sent in this sequence, so itemDropped() itself has to clear the flag
    // that entering set.
    panel.itemDragEnter (good);
    EXPECT_TRUE ((bool) panel.getProperties()["dragActive"]);
    panel.itemDropped (good);
    EXPECT_FALSE ((bool) panel.getProperties()["dragActive"]);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return host.getSlot (0)->hasPluginInstance(); }, 5000));
}

TEST_F (RackFixture, PadDrivesMacrosZeroAndOneWithRealMouseEvents)
{
    EffectPanel panel (host.getSlot (0));
    // 120 x 120 has the ratio 1 and so gets the pad layout.
    panel.setSize (120, 120);
    MouseDriver mouse (panel, { 10, 10 }, { 200, 200 });
    ASSERT_TRUE (waitUntilReadyToPaint (panel));

    auto& pad = panel.getPad();
    ASSERT_TRUE (pad.isVisible());
    EXPECT_EQ (pad.getBounds(), juce::Rectangle<int> (19, 22, 97, 79));
    EXPECT_EQ (pad.getXParam(), host.getSlot (0)->params[0]);
    EXPECT_EQ (pad.getYParam(), host.getSlot (0)->params[1]);

    // A quarter across and a quarter up from the bottom.
    const auto at = pad.getPosition().toFloat() + juce::Point<float> (97.0f * 0.25f, 79.0f * 0.75f);
    // The point is x = 19 + 24.25 and y = 22 + 59.25 in the panel. Screen y runs downwards and the
    // parameter upwards, so three quarters of the height from the top is the value 0.25. The
    // tolerance of 0.02 is just under two pixels of the pad's width.
    mouse.click (at);
    EXPECT_NEAR (host.getSlot (0)->params[0]->getValue(), 0.25f, 0.02f);
    EXPECT_NEAR (host.getSlot (0)->params[1]->getValue(), 0.25f, 0.02f);

    snapshotAtBothScales (panel, "EffectPanelPad");
}
