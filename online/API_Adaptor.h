#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The web service client of a processor: the requests the processor makes of the store.

    No service is connected yet: requests are recorded (and can be read back) but nothing is sent
    and no reply ever arrives, so every caller sees a store that answers nothing. Downloads that
    a caller marks as running are reported by isDownloading.

    Threads: any; the records are guarded by a lock.
*/
class API_Adaptor
{
public:
    API_Adaptor();
    ~API_Adaptor();

    /** True while a download targets that file; with an empty path, whether any download runs. */
    bool isDownloading (const juce::String& fullPath) const;

    /** Asks for a preset file: the name made proper, a leading "TW " cut from the product; the
        file would land in the user presets folder / product / pack / name + ".fx".
    */
    void downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack);

    /** Where downloadPreset puts a preset; an empty File for names that would leave the folder. */
    static juce::File getPresetDownloadTarget (const juce::String& name, const juce::String& product,
                                               const juce::String& pack);

    /** The preset downloads asked for so far ("product/pack/name"), oldest first. */
    juce::StringArray getRequestedDownloads() const;

    /** Marks a download to a file as running or finished. */
    void setDownloadRunning (const juce::String& fullPath, bool running);

private:
    mutable juce::CriticalSection lock;
    juce::StringArray requestedDownloads, runningDownloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};
