/*
 * Makes blocking HTTPS transfers with libcurl. post and download check the address, build a
 * Transfer, which sets the options both share, and give it a sink that libcurl fills through a
 * write callback. Transfer runs one hop at a time and follows redirects itself, so a new address
 * is compared with the first before anything is sent to it. The sink's flags are read before the
 * plain result, because a callback that stops a transfer leaves only a general write error. The
 * trust settings are shared by the whole process, and a Transfer takes its certificate file when
 * it is built.
 */
#include "online/WebTransport.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>

namespace
{
    // Set by trustCertificateFile and refuseAllButLoopback. The lock guards the string; the flag
    // is atomic because the socket callback reads it without the lock.
    struct TrustSettings
    {
        std::mutex lock;
        juce::String certificateFile;
        std::atomic<bool> loopbackOnly { false };
    };

    TrustSettings& trust()
    {
        static TrustSettings settings;
        return settings;
    }

    // Has to run before a Transfer creates its handle. The local static makes threads that arrive
    // together wait for one initialisation.
    void initialiseCurlOnce()
    {
        static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
        juce::ignoreUnused (initialised);
    }

    bool isLoopback (const sockaddr* address)
    {
        // ntohl puts the first byte on top, so 0x7F000001 shifted right by 24 bits leaves 0x7F,
        // which is 127; the whole 127 block counts as loopback.
        if (address->sa_family == AF_INET)
            return (ntohl (reinterpret_cast<const sockaddr_in*> (address)->sin_addr.s_addr) >> 24) == 127;

        if (address->sa_family == AF_INET6)
            return IN6_IS_ADDR_LOOPBACK (&reinterpret_cast<const sockaddr_in6*> (address)->sin6_addr);

        return false;
    }

    // libcurl calls this with the resolved address when it opens a connection, so the test applies
    // to where a host name leads and not to its text. CURL_SOCKET_BAD makes that connection
    // attempt fail.
    curl_socket_t openLoopbackSocketOnly (void*, curlsocktype, curl_sockaddr* address)
    {
        if (trust().loopbackOnly && ! isLoopback (&address->addr))
            return CURL_SOCKET_BAD;

        return ::socket (address->family, address->socktype, address->protocol);
    }

    struct EasyDeleter      { void operator() (CURL* c) const        { curl_easy_cleanup (c); } };
    struct MimeDeleter      { void operator() (curl_mime* m) const   { curl_mime_free (m); } };
    struct ListDeleter      { void operator() (curl_slist* l) const  { curl_slist_free_all (l); } };

    using Easy = std::unique_ptr<CURL, EasyDeleter>;

    /** True while the reply being received is a redirect (its body is not kept). */
    bool isRedirectReply (CURL* easy)
    {
        long status = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        return status >= 300 && status < 400;
    }

    /** One transfer's handle with the options every transfer shares. */
    struct Transfer
    {
        explicit Transfer (const juce::String& address)
            : easy (curl_easy_init()), origin (address)
        {
            errorText[0] = 0;

            if (easy == nullptr)
                return;

            auto* e = easy.get();
            curl_easy_setopt (e, CURLOPT_URL, address.toRawUTF8());
            curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https");
            curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
            curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);   // followed here, on the same origin only
            curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
            // Keeps libcurl from using signals for its time-outs, which would disturb a program
            // with several threads.
            curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt (e, CURLOPT_USERAGENT, "Morvel");
            // libcurl keeps this pointer and writes its messages there, so a Transfer must stay
            // where it was built and not be moved.
            curl_easy_setopt (e, CURLOPT_ERRORBUFFER, errorText);
            curl_easy_setopt (e, CURLOPT_OPENSOCKETFUNCTION, openLoopbackSocketOnly);

            {
                const std::lock_guard<std::mutex> sl (trust().lock);
                certificateFile = trust().certificateFile;
            }

            if (certificateFile.isNotEmpty())
            {
                // Only these authorities: the system's folder of them is not read at all.
                curl_easy_setopt (e, CURLOPT_CAINFO, certificateFile.toRawUTF8());
                curl_easy_setopt (e, CURLOPT_CAPATH, nullptr);
            }

            // No "Expect: 100-continue" round trip before a body.
            headers.reset (curl_slist_append (nullptr, "Expect:"));
            // libcurl does not copy the list, so headers has to hold it for as long as the handle
            // is used.
            curl_easy_setopt (e, CURLOPT_HTTPHEADER, headers.get());
        }

