/*
 * Tests the window that frames a processor's panel: geometry, scaling, saved size and colours,
 * Live handling, menu, keys, favourites and repainting. The fixture tests wrap a plain panel in an
 * editor through open(), drive it by direct calls, parameter writes or a MouseDriver, and read the
 * result from the layout, the processor or its settings. The settings tree is shared state: an
 * editor's width and seed are saved there, so the fixture empties it before and after each test.
 * Two tests need no fixture because they check size arithmetic alone. Paint counts are compared
 * only after running the message loop, since painting is asynchronous.
 */
#include "framework/processor/InternalPlugin.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AP_Editor.h"
#include "gui/controls/PresetsComboBox.h"
#include "gui/controls/TW_Button.h"
#include "gui/editor/PresetQuickLaunch.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"

#include <gtest/gtest.h>

namespace
{
    /** A processor panel of a given size that counts its paints. */
    struct IdlePanel : juce::Component
    {
        IdlePanel (int w, int h, bool mini = false)
        {
            setSize (w, h);

            // The compact-view cases depend on this property: with it, a 1000-pixel layout
            // squeezed to 984 turns into the compact view; without it, the same width just scales
            // the layout.
            if (mini)
                getProperties().set ("miniview", true);
        }

        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkslategrey);
        }

        int paints = 0;
    };

    // Gives each test a new processor with empty settings. Editors are locals of the test bodies,
    // so they are destroyed before the members here.
    struct EditorFixture : ::testing::Test
    {
        EditorFixture()
        {
            processor.reset (InternalPlugin::createProcessorOfType (43));
            // A juce::ValueTree is a handle to shared data, so the tests can read through this
            // member what an editor has saved, and write what the next editor will load.
            settings = processor->sharedData->getSettings (processor->getName());
            // A width saved by an earlier test would otherwise be restored and upset the sizes
            // expected in this one.
            settings.removeAllProperties (nullptr);
        }

        ~EditorFixture() override
        {
            settings.removeAllProperties (nullptr);
        }

        // Opens an editor around the panel and remembers the panel for later checks. The cast is
        // unchecked, so it relies on createEditorWindow returning an AP_Editor.
        std::unique_ptr<AP_Editor> open (IdlePanel* panel)
        {
            lastPanel = panel;
            return std::unique_ptr<AP_Editor> (static_cast<AP_Editor*> (createEditorWindow (panel, *processor)));
        }

        // As the first member it is built before the processor and destroyed after it.
        ScopedStyleSheet sheet;
        std::unique_ptr<InternalPlugin> processor;
        juce::ValueTree settings;
        // Not owned here. It points at the panel of the latest open() call and must not be used
        // once that panel is gone.
        IdlePanel* lastPanel = nullptr;
    };
}

TEST_F (EditorFixture, TheLayoutFramesThePanelWithTheTopBarAndTheModsPanel)
{
    // The layout adds 4 pixels left, right and below the panel and 25 above it: 600 + 8 = 608 and
    // 300 + 25 + 4 = 329. The 150 x 150 panel is first raised to 300 x 200, which gives 308 x 229.
    struct Case { int w, h; juce::Point<int> layout; };

    // A panel below 300 x 200 is given that natural size.
    for (const auto c : { Case { 600, 300, { 608, 329 } }, Case { 150, 150, { 308, 229 } } })
    {
        SCOPED_TRACE (c.w);
        // The first case's editor may have saved its width, which the second would then restore
        // instead of opening at its natural size.
        settings.removeAllProperties (nullptr);
        auto editor = open (new IdlePanel (c.w, c.h));
        auto& layout = editor->getLayout();

        EXPECT_EQ (layout.getBounds().getTopLeft(), juce::Point<int>());
        EXPECT_EQ (juce::Point<int> (layout.getWidth(), layout.getHeight()), c.layout);
        EXPECT_EQ (editor->getWidth(), c.layout.x);
        EXPECT_EQ (editor->getHeight(), c.layout.y + 4);
        EXPECT_EQ (editor->getProcessorPanel()->getPosition(), juce::Point<int> (4, 25));

        // Opening adds the same 154 pixels of height in both cases and the editor grows along: 329
        // + 154 + 4 = 487 for the first.
        layout.setAutomationToolsOpen (true);
        EXPECT_EQ (layout.getHeight(), c.layout.y + 154);
        EXPECT_EQ (layout.getWidth(), c.layout.x);
        EXPECT_EQ (editor->getHeight(), c.layout.y + 154 + 4);
        EXPECT_TRUE (layout.modsPanel->isVisible());

        layout.setAutomationToolsOpen (false);
        EXPECT_EQ (layout.getHeight(), c.layout.y);
    }
}

