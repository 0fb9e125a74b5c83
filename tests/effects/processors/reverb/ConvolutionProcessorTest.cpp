/*
 * Checks how an impulse response gets from a file name, a saved state or a download into the
 * running convolution engine, and what the engine then outputs. A processor loads a file by path,
 * holds it as pending, and takes it up while blocks are processed, so the tests that listen must
 * first run audio until the engine reports the new length. The name and state tests need no audio
 * and look at the impulse path and the recorded store requests instead. Clips are real WAV files
 * written for the test that uses them.
 */
#include "effects/processors/reverb/ConvolutionProcessor.h"

#include "effects/processors/ImpulseTestSupport.h"
#include "effects/processors/reverb/ImpulseFiles.h"
#include "support/StoreRequests.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // Owns a prepared processor and drives processInternal directly on the calling thread, in
    // blocks no longer than the size it was prepared for.
    struct Convolver
    {
        explicit Convolver (double rate = 48000.0, int block = 512) : blockSize (block)
        {
            c.prepareToPlay (rate, block);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            c.processInternal (buffer, midi);
        }

        // Works in whole blocks and so rounds up: 8192 samples at a block size of 512 are 16
        // blocks, and a request for 1 sample still runs one full block.
        void processSilence (int samples)
        {
            juce::AudioBuffer<float> b (2, blockSize);

            for (int done = 0; done < samples; done += blockSize)
            {
                b.clear();
                process (b);
            }
        }

        /** Processes silence until the engine runs a response of more than `length` samples, then
            past the engine's crossfade from the previous one.
        */
        bool waitForResponseLongerThan (int length)
        {
            // The length is read between blocks, and the stepping itself supplies the audio calls,
            // since a loaded impulse is taken up by processing rather than by loadImpulse.
            const auto installed = ImpulseTest::keepStepping ([this] { processSilence (blockSize); },
                                                              [&] { return c.getEngineImpulseLength() > length; });
            // At 48 kHz this is about 171 ms. A measurement taken sooner could still contain some
            // of the previous response.
            processSilence (8192);
            return installed;
        }

        /** The response to a unit impulse on both channels, `length` samples long. */
        juce::AudioBuffer<float> impulseResponse (int length)
        {
            juce::AudioBuffer<float> out (2, length);
            out.clear();
            out.setSample (0, 0, 1.0f);
            out.setSample (1, 0, 1.0f);

            for (int start = 0; start < length; start += blockSize)
            {
                // The block refers to the memory of out, so processing writes the response in
                // place. The last block may be short: a length of 1000 with blocks of 512 gives
                // 512 and then 488 samples.
                juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
                process (block);
            }

            return out;
        }

        int blockSize;
        ConvolutionProcessor c;
    };

    // Builds the state that loadExtraState reads: a stored file name, and the preset name to fall
    // back on when that file is not found.
    juce::ValueTree stateNaming (const juce::String& file, const juce::String& presetName)
    {
        juce::ValueTree state ("ImpulseTester");
        state.setProperty ("file", file, nullptr);
        state.setProperty ("preset_name", presetName, nullptr);
        return state;
    }
}

//==============================================================================
TEST (ImpulseFiles, StoredNamesResolveByFileNameInsideTheClipFolderOnly)
{
    // None of the listed files is created here, so a name resolves by its form alone, whether or
    // not the file exists.
    const auto folder = ImpulseFiles::getClipFolder();

    // A null expected name stands for refusal, which resolveStoredName reports as a default
    // juce::File.
    struct Case { const char* stored; const char* expected; };
    const Case cases[] =
    {
        { "Room.wav",                  "Room.wav" },
        { "Room.WAV",                  "Room.WAV" },
        { "C:\\Users\\a\\ir.wav",      "ir.wav" },     // an old Windows-style path: its file name
        { "/Users/a/ir.wav",           "ir.wav" },     // an absolute path: its file name, never the path
        { "sub/dir/hall.flac",         "hall.flac" },
        { "../../x.wav",               nullptr },      // escapes are refused outright
        { "..\\..\\x.wav",             nullptr },
        { "clips/../x.wav",            nullptr },
        { "ir.txt",                    nullptr },      // not an audio file
        { "/home/u/.ssh/id_rsa",       nullptr },
        { "ir",                        nullptr },
        { "",                          nullptr },
        { "C:\\",                      nullptr },
        { "*.wav",                     nullptr },
    };

    for (const auto& k : cases)
    {
        const auto resolved = ImpulseFiles::resolveStoredName (k.stored);

        if (k.expected == nullptr)
            EXPECT_EQ (resolved, juce::File()) << k.stored;
        else
            EXPECT_EQ (resolved, folder.getChildFile (k.expected)) << k.stored;
    }
}

