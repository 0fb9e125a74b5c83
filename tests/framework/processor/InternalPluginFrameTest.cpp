/*
 * Drives the frame that surrounds a processor's own processing and checks what it does to the
 * audio, the MIDI and the reported latency. A test typically installs a small process callback
 * with an easily recognised output, prepares the processor, hands it host blocks and compares the
 * buffer, which is processed in place. Masters take a path with more in it: oversampling below 96
 * kHz, a look-ahead limiter and preset steps from program changes. Those steps arrive through the
 * message loop, so tests that expect them have to run it. Tests of steady levels first run past
 * the 50 ms fade that follows prepare.
 */
#include "framework/processor/TestProcessors.h"

#include "framework/state/MySharedData.h"
#include "support/AllocationCounter.h"
#include "support/AudioThread.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
    void fill (juce::AudioBuffer<float>& buffer, float value)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, buffer.getNumSamples());
    }

    /** A master processor whose settings load and default preset are not wanted here. */
    struct MasterProcessor : public TestProcessor
    {
        // The role is set before a test can call prepareToPlay, which is where the oversampling
        // factor depends on it.
        MasterProcessor()       { setAsMasterProcessor (true); }
    };
}

TEST (InternalPluginFrame, NoAudioProcessingSilencesEveryProcessor)
{
    auto shared = MySharedData::getInstance();
    TestProcessor plain;
    MasterProcessor master;

    // The casts give both elements one type, without which the braced list could not be deduced.
    for (InternalPlugin* p : { (InternalPlugin*) &plain, (InternalPlugin*) &master })
    {
        p->prepareToPlay (48000.0, 256);
        // The flag lives in data that both processors read, so it is put back right after the
        // block: left on, it would silence whatever is processed next.
        shared->noAudioProcessing = true;

        juce::AudioBuffer<float> buffer (2, 256);
        fill (buffer, 0.7f);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

        p->processBlock (buffer, midi);
        shared->noAudioProcessing = false;

        // The note has to go along with the audio, or it would still reach whatever reads the
        // buffer afterwards.
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    }
}

TEST (InternalPluginFrame, UnpreparedProcessorLeavesTheBlockAlone)
{
    // Without prepareToPlay the frame has no rate or block size to work with, so it must hand the
    // block back as it came, neither cleared nor faded.
    TestProcessor p;
    juce::AudioBuffer<float> buffer (2, 64);
    fill (buffer, 0.25f);
    juce::MidiBuffer midi;

    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 63), 0.25f);
}

TEST (InternalPluginFrame, MasterBelow96kHzOversamplesTwiceAndReportsTheLatency)
{
    MasterProcessor master;

    // Twice the rate also means twice the block: 512 host samples reach the processing as 1024
    // samples at 88.2 kHz.
    master.prepareToPlay (44100.0, 512);
    EXPECT_EQ (master.oversamplingFactor, 2);
    EXPECT_EQ (master.preparedRate, 88200.0);
    EXPECT_EQ (master.preparedBlockSize, 1024);
    EXPECT_GT (master.getLatencySamples(), 0);
    EXPECT_EQ (master.sharedData->getSampleRate(), 88200.0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    master.processBlock (buffer, midi);
    EXPECT_EQ (master.lastWorkLength, 1024);

    // The same object keeps its factor of 2 at 96 kHz and so runs at 192 kHz, while the new master
    // below starts there with a factor of 1.
    master.prepareToPlay (96000.0, 512);
    EXPECT_EQ (master.oversamplingFactor, 2) << "the factor is never lowered";
    EXPECT_EQ (master.preparedRate, 192000.0);

    MasterProcessor fast;
    fast.prepareToPlay (96000.0, 512);
    EXPECT_EQ (fast.oversamplingFactor, 1);
    EXPECT_EQ (fast.preparedRate, 96000.0);
    EXPECT_EQ (fast.getLatencySamples(), 48) << "no oversampler: only the limiter's 0.5 ms look-ahead";

    TestProcessor plain;
    plain.prepareToPlay (44100.0, 512);
    EXPECT_EQ (plain.oversamplingFactor, 1);
    EXPECT_EQ (plain.preparedRate, 44100.0);
}

TEST (InternalPluginFrame, ProgramChangesStepPresetsByOneToTen)
{
    MasterProcessor master;
    master.prepareToPlay (48000.0, 64);

    // The first program, 5, gives no step. 7 is 2 higher and steps forward once, 20 is 13 higher
    // and too far, 19 is 1 lower and steps back, the repeated 19 changes nothing, and 40 is 21
    // higher and too far, though it is still remembered as the last program.
    for (const auto program : { 5, 7, 20, 19, 19, 40 })
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        master.processBlock (buffer, midi);
    }

    // The first wait ends as soon as two steps have arrived. The further 50 ms give a surplus step
    // time to show, which the comparison would otherwise miss.
    runMessageLoopUntil ([&] { return master.presetSteps.size() >= 2; }, 1000);
    runMessageLoopFor (50);

    EXPECT_EQ (master.presetSteps, (std::vector<int> { +1, -1 }));
    EXPECT_EQ (master.lastProgramNumber, 40);
}

