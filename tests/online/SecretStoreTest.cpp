/*
 * Checks that a secret store keeps, replaces and removes named secrets, both in a file and in the
 * desktop keyring. One shared round trip runs against either place through a worker thread, while
 * the asynchronous calls are checked for answering on the message thread. The keyring test needs
 * an unlocked keyring and skips itself in an ordinary run. The last test therefore starts this
 * same program again inside a session bus of its own, with an environment variable that tells the
 * inner run not to skip.
 */
#include "online/SecretStore.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace
{
    /** Runs a call on a worker thread, as the store's plain calls require. */
    template <typename Call>
    auto onWorker (Call&& call)
    {
        // get blocks until the worker is done, so the calls may capture locals by reference. An
        // exception thrown in the call comes out here.
        return std::async (std::launch::async, std::forward<Call> (call)).get();
    }

    // Sets an environment variable, or unsets it for a null value, and restores the former state
    // on destruction. A variable that was unset is kept apart from one that was empty: had is
    // false for the first, and true with an empty old for the second.
    struct ScopedEnvironment
    {
        ScopedEnvironment (const char* variable, const char* value)
            : name (variable), had (std::getenv (variable) != nullptr),
              old (had ? std::getenv (variable) : "")
        {
            if (value == nullptr)
                ::unsetenv (variable);
            else
                ::setenv (variable, value, 1);
        }

        ~ScopedEnvironment()
        {
            if (had)
                ::setenv (name, old.toRawUTF8(), 1);
            else
                ::unsetenv (name);
        }

        // Only the pointer is kept, so the name must outlive this object, as a string literal
        // does.
        const char* name;
        // Must stay declared before old, whose initialiser reads it: members are initialised in
        // the order of their declaration.
        bool had;
        juce::String old;
    };

    // The members build on each other from top to bottom, name, folder, store, so their order must
    // stay. TemporaryFile only picks an unused name; the folder does not exist yet when a test
    // starts.
    struct SecretFile : ::testing::Test
    {
        juce::TemporaryFile folderName;
        juce::File folder { folderName.getFile() };
        SecretStore store { SecretStore::Place::file, folder };
    };

    // Writes, replaces and removes one secret beside a second one that must survive it all. Both
    // are gone at the end, so the caller can check what an emptied store leaves behind.
    void checkRoundTrip (SecretStore& store)
    {
        // Quote, backslash, two-byte character, shell syntax and the trailing line break must come
        // back unchanged; trimming or passing the text through a shell would alter it.
        const juce::String token (juce::CharPointer_UTF8 ("t0k\"en with \\ \xc3\xa9 and $(ls) \n"));

        EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, token); }));
        EXPECT_TRUE (onWorker ([&] { return store.setSecret ("other", "kept"); }));
        EXPECT_EQ (onWorker ([&] { return store.getSecret (SecretStore::signInToken); }), token);

        EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, "second"); }));
        EXPECT_EQ (onWorker ([&] { return store.getSecret (SecretStore::signInToken); }), "second");

        EXPECT_TRUE (onWorker ([&] { return store.removeSecret (SecretStore::signInToken); }));
        // A secret that is not there reads as an empty string.
        EXPECT_EQ (onWorker ([&] { return store.getSecret (SecretStore::signInToken); }), "");
        EXPECT_EQ (onWorker ([&] { return store.getSecret ("other"); }), "kept");
        EXPECT_TRUE (onWorker ([&] { return store.removeSecret ("other"); }));
    }
}

//==============================================================================
TEST_F (SecretFile, KeepsSecretsInAnOwnerOnlyFileAndRemovesThem)
{
    checkRoundTrip (store);
    EXPECT_FALSE (store.getFile().exists()) << "the last secret removed takes the file with it";

    EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, "abc"); }));
    struct stat info {};
    ASSERT_EQ (::stat (store.getFile().getFullPathName().toRawUTF8(), &info), 0);
    // The mask leaves the permission bits of the mode. 0600 lets the owner read and write and
    // gives group and others nothing.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (store.getFile().getParentDirectory(), folder);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary left";
}

TEST_F (SecretFile, AsyncCallsWorkOffTheMessageThreadAndAnswerOnIt)
{
    // The callbacks are expected on the same thread that runs the message loop below, so these
    // variables need no lock.
    bool stored = false, answered = false;
    juce::String secret;

    store.setSecretAsync (SecretStore::signInToken, "xyz", [&] (bool ok)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        stored = ok;
    });
    // Asked for straight after the write, without waiting for its answer. It gives xyz only if the
    // store works through its calls in order.
    store.getSecretAsync (SecretStore::signInToken, [&] (juce::String s)
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        secret = s;
        answered = true;
    });

    // Waiting for the read is enough, as it was requested last; the checks that follow show
    // whether the write was answered too.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return answered; }, 10000));
    EXPECT_TRUE (stored);
    EXPECT_EQ (secret, "xyz");
}

