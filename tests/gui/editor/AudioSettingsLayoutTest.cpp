/*
 * Checks that two audio settings windows share the one device manager of the shared data, while
 * each has a selector of its own. The selector's 380 pixels leave a margin of 10 on both sides of
 * the 400-pixel window.
 */
#include "framework/state/MySharedData.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/editor/AudioSettingsLayout.h"

#include <gtest/gtest.h>

TEST (AudioSettingsLayout, TwoWindowsShowTheOneDeviceManager)
{
    ScopedStyleSheet sheet;
    AudioSettingsLayout first, second;

    EXPECT_EQ (first.getWidth(), 400);
    EXPECT_EQ (first.getHeight(), 500);
    EXPECT_NE (first.deviceManager, nullptr);
    EXPECT_EQ (first.deviceManager, second.deviceManager);
    EXPECT_EQ (first.deviceManager, MySharedData::getInstance()->getAudioDeviceManager());
    EXPECT_EQ (first.selector->getBounds().getTopLeft(), juce::Point<int> (10, 10));
    EXPECT_EQ (first.selector->getWidth(), 380);
    EXPECT_NE (first.selector.get(), second.selector.get());
}
