/*
 * Drives OfflineRenderer from end to end with the real instrument: what it writes, which notes it
 * sends, how it reports errors, and whether the sound has the right pitch, release and
 * repeatability. Notes come from a MIDI file or a named pattern, both of which fill a sequence
 * timed in seconds; render then plays that sequence into an output file, a buffer or neither. A
 * preset has to be loaded before the render that should use it. No renderer is shared between
 * tests, so no patch or effect state carries over, and files go into a temporary folder that is
 * deleted when its test ends.
 */
#include "TestBuildPaths.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/PluginEffect.h"
#include "support/MessageLoop.h"
#include "support/SpectrumPeak.h"
#include "synth/MorvelAP.h"
#include "framework/state/PresetFiles.h"
#include "tools/render/OfflineRenderer.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace
{
    /** Counts the notes the processor's MPE instrument starts. */
    struct NoteRecorder : juce::MPEInstrument::Listener
    {
        void noteAdded (juce::MPENote note) override     { notes.add ((int) note.initialNote); }
        juce::Array<int> notes;
    };

    // Writes a one-track file in which each note lasts 240 ticks and the next starts at 480, so
    // notes never overlap. No tempo event is written, so readers fall back on the MIDI default of
    // 120 bpm: a quarter note of 960 ticks is 0.5 s, and 480 ticks are 0.25 s.
    juce::File writeMidiFile (const juce::File& file, std::initializer_list<int> notes)
    {
        juce::MidiMessageSequence track;
        int tick = 0;

        for (auto note : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), tick);
            track.addEvent (juce::MidiMessage::noteOff (1, note), tick + 240);
            tick += 480;    // an eighth note at 120 bpm: 0.25 s
        }

        track.updateMatchedPairs();
        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (960);
        midiFile.addTrack (track);

        // FileOutputStream appends to an existing file, so an old one has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        midiFile.writeTo (stream);
        return file;
    }

    // Owns a folder for the length of a test and deletes it even when an ASSERT returns early.
    // Declare it before anything that opens files inside it: locals are destroyed in reverse
    // order, so readers and streams are then closed before the folder is deleted.
    struct TempFolder
    {
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("morvel-render-", {}, false) };
    };

    /** A shipped preset whose chain holds two effects (a chorus and a reverb). */
    juce::File presetWithEffects()
    {
        return juce::File (MORVEL_SOURCE_DIR).getChildFile ("presets/Morvel/Factory/Warm Pad.fx");
    }

    /** The effects of the processor's chain that hold an instance. */
    juce::Array<PluginEffect*> chainEffects (OfflineRenderer& renderer)
    {
        // The pointers are borrowed from the renderer's chain, so the array must not outlive the
        // renderer.
        juce::Array<PluginEffect*> effects;
        auto* host = renderer.getInternalPlugin()->getEffectsHost();

        for (int i = 0; i < host->getNumSlots(); ++i)
            if (auto* effect = host->getEffect (i); effect != nullptr && effect->hasInstance())
                effects.add (effect);

        return effects;
    }

    /** Where the two renders first differ, or -1. */
    int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // A mismatch in size also reports 0, the same as a difference in the first sample. Only -1
        // means that both the shape and the contents agree.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return 0;

        // Samples form the outer loop, so the result is the earliest differing position in any
        // channel. The comparison is exact, with no tolerance.
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int c = 0; c < a.getNumChannels(); ++c)
                if (a.getSample (c, i) != b.getSample (c, i))
                    return i;

        return -1;
    }
}

TEST (OfflineRenderer, WritesAWavOfTheRequestedLengthAndRate)
{
    TempFolder temp;
    OfflineRenderer renderer;
    OfflineRenderer::Options options;
    options.sampleRate = 44100.0;
    options.blockSize = 300;            // does not divide the length: the last block is shorter
    options.seconds = 0.5;
    options.outFile = temp.folder.getChildFile ("out.wav");

    const auto result = renderer.render (options, {});
    ASSERT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();
    // 0.5 s at 44100 Hz is 22050 samples. At 300 per block that is 73 full blocks and a last one
    // of 150, hence 74.
    EXPECT_EQ (result.numSamples, 22050);
    EXPECT_EQ (result.numBlocks, 74);
    EXPECT_GT (result.realTimeFactor(), 0.0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.outFile));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 22050);
    EXPECT_EQ (reader->numChannels, 2u);

    // Nothing else is left beside it.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (OfflineRenderer, AMidiFilesNoteOnsReachTheProcessorAtTheirTimes)
{
    TempFolder temp;
    const auto file = writeMidiFile (temp.folder.getChildFile ("notes.mid"), { 60, 64, 67 });

    juce::MidiMessageSequence midi;
    ASSERT_TRUE (OfflineRenderer::readMidiFile (file, midi).wasOk());
    juce::Array<double> noteOnTimes;

    for (const auto* event : midi)
        if (event->message.isNoteOn())
            noteOnTimes.add (event->message.getTimeStamp());

    // The file's times are in ticks, but readMidiFile delivers seconds: ticks 0, 480 and 960
    // become 0, 0.25 and 0.5.
    EXPECT_EQ (noteOnTimes, juce::Array<double> ({ 0.0, 0.25, 0.5 }));

    OfflineRenderer renderer;
    NoteRecorder recorder;
    auto* synth = dynamic_cast<MorvelAP*> (&renderer.getProcessor());
    ASSERT_NE (synth, nullptr);
    synth->getMPEInstrument().addListener (&recorder);

    OfflineRenderer::Options options;
    options.seconds = 0.4;              // the third note starts at 0.5 s: not played
    const auto result = renderer.render (options, midi);
    // Removed before the assertions, because a failing ASSERT returns at once and the instrument
    // would be left with a pointer to a destroyed recorder.
    synth->getMPEInstrument().removeListener (&recorder);

    ASSERT_TRUE (result.status.wasOk());
    // Checked at both ends: the renderer's own count of notes sent, then the notes the instrument
    // really started.
    EXPECT_EQ (result.noteOnsSent, 2);
    EXPECT_EQ (recorder.notes, juce::Array<int> ({ 60, 64 }));
}