// Follows the order of the fallbacks: the stored file name inside the clip folder, then the clip
// named after the preset, then one request to the store. A name that climbs out with ".." stops
// the chain at once, so "../../Room.wav" loads nothing although the clip for "Big Room" exists.
TEST (ConvolutionProcessor, StateNamesLoadFromTheClipFolderOrAskTheStoreOnce)
{
    const auto ir = ImpulseTest::noiseDecay (48000.0, 0.1);
    // The preset "Big Room" has to find "Big_Room.wav", so a space in the preset name matches an
    // underscore in the file name.
    const ImpulseTest::ClipFile room ("Room.wav", ir, 48000.0), bigRoom ("Big_Room.wav", ir, 48000.0);

    // A readable file that does exist, so the row using its full path shows that the location is
    // refused and not the content.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-outside-ir.wav");
    ImpulseTest::writeWav (outside, ir, 48000.0);

    struct Case { juce::String file, presetName, loaded; int downloads; };
    const Case cases[] =
    {
        { "Room.wav",                  "Big Room",  room.file.getFullPathName(),    0 },
        { "C:\\Users\\a\\Room.wav",    "Big Room",  room.file.getFullPathName(),    0 },
        { "Missing.wav",               "Big Room",  bigRoom.file.getFullPathName(), 0 },   // the preset's own clip
        { outside.getFullPathName(),   "Big Room",  bigRoom.file.getFullPathName(), 0 },   // never the outside file
        { "Missing.wav",               "Hall",      {},                              1 },   // asks the store
        { "../../Room.wav",            "Big Room",  {},                              0 },
        { "..\\..\\Room.wav",          "Hall",      {},                              0 },
        { "",                          "Hall",      {},                              0 },
    };

    for (const auto& k : cases)
    {
        // A new processor for each row starts with an empty path and no recorded requests, so no
        // row can pass on the result of the one before.
        ConvolutionProcessor c;
        c.loadExtraState (stateNaming (k.file, k.presetName));

        EXPECT_EQ (c.getImpulsePath(), k.loaded) << k.file;
        const auto requested = storeRequestsOf (c).getRequestedClipDownloads();
        // The count is asserted because the next check reads the first entry.
        ASSERT_EQ (requested.size(), k.downloads) << k.file;

        if (k.downloads == 1)
            EXPECT_EQ (requested[0], "Caveglass/" + k.presetName);
    }

    outside.deleteFile();
}

// No clip is written here, so both the stored name and the preset's own clip fail to resolve. The
// request must land in the list of clip downloads and leave the other download list empty.
TEST (ConvolutionProcessor, MissingClipIsAskedForExactlyOnceByItsPresetName)
{
    ConvolutionProcessor c;
    c.loadExtraState (stateNaming ("Room.wav", "Big Room"));

    EXPECT_EQ (storeRequestsOf (c).getRequestedClipDownloads(), juce::StringArray ("Caveglass/Big Room"));
    EXPECT_TRUE (storeRequestsOf (c).getRequestedDownloads().isEmpty());
    EXPECT_TRUE (c.getImpulsePath().isEmpty());
}

// A refused file must leave the impulse already loaded in place. The three refusals differ: a
// wrong extension, an audio extension on content that cannot be read, and a path where no file
// exists.
TEST (ConvolutionProcessor, UserFilesMustBeReadableAudioFiles)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-user-irs");
    folder.createDirectory();
    const auto good = folder.getChildFile ("mine.wav");
    ImpulseTest::writeWav (good, ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");
    const auto fake = folder.getChildFile ("fake.wav");
    fake.replaceWithText ("not audio either");

    ConvolutionProcessor c;
    // The good file goes first so that the refusals below have a path they could wrongly clear or
    // replace.
    EXPECT_TRUE (c.loadImpulse (good));
    EXPECT_EQ (c.getImpulsePath(), good.getFullPathName());

    for (const auto& refused : { text, fake, folder.getChildFile ("missing.wav") })
    {
        EXPECT_FALSE (c.loadImpulse (refused)) << refused.getFullPathName();
        EXPECT_EQ (c.getImpulsePath(), good.getFullPathName());
    }

    folder.deleteRecursively();
}

