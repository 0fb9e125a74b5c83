/*
 * Checks how modulation sources are shown and linked to parameters: the row with its containers,
 * the link rules, a source's display history, the depth slider and the pop-up viewer of links.
 * ModFixture owns a processor and uses the shared data that holds the selected source and the link
 * mode; with link mode on, a click on a knob links the selected source to that knob's parameter.
 * Posted clicks, change messages and animated moves finish on the message loop, so tests run it
 * until the expected state appears before they read positions or counts.
 */
#include "framework/processor/InternalPlugin.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/controls/TW_Slider.h"
#include "gui/editor/ModLinkViewer.h"
#include "gui/racks/MetaModPanel.h"
#include "gui/racks/MidiModPanel.h"
#include "gui/racks/ModContainer.h"
#include "gui/racks/ModLinkTools.h"
#include "gui/racks/ModRow.h"
#include "gui/racks/ModSlider.h"
#include "gui/racks/RackTestSupport.h"

namespace
{
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    struct ModFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::unique_ptr<InternalPlugin> processor { InternalPlugin::createProcessorOfType (40) };
        std::shared_ptr<MySharedData> shared = MySharedData::getInstance();

        ~ModFixture() override
        {
            // Link mode and selection are kept in the shared instance, not in the processor, so
            // they are put back for the next test. This body runs before the members go, while the
            // selected source's processor still exists.
            shared->linkModeActive = false;
            shared->setSelectedMod (nullptr);
        }

        MidiParam& param (int i)                { return *processor->params[i]; }
        // This count is kept on the parameter's side, the links on the source's side, so a test
        // that reads both sees whether they agree.
        int count (int i)                       { return param (i).getValueObject()->modSourceCount; }

        /** Sources of a type until the list holds n in all. */
        void fillSources (int n, int type)
        {
            // Source 0 is changed in place, so the list must already hold one; further ones are
            // added after that. The loop ends only when the list has n entries, so n must be
            // within what the processor can hold.
            processor->setModType (0, type);

            while (processor->modulation.getNumMods() < n)
                processor->createMod (type);
        }

        void unpinAll (ModRow& row)
        {
            // The pins are changed silently, without running the buttons' handlers, and the row is
            // then laid out once for all of them.
            for (int i = 0; i < row.getNumContainers(); ++i)
                row.getContainer (i)->getPinButton().setToggleState (false, juce::dontSendNotification);

            row.resized();
        }
    };
}

//==============================================================================
TEST_F (ModFixture, ToggleModLinkTable)
{
    using R = ModLinkTools::LinkResult;
    struct Case { bool shiftHeld; float existing; R result; float depthAfter; int countChange; };

    // -1 stands for no link, both before and after, so a link of depth 0 is a case of its own: it
    // exists and is revived, not added. Without Shift an existing link is set to 0.5; with Shift a
    // link of depth 0.5 is removed.
    const Case cases[] = {
        { false, -1.0f, R::added,     0.5f,  1 },   // none, none
        { false, 0.3f,  R::setToHalf, 0.5f,  0 },
        { true,  0.5f,  R::removed,   -1.0f, -1 },
        { true,  0.0f,  R::revived,   0.5f,  0 },   // one count per link, whatever its depth
        { true,  -1.0f, R::added,     0.5f,  1 },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh source whose links are removed at the end, so no case sees a link
        // of the one before.
        AutoMod::Ptr source = processor->createMod (AutoMod::lfoType);
        auto& p = param (2);

        // A depth of 0.0 passes this condition too and makes a real link.
        if (c.existing >= 0.0f)
            source->addLink (&p, c.existing);

        // Read after the prepared link is in place, so the difference holds only what
        // toggleModLink() did.
        const auto before = count (2);
        const auto result = ModLinkTools::toggleModLink (&p, source, c.shiftHeld ? shift : juce::ModifierKeys());

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (count (2) - before, c.countChange);

        const auto index = ModLinkTools::findLink (*source, p);

        if (c.depthAfter < 0.0f)
            EXPECT_EQ (index, -1);
        else
            EXPECT_FLOAT_EQ (source->getLinks()[index].scalar, c.depthAfter);

        source->removeAllLinks();
    }
}

