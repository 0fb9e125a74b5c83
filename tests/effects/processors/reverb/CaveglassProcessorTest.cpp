/*
 * Checks the convolution reverb from its parameters and inner compressor and equaliser to its
 * impulse files and saved states. A small wrapper prepares a processor and feeds it in blocks
 * through processInternal; tests that need the outer call use processBlock themselves. The audio
 * tests compare two instances or a known gain, often fully wet so that the dry signal cannot hide
 * an error. The file tests write temporary clips, load or restore them, and read the convolver's
 * path to see which file, if any, was taken.
 */
#include "effects/processors/reverb/CaveglassProcessor.h"

#include "effects/processors/ImpulseTestSupport.h"
#include "effects/processors/reverb/ImpulseFiles.h"
#include "framework/processor/ProcessorFactory.h"
#include "framework/state/StateTestSupport.h"
#include "support/StoreRequests.h"

#include <gtest/gtest.h>


namespace CaveglassProcessorTestFile
{
namespace
{
    using P = CaveglassProcessor;

    // Prepares the processor on construction, so no impulse is loaded at that point and a test
    // that needs one loads it into a running setup.
    struct Caveglass
    {
        explicit Caveglass (double rate = 48000.0, int block = 512) : blockSize (block)
        {
            p.prepareToPlay (rate, block);
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            p.processInternal (buffer, midi);
        }

        /** Silence through the processor, past the members' fade-in after prepare. */
        void warmUp (int samples = 8192)
        {
            juce::AudioBuffer<float> b (2, blockSize);

            // Rounds up to whole blocks: 8192 samples are 16 blocks of 512. The buffer is cleared
            // on each pass because processing leaves the output in it.
            for (int done = 0; done < samples; done += blockSize)
            {
                b.clear();
                process (b);
            }
        }

        /** The output for an input of `input` (processed in blocks). */
        juce::AudioBuffer<float> run (juce::AudioBuffer<float> input)
        {
            // The argument is taken by value, so working in place leaves the caller's buffer
            // alone. The last block is shorter when the length is no multiple of the block size.
            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), input.getNumChannels(), start,
                                                juce::jmin (blockSize, input.getNumSamples() - start));
                process (block);
            }

            return input;
        }

        MidiParam& param (int index)                     { return *p.params[index]; }

        int blockSize;
        CaveglassProcessor p;
    };

    // A single sample at the start and silence after it, so what comes out is the response of the
    // chain itself.
    juce::AudioBuffer<float> impulse (int length, float level, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, length);
        b.clear();

        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, 0, level);

        return b;
    }

    // Both channels are equal, and the phase starts at zero on each call, so two calls with the
    // same arguments give the same block.
    juce::AudioBuffer<float> sine (int length, float level, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                b.setSample (ch, i, level * (float) std::sin (0.05 * i));

        return b;
    }
}

