// Out-of-process scanning with the built standalone program as the worker and the fixture
// plug-ins as the files: good files are listed, a file that kills the worker is blacklisted and
// the next file gets a new worker, a hung worker is killed, replies are paired with requests.

#include <gtest/gtest.h>

#include "TestBuildPaths.h"
#include "framework/hosting/CustomPluginScanner.h"
#include "framework/hosting/PluginScannerWorker.h"
#include "support/MessageLoop.h"

#include <csignal>
#include <functional>

namespace
{
    // Builds an absolute path below the fixture folder. The tests also compare this string with
    // fileOrIdentifier and with the blacklist, so the scanner and the expectations must get the
    // same spelling.
    juce::String fixture (const juce::String& relativePath)
    {
        return juce::File (MORVEL_FIXTURE_DIR).getChildFile (relativePath).getFullPathName();
    }

    // Signal 0 delivers nothing and just asks whether the pid can be signalled. A dead child that
    // has not been reaped still counts as existing, so false for a former worker also shows that
    // it was reaped. The pid > 0 test is needed because 0 stands for "no worker" here, and kill
    // (0, 0) would address the test's own process group and succeed.
    bool processExists (int pid)
    {
        return pid > 0 && ::kill ((pid_t) pid, 0) == 0;
    }

    /** Runs one call on a thread of its own while the test thread keeps the message loop going. */
    class BackgroundCall : public juce::Thread
    {
    public:
        explicit BackgroundCall (std::function<void()> callToRun)
            : Thread ("scan"), call (std::move (callToRun))
        {
            // Started in the constructor body, when done and call are already built, because run()
            // uses both at once.
            startThread();
        }

        // Joins the thread while call and done still exist; after 30 s JUCE ends it by force. The
        // lambdas capture the test's locals by reference, so a BackgroundCall must be declared
        // after them in order to be destroyed before them.
        ~BackgroundCall() override     { stopThread (30000); }

        bool waitUntilDone (int timeoutMs)
        {
            return runMessageLoopUntil ([this] { return done.load(); }, timeoutMs);
        }

        std::atomic<bool> done { false };

    private:
        void run() override
        {
            call();
            // Set last: a thread that reads done as true also sees what the call wrote to its
            // captured variables, such as result.
            done = true;
        }

        std::function<void()> call;
    };

    class CustomPluginScannerTest : public ::testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running, so a missing program shows up as
        // one clear failure instead of a failed scan.
        void SetUp() override
        {
            ASSERT_TRUE (juce::File (MORVEL_STANDALONE_PROGRAM).existsAsFile());
            scanner.setWorkerProgram (juce::File (MORVEL_STANDALONE_PROGRAM));
        }

        /** Scans one file on a scanning thread, as the known-plug-in list does. */
        bool scan (const juce::String& file, juce::OwnedArray<juce::PluginDescription>& found)
        {
            bool result = false;
            BackgroundCall call ([&] { result = scanner.findPluginTypesFor (format, found, file); });
            EXPECT_TRUE (call.waitUntilDone (60000));
            return result;
        }

        // Waits for both a pending file and a worker pid, because the callers go on to read the
        // pid or to answer the request, and both need a scan that is under way.
        bool waitForPendingRequest()
        {
            return runMessageLoopUntil ([this] { return scanner.getPendingFile().isNotEmpty()
                                                         && scanner.getWorkerProcessId() != 0; }, 30000);
        }

        juce::VST3PluginFormat format;
        CustomPluginScanner scanner;
    };
}

TEST_F (CustomPluginScannerTest, ListsGoodFilesAndBlacklistsOneThatKillsTheWorker)
{
    juce::KnownPluginList list;
    // The list takes ownership of the scanner, so a plain reference is kept for asking about the
    // worker. It is valid for as long as list keeps this scanner.
    auto ownedScanner = std::make_unique<CustomPluginScanner>();
    auto& listScanner = *ownedScanner;
    listScanner.setWorkerProgram (juce::File (MORVEL_STANDALONE_PROGRAM));
    list.setCustomScanner (std::move (ownedScanner));

    std::vector<int> workers;
    const auto scanFile = [&] (const juce::String& file)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        bool listed = false;
        // Passing false turns off the shortcut for files that are already listed, so the file
        // really is scanned.
        BackgroundCall call ([&] { listed = list.scanAndAddFile (file, false, found, format); });
        EXPECT_TRUE (call.waitUntilDone (60000));
        // Read once the scan has ended: workers[i] is the worker that file i left behind, or 0 if
        // the file took it down. The four files below should give A, 0, B, B.
        workers.push_back (listScanner.getWorkerProcessId());
        return listed;
    };

    EXPECT_TRUE (scanFile (fixture ("plugins/FixtureParams.vst3")));
    EXPECT_FALSE (scanFile (fixture ("plugins/FixtureCrash.vst3")));
    EXPECT_TRUE (scanFile (fixture ("plugins/FixtureInvert.vst3")));
    EXPECT_TRUE (scanFile (fixture ("plugins/FixtureTwelve.vst3")));

    // The worker died on the crashing file and was reaped; the next file started a new one,
    // which then served the file after it.
    ASSERT_GT (workers[0], 0);
    EXPECT_EQ (workers[1], 0);
    EXPECT_FALSE (processExists (workers[0]));
    ASSERT_GT (workers[2], 0);
    EXPECT_NE (workers[2], workers[0]);
    EXPECT_EQ (workers[3], workers[2]);

    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (fixture ("plugins/FixtureCrash.vst3")));

    juce::StringArray files;
    for (const auto& type : list.getTypes())
    {
        files.add (type.fileOrIdentifier);
        EXPECT_EQ (type.pluginFormatName, "VST3");
        EXPECT_EQ (type.name, "MorvelFixture");
    }

    juce::StringArray expected (fixture ("plugins/FixtureParams.vst3"),
                                fixture ("plugins/FixtureInvert.vst3"),
                                fixture ("plugins/FixtureTwelve.vst3"));
    // The order in which the list returns its types does not matter here, so both sides are sorted
    // the same way before they are compared.
    files.sort (false);
    expected.sort (false);
    EXPECT_EQ (files.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // The end of the scan ends the worker.
    list.scanFinished();
    EXPECT_EQ (listScanner.getWorkerProcessId(), 0);
    EXPECT_FALSE (processExists (workers[3]));
}