TEST_F (ModFixture, AudioRateSourcesLinkOnlyToAudioRateParameters)
{
    AutoMod::Ptr follower = processor->createMod (AutoMod::audioFollowerType);
    ASSERT_NE (follower, nullptr);
    auto& p = param (1);
    // Makes sure the parameter is not audio rate; otherwise a refusal would not be the answer to
    // expect.
    ASSERT_FALSE (p.getValueObject()->sampleModEnabled);

    EXPECT_EQ (ModLinkTools::toggleModLink (&p, follower, {}), ModLinkTools::LinkResult::refused);
    EXPECT_EQ (follower->getNumLinks(), 0);
}

TEST_F (ModFixture, ThreeClosedContainersAreCentredIn700Pixels)
{
    fillSources (3, AutoMod::lfoType);
    ASSERT_EQ (processor->modulation.getNumMods(), 3);
    ModRow row (processor.get());
    MouseDriver window (row, { 0, 0 }, { 900, 300 });
    row.refreshContainers();
    // New containers start pinned and so stay open; unpinned, they take their closed width of 100.
    unpinAll (row);

    // The meta panel (120) and the gaps (4 + 4) leave the viewport 700 wide.
    row.setSize (828, 210);
    ASSERT_EQ (row.getViewport().getWidth(), 700);
    ASSERT_GE (row.getNumContainers(), 3);
    // Containers glide to their places, so positions are final only once nothing is being
    // animated.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));

    // Closed containers are 100 wide and 102 apart: 187, 289 and 391, which puts the add button at
    // 187 + 3 * 102 = 493.
    EXPECT_EQ (row.getContainer (0)->getX(), 187);
    EXPECT_EQ (row.getContainer (1)->getX(), 289);
    EXPECT_EQ (row.getContainer (0)->getWidth(), 100);
    EXPECT_EQ (row.getAddButton().getX(), 493);
    EXPECT_FALSE (row.getMidiPanel()->isVisible()) << "no MIDI sources";
    EXPECT_EQ (row.getViewport().getRight(), 828 - 4);
}

TEST_F (ModFixture, MetaKnobsAreMadeForTheFirstRefresh)
{
    {
        ModRow row (processor.get());
        row.refreshContainers();
        // The test adds no meta sources itself: after the first refresh the processor has two, and
        // the panel a knob for each.
        EXPECT_EQ (processor->modulation.getNumMods (ModulationLists::metaList), 2);
        EXPECT_EQ (row.getMetaPanel()->getNumKnobs(), 2);
        EXPECT_TRUE (row.getMetaPanel()->isVisible());
        EXPECT_EQ (row.getMetaPanel()->getWidth(), 120);
    }

    std::unique_ptr<InternalPlugin> synth (InternalPlugin::createProcessorOfType (40));
    // The processor is otherwise made like the one above, so the id alone decides between two and
    // four meta sources. It is set before the row is made.
    synth->processorTypeId = 34;    // the synthesiser's type id
    ModRow synthRow (synth.get());
    synthRow.refreshContainers();
    EXPECT_EQ (synth->modulation.getNumMods (ModulationLists::metaList), 4);
    EXPECT_EQ (synthRow.getMetaPanel()->getKnob (3)->getName(), "Meta 4");
}