TEST_F (EditorFixture, TopBarControlsSitWhereTheBarPutsThem)
{
    auto editor = open (new IdlePanel (600, 300));
    auto& l = editor->getLayout();

    // All positions are for a layout 608 wide at its natural size. The menu button ends 4 pixels
    // short of the right edge (583 + 21 = 604), and the browse button starts 4 pixels after the
    // next button (354 + 21 + 4 = 379).
    EXPECT_EQ (l.powerButton->getBounds(), juce::Rectangle<int> (4, 2, 21, 21));
    EXPECT_EQ (l.liveButton->getBounds(), juce::Rectangle<int> (25, 2, 21, 21));
    EXPECT_EQ (l.automationButton.getBounds(), juce::Rectangle<int> (62, 2, 21, 21));
    EXPECT_EQ (l.previousButton.getBounds(), juce::Rectangle<int> (233, 2, 21, 21));
    EXPECT_EQ (l.nextButton.getBounds(), juce::Rectangle<int> (354, 2, 21, 21));
    EXPECT_EQ (l.browseButton.getX(), 379);
    EXPECT_EQ (l.favouritesButton.getX(), 379 + 63 + 8);
    EXPECT_EQ (l.menuButton.getBounds(), juce::Rectangle<int> (583, 2, 21, 21));

    // The synchronous notification runs the button's handler before the checks, so no message loop
    // is needed. The strip is 35 high with 2 pixels below it, which moves the panel from 25 to 62
    // and makes the layout 37 taller.
    l.favouritesButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (l.quickLaunch->isVisible());
    EXPECT_EQ (l.quickLaunch->getBounds(), juce::Rectangle<int> (4, 25, 600, 35));
    EXPECT_EQ (editor->getProcessorPanel()->getY(), 62);
    EXPECT_EQ (l.getHeight(), 329 + 37);
}

TEST_F (EditorFixture, BelowTheCompactScaleTheEditorSnapsBackOrShowsTheCompactView)
{
    // The limits are tested from both sides. With a compact view the change comes between 985 and
    // 984; without one the editor keeps shrinking to 900, and 899 is pushed back to 900.
    struct Case { int width; bool mini; int expectedWidth; bool miniView; };

    // Layout width 1000 (a 992-pixel panel): without a compact view it scales down to 0.9.
    for (const auto c : { Case { 985, false, 985, false }, Case { 984, false, 984, false },
                          Case { 900, false, 900, false }, Case { 899, false, 900, false },
                          Case { 985, true, 985, false }, Case { 984, true, 984, true } })
    {
        SCOPED_TRACE (juce::String (c.width) + (c.mini ? " mini" : ""));
        auto editor = open (new IdlePanel (992, 400, c.mini));
        // The scales checked below divide by 1000, so the case stops here if the layout is not 992
        // + 4 + 4 wide.
        ASSERT_EQ (editor->getLayout().getWidth(), 1000);

        editor->setSize (c.width, editor->getHeight());

        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->isMiniView(), c.miniView);

        // In the compact view the panel covers the whole editor, with no top bar above it.
        // Otherwise a transform scales the layout, so a width of 985 gives a horizontal scale of
        // 0.985.
        if (c.miniView)
            EXPECT_EQ (lastPanel->getBounds(), juce::Rectangle<int> (0, 0, editor->getWidth(), editor->getHeight()));
        else
            EXPECT_NEAR (editor->getLayout().getTransform().mat00, (float) c.expectedWidth / 1000.0f, 1e-6f);
    }
}

TEST (AP_Editor, ASavedWidthOpensWithTheProportionsKeptAndWithinTheDisplay)
{
    struct Case { int saved; juce::Point<int> expected; };
    const juce::Point<int> natural { 608, 329 };

    // With a limit of 1040 the height stops at 988. A saved width of 2000 would need a height of
    // about 1082, so the height becomes 988 and the width follows from the proportions, 1825 after
    // truncation. Zero and negative widths give the natural size. 1216 is twice 608, and its
    // height of 658 fits, so it is kept.
    for (const auto c : { Case { 2000, { (int) (608.0 / 329.0 * 988.0), 988 } },
                          Case { 0, natural }, Case { -3, natural },
                          Case { 1216, { 1216, 658 } } })
    {
        SCOPED_TRACE (c.saved);
        EXPECT_EQ (AP_Editor::restoredSize (c.saved, natural, 1040), c.expected);
    }
}