TEST (InternalPluginFrame, MidiMonitorRecordsTheMastersEvents)
{
    MasterProcessor master;
    master.prepareToPlay (48000.0, 64);
    // The history belongs to the shared data, so events left by other processors are dropped
    // before the one checked here is recorded.
    master.sharedData->midiHistory.clear();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 5);
    master.processBlock (buffer, midi);

    EXPECT_TRUE (master.sharedData->midiHistory.getRecent (0).isController());
    EXPECT_NEAR (master.midiInActivity.load(), 100.0f / 127.0f, 1e-6f);
}

TEST (InternalPluginFrame, PitchWheelActivityNeverExceedsOne)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // 16383 is the highest value a 14-bit pitch wheel message can carry, so the activity must land
    // on exactly one.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    p.processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (p.midiInActivity.load(), 1.0f);
}

TEST (InternalPluginFrame, ExtraHostChannelsRepeatTheWorkChannels)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 128);

    juce::AudioBuffer<float> buffer (4, 128);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f * (float) (c + 1), 128);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // Two work channels serve four host channels: channels 2 and 3 lose their own 0.3 and 0.4 and
    // repeat channels 0 and 1.
    const float expected[] = { 0.1f, 0.2f, 0.1f, 0.2f };

    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR (buffer.getSample (c, 100), expected[c], 1e-6f) << "channel " << c;
}

TEST (InternalPluginFrame, LongHostBlocksAreProcessedInChunks)
{
    TestProcessor p;
    p.prepareToPlay (48000.0, 256);

    // The processed signal counts up across chunks, so a chunk boundary that lost or repeated
    // samples would show.
    float counter = 0.0f;
    // The counter is captured by reference and lives outside the loop over blocks, so the count
    // runs on from one host block into the next.
    p.process = [&] (juce::AudioBuffer<float>& b, juce::MidiBuffer&)
    {
        for (int i = 0; i < b.getNumSamples(); ++i, counter += 1.0f)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample (c, i, counter);
    };

    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 3000);
        buffer.clear();
        juce::MidiBuffer midi;
        // The event sits on the last sample of the host block. Inside the last chunk that is
        // position 2999 - 2816 = 183, and it must be handed back as 2999.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 2999);
        p.processBlock (buffer, midi);

        // 3000 samples make eleven chunks of 256 and a last one of 184, which is the length seen
        // most recently.
        EXPECT_EQ (p.lastWorkLength, 3000 - 11 * 256);

        if (block == 1)
        {
            // The first block still holds the fade-in of 2400 samples, so the values are checked
            // in the second, which counts from 3000 to 5999.
            EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 3000.0f);
            EXPECT_FLOAT_EQ (buffer.getSample (1, 2999), 5999.0f);
        }

        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ ((*midi.begin()).samplePosition, 2999);
    }
}

TEST (InternalPluginFrame, MixCrossfadeLasts5msAtTheHostRateOnAnOversampledMaster)
{
    MasterProcessor master;
    master.prepareToPlay (44100.0, 44);
    // With a silent wet signal and a dry one of 0.5, the output level shows directly how much dry
    // signal is mixed in.
    master.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.clear(); };

    const auto runBlock = [&]
    {
        juce::AudioBuffer<float> buffer (2, 44);
        fill (buffer, 0.5f);
        juce::MidiBuffer midi;
        master.processBlock (buffer, midi);
        return buffer;
    };

    for (int i = 0; i < 100; ++i)   // 100 ms: the fade-in is over, the output is the silent wet signal
        runBlock();

    EXPECT_NEAR (runBlock().getSample (0, 43), 0.0f, 1e-4f);

    master.mixParam.setPlainValue (0.0f);

    std::vector<float> out;
    // Ten blocks of 44 samples give 440, enough to see the whole ramp and the settled level after
    // it.
    for (int i = 0; i < 10; ++i)
    {
        const auto b = runBlock();
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + 44);
    }

    // 5 ms at 44.1 kHz is 220 host samples; a ramp counted in oversampled samples would be
    // done after 110.
    EXPECT_LT (out[110], 0.35f);
    // Sample 110 is halfway through the 220-sample ramp, near 0.25. A ramp twice as fast would
    // already be at 0.5 and break the upper bound, and one that had hardly begun would break the
    // lower.
    EXPECT_GT (out[110], 0.15f);
    EXPECT_NEAR (out[400], 0.5f, 1e-3f);
}