TEST_F (ModFixture, ContainersFollowAddClearRemovePinAndSelect)
{
    ModRow row_ (processor.get());
    AutoMod::Ptr lfo = processor->createMod (AutoMod::lfoType);
    lfo->addLink (&param (2), 0.4f);
    // Gives -1 for a source that is no longer on the list, which is how the test sees it removed.
    const auto indexOf = [&] (AutoMod* m) { return processor->modulation.getMods().indexOf (m); };
    const auto containerOf = [&] (AutoMod* m) -> ModContainer*
    {
        // Gives null when no container shows the source, as can happen between a change of the
        // list and the row's next refresh.
        for (int i = 0; i < row_.getNumContainers(); ++i)
            if (row_.getContainer (i)->getMod() == m)
                return row_.getContainer (i);

        return nullptr;
    };

    auto& row = row_;
    MouseDriver window (row, { 0, 0 }, { 900, 300 });
    row.refreshContainers();
    ASSERT_NE (containerOf (lfo.get()), nullptr);
    EXPECT_TRUE (containerOf (lfo.get())->isPinned()) << "new containers start pinned";

    const auto before = row.getNumContainers();
    row.addSource();
    ASSERT_EQ (row.getNumContainers(), before + 1);
    // The new container is the last one, so the old count is its index.
    EXPECT_EQ (ModContainer::getDisplayName (*row.getContainer (before)->getMod()), "MOD");

    // Select the LFO, then clear it: an empty source with the same links, and no selection.
    const auto index = indexOf (lfo.get());
    shared->setSelectedMod (lfo.get());
    // triggerClick() only posts the click, so its effect has to be waited for.
    containerOf (lfo.get())->getClearButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->modulation.getMod (index)->getModType() == AutoMod::emptySlotType; }, 3000));
    // Read again by index, because an empty source now stands where the LFO was. Clearing once
    // must not change the number of containers.
    AutoMod::Ptr emptied = processor->modulation.getMod (index);
    EXPECT_EQ (shared->getSelectedMod(), nullptr);
    EXPECT_EQ (row.getNumContainers(), before + 1);

    // Clearing the now empty source removes it and its container.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return containerOf (emptied.get()) != nullptr; }, 3000));
    containerOf (emptied.get())->getClearButton().triggerClick();
    // The list is waited for first and the row second, since the row can drop the container only
    // after the source has gone.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return indexOf (emptied.get()) < 0; }, 3000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return row.getNumContainers() == before; }, 3000));

    // Unpinning the selected source clears the selection with a change message.
    auto* first = row.getContainer (0);
    shared->setSelectedMod (first->getMod());
    struct Counter : juce::ChangeListener { int n = 0; void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; } } counter;
    // Change messages arrive through the message loop, hence the wait for the count. The listener
    // is a local of this test while the shared data is not, so it has to be removed before the
    // test ends.
    shared->selectedModChanged.addChangeListener (&counter);
    first->getPinButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! first->isPinned(); }, 3000));
    EXPECT_EQ (shared->getSelectedMod(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return counter.n > 0; }, 3000));
    shared->selectedModChanged.removeChangeListener (&counter);

    snapshotAtBothScales (row, "ModRow");
}

TEST_F (ModFixture, MidiSourcesGetNoContainerAndContainersMatchTheirSources)
{
    std::unique_ptr<InternalPlugin> synth (InternalPlugin::createProcessorOfType (40));

    for (int t = 0; t < 6; ++t)
        synth->modulation.addMidiMod (t, MidiModPanel::getSourceNames()[t], true);

    ModRow row (synth.get());
    MouseDriver window (row, { 0, 0 }, { 1200, 300 });
    row.setSize (1100, 210);
    row.refreshContainers();

    const auto sources = synth->modulation.getMods();
    // k moves on only for sources that are not MIDI, so container k must belong to the k-th of
    // these in list order. Afterwards k is the number of containers to expect.
    int k = 0;

    for (auto* s : sources)
        if (s->getModType() != AutoMod::midiSourceType)
            EXPECT_EQ (row.getContainer (k++)->getMod(), s);

    EXPECT_EQ (row.getNumContainers(), k);
    EXPECT_TRUE (row.getMidiPanel()->isVisible());
    EXPECT_EQ (row.getMidiPanel()->getNumSourceButtons(), 6);

    // The 100 ms check finds nothing to do once the row matches.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! row.isRefreshDue(); }, 3000));
    // The count is taken only once no refresh is pending. 350 ms then leave room for three checks
    // of 100 ms, none of which may refresh again.
    const auto refreshes = row.getRefreshCount();
    runMessageLoopFor (350);
    EXPECT_EQ (row.getRefreshCount(), refreshes);

    snapshotAtBothScales (row, "ModRowSynth");
}