//==============================================================================
TEST (CaveglassProcessor, ParametersAndCompressorSettings)
{
    CaveglassProcessor p;
    const char* names[] = { "Mix", "Push", "PreDelay", "Hi", "Mid Hi", "Mid", "Lo", "Out" };

    ASSERT_EQ (p.params.size(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p.params[i]->getName (100), names[i]) << i;

    EXPECT_NEAR (p.params[P::mixIndex]->getNormalisedValue(), 0.85f, 1.0e-6f);
    EXPECT_EQ (p.params[P::preDelayIndex]->getPlainValue(), 0.0f);
    // Checks the shape of the range and not just its ends: 15 ms sits at the middle of the
    // control's travel.
    EXPECT_NEAR (p.params[P::preDelayIndex]->getCurrentRange().convertTo0to1 (15.0f), 0.5f, 1.0e-4f);
    EXPECT_EQ (p.params[P::outIndex]->getPlainValue(), 0.0f);
    EXPECT_EQ (p.params[P::pushIndex]->getValueObject(), p.compressor.params[CompressorProcessor::preGainIndex]->getValueObject());
    EXPECT_EQ (p.params[P::loIndex]->getValueObject(), p.eq.params[MultiBandEQProcessor::lowIndex]->getValueObject());

    // These settings are not among the eight parameters, so they are read from the inner
    // compressor.
    EXPECT_NEAR (p.compressor.params[CompressorProcessor::thresholdIndex]->getPlainValue(), -16.0f, 1.0e-4f);
    EXPECT_NEAR (p.compressor.params[CompressorProcessor::ratioIndex]->getNormalisedValue(), 0.75f, 1.0e-6f);
    EXPECT_EQ (p.compressor.params[CompressorProcessor::autoReleaseIndex]->getNormalisedValue(), 1.0f);
    EXPECT_EQ (p.compressor.params[CompressorProcessor::softClipIndex]->getNormalisedValue(), 1.0f);
}

TEST (CaveglassProcessor, ConstructionAsksTheStoreForNothing)
{
    // Read before construction, because this record is shared by all instances and may hold a
    // request from elsewhere. Only a change between the two readings would point at the
    // constructor.
    const auto lastRequest = InternalPlugin::getLastDownloadRequest();
    const std::unique_ptr<InternalPlugin> created (InternalPlugin::createProcessorOfType (P::typeId));
    auto* p = dynamic_cast<CaveglassProcessor*> (created.get());
    ASSERT_NE (p, nullptr);

    EXPECT_TRUE (storeRequestsOf (*p).getRequestedDownloads().isEmpty());
    EXPECT_TRUE (storeRequestsOf (*p).getRequestedClipDownloads().isEmpty());
    EXPECT_EQ (InternalPlugin::getLastDownloadRequest(), lastRequest);
    EXPECT_TRUE (p->convolver.getImpulsePath().isEmpty());

    // Without a response it still plays safely.
    p->prepareToPlay (48000.0, 512);
    auto b = sine (512, 0.5f);
    juce::MidiBuffer midi;
    p->processBlock (b, midi);
    // One NaN or infinity anywhere in the channel makes its RMS non-finite, so a single check
    // covers the whole block.
    EXPECT_TRUE (std::isfinite (b.getRMSLevel (0, 0, 512)));
}

TEST (CaveglassProcessor, PreDelayIsTakenUpToTheNextWholeSample)
{
    struct Case { double ms, rate; int samples; };
    // 10.5 / 48 ms is 10.5 samples at 48 kHz and becomes 11, and 0.01 ms is 0.48 samples and
    // becomes 1. 200 ms at 44.1 kHz is exactly 8820, which rounding error must not push up to
    // 8821.
    const Case cases[] =
    {
        { 0.0, 48000.0, 0 }, { 10.0, 48000.0, 480 }, { 10.5 / 48.0, 48000.0, 11 },
        { 200.0, 44100.0, 8820 }, { 0.01, 48000.0, 1 },
    };

    for (const auto& k : cases)
        EXPECT_EQ (P::preDelaySamples (k.ms, k.rate), k.samples) << k.ms;
}

TEST (CaveglassProcessor, PreDelayShiftsTheWetSignal)
{
    Caveglass direct, delayed;

    for (auto* x : { &direct, &delayed })
    {
        x->param (P::mixIndex).setValue (1.0f);
        x->warmUp();
    }

    // Set after the warm-up, while just silence has passed through, so the jump in delay has
    // nothing audible to act on.
    delayed.param (P::preDelayIndex).setPlainValue (10.0f);

    const auto a = direct.run (impulse (4096, 0.01f));
    const auto b = delayed.run (impulse (4096, 0.01f));

    // Guards the comparisons below, which two silent buffers would also pass. No impulse file is
    // loaded, yet the wet path must still carry a signal.
    ASSERT_GT (a.getMagnitude (0, 0, 512), 1.0e-3f);
    // 10 ms at 48 kHz is 480 samples, and nothing may arrive before them.
    EXPECT_LT (b.getMagnitude (0, 0, 480), 1.0e-7f);

    // Stops 480 samples early, since the end of the delayed output falls outside the buffer.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096 - 480; ++i)
            ASSERT_NEAR (b.getSample (ch, i + 480), a.getSample (ch, i), 1.0e-6f) << ch << " " << i;
}

TEST (CaveglassProcessor, OutActsOnceOnTheDrySignal)
{
    struct Case { float outDb, expectedGain; };

    // -6 dB is a gain of 10^(-6/20) = 0.501, and applying it twice would give 0.251. At -80 dB the
    // gain is 0.0001: very low, but not cut to silence.
    for (const auto& k : { Case { -6.0f, 0.5011872f }, Case { -80.0f, 1.0e-4f } })
    {
        Caveglass x;
        x.param (P::mixIndex).setValue (0.0f);
        x.param (P::outIndex).setPlainValue (k.outDb);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> b;

        // Only the last of the 40 blocks is judged, so gains that move gradually have reached
        // their targets. Each block restarts the same sine, which keeps its level comparable with
        // `in`.
        for (int block = 0; block < 40; ++block)
        {
            b = sine (512, 0.25f);
            x.p.processBlock (b, midi);
        }

        const auto in = sine (512, 0.25f);

        // The tolerance is 0.1 % of the expected gain. A fixed one that suits 0.5 would let almost
        // anything pass at 0.0001.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (b.getRMSLevel (ch, 0, 512) / in.getRMSLevel (ch, 0, 512), k.expectedGain, k.expectedGain * 1.0e-3f)
                << k.outDb << " " << ch;
    }
}

TEST (CaveglassProcessor, MonoInputHasASilentSecondWetChannel)
{
    Caveglass mono, stereo;

    // Both first hear a loud right channel, which a stale second wet channel would keep (and the
    // linked compressor would then turn the left channel down).
    for (auto* x : { &mono, &stereo })
    {
        x->param (P::mixIndex).setValue (1.0f);
        x->p.compressor.params[CompressorProcessor::stereoLinkIndex]->setValue (1.0f);
        x->warmUp();
        // A level of zero makes both channels silent; the right one is then overwritten with a
        // full-scale sine.
        auto loudRight = sine (512, 0.0f);
        loudRight.copyFrom (1, 0, sine (512, 1.0f), 0, 0, 512);
        x->run (loudRight);
    }

    const auto monoOut = mono.run (sine (2048, 0.1f, 1));
    auto stereoIn = sine (2048, 0.1f);
    // Gives the stereo instance the same left channel and an explicitly silent right one, which is
    // what the mono instance has to behave like.
    stereoIn.clear (1, 0, 2048);
    const auto stereoOut = stereo.run (stereoIn);

    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (monoOut.getSample (0, i), stereoOut.getSample (0, i), 1.0e-6f) << i;
}

TEST (CaveglassProcessor, CompressorPostGainReadsZeroAfterEveryBlock)
{
    Caveglass x;
    auto& postGain = *x.p.compressor.params[CompressorProcessor::postGainIndex];

    // Processing itself puts the post gain back to zero, so a value set from outside does not
    // outlast the next block.
    for (const auto dB : { 12.0f, -20.0f, 0.0f })
    {
        postGain.setPlainValue (dB);
        auto b = sine (512, 0.1f);
        x.process (b);
        EXPECT_EQ (postGain.getPlainValue(), 0.0f) << dB;
    }
}

TEST (CaveglassProcessor, NonFiniteInputGivesASilentBlockAndPlayOnAfterIt)
{
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Caveglass x;
        x.param (P::mixIndex).setValue (1.0f);
        x.warmUp();

        auto b = sine (512, 0.1f);
        // One bad sample in the left channel has to silence the whole block on both channels, as
        // the magnitude below spans them all.
        b.setSample (0, 100, bad);
        x.process (b);
        EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);

        // A NaN left in a filter or in the convolver's history would spoil all later output, so
        // the next blocks must be finite. Loudness is measured in the second half, which gives the
        // signal time to come back.
        const auto after = x.run (sine (4096, 0.1f));
        EXPECT_TRUE (std::isfinite (after.getRMSLevel (0, 0, 4096)));
        EXPECT_GT (after.getRMSLevel (0, 2048, 2048), 1.0e-3f);
    }
}

