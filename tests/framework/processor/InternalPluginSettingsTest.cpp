/*
 * Stores a processor's settings group in a file, loads it again and checks what the stored values
 * do to the processors that hold the group. A master processor's load is posted to the message
 * loop, so each test waits on waitForSettings before it reads a value. Processors alive at the
 * same time share one settings tree through MySharedData, which is why the round trip needs the
 * first processor and the shared state gone before a second processor reads the file.
 */
#include "framework/state/StateTestSupport.h"

#include "framework/state/ValueTreeData.h"

#include <gtest/gtest.h>

namespace InternalPluginSettingsTestFile
{
namespace
{
    struct MasterProcessor : public NamedProcessor
    {
        explicit MasterProcessor (const juce::String& n) : NamedProcessor (n)   { setAsMasterProcessor (true); }
    };

    /** The settings load is posted when a processor becomes the master: wait for it. */
    bool waitForSettings (NamedProcessor& p)
    {
        // isLoading() is also false before the posted load has begun, so the load count must have
        // risen too. After 5000 ms the wait gives up and returns false.
        return runMessageLoopUntil ([&p] { return p.settingsLoads.load() > 0 && ! p.isLoading(); }, 5000);
    }

    juce::File settingsFileOf (const juce::String& name)
    {
        return MySharedData::getSettingsFolder().getChildFile (name + ".settings");
    }
}

TEST (InternalPluginSettings, MidiMapsAndFavouritesSurviveThroughTheSettingsFile)
{
    AppDataFolders folders;
    ASSERT_EQ (MySharedData::getExistingInstance(), nullptr) << "another test keeps the shared state alive";

    {
        MasterProcessor p ("Settings Probe");
        ASSERT_TRUE (waitForSettings (p));
        EXPECT_EQ (p.settingsLoads.load(), 1);

        p.params[1]->addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 21, 64), "Knobs"));
        p.quickLaunchNames.set (0, "First");
        p.quickLaunchNames.set (9, "Last");
        p.armToRec = true;
    }

    // The master processor wrote its group on the way out, through a temporary file.
    const auto stored = ValueTreeData::readFile (settingsFileOf ("Settings Probe"));
    ASSERT_TRUE (stored.hasType ("Settings Probe"));
    EXPECT_EQ (stored["favorite0"].toString(), "First");
    EXPECT_EQ (stored["pluginName"].toString(), "Settings Probe");

    // If the shared state outlived p, q could take the group from memory, and the checks below
    // would prove nothing about the file.
    ASSERT_EQ (MySharedData::getExistingInstance(), nullptr);

    MasterProcessor q ("Settings Probe");
    ASSERT_TRUE (waitForSettings (q));

    ASSERT_EQ (q.params[1]->getMappings().size(), 1u);
    EXPECT_EQ (q.params[1]->getMappings()[0].device, "Knobs");
    EXPECT_TRUE (q.params[0]->getMappings().empty());
    EXPECT_EQ (q.quickLaunchNames[0], "First");
    // Entries 0 and 9 were set and 3 was not: the gap must come back empty, with the later name
    // still at its own index.
    EXPECT_EQ (q.quickLaunchNames[3], "");
    EXPECT_EQ (q.quickLaunchNames[9], "Last");
    EXPECT_TRUE (q.armToRec);
}

TEST (InternalPluginSettings, ProcessorsOfOneNameShareOneGroupAndLiveColoursEnabled)
{
    AppDataFolders folders;

    // A stored group with "Live" on.
    {
        NamedProcessor writer ("Live Probe");
        juce::ValueTree group ("Live Probe");
        writer.liveParam.setPlainValue (1.0f);
        writer.liveParam.saveState (group);
        ASSERT_TRUE (ValueTreeData::writeFile (group, settingsFileOf ("Live Probe")));
    }

    MasterProcessor a ("Live Probe"), b ("Live Probe");
    ASSERT_TRUE (waitForSettings (a));
    ASSERT_TRUE (waitForSettings (b));

    // Comparing two ValueTrees asks whether they refer to the same node, not whether their
    // contents match, so this proves sharing and not just equal values.
    EXPECT_EQ (a.settingsTree, b.settingsTree);
    EXPECT_EQ (a.settingsTree, a.sharedData->getSettings ("Live Probe"));

    EXPECT_EQ (a.liveParam.getPlainValue(), 1.0f);
    EXPECT_EQ (a.enabledParam.getValueObject()->getColour(), juce::Colour (0xffadd8e6));
    EXPECT_EQ (a.enabledParam.buttonMode, MidiParam::ButtonMode::momentary);

    // Switching live mode off has to undo both effects of the stored value: the colour and the
    // momentary button.
    a.setLiveMode (false);
    EXPECT_EQ (a.enabledParam.getValueObject()->getColour(), juce::Colour (0xffffd700));
    EXPECT_EQ (a.enabledParam.buttonMode, MidiParam::ButtonMode::toggle);
}

TEST (InternalPluginSettings, AnUnreadableSettingsFileIsKeptAsideAndTheGroupStartsEmpty)
{
    AppDataFolders folders;
    ASSERT_EQ (MySharedData::getExistingInstance(), nullptr);

    const auto file = settingsFileOf ("Broken Probe");
    file.getParentDirectory().createDirectory();
    // Plain text does not parse as a stored tree, so the load has to set the file aside and carry
    // on with a new group.
    file.replaceWithText ("definitely not a value tree");

    MasterProcessor p ("Broken Probe");
    ASSERT_TRUE (waitForSettings (p));

    EXPECT_EQ (p.settingsTree.getNumChildren(), p.params.size() + 1) << "fresh children only";
    EXPECT_TRUE (file.getSiblingFile ("Broken Probe.settings.unreadable").existsAsFile());
    EXPECT_FALSE (p.sharedData->getFileProblems().isEmpty());
}

} // namespace InternalPluginSettingsTestFile