TEST (OfflineRenderer, LoadsAPresetFileBeforeItRenders)
{
    TempFolder temp;
    const auto presetFile = temp.folder.getChildFile ("wide.fx");

    {
        // The source instrument lives only in this block, so the value can reach the second one
        // through the preset file alone.
        OfflineRenderer source;
        auto& synth = dynamic_cast<MorvelAP&> (source.getProcessor());
        synth.params[MorvelAP::unisonStackIndex]->setPlainValue (8.0f);

        juce::ValueTree preset ("Preset");
        preset.setProperty ("product_name", "Morvel", nullptr);
        preset.appendChild (synth.createStateTree (false), nullptr);
        ASSERT_TRUE (PresetFiles::writePresetXml (preset, presetFile));
    }

    OfflineRenderer renderer;
    auto& synth = dynamic_cast<MorvelAP&> (renderer.getProcessor());
    // Guards the test itself: if a new instrument already had 8 here, the check after loading
    // would prove nothing.
    ASSERT_NE (synth.params[MorvelAP::unisonStackIndex]->getPlainValue(), 8.0f);

    const auto loaded = renderer.loadPreset (presetFile);
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    EXPECT_EQ (synth.params[MorvelAP::unisonStackIndex]->getPlainValue(), 8.0f);

    OfflineRenderer::Options options;
    options.seconds = 0.1;
    EXPECT_TRUE (renderer.render (options, {}).status.wasOk());
    // Checked again because the render must keep the loaded patch, not just the load set it.
    EXPECT_EQ (synth.params[MorvelAP::unisonStackIndex]->getPlainValue(), 8.0f);
}

TEST (OfflineRenderer, BadInputGivesAClearErrorAndWritesNothing)
{
    TempFolder temp;
    juce::MidiMessageSequence midi;

    const auto missing = OfflineRenderer::readMidiFile (temp.folder.getChildFile ("missing.mid"), midi);
    EXPECT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("missing.mid"));

    const auto notMidi = temp.folder.getChildFile ("text.mid");
    notMidi.replaceWithText ("not a MIDI file");
    EXPECT_TRUE (OfflineRenderer::readMidiFile (notMidi, midi).failed());

    // The error for an unknown pattern has to mention a valid name, so the user can see what to
    // type.
    EXPECT_TRUE (OfflineRenderer::makePattern ("waltz", 1.0, midi).getErrorMessage().contains ("a440"));

    OfflineRenderer renderer;
    const auto brokenPreset = temp.folder.getChildFile ("broken.fx");
    // Cut off inside a tag, so this is not well-formed XML and the load has to fail in parsing.
    brokenPreset.replaceWithText ("<Morvel version=\"1\"><state");
    EXPECT_TRUE (renderer.loadPreset (brokenPreset).failed());
    EXPECT_TRUE (renderer.loadPreset (temp.folder.getChildFile ("none.fx")).failed());

    OfflineRenderer::Options options;
    options.seconds = 0.1;
    // The parent folder doesn't exist. The render must report that and leave no file behind.
    options.outFile = temp.folder.getChildFile ("no-such-folder").getChildFile ("out.wav");
    EXPECT_TRUE (renderer.render (options, {}).status.failed());
    EXPECT_FALSE (options.outFile.exists());

    // The bad path is cleared first, so that the block size of 0 is the only remaining reason to
    // fail.
    options.outFile = juce::File();
    options.blockSize = 0;
    EXPECT_TRUE (renderer.render (options, {}).status.failed());
}

TEST (OfflineRenderer, PatternsHoldTheirNotesForThreeQuartersOfTheRender)
{
    juce::MidiMessageSequence midi;

    ASSERT_TRUE (OfflineRenderer::makePattern ("chord12", 2.0, midi).wasOk());
    // Twelve notes with an on and an off each make 24 events; the last off falls at 0.75 * 2.0 =
    // 1.5 s.
    EXPECT_EQ (midi.getNumEvents(), 24);
    EXPECT_DOUBLE_EQ (midi.getEndTime(), 1.5);

    ASSERT_TRUE (OfflineRenderer::makePattern ("a440", 2.0, midi).wasOk());
    // The sequence still held the chord's 24 events, so a count of 2 also shows that makePattern
    // replaces the contents and does not add to them.
    ASSERT_EQ (midi.getNumEvents(), 2);
    EXPECT_EQ (midi.getEventPointer (0)->message.getNoteNumber(), 69);
}

