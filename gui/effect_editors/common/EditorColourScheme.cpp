/*
 * Installs the look and feel, then hands AP_Editor the seed colour.
 */
#include "framework/processor/ProcessorPanels.h"
#include "gui/editor/AP_Editor.h"
#include "gui/look/StyleSheet.h"

void seedEditorColourScheme (juce::Colour seed)
{
    installProductLookAndFeel();
    AP_Editor::setNextEditorSeed (seed);
}
