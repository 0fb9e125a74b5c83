#pragma once

#include "framework/state/ContentServices.h"

#include <juce_data_structures/juce_data_structures.h>

/** The local content library: the trees of known presets, packs and samples, and the preset
    folders on disk.

    This is the part the processors rely on: per-product preset entries (which the store's
    replies and the library scanner fill; empty until then), pack records and the names found in
    the preset folders. Scanning, reading and downloading come with the content library itself.

    Threads: the trees are guarded by getLock(); the folder queries only read the file system.
*/
class LibraryManager final : public ContentLibrary
{
public:
    LibraryManager();
    ~LibraryManager() override;

    /** Guards the library trees. */
    juce::CriticalSection& getLock() noexcept override         { return lock; }

    /** The child of "Presets" named after the product (created when missing); "Samples" for
        the product "Sample Player". Shared, not copied.
    */
    juce::ValueTree getProductPresets (const juce::String& product) override;

    /** The library's entry for a preset of a product: the child of the product's presets whose
        type is the name reduced to letters, digits and "_"; invalid when there is none.
    */
    juce::ValueTree getPreset (const juce::String& product, const juce::String& presetName) override;

    /** The record of a pack in "Packs" ("AudioPacks" for "Sample Player"), created when missing. */
    juce::ValueTree getPack (const juce::String& product, const juce::String& pack) override;

    /** Sorted, duplicate-free names of the pack folders of a product in both preset folders. */
    juce::StringArray findPackFolderNames (const juce::String& product) const override;

    /** Sorted, duplicate-free names (without ".fx") of the presets of one pack in both folders. */
    juce::StringArray findPresetNames (const juce::String& product, const juce::String& pack) const override;

    /** The type of a preset entry: the name reduced to [A-Za-z0-9_] ("_" for an empty result). */
    juce::Identifier entryTypeFor (const juce::String& presetName) const override;

private:
    juce::CriticalSection lock;
    juce::ValueTree presets { "Presets" }, packs { "Packs" }, audioPacks { "AudioPacks" }, samples { "Samples" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