TEST (CaveglassProcessor, ConvolvesAGeneratedImpulseIntoItsNormalisedResponse)
{
    constexpr double rate = 48000.0;
    const auto ir = ImpulseTest::noiseDecay (rate, 1.0, 5);
    const ImpulseTest::ClipFile clip ("Noise Decay.wav", ir, rate);

    const std::unique_ptr<InternalPlugin> created (InternalPlugin::createProcessorOfType (P::typeId));
    auto& p = dynamic_cast<CaveglassProcessor&> (*created);
    p.params[P::mixIndex]->setValue (1.0f);
    p.prepareToPlay (rate, 512);
    ASSERT_TRUE (p.loadImpulseFromPath (clip.file.getFullPathName()));

    juce::MidiBuffer midi;
    const auto processSilence = [&]
    {
        juce::AudioBuffer<float> b (2, 512);
        b.clear();
        p.processInternal (b, midi);
    };

    // Loading the file does not put its response to use at once. Silent blocks are processed until
    // the engine reports a length that can only come from the clip.
    ASSERT_TRUE (ImpulseTest::keepStepping (processSilence, [&] { return p.convolver.getEngineImpulseLength() > 1000; }));

    // 32 blocks of 512 are 16384 samples, about a third of a second, so that any change-over to
    // the new response is finished before the impulse goes in.
    for (int i = 0; i < 32; ++i)
        processSilence();

    // The extra 4096 samples leave room for latency and for the ringing of the filters after the
    // response ends.
    auto out = impulse (ir.getNumSamples() + 4096, 1.0f);

    for (int start = 0; start < out.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, juce::jmin (512, out.getNumSamples() - start));
        p.processInternal (block, midi);
    }

    // The equaliser's crossovers pass every band at 0 dB as an all-pass and the compressor
    // stays below its threshold, so the response keeps the normalised energy.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (ImpulseTest::norm (out.getReadPointer (ch), out.getNumSamples()), 0.125, 0.125 * 0.05) << ch;
}

