/*
 * Clicks the browse and save buttons of a rack panel and of an effect row, and checks the pop-out
 * Screen that results. The fixture supplies a host whose slot 1 is loaded with the gain effect,
 * and finds the open Screen by searching the desktop. From there the tests go down through the
 * SettingsWindow to the page inside it. One test checks title, scale and page type for each
 * button, the other that page and screen are gone once the effect has left the slot.
 */
#include "framework/chain/EffectChainTestServices.h"
#include "framework/processor/GainProcessor.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/browser/PresetBrowserLayout.h"
#include "gui/browser/PresetSavePanel.h"
#include "gui/editor/Screen.h"
#include "gui/racks/EffectPanel.h"
#include "gui/racks/EffectRowUI.h"
#include "gui/racks/EffectsRack.h"
#include "gui/racks/RackTestSupport.h"
#include "gui/windows/SettingsWindow.h"

#include <functional>

namespace
{
    /** A chain with the built-in gain stage in slot 1, shown by a rack and by that slot's row,
        each in a real window.
    */
    struct RackPresetPages : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        // Declared before the host, which is constructed from it; members are initialised in this
        // order.
        std::shared_ptr<TestChainServices> services = std::make_shared<TestChainServices>();
        EffectsHost host { nullptr, services };

        RackPresetPages()
        {
            for (int i = 0; i < 4; ++i)
                host.addSlot();
        }

        ~RackPresetPages() override
        {
            // Removes screens left by a test that stopped early at a failed assertion, while the
            // host still exists. Each deletion takes the component off the desktop, so the loop
            // ends.
            while (auto* screen = findScreen())
                delete screen;
        }

        // Loading finishes through the message loop, so this waits for the instance and returns
        // false if none has appeared after 5 seconds.
        bool loadGain()
        {
            host.getSlot (1)->setPluginDescription (services->builtIn (GainProcessor::typeId), true);
            return runMessageLoopUntil ([this] { return host.getSlot (1)->hasPluginInstance(); }, 5000);
        }

        /** The pop-out screen on the desktop, or null. */
        static Screen* findScreen()
        {
            auto& desktop = juce::Desktop::getInstance();

            // Runs from the highest index, the foremost window, down to 0. A screen that is
            // already closing counts as absent.
            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)); screen != nullptr && ! screen->isClosing())
                    return screen;

            return nullptr;
        }

        /** A real click on the centre of a button inside the window's control. */
        static void clickOn (MouseDriver& mouse, juce::Component& control, juce::Component& button)
        {
            // A failed assertion leaves only this function, not the calling test. The callers
            // notice it when they then look for the screen.
            ASSERT_TRUE (button.isShowing()) << button.getName();
            ASSERT_TRUE (button.isEnabled()) << button.getName();
            // A button of 40 x 20 placed at (100, 50) in the control gives (120, 60). The hit test
            // below then fails if another component covers that point, in which case the click
            // would not reach the button.
            const auto at = control.getLocalPoint (&button, button.getLocalBounds().getCentre());
            ASSERT_EQ (control.getComponentAt (at), &button) << button.getName() << " at " << at.toString()
                << " is under " << (control.getComponentAt (at) != nullptr ? control.getComponentAt (at)->getName() : juce::String ("nothing"));
            mouse.click (control.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat());
        }
    };
}