TEST_F (ModFixture, RealClicksLinkOnceWithTwoRacksAndShiftKeepsLinkMode)
{
    fillSources (1, AutoMod::lfoType);
    AutoMod::Ptr lfo = processor->modulation.getMod (0);

    juce::Component panel;
    panel.setSize (1000, 600);
    // Both rows show the same source, so both could answer one click on a knob; a single link has
    // to come out of it.
    ModRow first (processor.get()), second (processor.get());
    TW_Slider knob (&param (2)), other (&param (3));
    panel.addAndMakeVisible (first);
    panel.addAndMakeVisible (second);
    panel.addAndMakeVisible (knob);
    panel.addAndMakeVisible (other);
    first.setBounds (0, 0, 600, 210);
    second.setBounds (0, 220, 600, 210);
    knob.setBounds (700, 50, 60, 60);
    other.setBounds (800, 50, 60, 60);

    MouseDriver mouse (panel, { 0, 0 }, { 1000, 600 });
    first.refreshContainers();
    second.refreshContainers();
    runMessageLoopFor (400);    // the rows' moves have finished

    auto* container = first.getContainer (0);
    ASSERT_NE (container, nullptr);

    // As a user does: a click on the container's title selects (and opens) it, then a click on its
    // link button, which shows while the pointer is over the open container, arms link mode.
    const auto inPanel = [&] (juce::Component& c, juce::Point<int> p) { return panel.getLocalPoint (&c, p).toFloat(); };
    // 8 pixels down lies in the title. Opening widens the container to 240 or more, and the link
    // button's position is settled only after that move has ended.
    mouse.click (inPanel (*container, { container->getWidth() / 2, 8 }));
    ASSERT_EQ (shared->getSelectedMod(), lfo.get()) << "the title click selects the source";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return container->getWidth() >= 240 && ! juce::Desktop::getInstance().getAnimator().isAnimating (container); }, 3000));

    // The buttons show while the pointer itself is over the container: the virtual display's
    // pointer goes there before the move event.
    auto& linkButton = container->getLinkButton();
    const auto linkCentre = linkButton.getLocalBounds().getCentre();
    juce::Desktop::setMousePosition (linkButton.localPointToGlobal (linkCentre));
    mouse.move (inPanel (linkButton, linkCentre));
    // The button fades in, so being on screen is not enough: the click waits until it is nearly
    // opaque.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return linkButton.isShowing() && linkButton.getAlpha() > 0.9f; }, 3000));
    mouse.click (inPanel (linkButton, linkButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (shared->linkModeActive.load());
    EXPECT_TRUE (linkButton.getToggleState());
    ASSERT_EQ (shared->getSelectedMod(), lfo.get());

    // With Shift the click adds the link and leaves link mode on, so a second parameter can
    // follow. The plain click on the other knob also links, and then ends link mode.
    const auto before = count (2);
    mouse.click (knob.getBounds().getCentre().toFloat(), shift);
    EXPECT_EQ (count (2) - before, 1) << "one click links once, whatever the number of racks";
    EXPECT_GE (ModLinkTools::findLink (*lfo, param (2)), 0);
    EXPECT_TRUE (shared->linkModeActive.load()) << "Shift keeps link mode on";

    mouse.click (other.getBounds().getCentre().toFloat());
    EXPECT_GE (ModLinkTools::findLink (*lfo, param (3)), 0);
    EXPECT_FALSE (shared->linkModeActive.load());
    EXPECT_EQ (shared->getSelectedMod(), lfo.get()) << "the source stays selected";
    EXPECT_EQ (param (2).getValue(), param (2).getDefaultValue()) << "link clicks do not move the knob";
}

TEST_F (ModFixture, APressInAnotherProcessorsEditorLinksNothing)
{
    fillSources (1, AutoMod::lfoType);
    AutoMod::Ptr lfo = processor->modulation.getMod (0);
    // A second processor with parameters of its own: its knob must not become a target for a
    // source of the first.
    std::unique_ptr<InternalPlugin> stranger (InternalPlugin::createProcessorOfType (40));

    ModRow row (processor.get());
    TW_Slider foreignKnob (stranger->params[2]);
    foreignKnob.setSize (60, 60);
    MouseDriver mouse (foreignKnob);
    row.refreshContainers();

    shared->setSelectedMod (lfo.get());
    shared->linkModeActive = true;
    // The router is asked directly first, and false means that it did not take the press. The real
    // click in the knob's middle then has to leave the source without links too.
    ASSERT_FALSE (ModLinkTools::Router::getInstance().handleLinkPress (&foreignKnob, {})) << "the row is not on screen but owns the source";
    mouse.click ({ 30, 30 });
    EXPECT_EQ (lfo->getNumLinks(), 0);
}

TEST (ModDisplayHistory, OldestFirstAndOverflowDropsTheOldest)
{
    AutoMod source;

    for (int i = 1; i <= 5; ++i)
        source.displayFifo->pushValue ((float) i);

    auto history = ModContainer::getDisplayHistory (source);
    // Even after only five values the array has its full length. They sit at its end, oldest
    // first, so 1 is at the fifth place from the back.
    ASSERT_EQ (history.size(), AutoMod::displayHistorySize);
    EXPECT_FLOAT_EQ (history.getLast(), 5.0f);
    EXPECT_FLOAT_EQ (history[AutoMod::displayHistorySize - 5], 1.0f);

    for (int i = 6; i <= 99; ++i)     // more than the ring holds
        source.displayFifo->pushValue ((float) i);

    history = ModContainer::getDisplayHistory (source);
    EXPECT_FLOAT_EQ (history.getLast(), 99.0f);
    // From 30 to 99 in steps of one makes 70 values, so the 29 oldest have been dropped.
    EXPECT_FLOAT_EQ (history.getFirst(), 30.0f);

    for (int i = 1; i < history.size(); ++i)
        EXPECT_FLOAT_EQ (history[i] - history[i - 1], 1.0f) << i;
}

TEST (ModSlider, RepaintsFromTheDisplayRefreshOnlyWhenTheSourcesOutputMoves)
{
    struct CountingSlider final : public ModSlider
    {
        using ModSlider::ModSlider;
        // Counts and then paints as usual, so the slider under test still does its normal drawing.
        void paint (juce::Graphics& g) override     { ++paints; ModSlider::paint (g); }
        int paints = 0;
    };

    AutoMod::Ptr source (new AutoMod());
    // The slider follows the output of the source's current state, so a state is made and set as
    // current by hand, without a processor.
    AutoMod::ModState::Ptr state (new AutoMod::ModState());
    source->addState (state.get());
    ASSERT_TRUE (source->trySetCurrentState (state.get()));

    CountingSlider slider (source);
    juce::Component window;
    window.setBounds (100, 100, 60, 120);
    window.addAndMakeVisible (slider);
    slider.setBounds (20, 10, 17, 100);
    // The window needs a place on the desktop: without one the slider does not count as showing,
    // and the wait below would run out.
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return slider.isShowing() && slider.paints > 0; }, 30000));

    // A still output: the first picture stays.
    runMessageLoopFor (300);
    // The 300 ms let paints left over from showing the window come through. Only then does the
    // count start again from zero, for a second with a still output.
    slider.paints = 0;
    runMessageLoopFor (1000);
    EXPECT_EQ (slider.paints, 0) << "repainted with nothing changed";

    // A moving output is drawn.
    state->displayValue = 0.5f;
    // The new value was written straight into the state and no repaint was asked for, so the
    // slider has to notice the change itself.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return slider.paints > 0; }, 30000));

    window.removeChildComponent (&slider);
    window.removeFromDesktop();
}

