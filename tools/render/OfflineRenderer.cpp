/*
 * Runs an audio processor without a host or sound device and reports its peak, its timing and, on
 * request, its samples or a WAV file. A caller gets notes from makePattern or readMidiFile, may
 * load a preset, and calls render, which prepares the processor, feeds it block by block and
 * releases it. Note times stay in seconds until collectBlockMidi turns them into sample offsets.
 * Loads and restored effects finish through the message loop, so prepare and loadPreset run that
 * loop before they return. The block loop itself does not run it, so such work has to be done
 * before rendering starts.
 */
#include "tools/render/OfflineRenderer.h"

#include "dsp/WavetableManager.h"
#include "framework/chain/EffectsHost.h"
#include "framework/chain/PluginEffect.h"
#include "framework/processor/InternalPlugin.h"
#include "support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

// JUCE's standard plugin entry point, defined by the plugin that is linked in. It returns a new
// processor that the caller owns; the constructor hands it straight to the processor member.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    // Times are in seconds. The sequence keeps its events sorted by time, so overlapping notes can
    // be added in any order.
    void addNote (juce::MidiMessageSequence& out, int note, double start, double end)
    {
        out.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), start);
        out.addEvent (juce::MidiMessage::noteOff (1, note), end);
    }

    /** Whether an effect of the chain still sits out after a restore or change: a message-thread
        timer lets it rejoin once its state has been applied. Message thread.
    */
    bool isAnyEffectHeldOut (InternalPlugin& plugin)
    {
        auto* host = plugin.getEffectsHost();

        if (host == nullptr)
            return false;

        // Slots without an effect or without an instance do not count, so an empty slot cannot
        // keep waitForBackgroundWork waiting.
        for (int i = 0; i < host->getNumSlots(); ++i)
            if (auto* effect = host->getEffect (i); effect != nullptr && effect->hasInstance() && effect->isHeldOut())
                return true;

        return false;
    }
}

//==============================================================================
/** The WAV file a render writes: a temporary file beside the target that replaces the target
    only when the whole render was written, so a failed render leaves no half-written file.
*/
class OfflineRenderer::WavSink
{
public:
    // A constructor has no result to return, so failure shows as a null writer. Callers must check
    // isOpen before write, which uses the writer unchecked.
    WavSink (const juce::File& target, double sampleRate, int numChannels)
        : temporary (target, juce::TemporaryFile::useHiddenFile)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (stream->failedToOpen())
            return;

        juce::WavAudioFormat wav;
        // JUCE writes 32-bit WAV as floating point, so peaks above full scale are kept, not
        // clipped. On failure the call returns null and leaves the stream with the caller, which
        // is why the unique_ptr gives it up only afterwards.
        writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

        if (writer != nullptr)
            stream.release();   // the writer owns it now
    }

    bool isOpen() const noexcept                     { return writer != nullptr; }

    bool write (const juce::AudioBuffer<float>& block)
    {
        return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
    }

    // The writer has to go first: the file must be complete and closed before it can replace the
    // target. That also makes this the last call, since write needs the writer.
    bool commit()
    {
        writer.reset();     // flushes and closes the file
        return temporary.overwriteTargetFileWithTemporary();
    }

private:
    // Declared before the writer so that it is destroyed after it. When a render is abandoned, the
    // file is thus closed first and then deleted by TemporaryFile.
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

//==============================================================================
double OfflineRenderer::Result::realTimeFactor() const
{
    // Seconds of audio made per second of work: 4 s rendered in 0.5 s gives 8. A render too short
    // to time gives 0 instead of a division by zero.
    return renderSeconds > 0.0 ? audioSeconds / renderSeconds : 0.0;
}

// The inverse ratio: the same 4 s in 0.5 s gives 0.125, an eighth of one core.
double OfflineRenderer::Result::shareOfOneCore() const
{
    return audioSeconds > 0.0 ? renderSeconds / audioSeconds : 0.0;
}

//==============================================================================
OfflineRenderer::OfflineRenderer()
    : processor (createPluginFilter())
{
    // A render plays exactly what it is given: the default preset is not loaded on prepare.
    if (auto* plugin = getInternalPlugin())
        plugin->loadDefaultPresetOnPrepare = false;
}

OfflineRenderer::~OfflineRenderer()
{
    // renderPrepared leaves the processor prepared, so its resources are released here before it
    // is destroyed.
    processor->releaseResources();
    processor.reset();
}

// Null when the entry point made some other kind of processor. Such a processor can still be
// rendered: waitForBackgroundWork then has nothing to wait for, and only loadPreset refuses.
InternalPlugin* OfflineRenderer::getInternalPlugin() const noexcept
{
    return dynamic_cast<InternalPlugin*> (processor.get());
}

//==============================================================================
juce::StringArray OfflineRenderer::getPatternNames()
{
    // Must be kept in step with the branches of makePattern, which quotes this list when it meets
    // an unknown name.
    return { "none", "a440", "chord12", "arpeggio" };
}