//==============================================================================
// The instrument heard through the harness: pitch and release of a played note.

TEST (OfflineRenderer, Note69SoundsAt440Hz)
{
    OfflineRenderer renderer;
    OfflineRenderer::Options options;
    options.seconds = 2.0;

    juce::MidiMessageSequence midi;
    ASSERT_TRUE (OfflineRenderer::makePattern ("a440", options.seconds, midi).wasOk());

    juce::AudioBuffer<float> audio;
    const auto result = renderer.render (options, midi, &audio);
    ASSERT_TRUE (result.status.wasOk());
    // Without this, a silent render would go on to a meaningless search for a spectral peak.
    ASSERT_GT (result.peak, 0.01f);

    // A stretch of the held note after the attack.
    const auto start = (int) (0.25 * options.sampleRate);
    // Analyses 0.25 s to 1.25 s, which lies inside the hold because the note is released at 1.5 s.
    const auto frequency = strongestFrequency (audio.getReadPointer (0, start), (int) (1.0 * options.sampleRate),
                                               options.sampleRate);
    // Half a percent is 2.2 Hz, under 9 cents, so a neighbouring semitone (about 26 Hz away) can't
    // pass.
    EXPECT_NEAR (frequency, 440.0, 440.0 * 0.005);
}

TEST (OfflineRenderer, AReleasedNoteEnds)
{
    OfflineRenderer renderer;
    OfflineRenderer::Options options;
    options.seconds = 4.0;              // the note is released at 3 s

    juce::MidiMessageSequence midi;
    ASSERT_TRUE (OfflineRenderer::makePattern ("a440", options.seconds, midi).wasOk());

    juce::AudioBuffer<float> audio;
    const auto result = renderer.render (options, midi, &audio);
    ASSERT_TRUE (result.status.wasOk());

    const auto rate = options.sampleRate;
    // The last half second before the release must still sound; otherwise the silence checked
    // below could come from a note that had died early.
    EXPECT_GT (audio.getMagnitude ((int) (2.5 * rate), (int) (0.5 * rate)), 0.01f);

    // The default release is 300 ms: half a second after it the voice is silent.
    EXPECT_LT (audio.getMagnitude ((int) (3.8 * rate), (int) (0.2 * rate)), 1.0e-4f);
}

// The effects a preset restores rejoin the chain only when a message-thread timer finds their
// state applied. A render plays its blocks on the message thread, so one that started before that
// played the whole render without them, or with some of them, as the machine's load decided.
TEST (OfflineRenderer, APresetsEffectsPlayFromTheFirstBlockOfEveryRender)
{
    OfflineRenderer::Options options;
    options.seconds = 0.6;
    juce::MidiMessageSequence midi;
    ASSERT_TRUE (OfflineRenderer::makePattern ("arpeggio", options.seconds, midi).wasOk());

    // The reference: every effect of the chain in place, long before the render starts.
    juce::AudioBuffer<float> reference;
    {
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.loadPreset (presetWithEffects()).wasOk());
        // Also protects the wait below: none_of is true for an empty list, so a chain without
        // effects would pass at once and give a dry reference.
        ASSERT_EQ (chainEffects (renderer).size(), 2);
        const auto effects = chainEffects (renderer);
        ASSERT_TRUE (runMessageLoopUntil ([&effects]
        {
            return std::none_of (effects.begin(), effects.end(), [] (auto* e) { return e->isHeldOut(); });
        }, scaledForSanitizers (10000)));
        ASSERT_TRUE (renderer.render (options, midi, &reference).status.wasOk());
    }

    struct Case
    {
        const char* name;
        bool restoreJustFinished;   // as a chain restore leaves a slot: its hold lifted at the next timer tick
    };

    for (const auto& c : { Case { "rendered right after the load", false },
                           Case { "rendered right after a restore finished", true } })
    {
        SCOPED_TRACE (c.name);
        OfflineRenderer renderer;
        ASSERT_TRUE (renderer.loadPreset (presetWithEffects()).wasOk());

        // The message loop doesn't run between these calls and the render, so no timer tick can
        // lift the hold in between. The render itself has to wait for the effects.
        if (c.restoreJustFinished)
            for (auto* effect : chainEffects (renderer))
            {
                effect->beginRestore();
                effect->finishRestore();
            }

        juce::AudioBuffer<float> audio;
        ASSERT_TRUE (renderer.render (options, midi, &audio).status.wasOk());
        // Must match to the last bit, so an effect that joins even one block late shows up, and
        // the result gives the sample where the renders part.
        EXPECT_EQ (firstDifference (reference, audio), -1);
    }
}
