#include "library/BrowserLibrary.h"

#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"

BrowserLibrary::BrowserLibrary()
{
    // The account the store requests sign with: the process's own.
    client->setUserData (MySharedData::getInstance()->getUserData());
}

ContentLibrary* BrowserLibrary::getLibrary()
{
    return MySharedData::getInstance()->getLibraryManager();
}

juce::CriticalSection& BrowserLibrary::getLock()
{
    if (auto* library = getLibrary())
        return library->getLock();

    static juce::CriticalSection own;
    return own;
}

juce::ChangeBroadcaster* BrowserLibrary::getBroadcaster()
{
    return dynamic_cast<juce::ChangeBroadcaster*> (getLibrary());
}

//==============================================================================
juce::ValueTree BrowserLibrary::getPackCopy (const juce::String& product, const juce::String& name)
{
    auto* library = getLibrary();

    if (library == nullptr || name.isEmpty())
        return {};

    const juce::ScopedLock sl (library->getLock());
    return library->getPack (product, name).createCopy();
}

juce::ValueTree BrowserLibrary::getPackByIdCopy (const juce::String&, int)
{
    return {};
}

juce::ValueTree BrowserLibrary::getAudioPackByNameCopy (const juce::String& name)
{
    return getPackCopy (samplePlayer, name);
}

juce::ValueTree BrowserLibrary::getAudioPackByIdCopy (int)
{
    return {};
}

void BrowserLibrary::storePackInfo (const juce::String& product, const juce::ValueTree& reply)
{
    auto* library = getLibrary();

    if (library == nullptr || ! reply.hasProperty ("id") || ! reply.hasProperty ("name"))
        return;

    const juce::ScopedLock sl (library->getLock());
    library->getPack (product, reply["name"].toString()).copyPropertiesFrom (reply, nullptr);
}

void BrowserLibrary::storeAudioPackInfo (const juce::ValueTree& reply)
{
    storePackInfo (samplePlayer, reply);
}

juce::ValueTree BrowserLibrary::getSamplesCopy()
{
    return getProductPresetsCopy (samplePlayer);
}

juce::ValueTree BrowserLibrary::getProductPresetsCopy (const juce::String& product)
{
    auto* library = getLibrary();

    if (library == nullptr)
        return {};

    const juce::ScopedLock sl (library->getLock());
    return library->getProductPresets (product).createCopy();
}

//==============================================================================
bool BrowserLibrary::isDownloadingPack (int)                               { return false; }
void BrowserLibrary::stopPackDownload()                                    {}
void BrowserLibrary::downloadPackPresets (const juce::String&, int)        {}
float BrowserLibrary::getPackDownloadProgress()                            { return 0.0f; }

void BrowserLibrary::sampleFileChosen (InternalPlugin& processor, const juce::String& path)
{
    if (onSampleFileChosen != nullptr)
        onSampleFileChosen (processor, path);
}