TEST (AP_Editor, TheScaleThatFitsAWorkAreaIsTheSmallerOfWidthAndHeight)
{
    struct Case { juce::Point<int> layout; juce::Rectangle<int> area; juce::Point<int> frame; float expected; };
    // The frame is taken off the area before dividing by the layout size. In the first row the
    // width would allow 1912 / 1086 = 1.76 but the height only 1052 / 748 = 1.41. In the second
    // the height would allow 1740 / 748 = 2.33 but the width only 1358 / 1086 = 1.25. In the third
    // both give 2.
    const Case cases[] = {
        { { 1086, 748 }, { 0, 0, 1920, 1080 }, { 8, 28 }, (1080.0f - 28.0f) / 748.0f },   // height decides
        { { 1086, 748 }, { 0, 0, 1366, 1768 }, { 8, 28 }, (1366.0f - 8.0f) / 1086.0f },   // width decides
        { { 1000, 500 }, { 0, 0, 2000, 1000 }, { 0, 0 }, 2.0f }
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (AP_Editor::fittingScale (c.layout, c.area, c.frame), c.expected) << c.area.toString();

    // An empty area counts as no limit. A plain division would give 0 / 1000 = 0 and shrink the
    // editor to nothing.
    EXPECT_GT (AP_Editor::fittingScale ({ 1000, 500 }, {}, {}), 1.0e6f) << "no area, no limit";
}

TEST_F (EditorFixture, SizeAndSeedAreSavedPerProcessorAndTheEditorKeepsItsOwnSeed)
{
    const auto ownSeed = juce::Colour (0xff205080);
    // Must be written before open(), because the editor is expected to have this seed as soon as
    // it exists.
    settings.setProperty ("UISeedColor", ownSeed.toString(), nullptr);

    {
        // Read before the editor exists, so the comparison below shows whether opening it changed
        // the shared style sheet.
        const auto programSeed = StyleSheet::getDefault()->findColour (StyleSheet::seedColourId);
        auto editor = open (new IdlePanel (600, 300));
        EXPECT_EQ (editor->findColour (StyleSheet::seedColourId), ownSeed);
        EXPECT_EQ (StyleSheet::getDefault()->findColour (StyleSheet::seedColourId), programSeed);   // an effect's editor keeps its seed to itself
        // 912 is 1.5 times the natural 608. The editor is destroyed at the end of this block, so
        // the checks after it read what it left in the settings.
        editor->setSize (912, 0);

        // Another editor of the process re-seeds the shared look-and-feel meanwhile.
        StyleSheet::getDefault()->setColourScheme (juce::Colour (0xff803020));
    }

    // The shared style sheet had another seed by the time the editor closed; the saved one must
    // still be the editor's own.
    EXPECT_EQ (settings["UISeedColor"].toString(), ownSeed.toString());
    EXPECT_EQ ((int) settings["width"], 912);
    EXPECT_TRUE (settings.hasProperty ("contrast"));
    EXPECT_TRUE (settings.hasProperty ("sat"));

    auto reopened = open (new IdlePanel (600, 300));
    EXPECT_EQ (reopened->getWidth(), 912);
    EXPECT_NEAR ((double) reopened->getWidth() / reopened->getHeight(), 608.0 / 333.0, 0.01);
}

TEST_F (EditorFixture, WithLiveOnTheProcessorRunsOnlyWhileTheMouseIsHeld)
{
    auto editor = open (new IdlePanel (600, 300));
    MouseDriver mouse (*editor, { 0, 0 }, { 700, 400 });

    for (const auto live : { true, false })
    {
        SCOPED_TRACE (live);
        // Live starts from a switched-off processor and the other pass from a switched-on one. A
        // press therefore turns it on only in the first pass, and the release turns it off again.
        processor->liveParam.setNormalisedValue (live ? 1.0f : 0.0f, true, 0.0f);
        processor->enabledParam.setNormalisedValue (live ? 0.0f : 1.0f, true, 0.0f);
        const auto before = processor->enabledParam.getPlainValue();

        mouse.press ({ 300.0f, 200.0f });   // on the panel, a child of the layout
        EXPECT_EQ (processor->enabledParam.getPlainValue(), live ? 1.0f : before);
        mouse.release ({ 300.0f, 200.0f });
        EXPECT_EQ (processor->enabledParam.getPlainValue(), live ? 0.0f : before);
        EXPECT_FALSE (processor->enabledParam.isInGesture());
    }

    // Live takes precedence: with both parameters at 1 the state is 2. With Live off, the state is
    // 1 for a switched-off processor and 0 for a running one.
    struct Case { float live, enabled; int state; };
    auto& layout = editor->getLayout();

    for (const auto c : { Case { 1.0f, 1.0f, 2 }, Case { 0.0f, 0.0f, 1 }, Case { 0.0f, 1.0f, 0 } })
    {
        processor->liveParam.setNormalisedValue (c.live, true, 0.0f);
        processor->enabledParam.setNormalisedValue (c.enabled, true, 0.0f);
        // Called directly, so the state is current without waiting for the indicator's tick.
        layout.updateIndicator();
        EXPECT_EQ (layout.indicatorState, c.state);
    }

    processor->liveParam.setNormalisedValue (0.0f, true, 0.0f);
    processor->enabledParam.setNormalisedValue (1.0f, true, 0.0f);
}

TEST_F (EditorFixture, LiveSwitchedOnAndOffByItsButtonLeavesTheProcessorOn)
{
    auto editor = open (new IdlePanel (600, 300));
    MouseDriver mouse (*editor, { 0, 0 }, { 700, 400 });
    auto& live = *editor->getLayout().liveButton;
    // The mouse is driven in editor coordinates, so the button's centre is converted from its own.
    const auto button = editor->getLocalPoint (&live, live.getLocalBounds().getCentre()).toFloat();
    const juce::Point<float> panel { 300.0f, 200.0f };

    ASSERT_EQ (processor->enabledParam.getPlainValue(), 1.0f);

    mouse.click (button);
    EXPECT_EQ (processor->liveParam.getPlainValue(), 1.0f);
    mouse.click (panel);   // played while held, off again after
    EXPECT_EQ (processor->enabledParam.getPlainValue(), 0.0f);

    // The last release left the processor off. Switching Live off has to turn it on again, because
    // a click on the panel no longer does.
    mouse.click (button);
    EXPECT_EQ (processor->liveParam.getPlainValue(), 0.0f);
    EXPECT_EQ (processor->enabledParam.getPlainValue(), 1.0f);
    EXPECT_FALSE (processor->enabledParam.isInGesture());

    mouse.click (panel);
    EXPECT_EQ (processor->enabledParam.getPlainValue(), 1.0f);
}

TEST_F (EditorFixture, TheMenuOffersDeviceSettingsOnlyOutsidePlugInsAndAdminOnlyToDevelopers)
{
    struct Case { juce::AudioProcessor::WrapperType type; bool audio; };

    for (const auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, true },
                          Case { juce::AudioProcessor::wrapperType_Undefined, true },
                          Case { juce::AudioProcessor::wrapperType_VST3, false },
                          Case { juce::AudioProcessor::wrapperType_AAX, false } })
    {
        SCOPED_TRACE ((int) c.type);
        // JUCE reads this type while constructing the processor, so it is set just before and
        // reset right after; otherwise processors created later would take on the same type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        std::unique_ptr<InternalPlugin> wrapped (InternalPlugin::createProcessorOfType (43));
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_EQ (wrapped->wrapperType, c.type);

        AP_Layout layout (new IdlePanel (600, 300), wrapped.get());
        std::vector<int> ids;
        bool admin = false;

        const auto menu = layout.buildMainMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            ids.push_back (it.getItem().itemID);
            admin = admin || it.getItem().text == "Admin";
        }

        EXPECT_EQ (ids, c.audio ? std::vector<int> ({ 1, 2, 3, 4 }) : std::vector<int> ({ 1, 3, 4 }));
        EXPECT_EQ (admin, wrapped->sharedData->isDeveloperAccount());

        // A direct call in a plug-in opens nothing either.
        layout.showAudioSettings();
        auto screens = 0;

        // Windows are recognised by their component name alone, so renaming the settings window
        // would break this count.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (juce::Desktop::getInstance().getComponent (i)->getName() == "Screen")
                ++screens;

        EXPECT_EQ (screens > 0, c.audio);

        // Runs backwards because deleting a component takes it off the desktop list and shifts the
        // indices after it. Windows left open would be counted in the next case.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* screen = juce::Desktop::getInstance().getComponent (i); screen->getName() == "Screen")
                delete screen;
    }

    auto editor = open (new IdlePanel (600, 300));
    auto& layout = editor->getLayout();
    // Chooses the item without showing the menu. The button has to follow the panel, since both
    // reflect the same state.
    layout.menuItemChosen (AP_Layout::modsItem);
    EXPECT_TRUE (layout.automationButton.getToggleState());
    EXPECT_TRUE (layout.modsPanel->isVisible());
}