TEST_F (RackPresetPages, BrowseAndSaveOpenTheRealBrowserAndSaveFormInAScreen)
{
    EffectsRack rack (&host);
    MouseDriver rackWindow (rack, { 0, 0 }, { 400, 300 });
    rack.setSize (400, 300);
    ASSERT_TRUE (waitUntilReadyToPaint (rack));

    EffectRowUI row (host.getSlot (1));
    MouseDriver rowWindow (row, { 0, 0 }, { 700, 500 });
    rowWindow.host.setTopLeftPosition (600, 100);   // beside the rack's window, not over it
    ASSERT_TRUE (loadGain());
    // The row and the rack each have to react to the loaded effect, so both are waited for before
    // either one is clicked.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.getContent() != nullptr && rack.getPanel (1)->getBrowseButton().isEnabled(); }, 5000));
    auto* panel = rack.getPanel (1);
    // JUCE calls this by itself only when the size changes, which nothing here does, so the layout
    // is renewed by hand before the button's position is used.
    panel->resized();
    row.setSize (320, row.getHeight());   // the gain editor's own width leaves the view button over save

    using IsPage = std::function<bool (juce::Component*)>;
    // The cast yields null for another type and for a null component, so a missing page counts as
    // the wrong one.
    const IsPage browser = [] (juce::Component* c) { return dynamic_cast<PresetBrowserLayout*> (c) != nullptr; };
    const IsPage saveForm = [] (juce::Component* c) { return dynamic_cast<PresetSavePanel*> (c) != nullptr; };

    // Holds references, so the windows, controls and buttons must outlive the table; they are all
    // declared ahead of it.
    struct Case { const char* what; MouseDriver& mouse; juce::Component& control; juce::Component& button;
                  const char* title; float scale; IsPage isPage; const char* picture; };
    const Case cases[] =
    {
        { "the rack panel's browse", rackWindow, rack, panel->getBrowseButton(), "Gain Presets", 1.0f,  browser,  "RackPresetBrowser" },
        { "the row's browse",        rowWindow,  row,  row.getBrowseButton(),    "Gain Presets", 1.25f, browser,  "RowPresetBrowser" },
        { "the row's save",          rowWindow,  row,  row.getSaveButton(),      "Save Preset",  1.25f, saveForm, "RowPresetSaveForm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clickOn (c.mouse, c.control, c.button);
        ASSERT_TRUE (runMessageLoopUntil ([] { return findScreen() != nullptr; }, 5000));

        auto* screen = findScreen();
        auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), c.title);
        // The expected scale is relative to the desktop's: with a global factor of 2, a row's 1.25
        // becomes 2.5.
        EXPECT_FLOAT_EQ (window->getScale(), c.scale * juce::Desktop::getInstance().getGlobalScaleFactor());
        EXPECT_TRUE (c.isPage (window->getContent())) << window->getContent()->getName();
        EXPECT_TRUE (window->isShowing());

        // Gives posted updates time to be handled before the picture is taken.
        runMessageLoopFor (100);
        snapshotAtBothScales (*window, c.picture);

        // Has to go before the next case, or findScreen could return this one and the new click
        // would seem to have worked.
        delete screen;
        runMessageLoopFor (20);
    }
}

TEST_F (RackPresetPages, APageGoesAtOnceWhenItsEffectLeavesTheSlot)
{
    EffectRowUI row (host.getSlot (1));
    MouseDriver rowWindow (row, { 0, 0 }, { 700, 500 });
    ASSERT_TRUE (loadGain());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return row.getContent() != nullptr; }, 5000));

    for (auto* button : { &row.getBrowseButton(), &row.getSaveButton() })
    {
        SCOPED_TRACE (button->getTooltip());

        // The first round ends with an empty slot, so the second loads the effect again and waits
        // until its button is showing.
        if (! host.getSlot (1)->hasPluginInstance())
        {
            ASSERT_TRUE (loadGain());
            ASSERT_TRUE (runMessageLoopUntil ([&] { return button->isShowing(); }, 5000));
        }

        clickOn (rowWindow, row, *button);
        // Safe pointers become null when their component is deleted, so both can be tested
        // afterwards without touching freed memory.
        juce::Component::SafePointer<Screen> screen (findScreen());
        ASSERT_NE (screen.getComponent(), nullptr);
        juce::Component::SafePointer<juce::Component> page (dynamic_cast<SettingsWindow*> (screen->getContent())->getContent());

        host.getSlot (1)->clearEffect();
        // The wait ends when the instance is gone, and the checks follow with no further messages
        // run: page and screen must have been deleted by then.
        ASSERT_TRUE (runMessageLoopUntil ([this] { return host.getSlot (1)->getEffect()->getInstance() == nullptr; }, 5000));
        EXPECT_EQ (page.getComponent(), nullptr) << "no page of a processor outlives it";
        EXPECT_EQ (screen.getComponent(), nullptr);
        runMessageLoopFor (20);
    }
}