//==============================================================================
TEST_F (ModFixture, ViewerSizesFollowTheirRows)
{
    // No sources on the parameter.
    {
        ModLinkViewer viewer (processor.get(), &param (1));
        EXPECT_EQ (viewer.getWidth(), 80);
        EXPECT_EQ (viewer.getHeight(), 156);
        // 28 x 28 centred in 80 x 156 puts the button at (26, 64).
        EXPECT_EQ (viewer.getAddButton().getBounds(), viewer.getLocalBounds().withSizeKeepingCentre (28, 28));
    }

    // Three sources on it.
    fillSources (3, AutoMod::lfoType);

    for (int i = 0; i < 3; ++i)
        processor->modulation.getMod (i)->addLink (&param (1), 0.1f * (float) (i + 1));

    {
        ModLinkViewer viewer (processor.get(), &param (1));
        ASSERT_EQ (viewer.getNumRows(), 3);
        EXPECT_EQ (viewer.getWidth(), 142);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (viewer.getDepthSlider (i)->getX(), 10 + 28 * i);

        // Source 2 was linked at 0.1 * 3 = 0.3. The slider shows depths in percent, so it stands
        // at 30.
        EXPECT_NEAR (viewer.getDepthSlider (2)->getValue(), 30.0, 1e-3);
        EXPECT_EQ (viewer.getAddButton().getX(), 96);
    }

    // One source with two links, seen from the source.
    AutoMod::Ptr lfo = processor->modulation.getMod (0);
    // The loop above already linked this source to parameter 1, so the new link is its second, at
    // index 1.
    lfo->addLink (&param (2), 0.7f);
    ModLinkViewer viewer (processor.get(), lfo);
    ASSERT_EQ (viewer.getNumRows(), 2);
    // Seen from the source, each link takes a knob and a slider 14 pixels to the knob's right, and
    // links are 42 apart: knobs at 10 and 52, sliders at 24 and 66. Two links end at 10 + 2 * 42 =
    // 94, just as three columns of 28 do, so the add button is at 96 again.
    EXPECT_EQ (viewer.getParamKnob (0)->getX(), 10);
    EXPECT_EQ (viewer.getParamKnob (1)->getX(), 52);
    EXPECT_EQ (viewer.getDepthSlider (0)->getX(), 24);
    EXPECT_EQ (viewer.getDepthSlider (1)->getX(), 66);
    EXPECT_EQ (viewer.getAddButton().getX(), 96);
    EXPECT_EQ (viewer.getWidth(), 170);
    EXPECT_EQ (viewer.getHeight(), 132);

    // A user's depth edit goes through the source's links.
    viewer.getDepthSlider (1)->setValue (-40.0, juce::sendNotificationSync);
    // -40 percent arrives as -0.4 in place of the 0.7 set above. The notification is synchronous,
    // so the link has changed by the time it is read.
    EXPECT_FLOAT_EQ (lfo->getLinks()[1].scalar, -0.4f);

    snapshotAtBothScales (viewer, "ModLinkViewer");
}