TEST_F (EditorFixture, SingleCharacterKeysAreConsumedOthersGoToTheHost)
{
    auto editor = open (new IdlePanel (600, 300));

    // Returning true uses the key up. Both 'a' presses have the same key code and no text
    // character, so the Ctrl modifier alone lets the second one through.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
}

TEST_F (EditorFixture, FavouritesComeBackWhenTheEditorIsOpenedAgain)
{
    // Has to be set before the click, which stores the current name in the slot.
    processor->metaTree.setProperty ("name", "Warm Pad", nullptr);

    {
        auto editor = open (new IdlePanel (600, 300));
        auto& strip = *editor->getLayout().quickLaunch;
        strip.setSize (600, 35);
        strip.resized();
        MouseDriver mouse (strip, { 0, 0 }, { 700, 100 });
        auto& slot = *strip.slots[2];
        mouse.click (slot.getBounds().getCentre().toFloat());

        EXPECT_EQ (processor->quickLaunchNames[2], "Warm Pad");   // at once, not when the editor closes
        // The strip is detached while both it and the host are alive; the driver is declared after
        // the editor and so is destroyed first.
        mouse.host.removeChildComponent (&strip);
    }

    // The first editor is gone, so the name must come from state that outlived it. Slot 3 was not
    // clicked and stays empty, which shows that names keep their index.
    auto editor = open (new IdlePanel (600, 300));
    EXPECT_EQ (editor->getLayout().quickLaunch->slots[2]->presetName, "Warm Pad");
    EXPECT_EQ (editor->getLayout().quickLaunch->slots[3]->presetName, "");
}