TEST (CaveglassProcessor, StateRestoresAFileLoadedByHandFromTheClipFolder)
{
    const auto ir = ImpulseTest::noiseDecay (48000.0, 0.05);
    const ImpulseTest::ClipFile clip ("Hand.wav", ir, 48000.0);
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvel-by-hand.wav");
    ImpulseTest::writeWav (outside, ir, 48000.0);
    const auto kept = ImpulseFiles::getClipFolder().getChildFile (outside.getFileName());
    // Removes a copy left by an earlier run, so that the file compared at the end must have been
    // made by this test's load.
    kept.deleteFile();

    // A file picked outside the clip folder is kept there: a state names it there, by name only.
    struct Case { juce::File loaded, restored; };

    for (const auto& k : { Case { clip.file, clip.file }, Case { outside, kept } })
    {
        CaveglassProcessor a;
        ASSERT_TRUE (a.loadImpulseFromPath (k.loaded.getFullPathName()));

        juce::ValueTree saved ("Caveglass");
        a.saveExtraState (saved);
        // The state holds the bare file name, so a restore looks it up in the clip folder and does
        // not depend on where the file was picked.
        EXPECT_EQ (saved["convFile"].toString(), k.loaded.getFileName());
        EXPECT_TRUE (saved.getChildWithName (a.eq.getStateTreeType()).isValid());

        CaveglassProcessor b;
        b.loadExtraState (saved);
        // Read straight after loadExtraState, without a wait: the path is already known when that
        // call returns.
        EXPECT_EQ (b.convolver.getImpulsePath(), k.restored.getFullPathName()) << k.loaded.getFullPathName();
    }

    EXPECT_TRUE (kept.hasIdenticalContentTo (outside));

    // A state never reaches a file outside the clip folder by its path.
    juce::ValueTree byPath ("Caveglass");
    byPath.setProperty ("convFile", outside.getFullPathName(), nullptr);
    // With the copy gone, no file of that name is left in the clip folder. The outside file still
    // exists, so an empty path below shows that the path was refused and not that the file was
    // missing.
    kept.deleteFile();
    CaveglassProcessor c;
    c.loadExtraState (byPath);
    EXPECT_TRUE (c.convolver.getImpulsePath().isEmpty());

    outside.deleteFile();
}

TEST (CaveglassProcessor, AMissingImpulseFileRestoresTheRestAndSaysSo)
{
    const ImpulseTest::ClipFile clip ("Gone Soon.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);

    Caveglass a, b;
    a.param (P::preDelayIndex).setPlainValue (21.0f);
    ASSERT_TRUE (a.p.loadImpulseFromPath (clip.file.getFullPathName()));
    const auto chunk = chunkOf (a.p);
    // Deleted after the state was saved, so the state names a file that can no longer be found.
    clip.file.deleteFile();

    b.p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.p));

    EXPECT_TRUE (b.p.convolver.getImpulsePath().isEmpty());
    // The message has to name the missing file, so the user can tell what to look for.
    EXPECT_TRUE (b.p.getImpulseProblem().contains ("Gone Soon.wav")) << b.p.getImpulseProblem();
    // A failed impulse must not stop the load: the parameters saved beside it are still restored.
    EXPECT_NEAR (b.param (P::preDelayIndex).getPlainValue(), 21.0f, 1.0e-3f);
}