TEST_F (CustomPluginScannerTest, AThirdPartyVst2IsScannedInTheWorker)
{
    const juce::String file ("/usr/lib/lxvst/DragonflyRoomReverb-vst.so");

    if (! juce::File (file).existsAsFile())
        GTEST_SKIP() << file << " is missing: scripts/setup.sh installs it";

    juce::VSTPluginFormat vst;
    juce::OwnedArray<juce::PluginDescription> found;
    bool result = false;
    // Calls the scanner directly because scan() passes the fixture's VST3 format, and this file
    // needs the VST2 one.
    BackgroundCall call ([&] { result = scanner.findPluginTypesFor (vst, found, file); });
    ASSERT_TRUE (call.waitUntilDone (60000));

    EXPECT_TRUE (result);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->pluginFormatName, "VST");
    EXPECT_EQ (found[0]->fileOrIdentifier, file);
    EXPECT_GT (scanner.getWorkerProcessId(), 0);
}

TEST_F (CustomPluginScannerTest, AFileWithNoPluginGivesAnEmptyListAndSucceeds)
{
    const auto notAPlugin = juce::File (MORVEL_FIXTURE_DIR).getChildFile ("NotAPlugin.vst3");

    juce::OwnedArray<juce::PluginDescription> found;
    // True with nothing found means that the file was examined and simply holds no plug-in. It
    // must not look like a crash or a time-out, which give false, and the worker stays alive for
    // the next file.
    EXPECT_TRUE (scan (notAPlugin.getFullPathName(), found));
    EXPECT_EQ (found.size(), 0);
    EXPECT_GT (scanner.getWorkerProcessId(), 0);
}

TEST_F (CustomPluginScannerTest, AWorkerThatHangsIsKilledAfterTheFileTimeOut)
{
    // 1.5 s, so that the file time-out ends the call long before the 30 s wait below runs out.
    scanner.setFileTimeout (1500);

    juce::OwnedArray<juce::PluginDescription> found;
    // Starts as the opposite of the expected value, so the check below passes only if the scanner
    // returned false.
    bool result = true;
    int worker = 0;

    BackgroundCall call ([&] { result = scanner.findPluginTypesFor (format, found, fixture ("slow/FixtureHang.vst3")); });
    ASSERT_TRUE (waitForPendingRequest());
    // The pid has to be taken while the request is pending: after the time-out the scanner reports
    // 0 and there would be nothing to look up.
    worker = scanner.getWorkerProcessId();
    ASSERT_TRUE (call.waitUntilDone (30000));

    EXPECT_FALSE (result);
    EXPECT_EQ (found.size(), 0);
    EXPECT_FALSE (processExists (worker));
    EXPECT_EQ (scanner.getWorkerProcessId(), 0);
}

TEST_F (CustomPluginScannerTest, AStopRequestEndsTheWaitAndTheWorker)
{
    juce::OwnedArray<juce::PluginDescription> found;
    bool result = false;

    auto call = std::make_unique<BackgroundCall> ([&] { result = scanner.findPluginTypesFor (format, found, fixture ("slow/FixtureHang.vst3")); });
    ASSERT_TRUE (waitForPendingRequest());
    const auto worker = scanner.getWorkerProcessId();

    // The scan runs on the BackgroundCall's own thread, so this sets the exit flag of the thread
    // that is waiting for the reply. The scanner has to notice it during that wait, as the fixture
    // hangs.
    call->signalThreadShouldExit();
    ASSERT_TRUE (call->waitUntilDone (10000));

    // A cancelled scan does not count against the file: the result is true with nothing found,
    // where the time-out gives false.
    EXPECT_TRUE (result);
    EXPECT_EQ (found.size(), 0);
    EXPECT_FALSE (processExists (worker));
}