// A processor that mixes, fully wet for many blocks of a moving input, mixes the first block
// that leaves full wet with that block's own dry signal, whichever parameter moved.
TEST (InternalPluginFrame, TheFirstBlockThatLeavesFullWetMixesItsOwnDrySignal)
{
    struct Case
    {
        const char* name;
        std::function<void (TestProcessor&)> change;
    };

    for (const auto& c : { Case { "mix to 0", [] (TestProcessor& p) { p.mixParam.setPlainValue (0.0f); } },
                           Case { "disabled", [] (TestProcessor& p) { p.enabledParam.setPlainValue (0.0f); } } })
    {
        TestProcessor p;
        p.alwaysMix = true;
        // Inverting the input makes the wet signal the exact opposite of the dry one, so the mix
        // can be computed from the input alone.
        p.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.applyGain (-1.0f); };
        p.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        int sample = 0;

        const auto runBlock = [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (sample + i) + (float) ch));

            // The sine moves on with every block, so a dry copy left over from an earlier block
            // would not match the expected samples.
            sample += 64;
            // Copied before the call, because processBlock overwrites the buffer with its output.
            const auto input = buffer;
            p.processBlock (buffer, midi);
            return input;
        };

        for (int i = 0; i < 150; ++i)   // 200 ms: past the fade-in after prepare, fully wet
            runBlock();

        c.change (p);
        const auto input = runBlock();

        // The mix ramps from 1 to 0 over 5 ms (240 samples): wet (the inverted input) x m plus
        // dry x (1 - m).
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                // At sample 0 the mix is still 1 and the output is the inverted input. At sample
                // 63 it is 1 - 63 / 240 = 0.7375, so the output is -0.475 times the input.
                const auto m = 1.0f - (float) i / 240.0f;
                ASSERT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i) * (1.0f - 2.0f * m), 1.0e-5f)
                    << c.name << " " << ch << " " << i;
            }
    }
}

TEST (InternalPluginFrame, EveryChangeOfEnabledOrMixRampsBothWays)
{
    struct Case { double rate; int block; };

    // The 5 ms ramp is 240 samples at 48 kHz and 480 at 96 kHz. The block sizes let it span five
    // blocks, end in the middle of a block, or fit within a single one, and the two rates cover
    // masters with and without oversampling.
    for (const auto c : { Case { 48000.0, 48 }, Case { 48000.0, 96 }, Case { 48000.0, 480 },
                          Case { 96000.0, 96 }, Case { 96000.0, 480 } })
    {
        // Dry input 0.5, silent wet signal: the output is 0.5 x (1 - mix), so a change that jumps
        // instead of ramping shows as a step of up to 0.5 between two samples.
        float largestStep = 0.0f;
        int largestStepAt = -1;

        MasterProcessor master;
        master.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.clear(); };

        // The host's audio thread prepares, processes and automates the two parameters.
        std::thread audio ([&]
        {
            master.prepareToPlay (c.rate, c.block);

            juce::AudioBuffer<float> buffer (2, c.block);
            juce::MidiBuffer midi;
            // At 48 kHz with blocks of 48 this is 1000, so one tenth of a second runs 100 blocks,
            // far longer than a ramp.
            const auto blocksPerSecond = (int) c.rate / c.block;
            float previous = 0.0f;
            int sample = 0;

            const auto runFor = [&] (int tenthsOfASecond, bool measure)
            {
                for (int i = 0; i < blocksPerSecond * tenthsOfASecond / 10; ++i)
                {
                    fill (buffer, 0.5f);
                    midi.clear();
                    master.processBlock (buffer, midi);

                    for (int n = 0; n < c.block; ++n, ++sample)
                    {
                        // The previous sample is carried over from block to block, so a jump on a
                        // block boundary counts too. It is also kept up to date while not
                        // measuring, or the first measured step would be taken from zero.
                        const auto step = std::abs (buffer.getSample (0, n) - previous);
                        previous = buffer.getSample (0, n);

                        if (measure && step > largestStep)
                        {
                            largestStep = step;
                            largestStepAt = sample;
                        }
                    }
                }
            };

            runFor (2, false);   // the fade-in after prepare and the oversampling filters' start

            for (int round = 0; round < 3; ++round)
            {
                // The output goes to 0.5 when disabled, back to 0 when enabled, to 0.35 at a mix
                // of 30 and back to 0 at 100, so each parameter ramps in both directions.
                master.enabledParam.setPlainValue (0.0f);
                runFor (1, true);
                master.enabledParam.setPlainValue (1.0f);
                runFor (1, true);
                master.mixParam.setPlainValue (30.0f);
                runFor (1, true);
                master.mixParam.setPlainValue (100.0f);
                runFor (1, true);
            }
        });

        // The thread writes the largest step and its place without a lock, so they may be read
        // only once it has ended.
        audio.join();

        // A 5 ms ramp of 0.5 moves less than 0.003 per sample at 48 kHz.
        EXPECT_LT (largestStep, 0.01f) << c.rate << " Hz, blocks of " << c.block << ": step at sample " << largestStepAt;
    }
}