        /** Runs the transfer, polling the cancel flag between waits of at most 50 ms. */
        CURLcode perform (const std::atomic<bool>* cancel)
        {
            // The multi interface serves a single handle here because it returns between waits;
            // curl_easy_perform would block until the transfer ended.
            auto* multi = curl_multi_init();

            if (multi == nullptr)
                return CURLE_OUT_OF_MEMORY;

            curl_multi_add_handle (multi, easy.get());

            int running = 1;
            // This value stands when a cancel ends the loop, so a cancelled transfer is not taken
            // for CURLE_OK.
            auto result = CURLE_ABORTED_BY_CALLBACK;

            for (;;)
            {
                curl_multi_perform (multi, &running);

                if (running == 0)
                {
                    int left = 0;

                    while (auto* message = curl_multi_info_read (multi, &left))
                        if (message->msg == CURLMSG_DONE)
                            result = message->data.result;

                    break;
                }

                // Comes after the completion test, so a transfer that has just finished keeps its
                // real result even when the flag is set.
                if (cancel != nullptr && cancel->load())
                {
                    juce::String ("cancelled").copyToUTF8 (errorText, sizeof (errorText));
                    break;
                }

                curl_multi_poll (multi, nullptr, 0, 50, nullptr);
            }

            curl_multi_remove_handle (multi, easy.get());
            curl_multi_cleanup (multi);
            return result;
        }

        /** Runs the transfer and follows its redirects while they stay on the first address's
            origin. A redirected POST goes on as a GET after 301, 302 and 303, and is sent again
            as it was after 307 and 308.
        */
        CURLcode performFollowingRedirects (const std::atomic<bool>* cancel)
        {
            for (int hop = 0;; ++hop)
            {
                const auto result = perform (cancel);

                if (result != CURLE_OK)
                    return result;

                long status = 0;
                char* location = nullptr;
                curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status);
                curl_easy_getinfo (easy.get(), CURLINFO_REDIRECT_URL, &location);

                if (status < 300 || status >= 400 || location == nullptr)
                    return CURLE_OK;

                // Copied at once, because location points into memory of the handle, which the
                // next transfer may reuse.
                const auto next = juce::String (juce::CharPointer_UTF8 (location));

                // hop counts the redirects already followed. With maxRedirects at 5, hops 0 to 4
                // go on and the sixth redirect ends the transfer, after six requests in all.
                if (hop >= WebTransport::maxRedirects)
                    return fail ("more than " + juce::String (WebTransport::maxRedirects) + " redirects");

                if (! WebTransport::isSameOrigin (origin, next))
                    return fail ("redirected away from the service's host");

                curl_easy_setopt (easy.get(), CURLOPT_URL, next.toRawUTF8());

                if (status == 301 || status == 302 || status == 303)
                    curl_easy_setopt (easy.get(), CURLOPT_HTTPGET, 1L);
            }
        }

        // Both refusals share one code; the text in errorText tells them apart, and replyFor
        // prefers it to libcurl's general wording.
        CURLcode fail (const juce::String& why)
        {
            why.copyToUTF8 (errorText, sizeof (errorText));
            return CURLE_TOO_MANY_REDIRECTS;
        }

        // An HTTP error is still a reply: a 404 gives connected true and status 404, with error
        // left empty.
        WebTransport::Reply replyFor (CURLcode result) const
        {
            WebTransport::Reply reply;

            if (result != CURLE_OK)
            {
                reply.error = errorText[0] != 0 ? juce::String (errorText) : juce::String (curl_easy_strerror (result));
                return reply;
            }

            long status = 0;
            curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status);
            reply.connected = true;
            reply.status = (int) status;
            return reply;
        }

        Easy easy;
        const juce::String origin;
        std::unique_ptr<curl_slist, ListDeleter> headers;
        juce::String certificateFile;
        char errorText[CURL_ERROR_SIZE];
    };

    struct MemorySink
    {
        CURL* easy = nullptr;
        juce::MemoryOutputStream data;
        juce::int64 maxBytes = 0;
        bool tooLarge = false;
    };

    size_t appendToMemory (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<MemorySink*> (user);
        const auto bytes = size * count;

        // Reports the bytes as handled so that libcurl goes on to the end of the redirect; if
        // kept, they would stand in front of the final reply.
        if (isRedirectReply (sink.easy))
            return bytes;

        // The limit itself is allowed: with maxBytes 1000 and 900 bytes held, 100 more fit and 101
        // do not. Returning less than was offered makes libcurl end the transfer.
        if ((juce::int64) (sink.data.getDataSize() + bytes) > sink.maxBytes)
        {
            sink.tooLarge = true;
            return 0;
        }

        sink.data.write (data, bytes);
        return bytes;
    }

    // Names and values are escaped so that a & or = inside them is not read as a separator: user
    // set to a&b and id set to 1 become user=a%26b&id=1.
    juce::String formBody (const juce::StringPairArray& fields)
    {
        juce::String body;

        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                body << "&";

            body << juce::URL::addEscapeChars (fields.getAllKeys()[i], true)
                 << "=" << juce::URL::addEscapeChars (fields.getAllValues()[i], true);
        }

        return body;
    }
}

