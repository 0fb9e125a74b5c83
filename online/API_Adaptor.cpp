#include "online/API_Adaptor.h"

#include "core/realtime/MessageThread.h"
#include "core/threads/ThreadStopping.h"
#include "framework/state/LocalPaths.h"
#include "framework/state/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/state/SettingsGroups.h"
#include "framework/state/SupportFolders.h"
#include "online/DownloadCheck.h"
#include "online/JsonToJuceReader.h"

#include <mutex>

namespace
{
    /** The service's address: from the "web" settings group's "baseAddress" (an https address)
        unless the program sets it; empty when neither gives one.
    */
    struct BaseAddress
    {
        BaseAddress()
        {
            const auto settings = SettingsGroups::readFileOrMoveAside (MySharedData::getSettingsFolder().getChildFile ("web.settings"));
            const auto configured = settings.getProperty ("baseAddress").toString().trim();

            if (WebTransport::isSecureAddress (configured))
                address = configured.endsWithChar ('/') ? configured : configured + "/";
        }

        std::mutex lock;
        juce::String address;
    };

    BaseAddress& baseAddress()
    {
        static BaseAddress address;
        return address;
    }

    juce::String withoutParameters (const juce::URL& url)    { return url.toString (false); }
    juce::String withParameters (const juce::URL& url)       { return url.toString (true); }

    /** The segments of a decoded relative path; empty when any segment is not a plain name. */
    juce::StringArray plainSegments (const juce::String& decodedPath)
    {
        auto segments = juce::StringArray::fromTokens (decodedPath, "/", {});

        if (segments.size() > 0 && segments[0].isEmpty())
            segments.remove (0);   // the path's leading "/"

        for (const auto& s : segments)
            if (s.isEmpty() || s == "." || s == ".." || s == "~" || s.containsChar (0))
                return {};

        return segments;
    }

    juce::File childInside (const juce::File& root, const juce::StringArray& segments)
    {
        if (segments.isEmpty())
            return {};

        auto file = root;

        for (const auto& s : segments)
            file = file.getChildFile (s);

        return file.isAChildOf (root) ? file : juce::File();
    }

    bool isPreset (const juce::File& f)    { return f.hasFileExtension ("fx"); }
}

//==============================================================================
/** One download on a thread of its own, into its target's ".tmp" file. */
class API_Adaptor::Download : public juce::URL::DownloadTask,
                              private juce::Thread
{
public:
    Download (API_Adaptor& ownerToTell, const juce::URL& url, const juce::File& finalTarget)
        : juce::Thread ("API download"), owner (ownerToTell), address (url), finalFile (finalTarget)
    {
        targetLocation = finalFile.getSiblingFile (finalFile.getFileName() + ".tmp");
        startThread();
    }

    ~Download() override
    {
        // The transfer ends within about 50 ms of the cancel; the thread is waited for, never
        // killed (a killed thread would keep its locks and half-tell its reply).
        ThreadStopping::stopAndWait (*this, [this] { requestCancel(); });
    }

    /** Ends the transfer soon; the task's file is removed. */
    void requestCancel()     { cancel = true; }

    /** The file is in place: the task no longer counts as downloading it, even while its reply
        is still being told.
    */
    void markDelivered()     { finished = true; ended = true; }

    /** True once the file is in place or the transfer has ended: any thread. (The base class's
        own flag is a plain bool written by this task's thread.)
    */
    bool hasEnded() const noexcept    { return ended.load(); }

    const juce::File& getFinalFile() const noexcept    { return finalFile; }

    bool targets (const juce::String& path) const
    {
        return finalFile.getFullPathName().equalsIgnoreCase (path)
            || targetLocation.getFullPathName().equalsIgnoreCase (path);
    }

private:
    void run() override
    {
        WebTransport::Download d;
        d.address = address.toString (true);
        d.target = targetLocation;
        d.maxBytes = DownloadCheck::maxBytesFor (finalFile);
        d.progress = [this] (juce::int64 received, juce::int64 total)
        {
            downloaded = received;
            contentLength = total;
            owner.downloadPercent = total <= 0 ? 0 : (int) ((double) received * 100.0 / (double) total);
        };

        const auto reply = WebTransport::download (d, &cancel);
        httpCode = reply.status;

        // Only a whole file of its kind may replace the one it was fetched for.
        error = ! reply.connected || reply.status < 200 || reply.status >= 300
             || ! DownloadCheck::isWholeFileFor (targetLocation, finalFile);

        if (cancel)
        {
            targetLocation.deleteFile();
            finished = true;
            ended = true;
            return;
        }

        owner.downloadEnded (*this, ! error);
        finished = true;
        ended = true;
    }

    API_Adaptor& owner;
    const juce::URL address;
    const juce::File finalFile;
    std::atomic<bool> cancel { false }, ended { false };
};

