#pragma once

#include "online/API_Adaptor.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

class ContentLibrary;
class InternalPlugin;
class LibraryManager;

/** What the preset browser asks of the content library, in one place: the library lock, the
    library's shared web client, pack records, sample records and pack downloads.

    With the program's content library (a LibraryManager) everything goes to it, web client
    included. A framework running without one still gets a browser: the lock is one of the
    browser's own, lookups give invalid trees, pack downloads never run, and the web client is
    one per process held by the browser's pages (alive while one of them is).

    Threads: any; every lookup takes the library lock for its own duration only and hands out
    copies, so a caller never holds the lock while it merges.
*/
class BrowserLibrary
{
public:
    BrowserLibrary();

    /** The content library; null in a framework running without one. */
    static ContentLibrary* getLibrary();

    /** The content library when it is the program's LibraryManager; else null. */
    static LibraryManager* getManager();

    /** The library lock (a lock of the browser's own when there is no library). */
    static juce::CriticalSection& getLock();

    /** The library's change broadcaster, when it has one. */
    static juce::ChangeBroadcaster* getBroadcaster();

    /** The library's web client, shared by every page of the browser. */
    API_Adaptor& getWebClient() noexcept                       { return *client; }

    //==============================================================================
    /** Copies of the library's pack record of a product by name, by id, and of clip packs; an
        invalid tree when the library has none.
    */
    static juce::ValueTree getPackCopy (const juce::String& product, const juce::String& name);
    static juce::ValueTree getPackByIdCopy (const juce::String& product, int id);
    static juce::ValueTree getAudioPackByNameCopy (const juce::String& name);
    static juce::ValueTree getAudioPackByIdCopy (int id);

    /** Stores a store reply's pack record in the library. */
    static void storePackInfo (const juce::String& product, const juce::ValueTree& reply);
    static void storeAudioPackInfo (const juce::ValueTree& reply);

    /** A copy of the library's samples (the "Sample Player" presets). */
    static juce::ValueTree getSamplesCopy();

    /** A copy of the library's presets of a product. */
    static juce::ValueTree getProductPresetsCopy (const juce::String& product);

    //==============================================================================
    /** Pack downloads of the library. */
    static bool isDownloadingPack (int packId);
    static void stopPackDownload();
    static void downloadPackPresets (const juce::String& product, int packId);
    static float getPackDownloadProgress();

    //==============================================================================
    /** Hands a local audio file the user chose to a processor. No processor takes one yet: the
        call goes to onSampleFileChosen when set (the tests watch it), else nowhere.
    */
    static void sampleFileChosen (InternalPlugin& processor, const juce::String& path);
    static inline std::function<void (InternalPlugin&, const juce::String&)> onSampleFileChosen;

    static constexpr const char* samplePlayer = "Sample Player";

private:
    std::unique_ptr<juce::SharedResourcePointer<API_Adaptor>> ownClient;   // only without a LibraryManager
    API_Adaptor* client = nullptr;
};
