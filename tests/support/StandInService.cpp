#include "support/StandInService.h"

#include "online/WebTransport.h"

#include <gnutls/gnutls.h>
#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace
{
    //==============================================================================
    /** A key and its certificate, as PEM text. */
    struct Identity
    {
        // The GnuTLS objects are kept beside the PEM text because the authority's are needed to
        // sign later certificates. Copies of an Identity share the same two handles.
        juce::String certificatePem, keyPem;
        gnutls_x509_crt_t certificate = nullptr;
        gnutls_x509_privkey_t key = nullptr;
    };

    juce::String exportPem (gnutls_x509_crt_t certificate)
    {
        gnutls_datum_t out {};
        gnutls_x509_crt_export2 (certificate, GNUTLS_X509_FMT_PEM, &out);
        // GnuTLS allocates the buffer, so it goes back through gnutls_free once the String holds
        // its own copy.
        juce::String pem (juce::CharPointer_UTF8 ((const char*) out.data), out.size);
        gnutls_free (out.data);
        return pem;
    }

    juce::String exportPem (gnutls_x509_privkey_t key)
    {
        gnutls_datum_t out {};
        gnutls_x509_privkey_export2 (key, GNUTLS_X509_FMT_PEM, &out);
        juce::String pem (juce::CharPointer_UTF8 ((const char*) out.data), out.size);
        gnutls_free (out.data);
        return pem;
    }

    /** A new certificate: an authority when issuer is null and isAuthority, else a server's. */
    Identity makeIdentity (const char* commonName, bool isAuthority, const Identity* issuer,
                           const char* hostName, bool withLoopbackAddress, bool expired)
    {
        Identity id;
        gnutls_x509_privkey_init (&id.key);
        // For ECDSA the size argument carries the curve, packed in by GNUTLS_CURVE_TO_BITS, rather
        // than a key length.
        gnutls_x509_privkey_generate (id.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS (GNUTLS_ECC_CURVE_SECP256R1), 0);

        auto* c = (gnutls_x509_crt_init (&id.certificate), id.certificate);
        // The extensions set below exist only in version 3 certificates.
        gnutls_x509_crt_set_version (c, 3);

        unsigned char serial[8];
        for (auto& b : serial)
            b = (unsigned char) juce::Random::getSystemRandom().nextInt (256);
        // The serial is stored as a signed integer and must be positive: clearing the top bit
        // turns a first byte of 0x9c into 0x1c.
        serial[0] &= 0x7f;
        gnutls_x509_crt_set_serial (c, serial, sizeof (serial));

        const auto now = std::time (nullptr);
        // In seconds: an expired certificate ran from two hours ago to one hour ago, the others
        // run from an hour ago until a day from now.
        gnutls_x509_crt_set_activation_time (c, expired ? now - 7200 : now - 3600);
        gnutls_x509_crt_set_expiration_time (c, expired ? now - 3600 : now + 86400);
        gnutls_x509_crt_set_dn_by_oid (c, GNUTLS_OID_X520_COMMON_NAME, 0, commonName, (unsigned) strlen (commonName));
        gnutls_x509_crt_set_key (c, id.key);

        if (isAuthority)
        {
            // -1 sets no limit on the length of the chain below the authority.
            gnutls_x509_crt_set_basic_constraints (c, 1, -1);
            gnutls_x509_crt_set_key_usage (c, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
        }
        else
        {
            gnutls_x509_crt_set_basic_constraints (c, 0, -1);
            gnutls_x509_crt_set_key_usage (c, GNUTLS_KEY_DIGITAL_SIGNATURE);
            gnutls_x509_crt_set_key_purpose_oid (c, GNUTLS_KP_TLS_WWW_SERVER, 0);
            gnutls_x509_crt_set_subject_alt_name (c, GNUTLS_SAN_DNSNAME, hostName, (unsigned) strlen (hostName), GNUTLS_FSAN_APPEND);

            // The service is reached by address, and clients compare an address with the IP
            // entries of a certificate, not the DNS ones. The wrong-host certificate goes without
            // this entry, so it matches neither way.
            if (withLoopbackAddress)
            {
                const unsigned char loopback[4] = { 127, 0, 0, 1 };
                gnutls_x509_crt_set_subject_alt_name (c, GNUTLS_SAN_IPADDRESS, loopback, 4, GNUTLS_FSAN_APPEND);
            }
        }

        unsigned char keyId[64];
        size_t keyIdSize = sizeof (keyId);

        if (gnutls_x509_crt_get_key_id (c, 0, keyId, &keyIdSize) == 0)
            gnutls_x509_crt_set_subject_key_id (c, keyId, keyIdSize);

        // Without an issuer the certificate is signed with its own key and names itself as issuer.
        const auto* signer = issuer != nullptr ? issuer : &id;

        if (issuer != nullptr)
        {
            // The earlier call left the length it wrote in keyIdSize, while the next one reads it
            // as the room in the buffer.
            keyIdSize = sizeof (keyId);

            // Carrying the issuer's key ID lets a client match the certificate to the authority
            // that signed it.
            if (gnutls_x509_crt_get_subject_key_id (issuer->certificate, keyId, &keyIdSize, nullptr) == 0)
                gnutls_x509_crt_set_authority_key_id (c, keyId, keyIdSize);
        }

        gnutls_privkey_t signingKey;
        gnutls_privkey_init (&signingKey);
        gnutls_privkey_import_x509 (signingKey, signer->key, 0);
        // Signing comes after all the fields are set, because the signature covers them; a later
        // change would break it. The issuer name is taken from the signer's certificate.
        gnutls_x509_crt_privkey_sign (c, signer->certificate, signingKey, GNUTLS_DIG_SHA256, 0);
        gnutls_privkey_deinit (signingKey);

        id.certificatePem = exportPem (c);
        id.keyPem = exportPem (id.key);
        return id;
    }

    /** The certificates of this run: one authority and the servers' identities. */
    struct TestCertificates
    {
        TestCertificates()
        {
            gnutls_global_init();
            // The authority comes first because the next three are signed with its key. The
            // self-signed one has a matching host and current dates, so what sets it apart is that
            // it does not lead back to the authority.
            authority = makeIdentity ("Morvel test authority", true, nullptr, nullptr, false, false);
            trusted = makeIdentity ("localhost", false, &authority, "localhost", true, false);
            expired = makeIdentity ("localhost", false, &authority, "localhost", true, true);
            wrongHost = makeIdentity ("other.invalid", false, &authority, "other.invalid", false, false);
            selfSigned = makeIdentity ("localhost", false, nullptr, "localhost", true, false);

            folder.createDirectory();
            authorityFile = folder.getChildFile ("authority.pem");
            // Clients read the authority from a file, so its certificate is written out; its
            // private key stays in memory.
            authorityFile.replaceWithText (authority.certificatePem);
        }

        const Identity& get (StandInService::Certificate kind) const
        {
            switch (kind)
            {
                case StandInService::Certificate::expired:     return expired;
                case StandInService::Certificate::wrongHost:   return wrongHost;
                case StandInService::Certificate::selfSigned:  return selfSigned;
                case StandInService::Certificate::trusted:     break;
            }

            return trusted;
        }

        ~TestCertificates()
        {
            folder.deleteRecursively();
        }

        Identity authority, trusted, expired, wrongHost, selfSigned;
        // One folder per process: test programs run side by side, each with its own authority.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("morvel-stand-in-" + juce::String ((int) ::getpid()) + "-"
                                                + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };
        juce::File authorityFile;
    };

    TestCertificates& certificates()
    {
        // Made on the first call, from whichever thread that is, and shared by all services of the
        // process. Its destructor removes the folder at exit.
        static TestCertificates instance;
        return instance;
    }

    //==============================================================================
    juce::String decodeFormText (const juce::String& text)
    {
        // Plus signs become spaces before the percent codes are decoded, so an encoded plus
        // survives: a+b%2Bc gives "a b+c".
        return juce::URL::removeEscapeChars (text.replaceCharacter ('+', ' '));
    }

    // A pair without an equals sign becomes a name with an empty value, and a repeated name keeps
    // its last value.
    void parseFormFields (const juce::String& body, juce::StringPairArray& fields)
    {
        for (const auto& pair : juce::StringArray::fromTokens (body, "&", {}))
            if (pair.isNotEmpty())
                fields.set (decodeFormText (pair.upToFirstOccurrenceOf ("=", false, false)),
                            decodeFormText (pair.fromFirstOccurrenceOf ("=", false, false)));
    }

    // Takes one parameter out of a header, quoted or bare: boundary in "multipart/form-data;
    // boundary=XY" gives XY. A missing parameter gives an empty string.
    juce::String headerParameter (const juce::String& header, const juce::String& name)
    {
        const auto start = header.indexOfIgnoreCase (name + "=");

        if (start < 0)
            return {};

        auto value = header.substring (start + name.length() + 1);

        if (value.startsWithChar ('"'))
            return value.substring (1).upToFirstOccurrenceOf ("\"", false, false);

        return value.upToFirstOccurrenceOf (";", false, false).trim();
    }

    // Steps through the body from delimiter to delimiter, turning each complete part into a file
    // entry or a field. A part without a blank line after its headers, or without a delimiter
    // after it, ends the walk; the parts before it are kept.
    void parseMultipart (const juce::MemoryOutputStream& body, const juce::String& boundary, StandInService::Request& request)
    {
        const juce::String delimiter ("--" + boundary);
        const auto* data = static_cast<const char*> (body.getData());
        const auto size = (int) body.getDataSize();

        const auto find = [&] (const juce::String& what, int from)
        {
            const auto needle = what.toStdString();

            // The start can lie past the end when the body stops right after a delimiter, and the
            // length passed to memmem would then be negative.
            if (from < 0 || from > size)
                return -1;

            // memmem goes by lengths, so zero bytes in an uploaded file do not end the search.
            const auto* found = static_cast<const char*> (memmem (data + from, (size_t) (size - from), needle.data(), needle.size()));
            return found != nullptr ? (int) (found - data) : -1;
        };

        for (auto at = find (delimiter, 0); at >= 0;)
        {
            // The 2 skips the line break after the delimiter: with boundary X, the delimiter --X
            // is 3 bytes long, so a part at 0 has its headers at 5. After the closing --X-- it
            // skips the two dashes instead, no blank line follows, and the loop ends.
            const auto headerStart = at + delimiter.length() + 2;
            const auto headerEnd = find ("\r\n\r\n", headerStart);

            if (headerEnd < 0)
                break;

            // The line break before a delimiter belongs to the delimiter, so looking for both
            // together keeps it out of the content.
            const auto next = find ("\r\n" + delimiter, headerEnd + 4);

            if (next < 0)
                break;

            const juce::String headers (data + headerStart, (size_t) (headerEnd - headerStart));
            juce::String disposition, type;

            for (const auto& line : juce::StringArray::fromLines (headers))
            {
                if (line.startsWithIgnoreCase ("Content-Disposition:"))  disposition = line;
                if (line.startsWithIgnoreCase ("Content-Type:"))         type = line.fromFirstOccurrenceOf (":", false, false).trim();
            }

            const auto name = headerParameter (disposition, "name");
            const auto fileName = headerParameter (disposition, "filename");
            const auto contentStart = headerEnd + 4;

            // A filename parameter, even an empty one, marks a file. Its length is recorded, not
            // its bytes.
            if (disposition.containsIgnoreCase ("filename="))
                request.files.add ({ name, fileName, type, (juce::int64) (next - contentStart) });
            else
                request.fields.set (name, juce::String::fromUTF8 (data + contentStart, next - contentStart));

            at = next + 2;
        }
    }
}

