#include "framework/processor/PresetSearcher.h"

InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& processor)
    : juce::Thread ("Preset Searching"), owner (processor)
{
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    stopTimer();
    stopThread (1000);
}

bool InternalPlugin::PresetSearcher::triggerRescan()           { return false; }
bool InternalPlugin::PresetSearcher::triggerLibraryCompletion() { return false; }
void InternalPlugin::PresetSearcher::run()                     {}
void InternalPlugin::PresetSearcher::timerCallback()           { stopTimer(); }
void InternalPlugin::PresetSearcher::runRescan()               {}
void InternalPlugin::PresetSearcher::runLibraryCompletion()    {}
juce::Thread* InternalPlugin::PresetSearcher::stopSearching()  { stopTimer(); return this; }