TEST (InternalPluginFrame, BlocksAfterTheFirstNeverAllocateOnTheAudioThread)
{
    // Steady state on a thread that is not the message thread, with the MIDI and automation that
    // drive parameters: a mapped controller, host automation, program changes, notes.
    TestProcessor plain (2);
    MasterProcessor master;

    for (InternalPlugin* p : { (InternalPlugin*) &plain, (InternalPlugin*) &master })
    {
        SCOPED_TRACE (p == &master ? "master" : "plain");
        p->prepareToPlay (44100.0, 512);
        p->inNode.getPeak (0);    // meters on
        p->outNode.getMeterQueue (1);
        // Ties controller 20 on channel 1 to the mix, so that incoming MIDI can move a parameter
        // during the measured blocks.
        p->mixParam.addMidiMapping (MidiLearner::makeLearnedEntry (juce::MidiMessage::controllerEvent (1, 20, 64), {}));

        juce::AudioBuffer<float> shortBlock (2, 512), longBlock (2, 1500);
        juce::MidiBuffer midi;
        // Room is reserved up front so that filling the test's own MIDI buffer does not show up as
        // an allocation.
        midi.ensureSize (1024);
        auto blockIndex = 0;

        // The block index is kept outside the lambda, so the volume and the driving MIDI go on
        // changing if it is called more than once.
        const auto blocks = [&]
        {
            for (int i = 0; i < 20; ++i, ++blockIndex)
            {
                // Every third block has 1500 samples, which exceeds the prepared 512 and is cut
                // into chunks of 512, 512 and 476. The others fit whole, so both ways through the
                // frame are measured.
                auto& buffer = i % 3 == 0 ? longBlock : shortBlock;
                fill (buffer, 0.3f);
                fillDrivingMidi (midi, blockIndex);
                p->enabledParam.setValue (1.0f);
                p->inNode.volume.setValue ((float) (blockIndex % 10) / 10.0f);
                p->processBlock (buffer, midi);
            }
        };

        EXPECT_EQ (allocationsOnAudioThread (blocks), 0u);
        // Notes that were counted in must have been counted out again by the end.
        EXPECT_EQ (p->activeNoteCount.load(), 0);
    }

    // The program changes reach the master's presets on the message thread, never the plain one's.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! master.presetSteps.empty(); }, 2000));
    EXPECT_TRUE (plain.presetSteps.empty());
}

