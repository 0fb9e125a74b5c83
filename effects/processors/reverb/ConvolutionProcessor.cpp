/*
 * Decodes impulse files outside the audio callback and convolves the buffer with them in place. A
 * load checks the file, reads it, posts the samples to the mailbox and only then records the path;
 * the next processInternal call hands the samples to the engine. Saving writes that path, and a
 * prepare at a new rate loads from it again. Stored names and finished downloads pass through
 * ImpulseFiles before they reach the same load. prepareToProcess has to come first, because
 * processInternal leaves the buffer untouched while maxBlock is 0.
 */
#include "effects/processors/reverb/ConvolutionProcessor.h"

#include "effects/processors/reverb/ImpulseFiles.h"
#include "framework/state/ContentServices.h"
#include "framework/state/MySharedData.h"

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
ConvolutionProcessor::ConvolutionProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    params.add (new MidiParam ("Mix", &mixParam));
    registerParameters();

    loadDefaultPresetOnPrepare = false;
    convolution.reset();
}

ConvolutionProcessor::~ConvolutionProcessor() = default;

//==============================================================================
int ConvolutionProcessor::getMaxImpulseSamples() const
{
    const auto sharedRate = sharedData != nullptr ? sharedData->getSampleRate() : 0.0;
    const auto rate = sharedRate > 0.0 ? sharedRate : 44100.0;
    return (int) (rate * maxImpulseSeconds);
}

std::unique_ptr<ConvolutionProcessor::PendingImpulse> ConvolutionProcessor::readImpulse (const juce::File& file, int maxSamples)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return {};

    // One response serves both channels: the file's first channel.
    const auto length = (int) juce::jmin ((juce::int64) maxSamples, reader->lengthInSamples);
    auto impulse = std::make_unique<PendingImpulse>();
    // The minimum is taken in 64 bits before the cast, so a file with more samples than an int can
    // hold is cut to maxSamples instead of overflowing.
    impulse->samples.setSize (1, length);
    impulse->sampleRate = reader->sampleRate;

    if (! reader->read (&impulse->samples, 0, length, 0, true, false))
        return {};

    return impulse;
}

bool ConvolutionProcessor::loadImpulse (const juce::File& file)
{
    if (! ImpulseFiles::isLoadableUserFile (file))
        return false;

    auto impulse = readImpulse (file, getMaxImpulseSamples());

    if (impulse == nullptr)
        return false;

    pendingImpulses.send (std::move (impulse));

    const juce::ScopedLock sl (pathLock);
    impulsePath = file.getFullPathName();
    return true;
}

void ConvolutionProcessor::loadStoredImpulse (const juce::String& storedName, const juce::String& presetName)
{
    const auto name = ImpulseFiles::storedFileName (storedName);

    if (name.isEmpty())
        return;

    auto candidate = ImpulseFiles::resolveStoredName (name);

    // A stored name without an audio extension resolves to an empty File, which does not exist, so
    // it too falls through to the preset's clip: "Tobrin Underpass" is looked up as
    // "Tobrin_Underpass.wav".
    if (! candidate.existsAsFile())
        candidate = ImpulseFiles::resolveStoredName (presetName.replaceCharacter (' ', '_') + ".wav");

    if (candidate.existsAsFile())
    {
        loadImpulse (candidate);
        return;
    }

    // Neither is here: the store has the preset's clip.
    if (name.upToLastOccurrenceOf (".", false, false).isNotEmpty())
        getWebClient().downloadClipFile (presetName, ImpulseFiles::packName);
}

bool ConvolutionProcessor::loadDownloadedClips (const juce::Array<DownloadedClip>& replies)
{
    // The arrival time is part of the key, so a clip downloaded again to the same URL counts as a
    // new reply.
    const auto keyOf = [] (const DownloadedClip& r) { return r.url + "@" + juce::String (r.timeMs); };

    // Forget replies the web client has dropped, so the list stays as short as its cache.
    juce::StringArray stillCached;

    for (const auto& r : replies)
        if (handledDownloads.contains (keyOf (r)))
            stillCached.add (keyOf (r));

    handledDownloads.swapWith (stillCached);

    auto loaded = false;

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (! reply.url.startsWith ("file") || handledDownloads.contains (keyOf (reply)))
            continue;

        const juce::File file (reply.path);

        // Stopping before the key is added leaves this reply unhandled, so a later call that still
        // receives it tries again.
        if (! file.existsAsFile())
            break;

        // Marked before the load, so a clip that fails or lies outside the folder is not tried
        // twice; the scan then goes on to the next older one.
        handledDownloads.add (keyOf (reply));

        // Older downloads are superseded by the newest one.
        if (! loaded && ImpulseFiles::resolveStoredName (file.getFileName()) == file)
            loaded = loadImpulse (file);
    }

    return loaded;
}

juce::String ConvolutionProcessor::getImpulsePath() const
{
    const juce::ScopedLock sl (pathLock);
    return impulsePath;
}

void ConvolutionProcessor::reset()
{
    resetRequested.store (true, std::memory_order_release);

    const juce::ScopedLock sl (pathLock);
    impulsePath.clear();
}

//==============================================================================
void ConvolutionProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    maxBlock = juce::jmax (1, maximumBlockSize);
    convolution.prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
    setLatencySamples (convolution.getLatency());

    const auto truncatedRate = (int) sampleRate;

    if (truncatedRate == preparedSampleRate)
        return;

    // The length limit follows the rate: read the file again.
    preparedSampleRate = truncatedRate;

    // preparedSampleRate starts at 0, so the first prepare also rereads a file loaded before it.
    // If the file has gone since, the load fails and the response and path stay.
    if (const auto path = getImpulsePath(); path.isNotEmpty())
        loadImpulse (juce::File (path));
}

void ConvolutionProcessor::takePendingImpulse() noexcept
{
    // The exchange reads and clears the request in one step, so a reset asked for while this one
    // runs is kept for the next block.
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        convolution.reset();

    // The engine's own loader thread builds the new engine from the samples; the handover
    // itself moves the buffer without allocating, and the emptied item is retired.
    if (auto impulse = pendingImpulses.take())
        convolution.loadImpulseResponse (std::move (impulse->samples), impulse->sampleRate,
                                         juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::yes,
                                         juce::dsp::Convolution::Normalise::yes);
}

void ConvolutionProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (maxBlock == 0)
        return;

    takePendingImpulse();

    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels == 0)
        return;

    // With maxBlock 512, a buffer of 1200 samples runs as 512, 512 and 176, so the engine gets no
    // block longer than it was prepared for.
    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    engineImpulseLength.store (convolution.getCurrentIRSize(), std::memory_order_relaxed);
}

//==============================================================================
void ConvolutionProcessor::saveExtraState (juce::ValueTree tree)
{
    // A file deleted since its load is left out of the state. The full path is written, but
    // loading keeps only its last part, so the clip folder must hold a file of that name to bring
    // it back.
    if (const auto path = getImpulsePath(); path.isNotEmpty() && juce::File (path).existsAsFile())
        tree.setProperty ("file", path, nullptr);
}

void ConvolutionProcessor::loadExtraState (juce::ValueTree tree)
{
    auto presetName = tree.getProperty ("preset_name").toString();

    if (presetName.isEmpty())
        presetName = tree.getProperty ("presetName").toString();

    // A state without "file" gives an empty name, which loads nothing and does not try the
    // preset's own clip either.
    loadStoredImpulse (tree.getProperty ("file").toString(), presetName);
}
