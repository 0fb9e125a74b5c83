/*
 * Fetches the presets of a pack through a web client of its own. start copies the record and
 * launches run, which looks up and queues the presets one by one, then waits for the client to
 * drain before it reports the end. Finished downloads come back through changeListenerCallback,
 * which may queue further presets on the same client.
 */
#include "library/PackDownloader.h"

#include "core/threads/ThreadStopping.h"
#include "online/API_Adaptor.h"

PackDownloader::PackDownloader (std::unique_ptr<API_Adaptor> client, std::function<void()> onFinished)
    : juce::Thread ("Pack Downloader"), webClient (std::move (client)), finished (std::move (onFinished))
{
    webClient->addChangeListener (this);
}

PackDownloader::~PackDownloader()
{
    stop();
    webClient->removeChangeListener (this);
}

void PackDownloader::start (const juce::ValueTree& packRecord)
{
    // The old thread must have ended before pack is replaced, since pack is a plain tree that run
    // reads without a lock.
    stop();

    if (! packRecord.isValid())
        return;

    pack = packRecord.createCopy();
    packId = (int) pack.getProperty ("id", -1);
    progress = 0.0f;
    startThread();
}

void PackDownloader::stop()
{
    // Its waits between presets are notified and its store request in flight is cancelled; it is
    // waited for, never killed (a killed thread would keep the transfer's and the client's locks).
    if (isThreadRunning())
    {
        ThreadStopping::stopAndWait (*this, [this] { webClient->setTransfersCancelled (true); });
        // Lifted again so that the client can serve the next start.
        webClient->setTransfersCancelled (false);
    }

    packId = -1;
}

bool PackDownloader::isDownloading (int id) const
{
    // packId keeps its value after run ends by itself, so the thread must be checked as well.
    // While the finished callback runs, the thread still counts as running.
    return isThreadRunning() && packId.load() == id;
}

int PackDownloader::outstanding() const
{
    return webClient->getNumQueuedRequests() + webClient->getNumActiveDownloads();
}

void PackDownloader::run()
{
    const auto product = pack["plugin"].toString();
    const int id = pack.getProperty ("id", -1);
    const auto presets = pack.getChildWithName ("presets").createCopy();
    const auto total = juce::jmax (1, presets.getNumChildren());

    for (int i = 0; i < presets.getNumChildren(); ++i)
    {
        progress = (float) i / (float) total;

        if (threadShouldExit())
        {
            webClient->clearAll();
            return;
        }

        const auto name = presets.getChild (i)["name"].toString();
        const auto reply = webClient->getPresetByName (product, name, true);
        const auto record = reply.tree.getChild (0);

        // The two defaults differ, so a pack without an id (-1) does not match a record without a
        // pack_id (-2). A reply without a record gives an invalid tree, and the preset is passed
        // over.
        if (record.isValid() && (int) record.getProperty ("pack_id", -2) == id)
        {
            webClient->downloadPreset (name, product, record["pack"].toString());
            webClient->downloadClip (record.getProperty ("asset_id", -1), {}, false);
        }

        while (outstanding() > maxOutstanding && ! threadShouldExit())
            wait (100);
    }

    // Finished only when every queued request has been sent and every download has ended.
    while (outstanding() > 0 && ! threadShouldExit())
        wait (100);

    if (threadShouldExit())
    {
        webClient->clearAll();
        return;
    }

    progress = 1.0f;

    if (finished != nullptr)
        finished();
}

void PackDownloader::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto replies = webClient->getResponses();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (! reply.url.toString (false).startsWith ("file"))
            continue;

        const auto fileName = juce::File (reply.text).getFileName();

        // The suffix has 12 characters: "Kick_sample.flac" queues the preset "Kick".
        if (fileName.endsWith ("_sample.flac"))
            webClient->downloadPreset (fileName.dropLastCharacters (12), "SFZ", "User");

        // Handled once: a later change message must not queue it again.
        webClient->removeResponsesFor (reply);
    }
}