//==============================================================================
API_Adaptor::API_Adaptor()
    : juce::Thread ("API connection"),
      clock ([] { return juce::Time::getMillisecondCounter(); })
{
    responses.ensureStorageAllocated (4);

    // Weak references are taken on the request and download threads: the shared pointer they
    // copy is made here, once, before any of those threads runs.
    [[maybe_unused]] const juce::WeakReference<API_Adaptor> madeHere (this);

    if (getCrashLogFile().existsAsFile())
        sendCrashLog();
}

API_Adaptor::~API_Adaptor()
{
    stopTimer();
    stopping = true;
    transfersCancelled = true;

    // The worker takes no further request and its transfer is cancelled; it is waited for, never
    // killed: a killed thread keeps its locks, and one telling a reply leaves it half told.
    ThreadStopping::stopAndWait (*this);

    masterReference.clear();

    {
        const juce::ScopedLock sl (downloadLock);
        waitingDownloads.clear();
    }

    // Cancelled downloads leave no file behind; each task joins its thread.
    juce::OwnedArray<Download> tasks;
    {
        const juce::ScopedLock sl (downloadLock);
        tasks.swapWith (downloadTasks);
    }

    for (auto* task : tasks)
        task->requestCancel();

    tasks.clear();

    responses.clear();
    onResponse = nullptr;
    requests.clear();
}

//==============================================================================
juce::String API_Adaptor::getBaseAddress()
{
    const std::lock_guard<std::mutex> sl (baseAddress().lock);
    return baseAddress().address;
}

void API_Adaptor::setBaseAddress (const juce::String& address)
{
    const std::lock_guard<std::mutex> sl (baseAddress().lock);
    baseAddress().address = address;
}

void API_Adaptor::setClock (std::function<juce::uint32()> newClock)
{
    clock = std::move (newClock);
}

juce::uint32 API_Adaptor::now() const
{
    return clock();
}

void API_Adaptor::setUserData (juce::ValueTree tree)
{
    jassert (MessageThread::isCurrent());
    userData = tree;
    accountCopy.follow (tree);
}

//==============================================================================
void API_Adaptor::addRequest (const juce::URL& url, int kind, const juce::String& tag,
                              const juce::Array<WebTransport::FilePart>& files)
{
    const auto address = withParameters (url);

    {
        const juce::ScopedLock sl (requests.getLock());

        for (int i = requests.size(); --i >= 0;)
            if (withParameters (requests.getReference (i).url) == address)
                return;

        requests.add ({ url, kind, tag, files });
    }

    if (isThreadRunning())
        startTimer (100);
    else
        startThread();
}

void API_Adaptor::processQueue()
{
    if (requests.size() > 0)
        startThread();

    removeOldResponses();
}

void API_Adaptor::timerCallback()
{
    if (isThreadRunning())
        return;

    stopTimer();
    processQueue();
}

void API_Adaptor::run()
{
    // Works through the queue; a request added while the thread is leaving starts the timer
    // (addRequest), which starts the thread again. The timer is never touched from here.
    while (! threadShouldExit())
    {
        QueuedRequest request;
        {
            const juce::ScopedLock sl (requests.getLock());

            if (requests.isEmpty())
                return;

            request = requests.removeAndReturn (0);
            ++requestsInHand;
        }

        performQueued (request);
        --requestsInHand;
    }
}

void API_Adaptor::performQueued (const QueuedRequest& request)
{
    switch (request.kind)
    {
        case formPost:
        {
            const auto reply = post (request.url, {}, queuedTimeoutMs, maxStoreReplyBytes);
            storeResponse (request.url, reply.text);
            break;
        }

        case download:
            startDownload (request.url, juce::File (request.tag));
            break;

        case upload:
        {
            uploadBusy = true;
            const auto reply = post (request.url, request.files, uploadTimeoutMs, maxStoreReplyBytes);
            storeResponse (request.url, reply.text);
            uploadBusy = false;

            // A crash log is kept until the service has taken it.
            if (request.tag == "crashLog" && reply.connected && reply.status >= 200 && reply.status < 300)
                getCrashLogFile().deleteFile();

            break;
        }

        default:
            break;
    }

    sendChangeMessage();
}