// Rates are compared as whole numbers: 48000.7 truncates to 48000 and leaves the loaded impulse
// alone, while 44100 differs and makes the file pending again.
TEST (ConvolutionProcessor, ANewTruncatedSampleRateReloadsTheFile)
{
    const ImpulseTest::ClipFile clip ("Rate.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);
    Convolver x (48000.0, 256);
    ASSERT_TRUE (x.c.loadImpulse (clip.file));
    EXPECT_TRUE (x.c.hasPendingImpulse());

    // One block of the prepared size is enough to clear the pending mark.
    x.processSilence (256);
    EXPECT_FALSE (x.c.hasPendingImpulse());

    x.c.prepareToPlay (48000.7, 256);
    EXPECT_FALSE (x.c.hasPendingImpulse());

    x.c.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (x.c.hasPendingImpulse());
}

// Saves into two separate trees, so a "file" property written before the reset cannot be mistaken
// for one written after it.
TEST (ConvolutionProcessor, AfterResetNoFileIsSaved)
{
    const ImpulseTest::ClipFile clip ("Reset.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);
    ConvolutionProcessor c;
    ASSERT_TRUE (c.loadImpulse (clip.file));

    juce::ValueTree before ("state");
    c.saveExtraState (before);
    EXPECT_EQ (before["file"].toString(), clip.file.getFullPathName());

    c.reset();
    juce::ValueTree after ("state");
    c.saveExtraState (after);
    EXPECT_FALSE (after.hasProperty ("file"));
}

TEST (ConvolutionProcessor, ReportsTheEnginesRealLatency)
{
    Convolver x (48000.0, 512);
    EXPECT_EQ (x.c.getLatencySamples(), 0);
}

TEST (ConvolutionProcessor, ImpulsesLongerThanThreeSecondsAreCut)
{
    ConvolutionProcessor probe;
    // Dividing the sample limit by its seconds gives back the rate an unprepared processor works
    // with. The clip is written and played at that same rate, so resampling cannot alter the
    // count. At 48000 Hz, for example, 192000 samples would be cut to 144000.
    const auto rate = (double) probe.getMaxImpulseSamples() / ConvolutionProcessor::maxImpulseSeconds;
    const ImpulseTest::ClipFile clip ("Long.wav", ImpulseTest::loudNoise (rate, 4.0), rate);

    Convolver x (rate, 512);
    ASSERT_TRUE (x.c.loadImpulse (clip.file));
    ASSERT_TRUE (x.waitForResponseLongerThan (1));
    EXPECT_EQ (x.c.getEngineImpulseLength(), (int) (rate * 3.0));
}

// Feeds a unit impulse through the engine and compares the output, sample by sample, with the
// file's first channel scaled to a norm of 0.125.
TEST (ConvolutionProcessor, AnImpulseGivesTheNormalisedResponseOnBothChannels)
{
    constexpr double rate = 48000.0;
    const auto ir = ImpulseTest::noiseDecay (rate, 1.0);
    const ImpulseTest::ClipFile clip ("Decay.wav", ir, rate);

    Convolver x (rate, 512);
    ASSERT_TRUE (x.c.loadImpulse (clip.file));
    ASSERT_TRUE (x.waitForResponseLongerThan (1000));

    const auto n = ir.getNumSamples();
    // The extra 512 samples lie past the end of the impulse and must be silent on both channels.
    const auto out = x.impulseResponse (n + 512);
    // With a norm of 2.5, for example, the scale would be 0.05, which brings the norm of the
    // response to 0.125 however loud the file is.
    const auto scale = 0.125 / ImpulseTest::norm (ir.getReadPointer (0), n);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto worst = 0.0;

        for (int i = 0; i < n; ++i)
            worst = juce::jmax (worst, std::abs ((double) out.getSample (ch, i) - scale * ir.getSample (0, i)));

        EXPECT_LT (worst, 1.0e-5) << ch;
        EXPECT_NEAR (ImpulseTest::norm (out.getReadPointer (ch), n), 0.125, 1.0e-4) << ch;
        EXPECT_LT (out.getMagnitude (ch, n, 512), 1.0e-6f) << ch;
    }
}

TEST (ConvolutionProcessor, LoadsWhileAudioRunsNeitherGlitchNorAllocateThere)
{
    constexpr double rate = 48000.0;
    // The two clips differ in length, 0.5 s against 0.3 s, so a change of response can be seen
    // from the engine's impulse length alone.
    const ImpulseTest::ClipFile a ("A.wav", ImpulseTest::noiseDecay (rate, 0.5, 1), rate),
                               b ("B.wav", ImpulseTest::noiseDecay (rate, 0.3, 2), rate);
    Convolver x (rate, 256);
    ASSERT_TRUE (x.c.loadImpulse (a.file));
    std::atomic<int> loads { 0 };

    const auto seen = ImpulseTest::raceLoadsAgainstAudio ([&] (juce::AudioBuffer<float>& block) { x.process (block); },
                                                          [&] (int i) { loads += x.c.loadImpulse (i % 2 == 0 ? b.file : a.file) ? 1 : 0; },
                                                          [&] { return x.c.getEngineImpulseLength(); },
                                                          1);
    EXPECT_EQ (loads.load(), 30);
    EXPECT_EQ (seen.allocations, 0u);
    // Far fewer changes than the 30 loads are accepted, since a load may be replaced by the next
    // before the audio side takes it up.
    EXPECT_GE (seen.responseChanges, 3);
    EXPECT_TRUE (seen.finite);
    EXPECT_LT (seen.worst, 0.5f);
}

// Keeps the accepted extensions in step with the JUCE readers. registerBasicFormats adds just the
// formats enabled in the build, so the mp3 entry depends on the platform and the build flags.
TEST (ConvolutionProcessor, EveryAcceptedExtensionHasAReader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto* extension : { "wav", "aif", "aiff", "flac", "ogg", "mp3" })
    {
        EXPECT_TRUE (ImpulseFiles::hasAudioExtension (juce::String ("ir.") + extension)) << extension;
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension;
    }
}