TEST_F (EditorFixture, AnIdleEditorMakesNoPaintsAndTheBackdropIsCached)
{
    auto editor = open (new IdlePanel (600, 300));
    MouseDriver window (*editor, { 0, 0 }, { 700, 400 });
    auto& layout = editor->getLayout();

    runMessageLoopUntil ([&] { return lastPanel->paints > 0; }, 5000);
    runMessageLoopFor (500);   // settling: first paints, the indicator's first tick

    // Both counters are read after the settling time, so start-up paints do not count; two idle
    // seconds must add nothing to either.
    const auto paints = lastPanel->paints;
    const auto renders = layout.backdropRenders;
    runMessageLoopFor (2000);

    EXPECT_EQ (lastPanel->paints, paints);
    EXPECT_EQ (layout.backdropRenders, renders);

    layout.repaint();
    // The panel's count going up shows that the repaint was really carried out before the backdrop
    // count is compared.
    runMessageLoopUntil ([&] { return lastPanel->paints > paints; }, 3000);
    EXPECT_EQ (layout.backdropRenders, renders) << "a plain repaint draws the cached backdrop";

    editor->setSize (editor->getWidth() + 100, editor->getHeight());
    runMessageLoopUntil ([&] { return layout.backdropRenders > renders; }, 3000);
    EXPECT_GT (layout.backdropRenders, renders) << "a resize renders it anew";
}

TEST_F (EditorFixture, Snapshots)
{
    auto editor = open (new IdlePanel (600, 300));
    processor->metaTree.setProperty ("name", "Warm Pad", nullptr);
    MouseDriver window (*editor, { 0, 0 }, { 700, 700 });
    const EditorOnScreen onScreen;
    runMessageLoopFor (600);

    auto& layout = editor->getLayout();
    layout.presetsBox->rebuildMenu();
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("AP_Editor.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("AP_Editor@2x.png"), 2.0f));

    layout.favouritesButton.setToggleState (true, juce::sendNotificationSync);
    layout.setAutomationToolsOpen (true);
    layout.metronome.setVisible (true);
    // JUCE does not call a parent's resized() when a child becomes visible, so the layout is run
    // by hand to place the metronome before the pictures are taken.
    layout.resized();
    processor->enabledParam.setNormalisedValue (0.0f, true, 0.0f);
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("AP_Editor-open.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (*editor, getSnapshotFolder().getChildFile ("AP_Editor-open@2x.png"), 2.0f));
    processor->enabledParam.setNormalisedValue (1.0f, true, 0.0f);
}