//==============================================================================
struct StandInService::Impl
{
    // Loads the chosen certificate, opens the listening socket and starts the accepting thread
    // last, once everything it uses is in place. The port is known when the constructor returns.
    explicit Impl (Certificate kind)
    {
        const auto& identity = certificates().get (kind);
        gnutls_certificate_allocate_credentials (&credentials);

        const auto certificate = identity.certificatePem.toStdString();
        const auto key = identity.keyPem.toStdString();
        // The datums only point into the two strings above, which must live until the call below
        // has read them.
        const gnutls_datum_t certificateDatum { (unsigned char*) certificate.data(), (unsigned) certificate.size() };
        const gnutls_datum_t keyDatum { (unsigned char*) key.data(), (unsigned) key.size() };
        gnutls_certificate_set_x509_key_mem (credentials, &certificateDatum, &keyDatum, GNUTLS_X509_FMT_PEM);

        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, so services in parallel test programs do not
        // collide; getsockname then reads back which it was.
        address.sin_port = 0;
        ::bind (listener, (sockaddr*) &address, sizeof (address));
        ::listen (listener, 64);

        socklen_t length = sizeof (address);
        ::getsockname (listener, (sockaddr*) &address, &length);
        port = ntohs (address.sin_port);

        acceptor = std::thread ([this] { acceptConnections(); });
    }

