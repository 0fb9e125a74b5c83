#include "framework/state/StateTestSupport.h"

#include "framework/processor/SettingsGroupWrites.h"
#include "framework/state/ValueTreeData.h"

#include <gtest/gtest.h>

namespace InternalPluginSettingsWritesTestFile
{
namespace
{
    struct MasterProcessor : public NamedProcessor
    {
        explicit MasterProcessor (const juce::String& n) : NamedProcessor (n)   { setAsMasterProcessor (true); }
    };

    juce::ValueTree storedGroup (const juce::String& name)
    {
        return ValueTreeData::readFile (MySharedData::getSettingsFolder().getChildFile (name + ".settings"));
    }

    double storedLive (const juce::String& name)
    {
        return (double) storedGroup (name).getChildWithName ("Live").getProperty ("value", -1.0);
    }
}

// A program ended by a signal never runs the processor's destructor: what the user set must be on
// disk by then, written soon after the change.
TEST (InternalPluginSettingsWrites, LiveAndRecordArmReachTheSettingsFileWhileTheProcessorLives)
{
    AppDataFolders folders;
    ASSERT_EQ (MySharedData::getExistingInstance(), nullptr) << "another test keeps the shared state alive";

    const juce::String name ("Written Probe");
    MasterProcessor p (name);
    ASSERT_TRUE (runMessageLoopUntil ([&p] { return p.settingsLoads.load() > 0 && ! p.isLoading(); }, 5000));

    struct Step { bool live, armed; };

    for (const auto& step : { Step { true, true }, Step { false, true }, Step { true, false }, Step { false, false } })
    {
        p.liveParam.setPlainValue (step.live ? 1.0f : 0.0f);
        SettingsGroupWrites::setArmToRec (p, step.armed);

        const auto written = [&]
        {
            return storedLive (name) == (step.live ? 1.0 : 0.0)
                   && storedGroup (name).hasProperty ("armToRec")
                   && (bool) storedGroup (name)["armToRec"] == step.armed;
        };

        EXPECT_TRUE (runMessageLoopUntil (written, 10000))
            << "live " << step.live << " armed " << step.armed << ": stored live " << storedLive (name)
            << ", stored arm " << storedGroup (name)["armToRec"].toString();
    }

    // A processor that is not the master of its group keeps its own settings tree out of it.
    NamedProcessor other (name);
    SettingsGroupWrites::setArmToRec (other, true);
    EXPECT_FALSE (other.settingsTree.hasProperty ("armToRec"));
}

} // namespace InternalPluginSettingsWritesTestFile
