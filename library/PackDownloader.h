#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class API_Adaptor;

/** Downloads every preset of one pack, one preset at a time ("Pack Downloader").

    For each preset of the pack the store is asked for its record (synchronously, on this
    thread); a preset of this pack is queued for download with its asset clip. Before the next
    preset the thread waits (100 ms steps) until at most maxOutstanding requests and downloads
    are outstanding on its own web client, so a large pack never floods it. A finished
    "<name>_sample.flac" queues that preset for the product "SFZ" in the pack "User"; each
    finished-download reply handled is removed from the client's cache.

    Progress and the pack's id are atomics, read from any thread.
*/
class PackDownloader final : public juce::Thread,
                             private juce::ChangeListener
{
public:
    /** onFinished runs on this thread when every preset has been handled. */
    PackDownloader (std::unique_ptr<API_Adaptor> client, std::function<void()> onFinished);
    ~PackDownloader() override;

    /** Stops a running download (waiting for its thread), then starts one for the pack record. */
    void start (const juce::ValueTree& packRecord);

    /** Stops the download: queued requests are dropped, the request in transfer is cancelled and
        the thread is waited for.
    */
    void stop();

    bool isDownloading (int packId) const;
    float getProgress() const noexcept                         { return progress.load(); }

    API_Adaptor& getWebClient() noexcept                       { return *webClient; }

    static constexpr int maxOutstanding = 10;

    void run() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    int outstanding() const;

    std::unique_ptr<API_Adaptor> webClient;
    std::function<void()> finished;
    juce::ValueTree pack;                      // set before the thread starts, read by it only
    std::atomic<float> progress { 0.0f };
    std::atomic<int> packId { -1 };

    JUCE_DECLARE_NON_COPYABLE (PackDownloader)
};