    // The order matters: once the acceptor has been joined, no thread can be added to the list.
    // The connection threads use the listener's credentials, so these are freed only after the
    // last of them has ended.
    ~Impl()
    {
        // Set before the signal, so that a thread woken by it finds stopping true.
        stopping = true;
        stopEvent.signal();
        acceptor.join();

        // The threads are joined outside the lock because they may still need it to log a request
        // or check for a release; joining while holding it would deadlock.
        std::list<std::thread> finishing;
        {
            const std::lock_guard<std::mutex> sl (lock);
            finishing.swap (connections);
        }

        for (auto& t : finishing)
            t.join();

        ::close (listener);
        gnutls_certificate_free_credentials (credentials);
    }

    void acceptConnections()
    {
        while (! stopping)
        {
            pollfd fd { listener, POLLIN, 0 };

            // The 50 ms limit is how the loop notices stopping, since nothing else wakes this
            // thread.
            if (::poll (&fd, 1, 50) <= 0)
                continue;

            const auto client = ::accept (listener, nullptr, nullptr);

            if (client < 0)
                continue;

            const std::lock_guard<std::mutex> sl (lock);
            // The new thread owns the client socket and closes it. A finished thread stays in the
            // list until the destructor joins it.
            connections.emplace_back ([this, client] { serve (client); });
        }
    }