TEST_F (SecretFile, AnUnreadableFileGivesNoSecretAndIsReplacedWhole)
{
    // The folder has to be made by hand, because the broken file must be in place before the
    // store's first call.
    folder.createDirectory();
    store.getFile().replaceWithText ("{ not json");
    // Text that does not parse counts as holding no secrets, and it must not make the next write
    // fail either.
    EXPECT_EQ (onWorker ([&] { return store.getSecret (SecretStore::signInToken); }), "");
    EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, "new"); }));
    EXPECT_EQ (onWorker ([&] { return store.getSecret (SecretStore::signInToken); }), "new");
}

TEST (SecretStorePlace, WithoutASessionBusSecretsGoToTheFile)
{
    // Without a bus address the automatic choice has no keyring to reach. Declared first, so the
    // variable comes back only after the store is gone.
    const ScopedEnvironment noBus ("DBUS_SESSION_BUS_ADDRESS", nullptr);
    juce::TemporaryFile folderName;
    SecretStore store (SecretStore::Place::automatic, folderName.getFile());

    EXPECT_EQ (onWorker ([&] { return store.getPlace(); }), SecretStore::Place::file);
    EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, "abc"); }));
    EXPECT_TRUE (store.getFile().existsAsFile());
}

//==============================================================================
// Runs only inside a session bus with an unlocked keyring (started by the test below).
TEST (SecretStoreInKeyring, KeepsTheSecretInTheKeyringAndNothingInTheFile)
{
    // The outer test below sets this variable. Without it the test skips, and so leaves the user's
    // own keyring alone.
    if (juce::SystemStats::getEnvironmentVariable ("MORVEL_KEYRING_SESSION", {}).isEmpty())
        GTEST_SKIP() << "runs inside the keyring session of SecretStorePlace.AKeyringThatAnswersIsUsed";

    juce::TemporaryFile folderName;
    SecretStore store (SecretStore::Place::automatic, folderName.getFile());

    ASSERT_TRUE (onWorker ([] { return SecretStore::isKeyringAvailable(); }));
    // Has to be settled before the round trip, which a store that had fallen back to the file
    // would pass just as well.
    ASSERT_EQ (onWorker ([&] { return store.getPlace(); }), SecretStore::Place::keyring);

    checkRoundTrip (store);

    EXPECT_TRUE (onWorker ([&] { return store.setSecret (SecretStore::signInToken, "in the keyring"); }));
    EXPECT_FALSE (store.getFile().exists());

    // A second store object reads the value back, which shows that it does not merely live in the
    // first one's memory.
    SecretStore another (SecretStore::Place::keyring, folderName.getFile());
    EXPECT_EQ (onWorker ([&] { return another.getSecret (SecretStore::signInToken); }), "in the keyring");
}

TEST (SecretStorePlace, AKeyringThatAnswersIsUsed)
{
    if (! juce::File ("/usr/bin/dbus-run-session").existsAsFile() || ! juce::File ("/usr/bin/gnome-keyring-daemon").existsAsFile())
        GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed (scripts/setup.sh installs them)";

    juce::TemporaryFile homeName;
    // Home, data and runtime folders of the inner run all lie in here, so that its keyring files
    // go away with the folder at the end.
    const auto home = homeName.getFile();
    home.createDirectory();
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // The inner run is one test: a sharded outer run's shard settings would leave it to one shard
    // of its own (the first), so every other shard's inner run ran nothing.
    juce::ChildProcess child;
    // env adjusts the variables, dbus-run-session starts a bus, and sh unlocks a keyring daemon
    // and then becomes the test program, provided the daemon's command succeeded. The program's
    // path follows the -c text and so arrives as $0, where the quotes keep a path with spaces in
    // one piece.
    ASSERT_TRUE (child.start ({ "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_SHARD_STATUS_FILE",
                                "HOME=" + home.getFullPathName(),
                                "XDG_DATA_HOME=" + home.getChildFile ("data").getFullPathName(),
                                "XDG_RUNTIME_DIR=" + home.getFullPathName(),
                                "MORVEL_KEYRING_SESSION=1",
                                "dbus-run-session", "--", "sh", "-c",
                                "printf unlock | gnome-keyring-daemon --unlock --components=secrets > /dev/null && "
                                "exec \"$0\" --gtest_filter=SecretStoreInKeyring.*",
                                program }));

    // Read before waiting, because a child whose output pipe is full would block and never finish.
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    // Exit code 0 is not enough: a skipped test gives it as well. So the output must also count
    // one passed test and mention no skipped one.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_FALSE (output.contains ("SKIPPED")) << output;
    home.deleteRecursively();
}
