/*
 * Keeps the two installed makers and calls them on request. makeStoreClient falls back to an inert
 * client, so its callers need no null check, while makeLibrary can return null. No lock guards the
 * makers, so install has to finish before other threads ask.
 */
#include "framework/state/ContentServices.h"

namespace
{
    /** The store client of a framework without a web client: every request goes nowhere. */
    class InertStoreClient final : public StoreClient
    {
    public:
        bool isDownloading (const juce::String&) const override                                  { return false; }
        void downloadPreset (const juce::String&, const juce::String&, const juce::String&) override {}
        void downloadClipFile (const juce::String&, const juce::String&) override                {}
        juce::ValueTree uploadAudio (const juce::File&, const juce::String&, bool) override      { return {}; }
    };

    ContentServices::StoreClientMaker& storeClientMaker()
    {
        // A function-local static is built on first use, so it is ready even for an install during
        // static initialisation.
        static ContentServices::StoreClientMaker maker;
        return maker;
    }

    ContentServices::LibraryMaker& libraryMaker()
    {
        static ContentServices::LibraryMaker maker;
        return maker;
    }
}

void ContentServices::install (StoreClientMaker makeStoreClient, LibraryMaker makeLibrary)
{
    // A second install replaces both makers; an empty function brings back the default behaviour.
    storeClientMaker() = std::move (makeStoreClient);
    libraryMaker() = std::move (makeLibrary);
}

std::shared_ptr<StoreClient> ContentServices::makeStoreClient()
{
    if (auto& maker = storeClientMaker())
        if (auto client = maker())
            return client;

    return std::make_shared<InertStoreClient>();
}

std::unique_ptr<ContentLibrary> ContentServices::makeLibrary()
{
    if (auto& maker = libraryMaker())
        return maker();

    return nullptr;
}