// Held patterns sound for the first three quarters of the time and leave the rest for the release.
// The sequence is cleared first, so it is empty for "none" and for an unknown name.
juce::Result OfflineRenderer::makePattern (const juce::String& name, double seconds, juce::MidiMessageSequence& out)
{
    out.clear();
    const auto held = seconds * 0.75;

    if (name == "none")
        return juce::Result::ok();

    if (name == "a440")
    {
        addNote (out, 69, 0.0, held);
    }
    else if (name == "chord12")
    {
        for (auto note : { 36, 43, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76 })
            addNote (out, note, 0.0, held);
    }
    else if (name == "arpeggio")
    {
        static constexpr int steps[] = { 48, 52, 55, 59, 60, 64, 67, 71, 72, 71, 67, 64, 60, 59, 55, 52 };
        const auto eighth = 0.25;

        // One note starts every 0.25 s and sounds for 0.2 s, leaving a small gap. In 4 s that
        // makes 16 notes, exactly one pass through the steps; longer patterns start over through i
        // % 16.
        for (int i = 0; i * eighth < seconds; ++i)
            addNote (out, steps[i % 16], i * eighth, i * eighth + eighth * 0.8);
    }
    else
    {
        return juce::Result::fail ("unknown pattern \"" + name + "\" (patterns: "
                                   + getPatternNames().joinIntoString (", ") + ")");
    }

    out.updateMatchedPairs();
    return juce::Result::ok();
}

juce::Result OfflineRenderer::readMidiFile (const juce::File& file, juce::MidiMessageSequence& out)
{
    out.clear();
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot open MIDI file " + file.getFullPathName());

    juce::MidiFile midiFile;

    if (! midiFile.readFrom (stream, true))
        return juce::Result::fail (file.getFullPathName() + " is not a readable MIDI file");

    // Must happen before the tracks are merged, while the file's tempo events and tick resolution
    // are at hand. At 480 ticks per quarter note and 120 bpm, tick 960 becomes 1.0 s.
    midiFile.convertTimestampTicksToSeconds();

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        out.addSequence (*midiFile.getTrack (t), 0.0);

    out.updateMatchedPairs();
    return juce::Result::ok();
}

//==============================================================================
juce::Result OfflineRenderer::loadPreset (const juce::File& presetFile)
{
    auto* plugin = getInternalPlugin();

    if (plugin == nullptr)
        return juce::Result::fail ("the processor takes no presets");

    if (! presetFile.existsAsFile())
        return juce::Result::fail ("no preset file " + presetFile.getFullPathName());

    juce::String error;
    // Parsed before the plugin is touched, so an unreadable file leaves its current state in
    // place. An invalid tree without an error text is reported as "not a preset".
    const auto tree = InternalPlugin::loadPresetXml (presetFile, &error);

    if (! tree.isValid())
        return juce::Result::fail (presetFile.getFullPathName() + ": " + (error.isNotEmpty() ? error : "not a preset"));

    plugin->restoreMetaFromChunk (tree);
    plugin->LoadStateNode (tree, false);

    if (! waitForBackgroundWork())
        return juce::Result::fail ("the preset did not finish loading");

    // Read only after the wait, because the load may still be running when LoadStateNode returns.
    if (const auto stateError = plugin->getLastStateError(); stateError.isNotEmpty())
        return juce::Result::fail (presetFile.getFullPathName() + ": " + stateError);

    return juce::Result::ok();
}

bool OfflineRenderer::waitForBackgroundWork (int timeoutMs)
{
    // The processor has its wavetables once prepared; what remains is a load (its settings after
    // the first prepare, a state or a preset), during which it plays nothing and drops its MIDI,
    // and the effects it restored, which rejoin the chain only when a message-thread timer finds
    // their state applied. The blocks render on this thread, so an effect still held out when
    // they start would stay out for the whole render, or not, as the machine's load decides.
    auto* plugin = getInternalPlugin();

    // The effects are looked at only once the load is over. False means that the time ran out.
    return runMessageLoopUntil ([plugin]
    {
        return plugin == nullptr || (! plugin->isLoading() && ! isAnyEffectHeldOut (*plugin));
    }, timeoutMs);
}

//==============================================================================
juce::Result OfflineRenderer::prepare (const Options& options)
{
    // Rejects bad values before they reach the processor.
    if (const auto checked = checkOptions (options); checked.failed())
        return checked;

    // The processor learns of offline mode, rate and block size before prepareToPlay, so code that
    // queries them while preparing sees the new values.
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor->prepareToPlay (options.sampleRate, options.blockSize);

    if (! waitForBackgroundWork())
        return juce::Result::fail ("the processor's background work did not finish");

    return juce::Result::ok();
}

