#pragma once

#include "framework/state/ContentServices.h"

#include <juce_data_structures/juce_data_structures.h>

/** The web service client of a processor: the requests the processor makes of the store.

    No service is connected yet: requests are recorded (and can be read back) but nothing is sent
    and no reply ever arrives, so every caller sees a store that answers nothing. Downloads that
    a caller marks as running are reported by isDownloading.

    Threads: any; the records are guarded by a lock.
*/
class API_Adaptor final : public StoreClient
{
public:
    API_Adaptor();
    ~API_Adaptor() override;

    /** True while a download targets that file; with an empty path, whether any download runs. */
    bool isDownloading (const juce::String& fullPath) const override;

    /** Asks for a preset file: the name made proper, a leading "TW " cut from the product; the
        file would land in the user presets folder / product / pack / name + ".fx".
    */
    void downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack) override;

    /** Where downloadPreset puts a preset; an empty File for names that would leave the folder. */
    static juce::File getPresetDownloadTarget (const juce::String& name, const juce::String& product,
                                               const juce::String& pack);

    /** The preset downloads asked for so far ("product/pack/name"), oldest first. */
    juce::StringArray getRequestedDownloads() const;

    /** Marks a download to a file as running or finished. */
    void setDownloadRunning (const juce::String& fullPath, bool running);

    //==============================================================================
    /** Asks for an audio clip of a store pack (by its file name); the clip would land in the
        pack's media folder. Nothing is asked for an empty file name. Returns at once.
    */
    void downloadClipFile (const juce::String& file, const juce::String& pack) override;

    /** The clip downloads asked for so far ("pack/file"), oldest first. */
    juce::StringArray getRequestedClipDownloads() const;

    /** Offers an audio file as a clip of a store pack. The reply tree of the store: an invalid tree
        for a file that does not exist or is larger than maxUploadBytes, and always while no
        service answers.
    */
    juce::ValueTree uploadAudio (const juce::File& file, const juce::String& pack, bool synchronous) override;

    /** The uploads offered so far ("pack/full path"), oldest first. */
    juce::StringArray getRequestedUploads() const;

    static constexpr juce::int64 maxUploadBytes = 200000000;

private:
    mutable juce::CriticalSection lock;
    juce::StringArray requestedDownloads, runningDownloads, requestedClips, requestedUploads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};
