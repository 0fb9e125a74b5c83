#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Keeps secrets such as the sign-in token out of the settings files.

    A secret goes to the desktop's Secret Service (through libsecret) when one answers on the
    session bus with its default collection unlocked; otherwise to an owner-only file in the
    "Settings" folder ("secrets"), always written whole through a temporary file. The place is
    chosen once per store, on first use.

    Threads: the plain calls (setSecret, getSecret, removeSecret, getPlace) talk to the session
    bus or the disk and run only on worker threads: never on the audio thread, never on the
    message thread. The message thread uses the *Async calls, which run on the store's own worker
    and call back on the message thread (not after the store is gone).
*/
class SecretStore
{
public:
    enum class Place { automatic, keyring, file };

    /** folder: where the file fallback lives (the "Settings" folder when empty). */
    explicit SecretStore (Place place = Place::automatic, const juce::File& folder = {});
    ~SecretStore();

    /** The name the sign-in token is kept under. */
    static constexpr const char* signInToken = "signInToken";

    //==============================================================================
    // Worker threads only.

    /** Stores a secret under a name (an empty secret removes it); false when it could not be
        stored.
    */
    bool setSecret (const juce::String& name, const juce::String& secret);

    /** The secret of a name; empty when there is none. */
    juce::String getSecret (const juce::String& name);

    bool removeSecret (const juce::String& name);

    /** Where the secrets go: keyring or file (settles the automatic choice). */
    Place getPlace();

    /** True when a Secret Service answers on the session bus with its default collection
        unlocked. Never prompts and never starts a bus.
    */
    static bool isKeyringAvailable();

    /** The file fallback's file. */
    juce::File getFile() const;

    //==============================================================================
    // Any thread: the work runs on the store's worker, the reply comes on the message thread.

    void setSecretAsync (const juce::String& name, const juce::String& secret,
                         std::function<void (bool)> done = nullptr);
    void getSecretAsync (const juce::String& name, std::function<void (juce::String)> done);
    void removeSecretAsync (const juce::String& name, std::function<void (bool)> done = nullptr);

    /** Waits (bounded) until the worker has done what was handed to it. Not on the message
        thread while callbacks are expected.
    */
    bool waitUntilIdle (int timeoutMs);

private:
    bool setInFile (const juce::String& name, const juce::String& secret);
    juce::String getFromFile (const juce::String& name);
    void runOnWorker (std::function<void()> job);

    struct Keyring;
    struct Worker;

    juce::CriticalSection lock;
    Place place;
    juce::File folder;
    std::unique_ptr<Worker> worker;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (SecretStore)
};