//==============================================================================
WebTransport::Reply WebTransport::post (const Request& request, const std::atomic<bool>* cancel)
{
    if (! isSecureAddress (request.address))
        return { false, 0, {}, "not an https address" };

    initialiseCurlOnce();
    Transfer transfer (request.address);

    if (transfer.easy == nullptr)
        return { false, 0, {}, "no transfer handle" };

    auto* e = transfer.easy.get();
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    const auto body = formBody (request.fields);

    if (request.files.isEmpty())
    {
        curl_easy_setopt (e, CURLOPT_POST, 1L);
        curl_easy_setopt (e, CURLOPT_COPYPOSTFIELDS, body.toRawUTF8());
    }
    else
    {
        // Fields first, in the order added, then the files, read from disk as they are sent.
        mime.reset (curl_mime_init (e));

        for (int i = 0; i < request.fields.size(); ++i)
        {
            auto* part = curl_mime_addpart (mime.get());
            curl_mime_name (part, request.fields.getAllKeys()[i].toRawUTF8());
            curl_mime_data (part, request.fields.getAllValues()[i].toRawUTF8(), CURL_ZERO_TERMINATED);
        }

        for (const auto& file : request.files)
        {
            auto* part = curl_mime_addpart (mime.get());
            curl_mime_name (part, file.name.toRawUTF8());

            if (curl_mime_filedata (part, file.file.getFullPathName().toRawUTF8()) != CURLE_OK)
                return { false, 0, {}, "cannot read " + file.file.getFullPathName() };

            if (file.mimeType.isNotEmpty())
                curl_mime_type (part, file.mimeType.toRawUTF8());
        }

        curl_easy_setopt (e, CURLOPT_MIMEPOST, mime.get());
    }

    MemorySink received;
    received.easy = e;
    received.maxBytes = juce::jmax ((juce::int64) 0, request.maxReplyBytes);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, appendToMemory);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, &received);
    // Lets libcurl refuse a reply whose announced length is too great before its body arrives;
    // appendToMemory catches one that announces none.
    curl_easy_setopt (e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) received.maxBytes);
    curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) juce::jmax (1, request.timeoutMs));

    const auto result = transfer.performFollowingRedirects (cancel);
    auto reply = transfer.replyFor (result);

    if (received.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return { false, 0, {}, "a reply larger than " + juce::String (received.maxBytes) + " bytes" };

    if (reply.connected)
        reply.text = received.data.toUTF8();

    return reply;
}

//==============================================================================
namespace
{
    // Shared by writeToFile and reportProgress. written leaves out redirect bodies, so download
    // can compare it with the announced length.
    struct DownloadSink
    {
        CURL* easy = nullptr;
        juce::FileOutputStream* out = nullptr;
        juce::int64 maxBytes = 0, written = 0;
        bool tooLarge = false, writeFailed = false;
        const WebTransport::Download* download = nullptr;
    };

    size_t writeToFile (char* data, size_t size, size_t count, void* user)
    {
        auto& sink = *static_cast<DownloadSink*> (user);
        const auto bytes = (juce::int64) (size * count);

        if (isRedirectReply (sink.easy))
            return size * count;

        if (sink.maxBytes > 0 && sink.written + bytes > sink.maxBytes)
        {
            sink.tooLarge = true;
            return 0;
        }

        if (! sink.out->write (data, (size_t) bytes))
        {
            sink.writeFailed = true;
            return 0;
        }

        sink.written += bytes;
        return (size_t) bytes;
    }

