// The factory presets as they ship (presets/ of the source tree): each loads as what it is named
// and plays at a sensible level.

#include "TestBuildPaths.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/PluginEffect.h"
#include "framework/state/PresetFiles.h"
#include "support/MessageLoop.h"
#include "synth/MorvelAP.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>

namespace
{
    // Takes the presets straight from the source tree, not from an installed copy, and doesn't
    // search subfolders. A missing or empty folder gives an empty array, so callers check the size
    // before looping; otherwise their loops would pass without testing anything.
    juce::Array<juce::File> shippedFactoryPresets()
    {
        return juce::File (MORVEL_SOURCE_DIR).getChildFile ("presets/Morvel/Factory")
                   .findChildFiles (juce::File::findFiles, false, "*.fx", juce::File::FollowSymlinks::no);
    }

    // Effects load asynchronously, so this runs the message loop until no slot is loading, for at
    // most 30 s, and then counts the slots that hold a native processor. If time runs out, it
    // counts whatever has loaded by then.
    int loadedEffects (MorvelAP& synth)
    {
        auto* host = synth.getEffectsHost();
        runMessageLoopUntil ([host] { return ! host->isAnySlotLoading(); }, 30000);
        int count = 0;

        for (int i = 0; i < host->getNumSlots(); ++i)
            if (auto* effect = host->getEffect (i); effect != nullptr && effect->getNativeProcessor() != nullptr)
                ++count;

        return count;
    }
}

TEST (FactoryPresets, AFewOfEveryFamilyShip)
{
    const auto files = shippedFactoryPresets();
    EXPECT_GE (files.size(), 12);
    EXPECT_LE (files.size(), 16);

    juce::StringArray families;

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto preset = PresetFiles::loadPresetXml (file);
        ASSERT_TRUE (preset.isValid());
        EXPECT_EQ (preset["name"].toString(), file.getFileNameWithoutExtension());
        EXPECT_EQ (toProperName (preset["name"].toString()), preset["name"].toString());   // never renamed by a rescan
        EXPECT_EQ (preset["pack"].toString(), "Factory");
        EXPECT_EQ (preset["product_name"].toString(), "Morvel");
        EXPECT_TRUE (preset["comments"].toString().isNotEmpty());
        families.addIfNotAlreadyThere (preset["tags"].toString());
    }

    // Sorted because the order in which the folder lists its files is not fixed. A preset without
    // a tag would add an empty string here and fail the comparison.
    families.sort (false);
    EXPECT_EQ (families, juce::StringArray ({ "bass", "fx", "keys", "lead", "pad" }));
}

TEST (FactoryPresets, EveryOneLoadsAndPlaysANoteBetweenMinus40AndMinusHalfADecibel)
{
    const auto files = shippedFactoryPresets();
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        OfflineRenderer renderer;
        auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());

        // Loaded into a running instrument, as the browser loads it.
        OfflineRenderer::Options options;
        options.seconds = 4.0;
        ASSERT_TRUE (renderer.prepare (options).wasOk());

        const auto loaded = renderer.loadPreset (file);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        EXPECT_EQ (synth.getLoadedPresetName(), file.getFileNameWithoutExtension());

        const auto preset = PresetFiles::loadPresetXml (file);
        juce::MidiMessageSequence note;
        // The pattern holds its note for three quarters of the length: 3 s of the 4 s, which
        // leaves 1 s for the release.
        ASSERT_TRUE (OfflineRenderer::makePattern ("a440", options.seconds, note).wasOk());

        const auto result = renderer.renderPrepared (options, note);
        ASSERT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();
        // The -200 dB floor turns a silent render (peak 0) into a finite number that fails the
        // lower bound. The bounds correspond to peaks of 0.01 and about 0.944.
        const auto peakDb = juce::Decibels::gainToDecibels (result.peak, -200.0f);
        EXPECT_GT (peakDb, -40.0f);
        EXPECT_LT (peakDb, -0.5f);

        if (preset["tags"].toString() == "fx")
            EXPECT_GE (loadedEffects (synth), 2) << "an effects chain";
    }
}
