#include "gui/editor/ModLinkViewer.h"

#include "gui/look/StyleSheet.h"

ModLinkViewer::ModLinkViewer (InternalPlugin* processorToUse, MidiParam* parameter)
    : processor (processorToUse), param (parameter)
{
    setName ("MODS");
    setSize (200, 60);
    setWantsKeyboardFocus (true);
    startTimer (100);
}

void ModLinkViewer::paint (juce::Graphics& g)
{
    shiftColoursFromParent();
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (StyleSheet::makeKernedFont (12.0f));
    g.drawText ("MODS", getLocalBounds().removeFromTop (20), juce::Justification::centred);

    if (auto* p = param.get())
        g.drawText (p->getName (64), getLocalBounds().withTrimmedTop (20), juce::Justification::centred, true);
}

void ModLinkViewer::timerCallback()
{
    idleTicks = isMouseOver (true) ? 0 : idleTicks + 1;

    if (idleTicks >= 30)
        close();
}

void ModLinkViewer::focusLost (FocusChangeType)
{
    close();
}

void ModLinkViewer::close()
{
    if (closing)
        return;

    closing = true;
    stopTimer();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ModLinkViewer> (this)]
                                     {
                                         if (safe != nullptr)
                                             delete safe.getComponent();
                                     });
}
