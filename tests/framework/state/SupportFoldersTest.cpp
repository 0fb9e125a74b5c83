#include <gtest/gtest.h>

#include "framework/state/SupportFolders.h"

TEST (SupportFolders, AreRedirectedBelowTheTestRoot)
{
    const juce::File root (juce::SystemStats::getEnvironmentVariable (appDataRootVariable, {}));
    ASSERT_TRUE (root.isDirectory());

    EXPECT_EQ (userSupportFolder(),
               root.getChildFile ("user/Application Support/Tarnwick Software"));
    EXPECT_EQ (commonSupportFolder(),
               root.getChildFile ("common/Application Support/Tarnwick Software"));
}
