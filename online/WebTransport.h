#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** The web client's connection to the service: form POSTs, multipart uploads that stream their
    files from disk, and downloads into a file.

    Every transfer goes over HTTPS only, with the server's certificate and host name always
    verified against the system's trusted authorities. A redirect is followed only to the same
    origin (scheme, host and port) as the transfer's first address, so what a request carries
    (a password, an account) never reaches another host; a redirect elsewhere ends the transfer.
    Every reply has a size cap, and a download that slows below its speed floor ends. Time-outs
    are in milliseconds, and a transfer given a cancel flag ends within about 50 ms of the flag
    being set.

    Tests bring their own service on the loopback interface: trustCertificateFile adds the
    authority of its certificates, and refuseAllButLoopback keeps every transfer of the test
    program off the network. Nothing else (no setting, file or environment variable) changes whom
    the transport trusts.

    Threads: any; each call is one transfer on the caller's thread.
*/
class WebTransport
{
public:
    struct FilePart
    {
        juce::String name;        // the form field's name
        juce::File file;
        juce::String mimeType;
    };

    struct Request
    {
        juce::String address;
        juce::StringPairArray fields;     // sent in the order added
        juce::Array<FilePart> files;      // sent after the fields, as a multipart body
        int timeoutMs = 5000;             // the whole transfer, connection included
        juce::int64 maxReplyBytes = 1024 * 1024;   // a longer reply ends the transfer without one
    };

    struct Reply
    {
        bool connected = false;           // false: no connection, refused peer, time-out or cancel
        int status = 0;                   // the HTTP status when connected
        juce::String text;
        juce::String error;               // why a transfer ended without a reply
    };

    /** POSTs the request and reads the whole reply. */
    static Reply post (const Request& request, const std::atomic<bool>* cancel = nullptr);

    struct Download
    {
        juce::String address;
        juce::File target;                // written from its start; left as it is on failure
        int connectTimeoutMs = 10000;     // also the longest pause without data
        juce::int64 maxBytes = 0;         // 0: no limit
        int minBytesPerSecond = 1024;     // slower than this over lowSpeedWindowMs ends the transfer
        int lowSpeedWindowMs = 10000;     // whole seconds (at least one)
        std::function<void (juce::int64 received, juce::int64 total)> progress;   // total -1: unknown
    };

    /** GETs the address into the target. The reply's text is empty; status is the HTTP status.
        A reply that announced its length and delivered another is a failed transfer.
    */
    static Reply download (const Download& download, const std::atomic<bool>* cancel = nullptr);

    //==============================================================================
    /** Trusts the certificate authorities in this PEM file instead of the system's. For tests. */
    static void trustCertificateFile (const juce::File& pemFile);

    /** From now on, connections to any address but the loopback interface's are refused. */
    static void refuseAllButLoopback();

    /** True for an https address (the only scheme the transport speaks). */
    static bool isSecureAddress (const juce::String& address);

    /** True when both are https addresses of the same host and port (as a client resolves them). */
    static bool isSameOrigin (const juce::String& address, const juce::String& otherAddress);

    static constexpr int maxRedirects = 5;
};
