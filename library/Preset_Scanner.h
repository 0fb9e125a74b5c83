#pragma once

#include "framework/processor/ContentRescanner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

class InternalPlugin;
class API_Adaptor;

/** The content rescanner "TW Content RESCANNER": the curators' tool that walks a processor's
    presets one by one on a thread of its own. Its jobs (ContentRescanner):
    0 refreshes the loaded preset's store records and corrects it, saving and uploading it when
    something changed; 1 refreshes, corrects, saves and uploads every listed preset; 2 fetches
    every preset of the loaded preset's pack from the store and does the same; 3 exports the
    loaded preset into its pack's installer folder; 4 exports every pack and zips each pack's
    installer folder.

    The installer folders live in "pack_installers" on the desktop (the default working folder
    where there is no desktop). Exported files keep their place below the application-data
    folder, always inside their installer folder; archives are written through a temporary file.

    Threads: the jobs run on the rescanner's thread and wait there; every step that touches the
    processor (loading, correcting, saving, reading its lists) is handed to the message thread
    and waited for without any lock held, so stopping the rescanner from the message thread never
    waits on itself. Made, started and stopped on the message thread.
*/
class Preset_Scanner : public juce::Thread,
                       public ContentRescanner
{
public:
    explicit Preset_Scanner (InternalPlugin& processor);
    ~Preset_Scanner() override;

    //==============================================================================
    void startJob (int job) override;
    juce::Thread& getThread() override                          { return *this; }

    /** Runs a job on the calling thread (the rescanner's own, or a test's). */
    void runJob (int job);

    //==============================================================================
    // The jobs' steps.

    /** Loads a preset by name and waits until the processor has settled: up to startChecks
        polls for the load to start (none started: false), then until it is idle for idleChecks
        polls in a row with no download running. False too when the thread is asked to stop.
    */
    bool loadAndWait (const juce::String& name);

    /** The sound-design corrections of the synthesiser's presets by their name and pack; true
        when something changed. Any other processor: false. Message thread.
    */
    bool fixPreset();

    /** Saves the loaded preset and, when asked, uploads it to the store. */
    void saveAndUpload (bool upload);

    /** Job 1: refreshes every listed preset ("REFRESH - <name> <percent>"); a name repeated in a
        row is processed once.
    */
    void refresh();

    /** Job 2: fetches, refreshes and corrects every preset of the loaded preset's pack. */
    void downloadPackPresets();

    /** Copies a preset (and its asset file) into its pack's installer folder; nothing for a
        preset in the product's own folder or in "User", or once its copy exists.
    */
    void exportPreset (const juce::String& name);

    /** Job 4: exports every preset of every pack but "User", then zips the installer folders. */
    void exportPresets();

    /** Writes one ".zip" (level 9) per pack installer folder, replacing an older one. */
    void zipPackInstallers();

    //==============================================================================
    /** The words a preset's category corrections look for: its name and its pack folder's name
        (never the rest of its path, which holds the user's own folder names).
    */
    static juce::String getKeywordText (const juce::String& presetName, const juce::File& presetFile);

    /** The folder the installer folders live in. */
    juce::File getInstallersFolder() const;
    void setInstallersFolder (const juce::File& folder);

    /** This product's installer folder (its name with blanks as "_"). */
    juce::File getProductInstallersFolder() const;

    /** How the waits poll: the interval, the polls for a load to start, the idle polls. */
    struct Timing
    {
        int pollMs = 100;
        int startChecks = 31;
        int idleChecks = 25;
    };

    Timing timing;

    /** Where the progress messages go (the on-screen notifications unless replaced). */
    std::function<void (const juce::String&)> notify;

    /** Installs the maker of the processors' rescanners. */
    static void install();

private:
    void run() override;

    /** Runs a step on the message thread and waits for it; at once when already there. False
        (the step may not have run) when the thread is asked to stop first.
    */
    bool onMessageThread (std::function<void()> step);

    /** Sleeps in poll steps until the processor is neither loading nor saving; false on stop. */
    bool waitUntilIdle (int stepMs);

    /** A store record refresh, the corrections, and a save and upload when asked or changed. */
    void refreshLoadedPreset (bool alwaysSave);

    bool copyInside (const juce::File& source, const juce::File& root, const juce::File& destination);

    InternalPlugin& owner;
    std::atomic<int> currentJob { 0 };
    juce::File installersFolder;
    std::unique_ptr<API_Adaptor> packClient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
