#pragma once

// What the rack tests share: displays allowed to paint for the test, and the snapshots of a
// component at 1x and 2x.

#include "gui/look/ColorShiftingComponent.h"
#include "support/ComponentSnapshot.h"
#include "support/EditorOnScreen.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

/** Waits until a component on a window may paint (a bounded wait on the condition). */
inline bool waitUntilReadyToPaint (ColorShiftingComponent& c)
{
    return runMessageLoopUntil ([&c] { return c.isReadyToPaint(); }, 3000);
}

/** Leaves name.png and name@2x.png in the snapshot folder. */
inline void snapshotAtBothScales (juce::Component& c, const juce::String& name)
{
    EXPECT_TRUE (saveComponentSnapshot (c, getSnapshotFolder().getChildFile (name + ".png"), 1.0f));
    EXPECT_TRUE (saveComponentSnapshot (c, getSnapshotFolder().getChildFile (name + "@2x.png"), 2.0f));
}