TEST_F (CustomPluginScannerTest, RepliesArePairedWithTheirFileAndNonXmlFails)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> replies;    // "$file" stands for the pending file
        bool expectedResult;
        int expectedDescriptions;
    };

    const Case cases[] = {
        { "a late reply for another file is ignored, then the right one counts",
          { "<LIST file=\"/another/file.vst3\"><PLUGIN name=\"Late\" format=\"VST3\" file=\"/another/file.vst3\" uniqueId=\"1\"/></LIST>",
            "<LIST file=\"$file\"><PLUGIN name=\"Right\" format=\"VST3\" file=\"$file\" uniqueId=\"2\"/></LIST>" },
          true, 1 },
        { "a reply that is not XML fails the file",
          { "this is not xml" },
          false, 0 },
        { "an empty list succeeds with nothing found",
          { "<LIST file=\"$file\"/>" },
          true, 0 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        // The real worker hangs in the slow fixture; the replies are delivered as if it answered.
        juce::OwnedArray<juce::PluginDescription> found;
        // Set to the opposite of the expected result, so a call that returned without the right
        // answer cannot pass.
        bool result = ! testCase.expectedResult;
        const auto file = fixture ("slow/FixtureHang.vst3");

        BackgroundCall call ([&] { result = scanner.findPluginTypesFor (format, found, file); });
        ASSERT_TRUE (waitForPendingRequest());

        // Made by hand on the same scanner, so that replies can be pushed in from the test thread
        // while the scanning thread waits.
        CustomPluginScanner::Superprocess connection (scanner);

        // In the first case the reply for /another/file.vst3 comes first. Had it been accepted,
        // found would hold "Late"; the check for "Right" below shows that the scanner went on
        // waiting for a reply whose file attribute matched.
        for (const auto& reply : testCase.replies)
        {
            const auto text = reply.replace ("$file", file);
            // The size leaves out the terminating zero, so the message is the bare XML text.
            connection.handleMessageFromWorker ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });
        }

        ASSERT_TRUE (call.waitUntilDone (10000));
        EXPECT_EQ (result, testCase.expectedResult);
        ASSERT_EQ (found.size(), testCase.expectedDescriptions);

        if (! found.isEmpty())
            EXPECT_EQ (found[0]->name, "Right");

        // Ends the worker that may still be stuck in the fixture, so the next case begins without
        // one.
        scanner.scanFinished();
        EXPECT_EQ (scanner.getWorkerProcessId(), 0);
    }
}

// A plain TEST, so no worker program is set as the fixture would do. With no application class
// registered either, the scanner falls back to loading the file in the test process.
TEST (CustomPluginScannerInProcess, WithoutAnApplicationScansInProcessAndStartsNoWorker)
{
    // The premise of the test: if something in the test program registered an application, the
    // checks below would say nothing about the fallback.
    ASSERT_EQ (juce::JUCEApplicationBase::createInstance, nullptr);

    CustomPluginScanner scanner;
    EXPECT_TRUE (scanner.scansInProcess());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    EXPECT_TRUE (scanner.findPluginTypesFor (format, found, fixture ("plugins/FixtureInvert.vst3")));
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->fileOrIdentifier, fixture ("plugins/FixtureInvert.vst3"));
    EXPECT_EQ (scanner.getWorkerProcessId(), 0);
}

TEST (PluginScannerWorkerProtocol, RequestsAreTwoZeroTerminatedStringsAndRepliesNameTheirFile)
{
    const auto request = PluginScannerWorker::createRequest ("VST3", "/a/b.vst3");
    // 15 bytes: "VST3" and its zero make 5, "/a/b.vst3" and its zero make 10. The zero that the
    // compiler adds to the literal is not counted.
    EXPECT_EQ (request, juce::MemoryBlock ("VST3\0/a/b.vst3\0", 15));

    juce::OwnedArray<juce::PluginDescription> found;
    found.add (new juce::PluginDescription());
    found[0]->name = "X";
    found[0]->pluginFormatName = "VST3";

    const auto reply = juce::parseXML (PluginScannerWorker::createReply ("/a/b.vst3", found).toString());
    ASSERT_NE (reply, nullptr);
    EXPECT_TRUE (reply->hasTagName ("LIST"));
    // This attribute is what lets the scanner match a reply to the file it is waiting for.
    EXPECT_EQ (reply->getStringAttribute ("file"), "/a/b.vst3");
    ASSERT_EQ (reply->getNumChildElements(), 1);
    EXPECT_TRUE (reply->getChildElement (0)->hasTagName ("PLUGIN"));

    EXPECT_TRUE (PluginScannerWorker::isWorkerCommandLine ("--TwScanner:p1234"));
    EXPECT_FALSE (PluginScannerWorker::isWorkerCommandLine (""));
    // Must return false for a foreign command line, otherwise an ordinary start of the program
    // would be taken for a worker.
    EXPECT_FALSE (PluginScannerWorker::initialiseIfChildProcess ("--other:p1"));
}