WebTransport::Reply API_Adaptor::post (const juce::URL& url, const juce::Array<WebTransport::FilePart>& files,
                                       int timeoutMs, juce::int64 maxReplyBytes)
{
    WebTransport::Request request;
    request.address = withoutParameters (url);
    request.timeoutMs = timeoutMs;
    request.maxReplyBytes = maxReplyBytes;
    request.files = files;

    const auto names = url.getParameterNames();
    const auto values = url.getParameterValues();

    for (int i = 0; i < names.size(); ++i)
        request.fields.set (names[i], values[i]);

    return WebTransport::post (request, &transfersCancelled);
}

//==============================================================================
API_Adaptor::Response API_Adaptor::makeResponse (const juce::URL& url, const juce::String& text) const
{
    Response response;
    response.text = text;
    response.url = url;

    // Read on the caller's thread: the client's end stops it.
    JsonToJuceReader reader;
    reader.parse (text, response.tree, &stopping);
    response.timeStamp = now();
    return response;
}

void API_Adaptor::storeResponse (const juce::URL& url, const juce::String& text)
{
    if (text.startsWith ("file"))
        return;

    const auto response = makeResponse (url, text);
    const auto endpoint = withoutParameters (url);

    {
        const juce::ScopedLock sl (responses.getLock());

        for (int i = responses.size(); --i >= 0;)
            if (withoutParameters (responses.getReference (i).url) == endpoint)
                responses.remove (i);

        responses.add (response);
    }

    if (onResponse != nullptr)
        onResponse();

    callReplyCallback (response);
}

API_Adaptor::Response API_Adaptor::getResponse (int index) const
{
    const juce::ScopedLock sl (responses.getLock());
    return juce::isPositiveAndBelow (index, responses.size()) ? responses.getReference (index) : Response();
}

juce::Array<API_Adaptor::Response> API_Adaptor::getResponses() const
{
    const juce::ScopedLock sl (responses.getLock());
    juce::Array<Response> copy;
    copy.addArray (responses);
    return copy;
}

API_Adaptor::Response API_Adaptor::findResponse (const juce::URL& url) const
{
    const auto endpoint = withoutParameters (url);
    const juce::ScopedLock sl (responses.getLock());

    for (int i = responses.size(); --i >= 0;)
        if (withoutParameters (responses.getReference (i).url) == endpoint)
            return responses.getReference (i);

    return {};
}

void API_Adaptor::removeOldResponses()
{
    const auto t = now();
    const juce::ScopedLock sl (responses.getLock());

    // Unsigned differences: the counter's wrap does not age a reply.
    responses.removeIf ([t] (const Response& r) { return (juce::uint32) (t - r.timeStamp) > maxResponseAgeMs; });
}

void API_Adaptor::removeResponsesFor (const Response& response)
{
    const auto address = withParameters (response.url);
    const juce::ScopedLock sl (responses.getLock());
    responses.removeIf ([&address] (const Response& r) { return withParameters (r.url).equalsIgnoreCase (address); });
}

void API_Adaptor::clearAll()
{
    responses.clear();

    const juce::ScopedLock sl (requests.getLock());
    requests.clearQuick();
    requests.minimiseStorageOverheads();
}

API_Adaptor::Response API_Adaptor::sendRequest (const juce::URL& url, bool synchronous, int timeoutMs)
{
    if (! synchronous)
    {
        addRequest (url, formPost, {});
        return {};
    }

    const auto reply = post (url, {}, timeoutMs, maxStoreReplyBytes);
    auto own = makeResponse (url, reply.text);
    storeResponse (url, reply.text);
    sendChangeMessage();
    return own;
}

//==============================================================================
juce::String API_Adaptor::getLocalFileForUrl (const juce::URL& url, bool tryCommonFolder)
{
    const auto base = getBaseAddress();

    if (base.isNotEmpty() && withoutParameters (url) == base + "presets/download_preset/")
    {
        const auto names = url.getParameterNames();
        const auto values = url.getParameterValues();
        const auto valueOf = [&] (const char* name) { const auto i = names.indexOf (name); return i >= 0 ? values[i] : juce::String(); };

        const auto product = plainSegments (valueOf ("product_name"));
        const auto preset = plainSegments (valueOf ("preset_name") + ".fx");

        if (product.size() != 1 || preset.size() != 1)
            return {};

        return childInside (PresetFiles::getUserPresetsFolder(), { product[0], preset[0] }).getFullPathName();
    }

    // Decoded first, then cut into segments: an escaped separator or ".." cannot climb out.
    auto path = url.getSubPath (false).replace ("/5462/", "/1/");

    if (! path.startsWithChar ('/'))
        path = "/" + path;

    path = juce::URL::removeEscapeChars (path.replaceCharacter ('+', ' ')).replaceCharacter ('_', ' ');

    const auto userRoot = supportFolder (SupportArea::content).getChildFile ("Downloads");
    const auto userFile = toLocalPath (path, userRoot);

    if (userFile == juce::File())
        return {};

    if (tryCommonFolder && ! userFile.existsAsFile())
    {
        const auto commonRoot = supportFolder (SupportArea::sharedContent).getChildFile ("Downloads");
        return toLocalPath (path, commonRoot).getFullPathName();
    }

    return userFile.getFullPathName();
}

