#include "online/API_Adaptor.h"

#include "framework/state/PresetFiles.h"

API_Adaptor::API_Adaptor() = default;
API_Adaptor::~API_Adaptor() = default;

bool API_Adaptor::isDownloading (const juce::String& fullPath) const
{
    const juce::ScopedLock sl (lock);
    return fullPath.isEmpty() ? ! runningDownloads.isEmpty() : runningDownloads.contains (fullPath);
}

juce::File API_Adaptor::getPresetDownloadTarget (const juce::String& name, const juce::String& product,
                                                 const juce::String& pack)
{
    const auto proper = toProperName (name);
    const auto productName = product.startsWith ("TW ") ? product.substring (3) : product;

    if (! PresetFiles::isAcceptableName (proper) || ! PresetFiles::isAcceptableName (productName)
        || ! PresetFiles::isAcceptableName (pack))
        return {};

    return PresetFiles::getUserPresetsFolder().getChildFile (productName).getChildFile (pack)
                                              .getChildFile (proper + ".fx");
}

void API_Adaptor::downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack)
{
    const auto productName = product.startsWith ("TW ") ? product.substring (3) : product;

    const juce::ScopedLock sl (lock);
    requestedDownloads.add (productName + "/" + pack + "/" + toProperName (name));
}

juce::StringArray API_Adaptor::getRequestedDownloads() const
{
    const juce::ScopedLock sl (lock);
    return requestedDownloads;
}

void API_Adaptor::setDownloadRunning (const juce::String& fullPath, bool running)
{
    const juce::ScopedLock sl (lock);

    if (running)
        runningDownloads.addIfNotAlreadyThere (fullPath);
    else
        runningDownloads.removeString (fullPath);
}

//==============================================================================
void API_Adaptor::downloadClipFile (const juce::String& file, const juce::String& pack)
{
    if (file.isEmpty())
        return;

    const juce::ScopedLock sl (lock);
    requestedClips.add (pack + "/" + file);
}

juce::StringArray API_Adaptor::getRequestedClipDownloads() const
{
    const juce::ScopedLock sl (lock);
    return requestedClips;
}

juce::ValueTree API_Adaptor::uploadAudio (const juce::File& file, const juce::String& pack, bool synchronous)
{
    juce::ignoreUnused (synchronous);

    if (! file.existsAsFile() || file.getSize() > maxUploadBytes)
        return {};

    const juce::ScopedLock sl (lock);
    requestedUploads.add (pack + "/" + file.getFullPathName());
    return {};
}

juce::StringArray API_Adaptor::getRequestedUploads() const
{
    const juce::ScopedLock sl (lock);
    return requestedUploads;
}