TEST_F (ModFixture, ViewerMenusNameUnnamedEntriesByPosition)
{
    fillSources (3, AutoMod::lfoType);
    // Sources left without a name are numbered from 1 by their place in the list, so index 2 is
    // Mod 3. The meta sources follow with a count of their own.
    processor->modulation.getMod (0)->name = "Wobble";
    processor->addMetaMod();

    ModLinkViewer viewer (processor.get(), &param (1));
    const auto entries = viewer.getAddModEntries();
    ASSERT_GE (entries.size(), 4);
    EXPECT_EQ (entries[0].text, "Wobble");
    EXPECT_EQ (entries[2].text, "Mod 3");
    EXPECT_EQ (entries[3].text, "Meta 1");

    viewer.chooseEntry (entries[2]);
    EXPECT_GE (ModLinkTools::findLink (*processor->modulation.getMod (2), param (1)), 0);
    // The entries are asked for again, since those in hand were made before the link existed.
    EXPECT_TRUE (viewer.getAddModEntries()[2].ticked);
}

TEST_F (ModFixture, ViewerClosesAfterThirtyIdleTicksAndReEnteringResets)
{
    // Made with new and not deleted here: the viewer deletes itself after its fade, and the safe
    // pointer then turns null.
    auto* viewer = new ModLinkViewer (processor.get(), &param (1));
    viewer->setTopLeftPosition (1500, 900);
    viewer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    viewer->setVisible (true);
    juce::Component::SafePointer<ModLinkViewer> safe (viewer);

    juce::Desktop::setMousePosition ({ 5, 5 });
    // With the pointer far away and the viewer's own timer stopped, the ticks from here on are the
    // calls below. The check asks for at least 20 because the timer may have ticked before.
    viewer->stopTimer();

    for (int i = 0; i < 20; ++i)
        viewer->timerCallback();

    EXPECT_GE (viewer->getIdleTicks(), 20);
    EXPECT_FALSE (viewer->isClosing());

    // These come on top of the ticks already counted, so the limit is sure to be passed.
    for (int i = 0; i < ModLinkViewer::idleTicksBeforeClosing; ++i)
        viewer->timerCallback();

    EXPECT_TRUE (viewer->isClosing()) << "a little over 30 ticks of 100 ms";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return safe == nullptr; }, 3000)) << "deleted after its fade";
}