TEST (InternalPluginFrame, LongBlocksNeverGrowMidiStorageWhateverTheHostReserved)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    // The host's MIDI buffer reserves nothing; long blocks alternate between one event and many,
    // so storage handed over from the host would have to grow on the next long block.
    TestProcessor p;
    p.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;

    const auto block = [&] (int events)
    {
        buffer.clear();
        midi.clear();

        // With 100 events the last lies at 99 x 9 = 891, still inside the block of 1000 samples.
        for (int i = 0; i < events; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, i % 128), i * 9);

        // Counting starts after the events are added, since the test's own buffer may grow while
        // it is being filled.
        AllocationCounter allocations;
        p.processBlock (buffer, midi);
        return allocations.count();
    };

    // The first block is run without adding its count to the total, so that only the blocks after
    // it have to be free of allocations.
    block (1);
    std::size_t total = 0;

    // Blocks of 100 events and of one take turns, ending on one event, which is the number the
    // buffer must hold afterwards.
    for (int i = 0; i < 6; ++i)
        total += block (i % 2 == 0 ? 100 : 1);

    EXPECT_EQ (total, 0u);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (InternalPluginFrame, SysExAllocatesNothingOnTheAudioThreadWithOrWithoutAKeyboard)
{
    if (! AllocationCounter::isCounting())
        GTEST_SKIP() << "allocations are not counted in this build";

    // The frame's passes over the block, the on-screen keyboard's feed included, read raw bytes:
    // a long SysEx is never copied into a MidiMessage (which would allocate).
    const auto fillMidi = [] (juce::MidiBuffer& midi)
    {
        midi.clear();
        // Sixteen bytes plus the start and end bytes are more than a MidiMessage can store within
        // itself, so making one from this event would need heap memory.
        midi.addEvent (juce::MidiMessage::createSysExMessage ("abcdefghijklmnop", 16), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 1);
        midi.addEvent (juce::MidiMessage::createSysExMessage ("qrstuvwxyz012345", 16), 2);
    };

    TestProcessor plain;
    MasterProcessor master, withKeyboard;
    withKeyboard.showsKeyboard = true;

    for (InternalPlugin* p : { (InternalPlugin*) &plain, (InternalPlugin*) &master, (InternalPlugin*) &withKeyboard })
    {
        SCOPED_TRACE (p == &plain ? "plain" : (p == &master ? "master" : "with a keyboard"));
        p->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        std::size_t count = 0;

        runOnAudioThread ([&]
        {
            // The count is overwritten on each pass, so the value checked is that of the second
            // block, after the first has been through.
            for (int i = 0; i < 2; ++i)
            {
                buffer.clear();
                fillMidi (midi);
                // Created after the MIDI is filled in, because building the SysEx messages
                // allocates on its own account.
                const AllocationCounter allocations;
                p->processBlock (buffer, midi);
                count = allocations.count();
            }
        });

        EXPECT_EQ (count, 0u);
        // Each of the two blocks starts a note and none ends it, so the count is 2 even though
        // both have the same note number.
        EXPECT_EQ (p->activeNoteCount.load(), 2);
    }
}

TEST (InternalPluginFrame, AnOversampledMasterSeesMidiAtOversampledPlacesAndGivesItBackAtTheHosts)
{
    MasterProcessor master;
    master.prepareToPlay (48000.0, 480);
    ASSERT_EQ (master.oversamplingFactor, 2);

    std::vector<int> seen;
    master.process = [&seen] (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
    {
        for (const auto metadata : midi)
            seen.push_back (metadata.samplePosition);
    };

    // A host block the frame takes whole, and one it cuts into chunks of 480 samples.
    struct Case { int blockSize; std::vector<int> positions, expectedSeen; };

    // In the whole block positions simply double, so 479 is seen as 958. The block of 1000 is cut
    // at 480 and 960: 500 is 20 into the second chunk and seen as 40, and 999 is 39 into the third
    // and seen as 78.
    for (const auto& c : { Case { 480, { 0, 240, 479 }, { 0, 480, 958 } },
                           Case { 1000, { 10, 500, 999 }, { 20, 40, 78 } } })
    {
        seen.clear();
        juce::AudioBuffer<float> buffer (2, c.blockSize);
        buffer.clear();
        juce::MidiBuffer midi;

        for (const auto position : c.positions)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, position % 128), position);

        runOnAudioThread ([&]
        {
            // Takes the callback lock around the call, as a host does, so the block runs under the
            // same locking as in use.
            const juce::ScopedLock hostLock (master.getCallbackLock());
            master.processBlock (buffer, midi);
        });

        EXPECT_EQ (seen, c.expectedSeen) << c.blockSize;

        std::vector<int> handedBack;

        for (const auto metadata : midi)
            handedBack.push_back (metadata.samplePosition);

        // On the way back the frame has to halve each position and add the start of its chunk: 78
        // / 2 + 960 = 999.
        EXPECT_EQ (handedBack, c.positions) << c.blockSize;
    }
}

//==============================================================================
// The master's limiter looks ahead: the frame reports its delay with the oversampler's, and an
// instrument that loads a state fades to silence rather than to its audio input.