// The number in a reply orders the clips in time. The processor remembers how far it has got, and
// reset clears the impulse path without clearing that memory.
TEST (ConvolutionProcessor, TheNewestDownloadedClipLoadsOnce)
{
    const auto ir = ImpulseTest::noiseDecay (48000.0, 0.05);
    const ImpulseTest::ClipFile older ("Older.wav", ir, 48000.0), newer ("Newer.wav", ir, 48000.0),
                               newest ("Newest.wav", ir, 48000.0);
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-downloaded.wav");
    ImpulseTest::writeWav (outside, ir, 48000.0);

    using Clip = ConvolutionProcessor::DownloadedClip;
    const auto reply = [] (const juce::File& f, juce::int64 t) { return Clip { juce::URL (f).toString (false), f.getFullPathName(), t }; };

    ConvolutionProcessor c;
    // The entry at time 2 carries text that is not a file path and must not be taken for a clip.
    // Of the two real files, time 3 wins over time 1.
    juce::Array<Clip> replies { reply (older.file, 1), Clip { "https://store.example/clip/get_audio_info/", "{}", 2 },
                                reply (newer.file, 3) };

    EXPECT_TRUE (c.loadDownloadedClips (replies));
    EXPECT_EQ (c.getImpulsePath(), newer.file.getFullPathName());

    // The same replies again (another change message within the cache's life) load nothing.
    c.reset();
    EXPECT_FALSE (c.loadDownloadedClips (replies));
    EXPECT_TRUE (c.getImpulsePath().isEmpty());

    // A later download loads; one outside the clip folder never does.
    replies.add (reply (outside, 4));
    EXPECT_FALSE (c.loadDownloadedClips (replies));
    replies.add (reply (newest.file, 5));
    EXPECT_TRUE (c.loadDownloadedClips (replies));
    EXPECT_EQ (c.getImpulsePath(), newest.file.getFullPathName());

    // A newest reply whose file has gone ends the scan.
    c.reset();
    replies.add (reply (older.file.getSiblingFile ("Gone.wav"), 6));
    replies.add (reply (older.file, 7));
    // Time 7 is now the newest reply and has no file. Newest.wav at time 5 still exists, so a scan
    // that went back and loaded it again would show up as a path.
    older.file.deleteFile();
    EXPECT_FALSE (c.loadDownloadedClips (replies));
    EXPECT_TRUE (c.getImpulsePath().isEmpty());

    outside.deleteFile();
}
