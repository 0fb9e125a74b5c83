#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Renders a component (at its current size, without a window) into a PNG file, so that a test
    can leave pictures of editors behind for a person to look at. Returns false when the component
    has no area or the file cannot be written.
*/
bool saveComponentSnapshot (juce::Component& component, const juce::File& pngFile, float scale = 1.0f);

/** The folder where tests leave their snapshots: MORVEL_SNAPSHOT_DIR when set, else "snapshots"
    in the build tree; made when missing.
*/
juce::File getSnapshotFolder();