    // Appends whatever the next read brings, at most 16384 bytes, which is the largest payload of
    // a TLS record. False means that the peer has closed or the session has failed.
    static bool receiveSome (gnutls_session_t session, juce::MemoryOutputStream& into)
    {
        char buffer[16384];

        for (;;)
        {
            const auto got = gnutls_record_recv (session, buffer, sizeof (buffer));

            if (got == GNUTLS_E_AGAIN || got == GNUTLS_E_INTERRUPTED)
                continue;

            if (got <= 0)
                return false;

            into.write (buffer, (size_t) got);
            return true;
        }
    }

    // Repeats until everything is sent, since one call may take only part of the data: a
    // 40000-byte body needs at least three. False means the connection is gone.
    static bool sendSome (gnutls_session_t session, const void* data, size_t size)
    {
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto sent = gnutls_record_send (session, bytes, size);

            if (sent == GNUTLS_E_AGAIN || sent == GNUTLS_E_INTERRUPTED)
                continue;

            if (sent <= 0)
                return false;

            bytes += sent;
            size -= (size_t) sent;
        }

        return true;
    }

    // For writes after which the caller goes on regardless: if the client has left, later writes
    // fail as well.
    static void sendAll (gnutls_session_t session, const void* data, size_t size)
    {
        sendSome (session, data, size);
    }

    // The whole life of one connection, on its own thread: handshake, one request and its reply,
    // then clean-up.
    void serve (int client)
    {
        ++openConnections;

        timeval timeout { 30, 0 };
        ::setsockopt (client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

        gnutls_session_t session;
        gnutls_init (&session, GNUTLS_SERVER);
        gnutls_set_default_priority (session);
        gnutls_credentials_set (session, GNUTLS_CRD_CERTIFICATE, credentials);
        gnutls_transport_set_int (session, client);
        // In milliseconds: a client that connects but does not finish the handshake is dropped
        // after 30 seconds.
        gnutls_handshake_set_timeout (session, 30000);

        int result;
        do { result = gnutls_handshake (session); } while (result < 0 && gnutls_error_is_fatal (result) == 0);

        // A client that turns down the certificate breaks off the handshake, so its attempt leaves
        // nothing in the log.
        if (result == 0)
            answer (session);

        gnutls_deinit (session);
        ::close (client);
        // Counted down after the close, so a count of zero means the sockets of all counted
        // connections are closed.
        --openConnections;
    }

    /** Bodies are received into one block of their announced length, up to this (more than the
        largest upload the client sends).
    */
    static constexpr juce::int64 maxPreallocatedBody = 256 * 1024 * 1024;

    void answer (gnutls_session_t session)
    {
        juce::MemoryOutputStream received;
        int headerEnd = -1;

        while (headerEnd < 0)
        {
            if (! receiveSome (session, received))
                return;

            // The index counts characters but serves as a byte offset below; the two agree as long
            // as the request's head is plain ASCII.
            headerEnd = received.toString().indexOf ("\r\n\r\n");
        }

        const auto head = juce::String::fromUTF8 ((const char*) received.getData(), headerEnd);
        const auto lines = juce::StringArray::fromLines (head);
        // "POST /a/b?x=1 HTTP/1.1" gives the method POST, the path /a/b and the query x=1. The
        // path keeps its leading slash, so replies must be set under paths that have one.
        const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", {});

        Request request;
        request.method = requestLine[0];
        const auto target = requestLine[1];
        request.path = target.upToFirstOccurrenceOf ("?", false, false);
        request.query = target.fromFirstOccurrenceOf ("?", false, false);

        // Without a Content-Length header this stays 0, and the body is just what arrived together
        // with the head.
        juce::int64 contentLength = 0;
        juce::String contentType;

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();

            if (name.equalsIgnoreCase ("Content-Length"))  contentLength = value.getLargeIntValue();
            if (name.equalsIgnoreCase ("Content-Type"))    contentType = value;
        }

        // Room for the whole body at once: grown a record at a time, a body at the upload limit
        // would be copied again for every record where realloc cannot grow a block in place (the
        // sanitizers' allocators), minutes of copying.
        juce::MemoryOutputStream body;
        // A negative length reserves nothing. One above the limit reserves only the limit, and the
        // block grows as the rest arrives.
        body.preallocate ((size_t) juce::jlimit ((juce::int64) 0, maxPreallocatedBody, contentLength));
        // The last read may have gone past the head: with 300 bytes received and the blank line at
        // 200, the 96 bytes from 204 on already belong to the body.
        body.write (static_cast<const char*> (received.getData()) + headerEnd + 4, received.getDataSize() - (size_t) headerEnd - 4);

        while ((juce::int64) body.getDataSize() < contentLength)
            if (! receiveSome (session, body))
                return;

        // Fields of a POST come from its body, even if the address has a query too; other methods
        // take them from the query.
        if (contentType.startsWithIgnoreCase ("multipart/form-data"))
            parseMultipart (body, headerParameter (contentType, "boundary"), request);
        else if (request.method == "POST")
            parseFormFields (body.toString(), request.fields);
        else
            parseFormFields (request.query, request.fields);

        Reply reply;
        {
            // The reply is copied, so the lock is not held through the delays below and a later
            // setReply does not change an answer under way.
            const std::lock_guard<std::mutex> sl (lock);
            log.add (request);
            reply = replies.contains (request.path) ? replies[request.path] : defaultReply;
        }

        // Signalled before any delay or hold, so a test can wait for a request to arrive and act
        // while its reply is still pending.
        logged.signal();

        if (reply.delayMs > 0)
            stopEvent.wait (reply.delayMs);

        // The destructor does not signal this event, so the 100 ms limit lets a held reply notice
        // that the service is stopping.
        while (reply.held && ! stopping && ! isReleased (request.path))
            released.wait (100);

        if (stopping)
            return;

        juce::String header;
        header << "HTTP/1.1 " << reply.status << " Stand-in\r\n";

        // A negative announcedLength gives the true size. Announcing 500 for a body of 100 bytes
        // shows the client a reply that breaks off early; with no length at all, the end of the
        // connection ends the body.
        if (reply.sendLength)
            header << "Content-Length: " << (reply.announcedLength >= 0 ? reply.announcedLength : (juce::int64) reply.body.getSize()) << "\r\n";

        for (int i = 0; i < reply.headers.size(); ++i)
            header << reply.headers.getAllKeys()[i] << ": " << reply.headers.getAllValues()[i] << "\r\n";

        header << "Connection: close\r\n\r\n";
        sendAll (session, header.toRawUTF8(), header.getNumBytesAsUTF8());

        if (reply.trickleMs > 0)
        {
            // A slow peer: a byte, then a pause, until the body ends or the service goes.
            for (size_t i = 0; i < reply.body.getSize() && ! stopping; ++i)
            {
                if (! sendSome (session, static_cast<const char*> (reply.body.getData()) + i, 1))
                    return;

                // The pause follows the last byte too, so 10 bytes at 50 ms take about half a
                // second. Stopping the service cuts it short.
                stopEvent.wait (reply.trickleMs);
            }
        }
        else
        {
            sendAll (session, reply.body.getData(), reply.body.getSize());
        }

        // Tells the client that the data ended on purpose, without waiting for its own goodbye.
        gnutls_bye (session, GNUTLS_SHUT_WR);
    }

    bool isReleased (const juce::String& path) const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return releasedPaths.contains (path);
    }

    gnutls_certificate_credentials_t credentials = nullptr;
    // Paths are never taken out again, so once released, later held replies to the same path go
    // out without waiting.
    juce::StringArray releasedPaths;
    juce::WaitableEvent released { true };
    int listener = -1, port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> openConnections { 0 };
    // Manual reset: once the destructor signals it, every wait on it, present or later, returns at
    // once.
    juce::WaitableEvent stopEvent { true };
    // Resets itself when a wait takes it. A signal sent while no one waits is kept, so a request
    // logged just before a wait still ends that wait.
    mutable juce::WaitableEvent logged;

    // Guards replies, defaultReply, log and releasedPaths, which the test and the connection
    // threads share. Mutable so that isReleased can lock it while const.
    mutable std::mutex lock;
    std::thread acceptor;
    std::list<std::thread> connections;
    std::map<juce::String, Reply> replies;
    // Paths without a reply of their own get a 404 until setDefaultReply changes that.
    Reply defaultReply { 404, {}, 0, true };
    juce::Array<Request> log;
};