// Gathers one block's events. The caller keeps nextEvent between blocks, so the sequence is walked
// once and must be sorted by time. At 48000 Hz an event at 0.25 s is sample 12000; in the
// 512-sample block that starts at 11776 it gets offset 224.
void OfflineRenderer::collectBlockMidi (const juce::MidiMessageSequence& midi, int& nextEvent, juce::int64 blockStart,
                                        int numSamples, double sampleRate, juce::MidiBuffer& out, int& noteOns)
{
    out.clear();

    for (; nextEvent < midi.getNumEvents(); ++nextEvent)
    {
        const auto& message = midi.getEventPointer (nextEvent)->message;
        const auto sample = (juce::int64) std::llround (message.getTimeStamp() * sampleRate);

        // Leaves nextEvent on this event, so the next block starts with it.
        if (sample >= blockStart + numSamples)
            break;

        // Meta events such as tempo or track names come along from MIDI files and are not meant
        // for a processor.
        if (message.isMetaEvent())
            continue;

        // An event with a negative time would get a negative offset; it is moved to the start of
        // the block.
        out.addEvent (message, (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, sample - blockStart));
        noteOns += message.isNoteOn() ? 1 : 0;
    }
}

juce::Result OfflineRenderer::checkOptions (const Options& options)
{
    // The negated test on seconds also refuses NaN. The upper limits keep the sample count within
    // an int, which renderPrepared relies on for its casts: 3600 s at 384000 Hz is 1,382,400,000
    // samples.
    if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0 || options.blockSize < 1
        || options.blockSize > 65536 || ! (options.seconds > 0.0) || options.seconds > 3600.0)
        return juce::Result::fail ("rate 8000..384000 Hz, block 1..65536 samples and 0..3600 s are needed");

    return juce::Result::ok();
}

OfflineRenderer::Result OfflineRenderer::render (const Options& options, const juce::MidiMessageSequence& midi,
                                                 juce::AudioBuffer<float>* output)
{
    if (const auto prepared = prepare (options); prepared.failed())
    {
        Result result;
        result.status = prepared;
        return result;
    }

    auto result = renderPrepared (options, midi, output);
    // Runs whether or not the render succeeded; the next render prepares again.
    processor->releaseResources();
    return result;
}

// Expects a processor already prepared with the same rate and block size, and leaves it prepared.
OfflineRenderer::Result OfflineRenderer::renderPrepared (const Options& options, const juce::MidiMessageSequence& midi,
                                                         juce::AudioBuffer<float>* output)
{
    Result result;
    result.status = checkOptions (options);

    if (result.status.failed())
        return result;

    // processBlock reads its input and writes its output in the same buffer, so the buffer needs
    // the larger of the two counts.
    const auto numChannels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    const auto numOutputs = processor->getTotalNumOutputChannels();
    const auto total = (juce::int64) std::llround (options.seconds * options.sampleRate);

    std::unique_ptr<WavSink> sink;

    // Opened before the first block, so an unwritable path fails before any time is spent
    // rendering.
    if (options.outFile != juce::File())
    {
        sink = std::make_unique<WavSink> (options.outFile, options.sampleRate, numOutputs);

        if (! sink->isOpen())
        {
            result.status = juce::Result::fail ("cannot write " + options.outFile.getFullPathName());
            return result;
        }
    }

    if (output != nullptr)
        output->setSize (numOutputs, (int) total);

    juce::AudioBuffer<float> buffer (numChannels, options.blockSize);
    juce::MidiBuffer blockMidi;
    blockMidi.ensureSize (4096);
    int nextEvent = 0;
    juce::int64 ticks = 0;

    for (juce::int64 start = 0; start < total; start += options.blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const auto n = (int) juce::jmin ((juce::int64) options.blockSize, total - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);

        // Zeros written, not JUCE's "cleared" flag: the processor sees a block as a host gives it.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::clear (block.getWritePointer (c), n);

        collectBlockMidi (midi, nextEvent, start, n, options.sampleRate, blockMidi, result.noteOnsSent);

        // Only the lock and processBlock are timed; clearing, MIDI collection and file writing
        // stay out of renderSeconds.
        const auto before = juce::Time::getHighResolutionTicks();
        {
            // As hosts call it: under the processing lock, which voice rebuilding holds.
            const juce::ScopedLock processingLock (processor->getCallbackLock());
            processor->processBlock (block, blockMidi);
        }
        ticks += juce::Time::getHighResolutionTicks() - before;

        // A view of the same memory limited to the output channels, so extra input channels affect
        // neither the peak nor the file.
        juce::AudioBuffer<float> outputs (block.getArrayOfWritePointers(), numOutputs, n);
        result.peak = juce::jmax (result.peak, outputs.getMagnitude (0, n));

        if (output != nullptr)
            for (int c = 0; c < numOutputs; ++c)
                output->copyFrom (c, (int) start, outputs, c, 0, n);

        // Returning here destroys the sink without a commit, which leaves an existing target file
        // untouched.
        if (sink != nullptr && ! sink->write (outputs))
        {
            result.status = juce::Result::fail ("writing " + options.outFile.getFullPathName() + " failed");
            return result;
        }

        ++result.numBlocks;
    }

    result.numSamples = total;
    result.audioSeconds = (double) total / options.sampleRate;
    result.renderSeconds = juce::Time::highResolutionTicksToSeconds (ticks);

    // A failed commit changes only the status; the peak and timings still describe the finished
    // render.
    if (sink != nullptr && ! sink->commit())
        result.status = juce::Result::fail ("cannot replace " + options.outFile.getFullPathName());

    return result;
}