TEST (InternalPluginFrame, TheMastersReportedLatencyIsTheDelayItsOutputHas)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        MasterProcessor master;
        master.prepareToPlay (rate, 256);
        const auto latency = master.getLatencySamples();
        // The limiter's 0.5 ms look-ahead is the least there can be: 22, 24 and 48 samples at the
        // three rates. Oversampling adds its own delay below 96 kHz.
        EXPECT_GE (latency, juce::roundToInt (rate * 0.0005)) << rate;

        // An impulse after the fade-in: its response peaks at the reported latency.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::vector<float> out;

        // Thirty blocks are 7680 samples, 80 ms at the highest rate, so the fade-in has ended. The
        // impulse is the first sample recorded, which makes an index into the output equal to the
        // delay.
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();

            if (b == 30)
                buffer.setSample (0, 0, 0.5f), buffer.setSample (1, 0, 0.5f);

            master.processBlock (buffer, midi);

            if (b >= 30)
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }

        // Magnitudes are compared, because the largest sample of a filtered impulse could be
        // negative.
        const auto peakAt = (int) std::distance (out.begin(), std::max_element (out.begin(), out.end(),
                                                 [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        // Without oversampling the peak must be exactly at the reported latency. The oversampling
        // filters spread the impulse, so two samples either way are allowed there.
        EXPECT_NEAR (peakAt, latency, rate < 96000.0 ? 2 : 0) << rate;
    }
}

TEST (InternalPluginFrame, TheMasterLimiterHoldsFullScaleFromTheFirstSampleOfABurst)
{
    for (const auto rate : { 44100.0, 96000.0 })
    {
        MasterProcessor master;
        master.prepareToPlay (rate, 128);
        auto peak = 0.0f;

        for (int b = 0; b < 400; ++b)
        {
            // Quiet, then a burst twelve times full scale (a slot's +24 dB on the input).
            juce::AudioBuffer<float> buffer (2, 128);
            // The 200 quiet blocks outlast the fade-in at both rates, so the burst meets a limiter
            // that is settled and fully in the signal path.
            const auto level = b < 200 ? 0.25f : 12.0f;

            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, level * (float) std::sin (0.05 * (b * 128 + i))),
                buffer.setSample (1, i, buffer.getSample (0, i));

            juce::MidiBuffer midi;
            master.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, 128));
        }

        // Full scale at the processing rate; the oversampler's filters may overshoot it a little.
        EXPECT_LT (peak, rate < 96000.0 ? 1.1f : 1.0f + 1.0e-5f) << rate;
        // The lower bound makes sure the limiter holds the burst close to full scale, rather than
        // passing the test by muting it.
        EXPECT_GT (peak, 0.9f) << rate;
    }
}

TEST (InternalPluginFrame, AnInstrumentFadesToSilenceNotToItsInputWhileItLoads)
{
    TestProcessor instrument;
    instrument.silentWhileLoading = true;
    instrument.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.clear(); };   // no notes
    instrument.prepareToPlay (48000.0, 256);

    // Taken from the very first block on, so the fade after prepare must also start from silence
    // and not from the input of 0.5.
    auto loudest = 0.0f;

    const auto runBlocks = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            fill (buffer, 0.5f);
            juce::MidiBuffer midi;
            instrument.processBlock (buffer, midi);
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, 256));
        }
    };

    // Twenty blocks are 5120 samples, about 107 ms, so each stage lasts longer than a fade: before
    // the load, during it and after it.
    runBlocks (20);
    instrument.restoring = true;
    runBlocks (20);
    instrument.restoring = false;
    runBlocks (20);

    EXPECT_EQ (loudest, 0.0f);
}

TEST (InternalPluginFrame, EveryBlockAsksAgainWhetherAStateIsOnItsWayIn)
{
    TestProcessor instrument;
    instrument.silentWhileLoading = true;
    // The processing replaces the input of 0.5 with 0.25, so three levels can be told apart: 0.25
    // when playing, 0 when muted and 0.5 if the input came through.
    instrument.process = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { fill (b, 0.25f); };
    instrument.prepareToPlay (48000.0, 256);

    // The level of the last of some blocks: 50 ms of mute fade fit in 20 of them.
    const auto levelAfter = [&instrument] (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int i = 0; i < blocks; ++i)
        {
            fill (buffer, 0.5f);
            juce::MidiBuffer midi;
            instrument.processBlock (buffer, midi);
        }

        return buffer.getMagnitude (0, 256);
    };

    EXPECT_FLOAT_EQ (levelAfter (20), 0.25f);

    // The flag changes between blocks with no new prepare, so the mute can come about only if the
    // frame looks at it again while processing.
    instrument.restoring = true;
    EXPECT_EQ (levelAfter (20), 0.0f);

    instrument.restoring = false;
    EXPECT_FLOAT_EQ (levelAfter (20), 0.25f);
}