//==============================================================================
StandInService::StandInService (Certificate certificate)
    : impl (std::make_unique<Impl> (certificate))
{
    // A client that goes while its reply is being written must not end the test run: the
    // reply's write then fails with an error instead of raising SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
StandInService::~StandInService() = default;

juce::String StandInService::getBaseAddress() const
{
    // The address is numeric, so the certificate is checked against its IP entry. The slash at the
    // end is the first character of the paths as logged.
    return "https://127.0.0.1:" + juce::String (impl->port) + "/";
}

void StandInService::setReply (const juce::String& path, Reply reply)
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    impl->replies[path] = std::move (reply);
}

// Shorthand for a text body, stored as UTF-8 without a terminating zero; the other settings keep
// their defaults.
void StandInService::setReply (const juce::String& path, const juce::String& text, int delayMs)
{
    Reply reply;
    reply.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    reply.delayMs = delayMs;
    setReply (path, std::move (reply));
}

void StandInService::setDefaultReply (Reply reply)
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    impl->defaultReply = std::move (reply);
}

void StandInService::releaseHeldReplies (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> sl (impl->lock);
        // Added before the signal, so a thread woken by it already finds its path in the list. The
        // release may also come before the request.
        impl->releasedPaths.addIfNotAlreadyThere (path);
    }

    impl->released.signal();
}