// An open container's fill is opaque: the row leaves its own gradient out beneath it (an open
// LFO's graph repaints there with every frame). The look stays the same only if every pixel
// left out is one the container paints opaque over, at every scale the editor takes, and only
// where the container shows: not past the viewport's visible part, nor under a faded one.
TEST_F (ModFixture, TheRowLeavesOutOnlyWhatItsContainersCoverOpaquely)
{
    fillSources (5, AutoMod::lfoType);
    ModRow row (processor.get());
    MouseDriver window (row, { 0, 0 }, { 900, 300 });
    row.refreshContainers();
    row.setSize (828, 210);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));
    ASSERT_GE (row.getNumContainers(), 5);
    ASSERT_TRUE (row.getContainer (0)->isOpen()) << "new containers start pinned";

    // Scrolled so that a container lies partly outside the visible part.
    auto& viewport = row.getViewport();
    viewport.setViewPosition (150, 0);
    // Converted to the row's coordinates, in which the covered areas are given as well.
    const auto visible = row.getLocalArea (&viewport, juce::Rectangle<int> (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight()));

    const auto covered = row.getAreasCoveredByContainers();
    ASSERT_FALSE (covered.isEmpty());

    for (const auto& area : covered)
    {
        EXPECT_TRUE (visible.contains (area)) << area.toString() << " outside the viewport's visible " << visible.toString();

        bool insideOne = false;

        // Each area has to lie in a single container's opaque part as a whole; one that spans two
        // containers fails.
        for (int i = 0; i < row.getNumContainers(); ++i)
            if (auto* c = row.getContainer (i))
                insideOne = insideOne || row.getLocalArea (c, c->getOpaqueArea()).contains (area);

        EXPECT_TRUE (insideOne) << area.toString() << " lies in no container's opaque area";
    }

    // Each container's own picture (over nothing) is opaque all over its opaque area, selected,
    // open or closed, active or not.
    for (int i = 0; i < row.getNumContainers(); ++i)
    {
        auto* c = row.getContainer (i);

        for (const auto selected : { false, true })
        {
            shared->setSelectedMod (selected ? c->getMod() : nullptr);

            for (const auto scale : { 1.0f, 1.5f, 2.0f, 3.55f })
            {
                SCOPED_TRACE ("container " + juce::String (i) + (selected ? " selected" : "") + " at " + juce::String (scale) + "x");
                const auto picture = c->createComponentSnapshot (c->getLocalBounds(), true, scale);
                // Rounded outwards, so pixels that the area only partly touches are checked too:
                // at 3.55 an edge at 1 falls on 3.55, and column 3 counts. Rounding can go past
                // the picture, hence the intersection.
                const auto pixels = (c->getOpaqueArea().toFloat() * scale).getSmallestIntegerContainer().getIntersection (picture.getBounds());
                int seeThrough = 0;

                for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                    for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                        seeThrough += picture.getPixelAt (x, y).getAlpha() < 255 ? 1 : 0;

                EXPECT_EQ (seeThrough, 0) << "of " << pixels.toString();
            }
        }
    }

    // A faded container covers nothing.
    auto* faded = row.getContainer (1);
    // Counted with this container at full alpha, so the fade is what has to lower the number. Full
    // alpha is put back before the final pictures.
    const auto before = row.getAreasCoveredByContainers().getNumRectangles();
    faded->setAlpha (0.5f);
    EXPECT_LT (row.getAreasCoveredByContainers().getNumRectangles(), before);
    faded->setAlpha (1.0f);

    shared->setSelectedMod (nullptr);
    snapshotAtBothScales (row, "ModRowScrolled");
}