    // Runs on the thread that called download, inside curl_multi_perform, so a slow progress
    // function holds up the transfer. libcurl gives a total of 0 while the length is unknown,
    // which is passed on as -1. Returning 0 lets the transfer go on.
    int reportProgress (void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
    {
        auto& sink = *static_cast<DownloadSink*> (user);

        if (sink.download->progress != nullptr && received > 0)
            sink.download->progress ((juce::int64) received, total > 0 ? (juce::int64) total : -1);

        return 0;
    }
}

WebTransport::Reply WebTransport::download (const Download& download, const std::atomic<bool>* cancel)
{
    if (! isSecureAddress (download.address))
        return { false, 0, {}, "not an https address" };

    initialiseCurlOnce();
    Transfer transfer (download.address);

    if (transfer.easy == nullptr)
        return { false, 0, {}, "no transfer handle" };

    // FileOutputStream appends to a file that exists, so the old one has to go first. deleteFile
    // also succeeds when there is none.
    if (! download.target.deleteFile())
        return { false, 0, {}, "cannot replace " + download.target.getFullPathName() };

    juce::FileOutputStream out (download.target);

    if (out.failedToOpen())
        return { false, 0, {}, "cannot write " + download.target.getFullPathName() };

    DownloadSink sink;
    sink.easy = transfer.easy.get();
    sink.out = &out;
    sink.maxBytes = download.maxBytes;
    sink.download = &download;

    auto* e = transfer.easy.get();
    curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt (e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (e, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt (e, CURLOPT_XFERINFODATA, &sink);
    // Bounds the connection phase alone. The whole download has no time limit, so a large file may
    // take as long as it needs while it stays above the speed floor.
    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, download.connectTimeoutMs));
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, (long) juce::jmax (1, download.minBytesPerSecond));
    // Whole seconds, rounded down: 10000 gives 10 and 1500 gives 1. The minimum of 1 matters
    // because 0 would switch the speed check off.
    curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, (long) juce::jmax (1, download.lowSpeedWindowMs / 1000));

    if (download.maxBytes > 0)
        curl_easy_setopt (e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) download.maxBytes);

    const auto result = transfer.performFollowingRedirects (cancel);
    auto reply = transfer.replyFor (result);
    out.flush();

    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return { false, 0, {}, "larger than " + juce::String (download.maxBytes) + " bytes" };

    if (sink.writeFailed)
        return { false, 0, {}, "cannot write " + download.target.getFullPathName() };

    // Stays -1 when the server announced no length, and the check below is then skipped. With 1000
    // announced and 800 written the download fails, even if the status was 200.
    curl_off_t announced = -1;
    curl_easy_getinfo (e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);

    if (reply.connected && announced >= 0 && (juce::int64) announced != sink.written)
        return { false, 0, {}, "received " + juce::String (sink.written) + " of " + juce::String ((juce::int64) announced) + " bytes" };

    return reply;
}

//==============================================================================
void WebTransport::trustCertificateFile (const juce::File& pemFile)
{
    const std::lock_guard<std::mutex> sl (trust().lock);
    trust().certificateFile = pemFile.getFullPathName();
}

void WebTransport::refuseAllButLoopback()
{
    // Nothing here clears the flag again, so it holds until the program ends. Running transfers
    // are affected too, since the socket callback reads it at each new connection.
    trust().loopbackOnly = true;
}

bool WebTransport::isSecureAddress (const juce::String& address)
{
    return address.trimStart().startsWithIgnoreCase ("https://");
}

// Parses both with libcurl's own URL reader, so the comparison sees the host that a transfer would
// use. Paths and queries are ignored. An address that cannot be parsed matches nothing, not even
// itself.
bool WebTransport::isSameOrigin (const juce::String& address, const juce::String& otherAddress)
{
    struct UrlDeleter  { void operator() (CURLU* u) const   { curl_url_cleanup (u); } };

    struct Origin
    {
        juce::String scheme, host, port;
        bool valid = false;
    };

    const auto originOf = [] (const juce::String& text)
    {
        Origin origin;
        std::unique_ptr<CURLU, UrlDeleter> url (curl_url());

        if (url == nullptr || curl_url_set (url.get(), CURLUPART_URL, text.toRawUTF8(), 0) != CURLUE_OK)
            return origin;

        const auto part = [&url] (CURLUPart which, unsigned int flags)
        {
            char* value = nullptr;

            if (curl_url_get (url.get(), which, &value, flags) != CURLUE_OK || value == nullptr)
                return juce::String();

            const auto partText = juce::String (juce::CharPointer_UTF8 (value));
            curl_free (value);
            return partText;
        };

        origin.scheme = part (CURLUPART_SCHEME, 0).toLowerCase();
        origin.host = part (CURLUPART_HOST, 0).toLowerCase();
        // CURLU_DEFAULT_PORT fills in 443 for https when no port is written, so the same host with
        // and without :443 compares equal.
        origin.port = part (CURLUPART_PORT, CURLU_DEFAULT_PORT);
        origin.valid = origin.scheme == "https" && origin.host.isNotEmpty() && origin.port.isNotEmpty();
        return origin;
    };

    const auto a = originOf (address), b = originOf (otherAddress);
    // The schemes need no comparison, as a valid origin is https.
    return a.valid && b.valid && a.host == b.host && a.port == b.port;
}
