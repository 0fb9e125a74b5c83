/*
 * Keeps named secrets either in the desktop keyring, through libsecret, or in a JSON file in the
 * settings folder. The synchronous methods ask getPlace first, which settles an automatic choice
 * once, and then use Keyring or the two file helpers, the latter under lock. They may block, so
 * the asynchronous versions run them on a single worker thread and post the result to the message
 * thread. A shared flag, cleared by the destructor, stops results from reaching callers after the
 * store has gone.
 */
#include "online/SecretStore.h"

#include "core/realtime/MessageThread.h"
#include "framework/state/MySharedData.h"
#include "framework/state/SafeFileWriter.h"

#include <libsecret/secret.h>

//==============================================================================
/** The Secret Service side, through libsecret's synchronous calls (worker threads). */
struct SecretStore::Keyring
{
    static const SecretSchema* schema()
    {
        // Items are found again by the schema name and the "name" attribute, so changing either
        // hides what is already stored. The entry with a null name ends the attribute list.
        static const SecretSchema s { "com.tarnwick.Morvel.Secret", SECRET_SCHEMA_NONE,
                                      { { "name", SECRET_SCHEMA_ATTRIBUTE_STRING },
                                        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING } },
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
        return &s;
    }

    static bool hasSessionBus()
    {
        return juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty();
    }

    static bool isAvailable()
    {
        // Without a session bus the answer is no, and libsecret is not called at all.
        if (! hasSessionBus())
            return false;

        GError* error = nullptr;
        auto* service = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, &error);

        if (service == nullptr)
        {
            g_clear_error (&error);
            return false;
        }

        // The result can be null without an error when no default collection exists, so the
        // pointer decides and not the error.
        auto* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT,
                                                             SECRET_COLLECTION_NONE, nullptr, &error);
        g_clear_error (&error);

        // A locked collection counts as unusable, and an automatic store then settles on the file.
        // The state is read before the references are released.
        const bool usable = collection != nullptr && ! secret_collection_get_locked (collection);

        if (collection != nullptr)
            g_object_unref (collection);

        g_object_unref (service);
        return usable;
    }

    static bool store (const juce::String& name, const juce::String& secret)
    {
        GError* error = nullptr;
        const auto label = "Morvel " + name;
        // An item with the same attributes is replaced, so a name has one secret. The attribute
        // pairs end with a null pointer, which the variable argument list needs.
        const bool ok = secret_password_store_sync (schema(), SECRET_COLLECTION_DEFAULT, label.toRawUTF8(),
                                                    secret.toRawUTF8(), nullptr, &error,
                                                    "name", name.toRawUTF8(), nullptr);
        g_clear_error (&error);
        return ok && error == nullptr;
    }

    static juce::String lookUp (const juce::String& name)
    {
        GError* error = nullptr;
        auto* found = secret_password_lookup_sync (schema(), nullptr, &error, "name", name.toRawUTF8(), nullptr);
        g_clear_error (&error);

        // A missing item and a failed call both end here and look the same to the caller: an empty
        // string.
        if (found == nullptr)
            return {};

        // The text is copied first, because secret_password_free wipes and releases the buffer.
        const auto secret = juce::String::fromUTF8 (found);
        secret_password_free (found);
        return secret;
    }

    static bool clear (const juce::String& name)
    {
        GError* error = nullptr;
        secret_password_clear_sync (schema(), nullptr, &error, "name", name.toRawUTF8(), nullptr);
        // Success means that no error occurred, so clearing a name that was never stored succeeds
        // too. This must be read before g_clear_error resets the pointer.
        const bool ok = error == nullptr;
        g_clear_error (&error);
        return ok;
    }
};

//==============================================================================
struct SecretStore::Worker
{
    // One thread runs the jobs in the order they were added, so a read queued after a write sees
    // its result.
    juce::ThreadPool pool { 1 };
};

namespace
{
    [[maybe_unused]] bool isOnForbiddenThread()
    {
        // Keyring calls and file access can block, which would freeze the user interface on the
        // message thread. Only assertions call this, hence the maybe_unused.
        return MessageThread::isCurrent();
    }
}

//==============================================================================
SecretStore::SecretStore (Place initialPlace, const juce::File& fileFolder)
    : place (initialPlace),
      folder (fileFolder == juce::File() ? MySharedData::getSettingsFolder() : fileFolder),
      worker (std::make_unique<Worker>()),
      alive (std::make_shared<std::atomic<bool>> (true))
{
}

SecretStore::~SecretStore()
{
    // The flag falls first, so results already posted are dropped. Jobs not yet started are then
    // discarded and a running one gets up to ten seconds; call waitUntilIdle beforehand if queued
    // writes must be kept.
    alive->store (false);
    worker->pool.removeAllJobs (false, 10000);
}

juce::File SecretStore::getFile() const
{
    return folder.getChildFile ("secrets");
}

bool SecretStore::isKeyringAvailable()
{
    return Keyring::isAvailable();
}

