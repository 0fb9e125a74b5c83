/*
 * Checks the jobs of Preset_Scanner: correcting a loaded synth preset, refreshing all presets, and
 * exporting presets singly or as one zip for each pack. The correction tests set up a real
 * MorvelAP, call fixPreset directly and read the parameters back. The refresh and zip tests start
 * a numbered job on the scanner's own thread and keep the message loop running until it ends, with
 * progress texts collected under a lock. The last test swaps the rescanner's maker for a counter
 * to see when a rescan may start at all.
 */
#include "library/Preset_Scanner.h"

#include "framework/chain/EffectsHost.h"
#include "framework/chain/PluginEffect.h"
#include "framework/chain/PluginReferencer.h"
#include "framework/state/StateTestSupport.h"
#include "synth/MorvelAP.h"

#include <gtest/gtest.h>

// The factory function that a JUCE plugin defines for its wrappers. It is declared here so that
// the tests can make the synth the way a host does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    std::unique_ptr<MorvelAP> makeSynth()
    {
        std::unique_ptr<MorvelAP> synth (dynamic_cast<MorvelAP*> (createPluginFilter()));
        synth->loadDefaultPresetOnPrepare = false;
        return synth;
    }

    /** A processor that records the presets asked of it and never loads them. */
    struct RecordingProcessor : NamedProcessor
    {
        // Takes the place of real loading, so a refresh can be followed by its requests alone. The
        // lock lets a request and a reading of the list come from different threads.
        void loadPresetByName (const juce::String& name, bool) override
        {
            const juce::ScopedLock sl (lock);
            loads.add (name);
        }

        // The copy is made while the lock is held, so the caller can compare it freely while
        // further names arrive.
        juce::StringArray getLoads() const
        {
            const juce::ScopedLock sl (lock);
            return loads;
        }

        juce::CriticalSection lock;
        juce::StringArray loads;
    };

    /** Collects a rescanner's messages from its thread. */
    struct Messages
    {
        // The scanner calls this through its notify function while a job runs, so the lock keeps a
        // simultaneous get from reading a half-changed array.
        void add (const juce::String& text)
        {
            const juce::ScopedLock sl (lock);
            texts.add (text);
        }

        juce::StringArray get() const
        {
            const juce::ScopedLock sl (lock);
            return texts;
        }

        juce::CriticalSection lock;
        juce::StringArray texts;
    };

    // Gives the scanner small timing values so that a job ends well within the limit of
    // runToTheEnd. Call it before the job starts.
    void useQuickPolls (Preset_Scanner& scanner)
    {
        scanner.timing = { 2, 3, 2 };
    }

    // Starts the job and keeps the message loop turning, so that work the scanner hands to the
    // message thread can be done. Returns false if the thread is still running after 20 seconds.
    bool runToTheEnd (Preset_Scanner& scanner, int job)
    {
        scanner.startJob (job);
        return runMessageLoopUntil ([&] { return ! scanner.isThreadRunning(); }, 20000);
    }
}