// Returns a copy, so callers can go through it without the lock while further requests arrive.
juce::Array<StandInService::Request> StandInService::getRequests() const
{
    const std::lock_guard<std::mutex> sl (impl->lock);
    return impl->log;
}

int StandInService::countRequestsTo (const juce::String& path) const
{
    int n = 0;

    // Compares the path without its query, so /a?x=1 and /a?x=2 both count towards /a.
    for (const auto& r : getRequests())
        n += r.path == path ? 1 : 0;

    return n;
}

// Waits for the total logged since the service was made, not for n further requests: with three
// already logged, asking for three returns true at once.
bool StandInService::waitForRequests (int n, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The count is checked again after each wake-up, because a signal may stand for an earlier
    // request, or for one of several still expected.
    while (getRequests().size() < n)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadline)
            return false;

        // Waits only for the time left, so several wake-ups together do not stretch the timeout.
        impl->logged.wait ((int) (deadline - now));
    }

    return true;
}

// Includes connections still in their handshake or waiting in a delayed or held reply.
int StandInService::getOpenConnections() const
{
    return impl->openConnections;
}

juce::File StandInService::getAuthorityFile()
{
    // Needs no running service: the first call makes the certificates and writes the file.
    return certificates().authorityFile;
}

void useStandInServices()
{
    WebTransport::trustCertificateFile (StandInService::getAuthorityFile());
    WebTransport::refuseAllButLoopback();
}