SecretStore::Place SecretStore::getPlace()
{
    jassert (! isOnForbiddenThread());
    const juce::ScopedLock sl (lock);

    // The probe runs under the lock, so threads asking at the same time get one answer. It then
    // holds for the life of the store, even if the keyring comes or goes.
    if (place == Place::automatic)
        place = Keyring::isAvailable() ? Place::keyring : Place::file;

    return place;
}

//==============================================================================
bool SecretStore::setSecret (const juce::String& name, const juce::String& secret)
{
    jassert (! isOnForbiddenThread());

    if (name.isEmpty())
        return false;

    // An empty string is what getSecret returns for an unknown name, so storing one is treated as
    // removal.
    if (secret.isEmpty())
        return removeSecret (name);

    if (getPlace() == Place::keyring)
    {
        if (! Keyring::store (name, secret))
            return false;

        // A copy left in the file by an earlier run without the keyring goes.
        const juce::ScopedLock sl (lock);
        // False here means that the old file copy could not be removed; the keyring already holds
        // the new secret.
        return getFromFile (name).isEmpty() || setInFile (name, {});
    }

    const juce::ScopedLock sl (lock);
    return setInFile (name, secret);
}

juce::String SecretStore::getSecret (const juce::String& name)
{
    jassert (! isOnForbiddenThread());

    // Only the chosen place is read. The file does not stand in when the keyring has no such name.
    if (getPlace() == Place::keyring)
        return Keyring::lookUp (name);

    const juce::ScopedLock sl (lock);
    return getFromFile (name);
}

bool SecretStore::removeSecret (const juce::String& name)
{
    jassert (! isOnForbiddenThread());

    bool removed = true;

    if (getPlace() == Place::keyring)
        removed = Keyring::clear (name);

    const juce::ScopedLock sl (lock);

    // The file is cleaned whichever place is in use. setInFile stands before the && so that it
    // runs even after a keyring failure, which still makes the result false.
    if (getFromFile (name).isNotEmpty())
        removed = setInFile (name, {}) && removed;

    return removed;
}

//==============================================================================
juce::String SecretStore::getFromFile (const juce::String& name)
{
    // The caller holds the lock. A missing file, text that is not a JSON object and an unknown
    // name all give an empty string.
    const auto file = getFile();

    if (! file.existsAsFile())
        return {};

    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    return parsed.getProperty (juce::Identifier (name), {}).toString();
}

bool SecretStore::setInFile (const juce::String& name, const juce::String& secret)
{
    const auto file = getFile();
    auto* object = new juce::DynamicObject();
    // The var holds a counted reference to the object, so it is freed on each return path.
    const juce::var all (object);

    const auto parsed = file.existsAsFile() ? juce::JSON::parse (file.loadFileAsString()) : juce::var();

    // The file is rewritten as a whole, so the other entries are carried over before the one named
    // is changed.
    if (auto* stored = parsed.getDynamicObject())
        for (const auto& property : stored->getProperties())
            object->setProperty (property.name, property.value.toString());

    if (secret.isEmpty())
        object->removeProperty (juce::Identifier (name));
    else
        object->setProperty (juce::Identifier (name), secret);

    // When the last entry goes, the file goes too: removing "a" from {"a":"x"} deletes it, while
    // {"a":"x","b":"y"} is written back with "b" alone.
    if (object->getProperties().isEmpty())
        return file.deleteFile();

    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    return SafeFileWriter::writeText (file, juce::JSON::toString (all, true), true);
}

//==============================================================================
void SecretStore::runOnWorker (std::function<void()> job)
{
    worker->pool.addJob (std::move (job));
}

void SecretStore::setSecretAsync (const juce::String& name, const juce::String& secret, std::function<void (bool)> done)
{
    // The job may use this because the destructor waits for a running one. The posted callback can
    // outlive the store, so it holds its own reference to the flag and tests it on delivery.
    runOnWorker ([this, name, secret, done, stillAlive = alive]
    {
        const bool ok = setSecret (name, secret);

        if (done != nullptr)
            juce::MessageManager::callAsync ([done, ok, stillAlive] { if (stillAlive->load()) done (ok); });
    });
}

void SecretStore::getSecretAsync (const juce::String& name, std::function<void (juce::String)> done)
{
    runOnWorker ([this, name, done, stillAlive = alive]
    {
        const auto secret = getSecret (name);

        if (done != nullptr)
            juce::MessageManager::callAsync ([done, secret, stillAlive] { if (stillAlive->load()) done (secret); });
    });
}

void SecretStore::removeSecretAsync (const juce::String& name, std::function<void (bool)> done)
{
    runOnWorker ([this, name, done, stillAlive = alive]
    {
        const bool ok = removeSecret (name);

        if (done != nullptr)
            juce::MessageManager::callAsync ([done, ok, stillAlive] { if (stillAlive->load()) done (ok); });
    });
}

bool SecretStore::waitUntilIdle (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The count includes the running job. True means that the work is done, though callbacks may
    // still be queued for the message thread.
    while (worker->pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}
