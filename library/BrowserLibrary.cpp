/*
 * Forwards the preset browser's questions to the process's content library and returns neutral
 * answers when there is none. Lookups that come from the base library work with any
 * ContentLibrary, while those by id, the storing and the pack downloads need it to be a
 * LibraryManager. Trees are copied under the library lock, because a ValueTree handle shares its
 * data with the library. An object made here also picks the web client its page will use.
 */
#include "library/BrowserLibrary.h"

#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"
#include "library/LibraryManager.h"

BrowserLibrary::BrowserLibrary()
{
    if (auto* manager = getManager())
    {
        client = &manager->getWebClient();
    }
    else
    {
        // The shared pointer counts its users: the first page makes the client and the last one to
        // go deletes it.
        ownClient = std::make_unique<juce::SharedResourcePointer<API_Adaptor>>();
        client = &ownClient->get();
    }

    // The account the store requests sign with: the process's own.
    client->setUserData (MySharedData::getInstance()->getUserData());
}

ContentLibrary* BrowserLibrary::getLibrary()
{
    return MySharedData::getInstance()->getLibraryManager();
}

LibraryManager* BrowserLibrary::getManager()
{
    return dynamic_cast<LibraryManager*> (getLibrary());
}

juce::CriticalSection& BrowserLibrary::getLock()
{
    if (auto* library = getLibrary())
        return library->getLock();

    // Made on the first call without a library and shared by later ones, so callers can lock
    // without a null check.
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
    // The copy has to be made before the lock goes, since the library's threads may change the
    // record. With a LibraryManager the lookup itself may file a new record and ask the server for
    // it.
    return library->getPack (product, name).createCopy();
}

juce::ValueTree BrowserLibrary::getPackByIdCopy (const juce::String& product, int id)
{
    auto* manager = getManager();

    if (manager == nullptr)
        return {};

    const juce::ScopedLock sl (manager->getLock());
    return manager->getPackById (product, id).createCopy();
}

juce::ValueTree BrowserLibrary::getAudioPackByNameCopy (const juce::String& name)
{
    return getPackCopy (samplePlayer, name);
}

juce::ValueTree BrowserLibrary::getAudioPackByIdCopy (int id)
{
    auto* manager = getManager();

    if (manager == nullptr)
        return {};

    const juce::ScopedLock sl (manager->getLock());
    return manager->getAudioPackById (id).createCopy();
}

void BrowserLibrary::storePackInfo (const juce::String& product, const juce::ValueTree& reply)
{
    // Without a manager the reply is dropped.
    if (auto* manager = getManager())
        manager->storePackInfo (product, reply);
}

void BrowserLibrary::storeAudioPackInfo (const juce::ValueTree& reply)
{
    if (auto* manager = getManager())
        manager->storeAudioPackInfo (reply);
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
    // For a product the LibraryManager does not know yet, this lookup files an empty list, so the
    // copy is valid but has no children.
    return library->getProductPresets (product).createCopy();
}

//==============================================================================
bool BrowserLibrary::isDownloadingPack (int packId)
{
    auto* manager = getManager();
    return manager != nullptr && manager->isDownloadingPack (packId);
}

void BrowserLibrary::stopPackDownload()
{
    if (auto* manager = getManager())
        manager->stopPackDownload();
}

void BrowserLibrary::downloadPackPresets (const juce::String& product, int packId)
{
    if (auto* manager = getManager())
        manager->downloadPackPresets (product, packId);
}

float BrowserLibrary::getPackDownloadProgress()
{
    auto* manager = getManager();
    return manager != nullptr ? manager->getPackDownloadProgress() : 0.0f;
}

void BrowserLibrary::sampleFileChosen (InternalPlugin& processor, const juce::String& path)
{
    // Calling an empty std::function would throw, hence the test.
    if (onSampleFileChosen != nullptr)
        onSampleFileChosen (processor, path);
}
