/*
 * Lays out a ModRow at six panel sizes and checks that the type buttons of its empty slot can be
 * used at each of them. Every case builds a fresh row in a real window, adds a source, waits for
 * the animation to end and then finds the container of the empty slot. The button bounds are
 * converted to that container's coordinates, where they are compared with the visible area, the
 * title, the container's own buttons and each other.
 */
#include "framework/processor/InternalPlugin.h"
#include "gui/MouseDriver.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/mod_editors/BlankModUI.h"
#include "gui/racks/ModContainer.h"
#include "gui/racks/ModRow.h"
#include "gui/racks/RackTestSupport.h"

namespace
{
    struct ModRowHeightFixture : ::testing::Test
    {
        ScopedStyleSheet sheet;
        EditorOnScreen onScreen;
        std::unique_ptr<InternalPlugin> processor { InternalPlugin::createProcessorOfType (40) };

        ~ModRowHeightFixture() override
        {
            // The destructor body runs before the members go, so the shared selection is cleared
            // while the processor still exists, and it does not carry over into the next test.
            MySharedData::getInstance()->setSelectedMod (nullptr);
        }

        // Returns the first match. Containers without a mod are skipped, and null means no empty
        // slot was found, which the test has to check.
        static ModContainer* findEmptyContainer (ModRow& row)
        {
            for (int i = 0; i < row.getNumContainers(); ++i)
                if (auto* c = row.getContainer (i))
                    if (c->getMod() != nullptr && c->getMod()->getModType() == AutoMod::emptySlotType)
                        return c;

            return nullptr;
        }
    };
}

//==============================================================================
TEST_F (ModRowHeightFixture, EmptySlotTypeButtonsFitEveryPanelHeight)
{
    // 300 wide: the narrowest mods panel of an editor, where the containers scroll sideways.
    struct Case { int width, height; };

    for (const auto c : { Case { 700, 150 }, Case { 700, 180 }, Case { 700, 210 },
                          Case { 300, 150 }, Case { 300, 180 }, Case { 300, 210 } })
    {
        const auto height = c.height;
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (height));

        ModRow row (processor.get());
        MouseDriver window (row, { 0, 0 }, { 900, 320 });
        row.setSize (c.width, height);
        row.addSource();
        // Bounds read during an animation would be passing ones, so measuring waits until nothing
        // moves, for 3 seconds at most.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));

        auto* container = findEmptyContainer (row);
        ASSERT_NE (container, nullptr);
        ASSERT_TRUE (container->isOpen());
        auto* blank = dynamic_cast<BlankModUI*> (container->getEditor());
        ASSERT_NE (blank, nullptr);
        // Checked before the loop over the buttons, which would pass without testing anything if
        // the list were empty.
        ASSERT_EQ (blank->selectors.size(), 6);

        // The rows the viewport shows of the container (sideways it scrolls), in its coordinates.
        auto& viewport = row.getViewport();
        // Only the vertical extent of this area is used, so a width of 1 is enough.
        const auto visibleRows = container->getLocalArea (&viewport, juce::Rectangle<int> (0, 0, 1, viewport.getMaximumVisibleHeight()));
        // Clamps to the container at both ends: with a container 200 high and visible rows from 0
        // to 140, the shown part is 0 to 140 at full width.
        const auto shown = container->getLocalBounds().withTop (juce::jmax (0, visibleRows.getY()))
                                                      .withBottom (juce::jmin (container->getHeight(), visibleRows.getBottom()));

        const juce::Rectangle<int> title (0, 4, container->getWidth(), 12);
        juce::Array<juce::Rectangle<int>> taken { title };

        for (auto* b : { &container->getEnableButton(), &container->getPinButton(), &container->getLinkButton(),
                         &container->getClearButton(), &container->getShowLinksButton() })
            taken.add (b->getBounds());

        juce::Array<juce::Rectangle<int>> placed;

        for (auto* selector : blank->selectors)
        {
            // Converted from the selector's own space, so the result holds even if the selector
            // sits in a nested child.
            const auto r = container->getLocalArea (selector, selector->getLocalBounds());
            SCOPED_TRACE (selector->getName() + " at " + r.toString());

            EXPECT_GE (r.getWidth(), 20) << "too small to paint";
            EXPECT_TRUE (shown.contains (r)) << "not fully visible in " << shown.toString();

            for (const auto& t : taken)
                EXPECT_FALSE (r.intersects (t)) << "overlaps " << t.toString();

            for (const auto& p : placed)
                EXPECT_FALSE (r.intersects (p)) << "overlaps another type button at " << p.toString();

            // Added after the checks, so a button is never compared with itself and each pair is
            // tested once.
            placed.add (r);
        }

        if (height == 150)
            snapshotAtBothScales (row, "ModRowEmptySlot150x" + juce::String (c.width));
    }
}