TEST (CaveglassProcessor, TheLoadedPresetsAssetBringsItsClip)
{
    const ImpulseTest::ClipFile clip ("Big_Room.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);

    struct Case { juce::String link, restored; };
    // The clip is looked up by the last part of the link without its query, so "Big_Room.wav?v=2"
    // finds Big_Room.wav. A name not in the folder restores nothing, and neither does the third
    // link, where %2F is an encoded slash and the last part decodes to ../../x.wav.
    const Case cases[] =
    {
        { "https://store.example/media/1/Caveglass/Big_Room.wav?v=2", clip.file.getFullPathName() },
        { "https://store.example/media/1/Caveglass/Missing.wav",      {} },
        { "https://store.example/media/1/Caveglass/..%2F..%2Fx.wav",   {} },
    };

    for (const auto& k : cases)
    {
        CaveglassProcessor p;
        // Has to be in place before loadExtraState. The tree passed there names no file, so the
        // asset's link is what decides.
        p.metaTree.getOrCreateChildWithName ("asset", nullptr).setProperty ("download_link", k.link, nullptr);
        p.loadExtraState (juce::ValueTree ("Caveglass"));
        EXPECT_EQ (p.convolver.getImpulsePath(), k.restored) << k.link;
    }
}

TEST (CaveglassProcessor, HostStateRoundTrips)
{
    const ImpulseTest::ClipFile clip ("Round.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);

    Caveglass a, b;
    a.param (P::mixIndex).setValue (0.4f);
    a.param (P::preDelayIndex).setPlainValue (37.0f);
    a.param (P::hiIndex).setPlainValue (-3.0f);
    a.param (P::outIndex).setPlainValue (-6.0f);
    ASSERT_TRUE (a.p.loadImpulseFromPath (clip.file.getFullPathName()));

    const auto chunk = chunkOf (a.p);
    b.p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (waitUntilLoaded (b.p));

    // Covers all eight parameters, so the four left at their defaults must come back unchanged
    // too.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (b.param (i).getValue(), a.param (i).getValue(), 1.0e-5f) << i;

    EXPECT_EQ (b.p.convolver.getImpulsePath(), clip.file.getFullPathName());
}

TEST (CaveglassProcessor, SharingOffersTheImpulseFileToTheStore)
{
    const ImpulseTest::ClipFile clip ("Share.wav", ImpulseTest::noiseDecay (48000.0, 0.05), 48000.0);

    CaveglassProcessor p;
    // Sharing without a loaded impulse is allowed and offers nothing.
    p.prepareForSharing (true);
    EXPECT_TRUE (storeRequestsOf (p).getRequestedUploads().isEmpty());

    ASSERT_TRUE (p.loadImpulseFromPath (clip.file.getFullPathName()));
    p.prepareForSharing (true);
    // Exactly one entry is expected: the processor's folder name, a slash and then the full path
    // of the file.
    EXPECT_EQ (storeRequestsOf (p).getRequestedUploads(), juce::StringArray ("Caveglass/" + clip.file.getFullPathName()));
}

TEST (CaveglassProcessor, UserPathsMustBeAbsoluteAudioFiles)
{
    CaveglassProcessor p;

    // An empty path, a bare name and a relative path are refused for not being absolute; the last
    // one is absolute but names no existing file. None of them may leave a path behind in the
    // convolver.
    for (const auto* path : { "", "Room.wav", "../Room.wav", "/nonexistent/Room.wav" })
        EXPECT_FALSE (p.loadImpulseFromPath (path)) << path;

    EXPECT_TRUE (p.convolver.getImpulsePath().isEmpty());
}

TEST (CaveglassProcessor, LoadsWhileAudioRunsNeitherGlitchNorAllocateThere)
{
    constexpr double rate = 48000.0;
    // The clips last 0.6 s and 0.2 s. Their lengths have to differ, because a change of response
    // is recognised by the engine's impulse length.
    const ImpulseTest::ClipFile a ("Hall A.wav", ImpulseTest::noiseDecay (rate, 0.6, 1), rate),
                               b ("Hall B.wav", ImpulseTest::noiseDecay (rate, 0.2, 2), rate);
    Caveglass x (rate, 256);
    x.param (P::mixIndex).setValue (1.0f);
    juce::MidiBuffer midi;

    // Even loads take the first clip and odd ones the second, so each request asks for another
    // response than the one before it.
    const auto seen = ImpulseTest::raceLoadsAgainstAudio ([&] (juce::AudioBuffer<float>& block) { x.p.processBlock (block, midi); },
                                                          [&] (int i) { x.p.loadImpulseFromPath ((i % 2 == 0 ? a.file : b.file).getFullPathName()); },
                                                          [&] { return x.p.convolver.getEngineImpulseLength(); },
                                                          8);
    EXPECT_EQ (seen.allocations, 0u);
    // Shows that responses really changed while blocks were processed. Without that, zero
    // allocations and a low worst value would say nothing about loading.
    EXPECT_GE (seen.responseChanges, 3);
    EXPECT_TRUE (seen.finite);
    EXPECT_LT (seen.worst, 0.5f);
}

} // namespace CaveglassProcessorTestFile
