#include "framework/processor/AssetIds.h"
#include "framework/state/StateTestSupport.h"
#include "gui/effect_editors/reverb/CaveglassThumbnails.h"

#include <gtest/gtest.h>

namespace
{
    /** A preset's metadata with any of the three places an asset id is kept (-1 leaves it out). */
    juce::ValueTree metaWith (int assetChildId, int assetId, int assetClip)
    {
        juce::ValueTree meta ("meta");

        if (assetChildId != -1) meta.appendChild (juce::ValueTree ("asset", { { "id", assetChildId } }), nullptr);
        if (assetId != -1)      meta.setProperty ("asset_id", assetId, nullptr);
        if (assetClip != -1)    meta.setProperty ("asset_clip", assetClip, nullptr);

        return meta;
    }

    struct Case { int assetChild, assetId, assetClip, expected; };

    const Case cases[] {
        { 7, 8, 9, 7 },       // the asset record first
        { -1, 8, 9, 8 },      // then the preset's own asset_id
        { -1, -1, 9, 9 },     // then the oldest key
        { -1, -1, -1, -1 },   // none
        { 0, 8, 9, 0 },       // 0 is an id like any other
    };
}

TEST (AssetIds, TheProcessorAndThePictureLookupReadTheSameIdFromTheSameMetadata)
{
    for (const auto& c : cases)
    {
        const auto meta = metaWith (c.assetChild, c.assetId, c.assetClip);
        EXPECT_EQ (AssetIds::idOf (meta), c.expected) << c.assetChild << " " << c.assetId << " " << c.assetClip;
        EXPECT_EQ (CaveglassThumbnails::assetIdOf (meta), c.expected);

        NamedProcessor processor ("Asset Id Product");
        processor.metaTree.copyPropertiesAndChildrenFrom (meta, nullptr);
        EXPECT_EQ (processor.getAssetId(), c.expected);
    }
}

TEST (AssetIds, AskingForTheAssetIdLeavesThePresetMetadataAsItWas)
{
    NamedProcessor processor ("Asset Id Product");
    processor.metaTree.setProperty ("asset_id", 12, nullptr);
    const auto before = processor.metaTree.toXmlString();

    EXPECT_EQ (processor.getAssetId(), 12);
    EXPECT_EQ (processor.metaTree.getNumChildren(), 0);
    EXPECT_EQ (processor.metaTree.toXmlString(), before);
}