//==============================================================================
TEST (Preset_Scanner, FixPresetCorrectsSynthPresetsByTheirNameAndPackFolder)
{
    AppDataFolders folders;

    // The last five values are what fixPreset must leave behind. "Organ Lead" has no file, so its
    // name alone turns poly from 1 to 0 and sustain from 40 to 75. "Soft" lies in "Pads", and its
    // attack goes from 10 to 300 and its release from 20 to 300. "Plain" in "Core" keeps all five.
    struct Case
    {
        const char* name;
        const char* pack;          // a preset file in this pack folder; none when empty
        int polyAfter;
        float sustainAfter, attackAfter, decayAfter, releaseAfter;
    };

    // Before each: poly, "Sustain" 40, "Attack" 10, "Decay" 20, "Release" 20.
    const Case cases[] = {
        { "Organ Lead", "",        0, 75.0f, 10.0f,  20.0f,  20.0f },
        { "Glass Bell", "",        1,  0.0f, 10.0f, 100.0f, 100.0f },
        { "Hit",        "Percussion Kit", 1, 0.0f, 10.0f, 20.0f, 20.0f },
        { "Warm",       "Strings", 1, 40.0f, 50.0f,  20.0f,  20.0f },
        { "Soft",       "Pads",    1, 40.0f, 300.0f, 20.0f, 300.0f },
        { "Plain",      "Core",    1, 40.0f, 10.0f,  20.0f,  20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto synth = makeSynth();
        Preset_Scanner scanner (*synth);

        // The file matters for the folder it lies in. Without a pack none is written, and the
        // scanner has only the name to go by.
        if (juce::String (c.pack).isNotEmpty())
            AppDataFolders::writePreset (PresetFiles::getUserPresetsFolder(), *synth, c.pack, c.name);

        synth->metaTree.setProperty ("name", c.name, nullptr);
        synth->setPolyMode (1);

        const auto value = [&synth] (int index) { return synth->params[index]->getPlainValue(); };
        synth->params[MorvelAP::sustainIndex]->setPlainValue (40.0f);
        synth->params[MorvelAP::attackIndex]->setPlainValue (10.0f);
        // The decay parameter has no index of its own here; it is the one that follows attack.
        synth->params[MorvelAP::attackIndex + 1]->setPlainValue (20.0f);
        synth->params[MorvelAP::releaseIndex]->setPlainValue (20.0f);
        // Starts away from -12 so that the check below shows the gain being set in every case,
        // whatever the name.
        synth->params[MorvelAP::voiceGainIndex]->setPlainValue (-30.0f);

        // The result is true even for "Plain", whose envelope stays as it was, because the voice
        // gain is still corrected.
        EXPECT_TRUE (scanner.fixPreset());

        EXPECT_EQ (synth->getPolyMode(), c.polyAfter);
        EXPECT_NEAR (value (MorvelAP::sustainIndex), c.sustainAfter, 0.01f);
        EXPECT_NEAR (value (MorvelAP::attackIndex), c.attackAfter, 0.01f);
        EXPECT_NEAR (value (MorvelAP::attackIndex + 1), c.decayAfter, 0.01f);
        EXPECT_NEAR (value (MorvelAP::releaseIndex), c.releaseAfter, 0.01f);
        EXPECT_NEAR (value (MorvelAP::voiceGainIndex), -12.0f, 0.01f);
    }

    // Only the name and the pack folder count, never the folders above (the user's own names).
    const juce::File deep ("/home/Bella/Lead Strings/Pads/Presets/Morvel/Core/Plain.fx");
    // The path is built to mislead: "Bella" contains "Bell", and "Lead Strings" and "Pads" lie
    // above the Presets folder. If the whole path were searched, this plain preset would be taken
    // for several kinds at once.
    const auto words = Preset_Scanner::getKeywordText ("Plain", deep);

    for (const auto* word : { "Bell", "Lead", "String", "Pads", "Organ" })
        EXPECT_FALSE (words.containsIgnoreCase (word)) << word;

    EXPECT_TRUE (words.contains ("Plain"));
    EXPECT_TRUE (words.contains ("Core"));

    // Any other processor is left alone.
    NamedProcessor effect;
    // The same name changes a synth in the first case above, so the refusal here comes from the
    // kind of processor.
    effect.metaTree.setProperty ("name", "Organ Lead", nullptr);
    EXPECT_FALSE (Preset_Scanner (effect).fixPreset());
}

TEST (Preset_Scanner, FixPresetAddsSwitchedOffEffectsAndOpensTheFilterEnvelope)
{
    auto synth = makeSynth();
    Preset_Scanner scanner (*synth);
    auto* host = synth->getEffectsHost();
    ASSERT_NE (host, nullptr);

    // Each slot must start empty, or an effect found later would not prove that fixPreset put it
    // there.
    for (int i = 0; i < host->getNumSlots(); ++i)
        ASSERT_FALSE (host->getSlot (i)->hasPluginInstance());

    // "Filter Freq" at 0.5 and no filter-envelope link to it.
    auto* cutoff = synth->params[MorvelAP::filterFreqIndex];
    cutoff->setNormalisedValue (0.5f, true, 0.0f);
    auto envelope = synth->modulation.getMod (2);
    ASSERT_NE (envelope, nullptr);
    ASSERT_EQ (envelope->getModType(), AutoMod::adsrType);
    // With links to the cutoff removed beforehand, one found after the call must have been made by
    // it.
    envelope->removeLinksWhere ([cutoff] (const AutoMod::Link& l) { return l.target.get() == cutoff; });

    EXPECT_TRUE (scanner.fixPreset());

    struct Slot { int index; int typeId; };

    // Slots 0 and 3 must be filled with these types, while 1 and 2 stay empty, as checked after
    // the loop.
    for (const auto s : { Slot { 0, 40 }, Slot { 3, 10 } })
    {
        SCOPED_TRACE (s.index);
        auto* effect = host->getSlot (s.index)->getEffect();
        ASSERT_TRUE (host->getSlot (s.index)->hasPluginInstance());
        ASSERT_NE (effect->getNativeProcessor(), nullptr);
        EXPECT_EQ (effect->getLoadedUniqueId(), s.typeId);
        EXPECT_EQ (effect->enabled.getPlainValue(), 0.0f) << "present but switched off";
    }

    EXPECT_FALSE (host->getSlot (1)->hasPluginInstance());
    EXPECT_FALSE (host->getSlot (2)->hasPluginInstance());

    // Starts at a value that cannot pass, so a missing link fails the check below just as a wrong
    // depth does.
    auto depth = -1.0f;

    for (const auto& link : envelope->getLinks())
        if (link.target.get() == cutoff)
            depth = link.scalar;

    EXPECT_NEAR (depth, 0.16f, 1.0e-4f);
}

//==============================================================================
TEST (Preset_Scanner, RefreshAllTellsItsProgressAndProcessesARepeatedNameOnce)
{
    RecordingProcessor processor;
    // The repeated name counts towards progress but is loaded once: three entries give 33.3, 66.7
    // and 100.0, while the processor is asked for two presets.
    processor.presetNames = { "Air", "Air", "Bass Line" };

    Preset_Scanner scanner (processor);
    useQuickPolls (scanner);
    Messages messages;
    scanner.notify = [&messages] (const juce::String& text) { messages.add (text); };

    ASSERT_TRUE (runToTheEnd (scanner, 1));

    EXPECT_EQ (messages.get(), juce::StringArray ({ "REFRESH - Air 33.3", "REFRESH - Air 66.7", "REFRESH - Bass Line 100.0" }));
    EXPECT_EQ (processor.getLoads(), juce::StringArray ({ "Air", "Bass Line" }));
}

//==============================================================================
namespace
{
    // Sends the scanner's exports to a temporary folder of their own and collects its messages, so
    // that each test can compare exactly what was written.
    struct Exports : ::testing::Test
    {
        Exports()
        {
            installers.createDirectory();
            scanner.setInstallersFolder (installers);
            useQuickPolls (scanner);
            scanner.notify = [this] (const juce::String& text) { messages.add (text); };
        }

        ~Exports() override
        {
            installers.deleteRecursively();
        }

        // Sets the pack in the preset's record and writes the file into the folder of the same
        // name, so the two agree whichever the scanner reads.
        juce::File writePreset (const juce::String& pack, const juce::String& name)
        {
            processor.getPresetEntry (name).setProperty ("pack", pack, nullptr);
            return AppDataFolders::writePreset (PresetFiles::getUserPresetsFolder(), processor, pack, name);
        }

        juce::Array<juce::File> exported() const
        {
            return installers.findChildFiles (juce::File::findFiles, true, "*.fx");
        }

        AppDataFolders folders;
        const juce::File installers = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                         .getNonexistentChildFile ("installers", {}, false);
        NamedProcessor processor;
        // Built on the processor, so it is declared after it and destroyed before it.
        Preset_Scanner scanner { processor };
        Messages messages;
    };
}

TEST_F (Exports, APresetOfAPackIsCopiedOnceOthersNever)
{
    writePreset ("User", "Mine");

    // A preset lying in the product's own folder.
    const auto loose = PresetFiles::getUserPresetsFolder().getChildFile (processor.getName()).getChildFile ("Loose.fx");
    writePreset ("User", "Loose").moveFileTo (loose);

    // None of the three may be copied: the first is in the "User" pack, the second lies outside
    // any pack folder and the third has no file.
    scanner.exportPreset ("Mine");
    scanner.exportPreset ("Loose");
    scanner.exportPreset ("Nowhere");
    EXPECT_TRUE (exported().isEmpty());

    writePreset ("Bass", "Deep One");
    scanner.exportPreset ("Deep One");

    // The outer product folder is written with an underscore, while the path below Presets keeps
    // the space of the product's name.
    const auto copy = installers.getChildFile ("Tessel_EQ/Bass/Presets/Tessel EQ/Bass/Deep One.fx");
    ASSERT_EQ (exported(), juce::Array<juce::File> (copy));

    // Once the copy exists, a second export leaves it as it is.
    copy.replaceWithText ("edited");
    scanner.exportPreset ("Deep One");
    EXPECT_EQ (copy.loadFileAsString(), "edited");
}

TEST_F (Exports, ExportAllPacksZipsEachPackReplacingAnOlderArchive)
{
    writePreset ("Bass", "Deep One");
    writePreset ("Bass", "Deep Two");
    writePreset ("User", "Mine");

    // "User" is listed as a pack too, so its missing archive at the end shows that it was passed
    // over and not merely unknown.
    for (const auto* pack : { "Bass", "User" })
    {
        juce::ValueTree record ("pack");
        record.setProperty ("name", pack, nullptr);
        processor.packsTree.appendChild (record, nullptr);
    }

    const auto archive = scanner.getProductInstallersFolder().getChildFile ("Bass.zip");
    archive.getParentDirectory().createDirectory();
    // This text is no valid zip, so the entries read below can come only from a newly written
    // archive.
    archive.replaceWithText ("an old archive");

    ASSERT_TRUE (runToTheEnd (scanner, 4));

    // Progress here is told before each preset is done, so two presets give 0.0% and 50.0%,
    // without a closing 100%.
    EXPECT_EQ (messages.get(), juce::StringArray ({ "EXPORT - Bass : Deep One 0.0%", "EXPORT - Bass : Deep Two 50.0%" }));

    juce::ZipFile zip (archive);
    juce::StringArray entries;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);

    // Sorted because the order of entries inside the archive is not part of what is checked.
    entries.sort (false);
    EXPECT_EQ (entries, juce::StringArray ({ "Presets/Tessel EQ/Bass/Deep One.fx", "Presets/Tessel EQ/Bass/Deep Two.fx" }));
    EXPECT_FALSE (scanner.getProductInstallersFolder().getChildFile ("User.zip").exists());
    EXPECT_TRUE (scanner.getProductInstallersFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").isEmpty());
}

//==============================================================================
TEST (Preset_Scanner, OnlyADevelopersAccountInADeveloperBuildStartsTheRescanner)
{
    auto made = 0;
    // Counts the requests and returns no rescanner, so no job runs. It holds a reference to a
    // local variable and must not stay in use after the test.
    ContentRescanner::setMaker ([&made] (InternalPlugin&) -> std::unique_ptr<ContentRescanner>
    {
        ++made;
        return {};
    });

    NamedProcessor processor;
    auto account = processor.sharedData->userData;
    // Kept for the end of the test, because a ValueTree is a handle and the change below reaches
    // the shared account data itself.
    const auto email = account["email"];
    account.setProperty ("email", "developer@tarnwicksoftware.com", nullptr);

    for (int job = 0; job < 5; ++job)
        processor.startContentRescan (job);

    // Compared with isDeveloperAccount and not with a fixed value, so the test holds in developer
    // builds and in others.
    EXPECT_EQ (made > 0, processor.sharedData->isDeveloperAccount());

    Preset_Scanner::install();

    // A void value means that the property was absent, so it is removed again and not left behind
    // empty.
    if (email.isVoid())
        account.removeProperty ("email", nullptr);
    else
        account.setProperty ("email", email, nullptr);
}
