#pragma once

#include "framework/state/ContentServices.h"
#include "online/WebTransport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** The client of the maker's web service that each object talking to the service owns.

    Requests queue and are performed one at a time on the worker thread "API connection" (one
    request per run of the thread; a 100 ms timer starts the next). Replies are parsed from JSON
    into a short-lived cache (one reply per endpoint, purged after 5 s) and every arrival is told
    by a change message; the owner looks through the cache on the message thread, acts on the
    replies of addresses it knows and removes them. Some requests run synchronously on the
    caller's thread and return their own reply. Downloads run in parallel on tasks of their own
    (at most 32 at a time; later ones wait their turn), always into "<target>.tmp", which is moved
    over the target only when the transfer succeeded and brought a whole file of the target's kind
    (DownloadCheck); a download slower than its speed floor ends and frees its place.

    The service's base address is a setting ("baseAddress" in the "web" settings group), empty
    unless configured: requests to it then end at once without a connection (an empty reply). Local paths made from addresses are decoded,
    checked segment by segment and kept inside their folder.

    Threads: every operation may be called from any thread unless noted; the queue, the cache and
    the downloads each have their own lock, and no operation holds two of them at once.
*/
class API_Adaptor : public juce::ChangeBroadcaster,
                    public juce::ChangeListener,
                    public juce::Thread,
                    public juce::Timer,
                    public StoreClient
{
public:
    enum RequestKind
    {
        formPost = 1,    // form-encoded POST whose reply is cached
        download = 3,    // a GET into a local file
        upload = 4       // a POST with file parts whose reply is cached
    };

    struct QueuedRequest
    {
        juce::URL url;
        int kind = formPost;
        juce::String tag;                             // a download's target path
        juce::Array<WebTransport::FilePart> files;    // an upload's file parts
    };

    struct Response
    {
        int status = 0;
        juce::String text;
        juce::ValueTree tree { "response" };
        juce::uint32 timeStamp = 0;
        juce::URL url;
    };

    /** A store search: what to look for, and which page. */
    struct SearchQuery
    {
        juce::String text, secondText, platform, artistName;
        int artistId = -1;
        juce::String genre, packName;
        int packId = -1;
        int unusedInt = 0;
        float unusedFloat = 100.0f;
        float bpmLow = 0.0f, bpmHigh = 0.0f;
        juce::String type;
        bool online = true, local = true, ownedOnly = false;
        int page = 1, numPages = 1;
        int kind = 0;   // 0 clips and clip packs, 1 clip packs, 2 presets and preset packs, 3 preset packs
    };

    API_Adaptor();
    ~API_Adaptor() override;

    //==============================================================================
    /** Queues a request unless one with the same address and parameters is still waiting. */
    void addRequest (const juce::URL& url, int kind, const juce::String& tag,
                     const juce::Array<WebTransport::FilePart>& files = {});

    /** Starts the worker when requests wait, and purges old replies. Message thread (timer). */
    virtual void processQueue();

    /** Caches a reply (parsed from JSON; a text starting "file" is not cached), replacing the
        replies of the same endpoint whatever their parameters, then calls onResponse.
    */
    void storeResponse (const juce::URL& url, const juce::String& text);

    Response getResponse (int index) const;
    juce::Array<Response> getResponses() const;

    /** The newest reply of the address's endpoint (parameters aside); a default one when none. */
    Response findResponse (const juce::URL& url) const;

    /** Drops the replies older than maxResponseAgeMs. */
    void removeOldResponses();

    /** Drops the replies of the same address and parameters as the given one, ignoring case. */
    void removeResponsesFor (const Response& response);

    /** Empties the cache and then the queue. */
    void clearAll();

    /** Synchronously: POSTs on the caller's thread and returns this request's own reply (also
        cached and told). Queued: adds the request and returns a default reply at once.
    */
    Response sendRequest (const juce::URL& url, bool synchronous, int timeoutMs = syncTimeoutMs);

    /** While set, every request of this client in transfer ends within about 50 ms with no reply
        (as when unconnected), and so does every one started meanwhile; downloads are not touched.
        Any thread: the owner of a thread that asks synchronously sets it to stop that thread
        promptly, and clears it once the thread has ended.
    */
    void setTransfersCancelled (bool shouldBeCancelled) noexcept    { transfersCancelled = shouldBeCancelled; }

    /** Downloads an address into its local cache file (getLocalFileForUrl). */
    void downloadFile (const juce::URL& url);
    void downloadFileAtAddress (const juce::String& address);

    /** Queues a download to a target path unless one to it is running. */
    void queueDownload (const juce::URL& url, const juce::String& targetPath);

    /** Starts a download task (worker thread): see the class comment for the file rules. */
    void startDownload (const juce::URL& url, const juce::File& target);

    /** True while a download to that file runs; with an empty path, while any download runs. */
    bool isDownloading (const juce::String& fullPath) const override;

    /** Requests waiting in the queue or being performed, and downloads running or waiting for a
        task. A queued download counts in one or the other at every moment. Any thread.
    */
    int getNumQueuedRequests() const;
    int getNumActiveDownloads() const;

    /** The last progress of a download, 0 to 100 (0 again when it finishes). */
    int getDownloadPercent() const noexcept            { return downloadPercent; }

    /** True while an upload is in transfer. */
    bool isUploading() const noexcept                  { return uploadBusy; }

    /** The local file of an address: U/Presets/product/name.fx for the preset download address,
        else U/Downloads/<its path> (or the shared folder's, when asked and present there).
        Empty for a path that is not a plain relative path once decoded.
    */
    static juce::String getLocalFileForUrl (const juce::URL& url, bool tryCommonFolder);

    /** The process's account tree ("userData"), read for "email" and "id". Message thread. */
    void setUserData (juce::ValueTree userData);

    /** Called after each reply is stored, on the thread that stored it. */
    std::function<void()> onResponse;

    //==============================================================================
    /** The service's base address (ending in "/"): the "baseAddress" of the "web" settings group
        when it is an https address, or what the program set; empty otherwise.
    */
    static juce::String getBaseAddress();
    static void setBaseAddress (const juce::String& address);

    /** The millisecond counter replies are stamped with (the system's unless replaced). */
    void setClock (std::function<juce::uint32()> clock);

    static constexpr int queuedTimeoutMs = 3000, uploadTimeoutMs = 150000, syncTimeoutMs = 5000;
    static constexpr juce::uint32 maxResponseAgeMs = 5000;
    static constexpr int maxDownloadTasks = 32;   // each download's size cap: DownloadCheck::maxBytesFor

    /** The largest reply of each kind: the store's replies (searches, records, lists), and the
        account's and a purchase's (read on the message thread, so kept small). A longer reply
        ends its transfer and counts as none.
    */
    static constexpr juce::int64 maxStoreReplyBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 maxAccountReplyBytes = 256 * 1024;
    static constexpr juce::int64 maxPurchaseReplyBytes = 64 * 1024;

    //==============================================================================
    // The account side of the service. Synchronous calls block their caller for up to their
    // time-out and never run on the audio thread; an empty or non-JSON reply gives an empty tree.

    // connected, when given, is set to whether any answer came back.
    juce::ValueTree login (const juce::String& email, const juce::String& password, bool* connected = nullptr);
    juce::ValueTree registerAccount (const juce::String& email, const juce::String& userName, const juce::String& password,
                                     bool* connected = nullptr);
    /** Exchanges a Google sign-in's code, with the PKCE verifier of the request it answers. */
    juce::ValueTree googleLogin (const juce::String& code, const juce::String& redirectAddress,
                                 const juce::String& codeVerifier = {});

    /** Synchronously the "userData" tree; queued an invalid tree (the reply arrives in the cache). */
    juce::ValueTree getUserInfoById (int userId, bool synchronous);
    juce::ValueTree getUserInfoByEmail (const juce::String& email, bool synchronous);

    /** Sends the account e-mail and every non-empty property of the profile. */
    void setUserInfo (const juce::ValueTree& profile);

    /** Sends a picture for the profile and tells the user how it went. */
    void uploadProfileImage (const juce::String& imagePath);

    /** Starts the usage session: only the first call in a process sends anything. */
    void startSession (const juce::String& productName, float version) override;

    /** Whether this process has queued its usage session. */
    static bool hasSessionStarted() noexcept;

    void getAllCurrentVersions();

    /** Queues the crash log once per process; the file is deleted once the service answered. */
    void sendCrashLog();

    void sendErrorEmail (const juce::String& subject, const juce::String& message);

    /** "<system name> (64)" or " (32)". */
    static juce::String getOperatingSystemField();

    /** "<region> <display language>". */
    static juce::String getRegionField();

    static juce::File getCrashLogFile();

    /** The account address sent for a crash report when nobody is signed in. */
    static constexpr const char* placeholderEmail = "guest@account.invalid";

    //==============================================================================
    // The store side of the service.

    /** Starts a search of the query's kind (queued), optionally emptying the cache and queue first. */
    void search (const SearchQuery& query, bool clearFirst);

    /** Asks for the next page of the current search while there is one. */
    void requestNextPage();

    SearchQuery getCurrentSearch() const;

    void searchAudio (const SearchQuery& query);
    void searchClipPacks (const SearchQuery& query);
    void getPresets (const SearchQuery& query);
    void searchPresetPacks (const SearchQuery& query);
    void searchAudioInPack (int packId, int page);
    void getPresetsInPack (int packId);

    void getClipPackInfo (int packId);
    void getClipPackInfoByName (const juce::String& name);
    void getPresetPackById (int packId);
    void getPresetPack (const juce::String& productName, const juce::String& packName);
    Response getPresetById (int presetId, bool synchronous);
    Response getPresetByName (const juce::String& productName, const juce::String& presetName, bool synchronous);
    void getAudioInfo (int clipId, bool synchronous, bool owned);

    /** Synchronously this request's reply tree; queued an invalid tree. */
    juce::ValueTree getAudioInfoByFilename (const juce::String& fileName, bool synchronous, const juce::String& pack);

    void purchaseClip (int clipId);

    /** Buys against the account's balance (synchronous); true when bought. */
    bool purchasePack (int packId);
    bool purchasePreset (int presetId);

    /** Fetches a clip through the link of its record (only links on the service's own host). */
    void downloadClip (int clipId, const juce::String& pack, bool owned);

    void setAudioThumbnail (int clipId, const juce::File& image, bool synchronous);
    Response uploadPreset (const juce::ValueTree& preset, const juce::String& presetFilePath, bool synchronous);

    /** True for an https link on the service's own host. */
    static bool isServiceLink (const juce::String& link);

    static constexpr juce::int64 maxThumbnailBytes = 20000000;

    //==============================================================================
    // StoreClient
    void downloadPreset (const juce::String& name, const juce::String& product, const juce::String& pack) override;
    void downloadClipFile (const juce::String& file, const juce::String& pack) override;
    juce::ValueTree uploadAudio (const juce::File& file, const juce::String& pack, bool synchronous) override;

    /** Where downloadPreset puts a preset; an empty File for names that would leave the folder. */
    static juce::File getPresetDownloadTarget (const juce::String& name, const juce::String& product,
                                               const juce::String& pack);

    /** The preset downloads asked for so far ("product/pack/name"), oldest first. */
    juce::StringArray getRequestedDownloads() const;

    /** The clip downloads asked for so far ("pack/file"), oldest first. */
    juce::StringArray getRequestedClipDownloads() const;

    /** The uploads offered so far ("pack/full path"), oldest first. */
    juce::StringArray getRequestedUploads() const;

    //==============================================================================
    // StoreClient: store assets (API_AdaptorStoreAssets.cpp). Synchronous requests return their
    // own reply's tree, never the newest cached one.
    juce::ValueTree requestPresetRecord (int presetId, bool synchronous) override;
    juce::ValueTree requestPresetRecordByName (const juce::String& product, const juce::String& name, bool synchronous) override;
    juce::ValueTree requestClipRecord (int clipId, bool synchronous, bool owned) override;
    juce::ValueTree requestClipRecordByFileName (const juce::String& fileName, const juce::String& pack, bool synchronous) override;
    void downloadAssetFile (const juce::URL& link) override;
    juce::File getLocalFileForLink (const juce::URL& link) const override;

    static constexpr juce::int64 maxUploadBytes = 200000000;

    //==============================================================================
    // For owners that share one client: each removes only its own work.

    /** Drops the queued requests and the cached replies whose address (with its parameters)
        matches, leaving every other request, reply and download alone.
    */
    void removeRequestsAndResponsesIf (const std::function<bool (const juce::URL&)>& matches);

    /** Changes the current search in place, under its lock. */
    void editCurrentSearch (const std::function<void (SearchQuery&)>& edit);

    /** True for a file that a download of this client finished into (in this run). */
    bool wasDownloadedHere (const juce::File& file) const;

    //==============================================================================
    // StoreClient: replies to the processor (API_AdaptorReplies.cpp).
    void setReplyCallback (std::function<void (const Reply&)> callback) override;
    void removeRepliesFor (const Reply& reply) override;
    juce::uint32 getReplyTime() const override;
    juce::String getServicePath (const juce::URL& url) const override;
    juce::ValueTree requestAccountData (const juce::String& email, bool synchronous) override;

    class Download;

private:
    void run() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    void performQueued (const QueuedRequest& request);
    void downloadEnded (Download& task, bool success);
    void startWaitingDownloads();
    WebTransport::Reply post (const juce::URL& url, const juce::Array<WebTransport::FilePart>& files, int timeoutMs,
                              juce::int64 maxReplyBytes);
    Response makeResponse (const juce::URL& url, const juce::String& text) const;
    juce::URL endpointWith (const juce::String& path, const juce::StringPairArray& fields) const;
    juce::ValueTree postForTree (const juce::String& path, const juce::StringPairArray& fields,
                                 const juce::Array<WebTransport::FilePart>& files, int timeoutMs,
                                 const juce::Identifier& treeType, bool* connected = nullptr,
                                 juce::int64 maxReplyBytes = maxAccountReplyBytes);
    juce::String accountEmail() const;
    int accountId() const;
    void addEmailIfKnown (juce::StringPairArray& fields, const char* name) const;
    void addEmailIfSignedIn (juce::StringPairArray& fields) const;
    int signedInUserId() const;   // -1 after telling the user to sign in
    void setCurrentSearch (const SearchQuery& query);
    bool purchase (const juce::String& path, const char* idField, int id, bool alreadyOwnedIsBought);
    void downloadLinkOf (const juce::ValueTree& record, bool intoLinkPath);

    mutable juce::CriticalSection searchLock;
    SearchQuery currentSearch;
    juce::uint32 now() const;

    juce::Array<QueuedRequest, juce::CriticalSection> requests;
    std::atomic<int> requestsInHand { 0 };   // taken from the queue, not yet performed
    juce::Array<Response, juce::CriticalSection> responses;

    mutable juce::CriticalSection downloadLock;
    juce::OwnedArray<Download> downloadTasks;
    juce::Array<std::pair<juce::URL, juce::File>> waitingDownloads;

    std::atomic<bool> uploadBusy { false }, stopping { false };
    std::atomic<bool> transfersCancelled { false };   // the cancel flag of every request's transfer
    std::atomic<int> downloadPercent { 0 };
    juce::ValueTree userData;
    std::function<juce::uint32()> clock;

    mutable juce::CriticalSection recordLock;
    juce::StringArray requestedDownloads, requestedClips, requestedUploads, finishedDownloads;

    //==============================================================================
    // Replies to the processor, and the account the requests sign with: "userData" is read
    // and written on the message thread only; the threads that send requests read a copy of
    // its "email" and "id", kept up to date by a listener (API_AdaptorReplies.cpp).
    class AccountCopy : private juce::ValueTree::Listener
    {
    public:
        AccountCopy() = default;
        ~AccountCopy() override;

        /** Follows an account tree from now on. Message thread. */
        void follow (juce::ValueTree account);

        /** The account's "email" (empty when it has none) and "id" (-1). Any thread. */
        juce::String getEmail() const;
        bool hasEmail() const;
        int getId() const;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeRedirected (juce::ValueTree&) override;
        void copyFields();

        juce::ValueTree followed;
        mutable juce::CriticalSection lock;
        juce::String email;
        bool emailPresent = false;
        int id = -1;
    };

    AccountCopy accountCopy;

    juce::CriticalSection replyCallbackLock;
    std::function<void (const Reply&)> replyCallback;

    void callReplyCallback (const Response& kept);
    bool hasAccountEmail() const;

    /** Writes a purchase's new balance into the account, on the message thread. */
    void keepBalance (const juce::var& balance);

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};
