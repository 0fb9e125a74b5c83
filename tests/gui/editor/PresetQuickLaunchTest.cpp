/*
 * Tests a strip of preset slots by clicking it through a mouse driver and then reading both the
 * slots and the processor. A click on a filled slot either empties it or requests a load,
 * depending on the distance from its right edge. A click on an empty slot stores the name of the
 * loaded preset.
 */
#include "framework/processor/InternalPlugin.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/PresetQuickLaunch.h"
#include "support/ComponentSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    struct StripFixture : ::testing::Test
    {
        StripFixture()
        {
            processor.reset (InternalPlugin::createProcessorOfType (43));
            // The names live in the processor, so clearing them before a strip is built makes its
            // slots start empty.
            processor->quickLaunchNames.clear();
        }

        ScopedStyleSheet sheet;
        std::unique_ptr<InternalPlugin> processor;
    };
}

TEST_F (StripFixture, ShowsOneSlotPer100PixelsBetween4And10)
{
    struct Case { int width; int visible; };

    // Width divided by 100 is rounded down and then limited: 399 gives 3, raised to 4, and 1250
    // gives 12, cut to 10.
    for (const auto c : { Case { 399, 4 }, Case { 650, 6 }, Case { 1250, 10 } })
    {
        SCOPED_TRACE (c.width);
        PresetQuickLaunch strip (processor.get());
        strip.setSize (c.width, 35);

        auto visible = 0;

        for (auto* slot : strip.slots)
            visible += slot->isVisible() ? 1 : 0;

        EXPECT_EQ (visible, c.visible);
        // Four pixels stay free at each end. At width 399 the step is 391 / 4 = 97.75, so slot 1
        // starts at 101 and is 97 wide; truncating the step first would give the same width but
        // could shift later slots.
        const auto step = (float) (c.width - 8) / (float) c.visible;
        EXPECT_EQ (strip.slots[1]->getX(), (int) (step + 4.0f));
        EXPECT_EQ (strip.slots[1]->getWidth(), (int) step);
    }
}

TEST_F (StripFixture, AClickOnTheCrossEmptiesASlotElsewhereItLoads)
{
    struct Case { int fromRight; bool clears; };

    // The cross ends between 24 and 25 pixels from the slot's right edge, so these cases pin its
    // border.
    for (const auto c : { Case { 24, true }, Case { 25, false }, Case { 26, false } })
    {
        SCOPED_TRACE (c.fromRight);
        PresetQuickLaunch strip (processor.get());
        strip.setSize (400, 35);
        auto& slot = *strip.slots[0];
        slot.presetName = "Missing One";
        MouseDriver mouse (strip);

        processor->presetLoadRequested = false;
        mouse.click ({ (float) (slot.getRight() - c.fromRight), 15.0f });

        EXPECT_EQ (slot.presetName.isEmpty(), c.clears);
        EXPECT_EQ (processor->presetLoadRequested, ! c.clears);
        // Takes the strip out of the driver's host while both still exist.
        mouse.host.removeChildComponent (&strip);
    }
}

TEST_F (StripFixture, AnEmptySlotTakesTheLoadedPresetAndStaysEmptyWithoutOne)
{
    PresetQuickLaunch strip (processor.get());
    strip.setSize (400, 35);
    MouseDriver mouse (strip);
    const auto centre = [&] (int i) { return strip.slots[i]->getBounds().getCentre().toFloat(); };

    mouse.click (centre (0));
    EXPECT_EQ (strip.slots[0]->presetName, "");

    // From here a preset name is there to store; the click before found none and left slot 0
    // empty.
    processor->metaTree.setProperty ("name", "Glass Keys", nullptr);
    mouse.click (centre (1));
    EXPECT_EQ (strip.slots[1]->presetName, "Glass Keys");
    EXPECT_EQ (processor->quickLaunchNames[1], "Glass Keys");

    EXPECT_TRUE (saveComponentSnapshot (strip, getSnapshotFolder().getChildFile ("PresetQuickLaunch.png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (strip, getSnapshotFolder().getChildFile ("PresetQuickLaunch@2x.png"), 2.0f));
    mouse.host.removeChildComponent (&strip);
}
