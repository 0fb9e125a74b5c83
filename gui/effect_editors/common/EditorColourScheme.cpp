#include "framework/processor/ProcessorPanels.h"
#include "gui/look/StyleSheet.h"

void seedEditorColourScheme (juce::Colour seed)
{
    installProductLookAndFeel();

    if (auto* sheet = StyleSheet::getDefault())
        sheet->setColourScheme (seed);
}
