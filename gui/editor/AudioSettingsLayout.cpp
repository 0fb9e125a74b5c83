/*
 * Fits one device selector, built on the shared device manager, into the panel with a 10-pixel
 * margin on every side.
 */
#include "gui/editor/AudioSettingsLayout.h"

#include "framework/state/MySharedData.h"

AudioSettingsLayout::AudioSettingsLayout()
    : sharedData (MySharedData::getInstance())
{
    deviceManager = sharedData->getAudioDeviceManager();
    selector = std::make_unique<TW_AudioDevSelector> (*deviceManager);
    addAndMakeVisible (*selector);
    setRepaintsOnMouseActivity (true);
    setSize (400, 500);
    setOpaque (false);
}

AudioSettingsLayout::~AudioSettingsLayout()
{
    // Members die in reverse order of declaration, which would release sharedData first; the
    // selector has to go while its device manager is still held.
    selector = nullptr;
}

void AudioSettingsLayout::resized()
{
    selector->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    selector->sendLookAndFeelChange();
    selector->setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}