void API_Adaptor::downloadFile (const juce::URL& url)
{
    if (url == juce::URL())
        return;

    const auto target = getLocalFileForUrl (url, false);

    if (target.isEmpty())
        return;

    juce::File (target).getParentDirectory().createDirectory();
    queueDownload (url, target);
}

void API_Adaptor::downloadFileAtAddress (const juce::String& address)
{
    downloadFile (juce::URL (address));
}

void API_Adaptor::queueDownload (const juce::URL& url, const juce::String& targetPath)
{
    if (targetPath.isEmpty() || isDownloading (targetPath))
        return;

    const juce::File target (targetPath);

    if (! target.getParentDirectory().isDirectory())
        target.getParentDirectory().createDirectory();

    addRequest (url, download, targetPath);
}

void API_Adaptor::startDownload (const juce::URL& url, const juce::File& requestedTarget)
{
    const juce::ScopedLock sl (downloadLock);

    if (stopping)
        return;

    auto target = requestedTarget;

    if (target.getFileName().containsChar ('_'))
        target = target.getSiblingFile (target.getFileName().replaceCharacter ('_', ' '));

    // A present preset is fetched again (and replaced on success); other present files stay, and
    // so do the user's own presets, which no download replaces.
    if (target.existsAsFile() && (! isPreset (target) || PresetFiles::isUsersOwnPreset (target)))
        return;

    if (isDownloading (target.getFullPathName()))
        return;

    for (int i = 0; i < downloadTasks.size(); ++i)
    {
        if (downloadTasks.getUnchecked (i)->hasEnded())
        {
            downloadTasks.set (i, new Download (*this, url, target));
            return;
        }
    }

    if (downloadTasks.size() < maxDownloadTasks)
        downloadTasks.add (new Download (*this, url, target));
    else
        waitingDownloads.add ({ url, target });
}

void API_Adaptor::downloadEnded (Download& task, bool success)
{
    const auto temporary = task.getTargetLocation();
    const auto& finalFile = task.getFinalFile();

    if (success && temporary.existsAsFile())
    {
        finalFile.deleteFile();

        if (temporary.moveFileTo (finalFile))
        {
            {
                const juce::ScopedLock sl (recordLock);
                finishedDownloads.addIfNotAlreadyThere (finalFile.getFullPathName());
            }

            // Whoever the reply reaches may load the file at once.
            task.markDelivered();
            storeResponse (juce::URL (finalFile), finalFile.getFullPathName());
        }
        else
            temporary.deleteFile();
    }
    else
    {
        temporary.deleteFile();
    }

    downloadPercent = 0;
    sendChangeMessage();

    // A waiting download takes a finished task's place; posted, since this task's thread ends now.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<API_Adaptor> (this)]
    {
        if (weak != nullptr)
            weak->startWaitingDownloads();
    });
}

void API_Adaptor::startWaitingDownloads()
{
    juce::Array<std::pair<juce::URL, juce::File>> waiting;
    {
        const juce::ScopedLock sl (downloadLock);
        waiting.swapWith (waitingDownloads);
    }

    for (const auto& [url, target] : waiting)
        startDownload (url, target);
}

int API_Adaptor::getNumQueuedRequests() const
{
    const juce::ScopedLock sl (requests.getLock());
    return requests.size() + requestsInHand.load();
}

int API_Adaptor::getNumActiveDownloads() const
{
    const juce::ScopedLock sl (downloadLock);
    auto n = waitingDownloads.size();

    for (auto* task : downloadTasks)
        if (! task->hasEnded())
            ++n;

    return n;
}

bool API_Adaptor::isDownloading (const juce::String& fullPath) const
{
    const juce::ScopedLock sl (downloadLock);

    for (auto* task : downloadTasks)
        if (! task->hasEnded() && (fullPath.isEmpty() || task->targets (fullPath)))
            return true;

    for (const auto& [url, target] : waitingDownloads)
        if (fullPath.isEmpty() || target.getFullPathName().equalsIgnoreCase (fullPath))
            return true;

    return false;
}
