#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A web service for tests: HTTPS on 127.0.0.1 with a port of its own, in this process.

    Its certificates are made for each run by TestCertificates (never stored beyond a temporary
    folder that goes with the program). Replies are scripted per path; a reply can stall before
    it is sent. Every request is logged with its form fields and file parts, so tests can read
    what the client sent.
*/
class StandInService
{
public:
    /** Which certificate the service presents. Only `trusted` passes the client's checks. */
    enum class Certificate { trusted, expired, wrongHost, selfSigned };

    explicit StandInService (Certificate certificate = Certificate::trusted);
    ~StandInService();

    /** "https://127.0.0.1:<port>/" */
    juce::String getBaseAddress() const;

    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        int delayMs = 0;              // a stall before the reply (ends early when the service stops)
        bool sendLength = true;       // false: the length is unknown to the client (close-delimited)
        bool held = false;            // waits for releaseHeldReplies of its path (or the service's end)
        juce::StringPairArray headers;   // more header lines (e.g. "Location")
        int trickleMs = 0;            // > 0: the body goes one byte at a time, this far apart
        juce::int64 announcedLength = -1;   // >= 0: the Content-Length sent, whatever the body's size
    };

    /** Lets the held replies of a path go, now and from now on. */
    void releaseHeldReplies (const juce::String& path);

    /** The reply to requests whose path (without the query) equals the given one. */
    void setReply (const juce::String& path, Reply reply);
    void setReply (const juce::String& path, const juce::String& text, int delayMs = 0);

    /** The reply to paths with no reply of their own (404 with an empty body unless set). */
    void setDefaultReply (Reply reply);

    struct FilePart
    {
        juce::String name, fileName, mimeType;
        juce::int64 size = 0;
    };

    struct Request
    {
        juce::String method, path, query;
        juce::StringPairArray fields;         // form fields (or the query's for a GET), in order
        juce::Array<FilePart> files;
    };

    /** The requests received so far, oldest first. */
    juce::Array<Request> getRequests() const;

    /** How many requests to that path have come in so far. */
    int countRequestsTo (const juce::String& path) const;

    /** Waits (generously bounded) until at least n requests have arrived. */
    bool waitForRequests (int n, int timeoutMs = 10000) const;

    /** The number of connections being served at this moment. */
    int getOpenConnections() const;

    /** The PEM file of the authority that signs the trusted certificates of every service. */
    static juce::File getAuthorityFile();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (StandInService)
};

/** Points the web transport at the stand-in services of this run and off the network. Tests call
    it before they talk to a service.
*/
void useStandInServices();
