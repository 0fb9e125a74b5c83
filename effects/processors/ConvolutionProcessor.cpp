/*
 * Convolves up to two channels with a mono impulse response read from an audio file. loadImpulse
 * decodes the file on the calling thread and queues the samples in pendingImpulses;
 * processInternal collects them at the start of a block and hands them to the engine. A reset
 * travels the same way, as an atomic flag. impulsePath, guarded by pathLock, remembers the loaded
 * file so that it can be saved with the state and read again when the sample rate changes.
 */
#include "effects/processors/ConvolutionProcessor.h"

#include "effects/processors/ImpulseFiles.h"
#include "framework/state/MySharedData.h"
#include "online/API_Adaptor.h"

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
    // Without shared data, or before it has a rate, 44100 stands in so the limit never becomes
    // zero for lack of a rate.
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
    impulse->samples.setSize (1, length);
    impulse->sampleRate = reader->sampleRate;

    // A failed read discards the partly filled buffer; callers see the same null as for an
    // unreadable file.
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

    // Queued only after a complete read, so a file that fails to load leaves both the queue and
    // the remembered path as they were.
    pendingImpulses.send (std::move (impulse));

    // The lock covers just the path assignment; the slow file reading above happens outside it.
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

    // The second guess derives from the preset: "Big Hall" looks for "Big_Hall.wav".
    if (! candidate.existsAsFile())
        candidate = ImpulseFiles::resolveStoredName (presetName.replaceCharacter (' ', '_') + ".wav");

    if (candidate.existsAsFile())
    {
        loadImpulse (candidate);
        return;
    }

    // Reached only when neither name exists locally. The File object serves to split the name, so
    // a download is requested only if something remains without the extension.
    if (juce::File::createFileWithoutCheckingPath ("/" + name).getFileNameWithoutExtension().isNotEmpty())
        getWebClient().downloadClipFile (presetName, ImpulseFiles::packName);
}

juce::String ConvolutionProcessor::getImpulsePath() const
{
    const juce::ScopedLock sl (pathLock);
    return impulsePath;
}

void ConvolutionProcessor::reset()
{
    // The engine is left to processInternal, which acts on the flag at its next block; the path is
    // cleared at once, so a state saved from now on names no file.
    resetRequested.store (true, std::memory_order_release);

    const juce::ScopedLock sl (pathLock);
    impulsePath.clear();
}

//==============================================================================
void ConvolutionProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // At least 1, because processInternal advances by this amount and treats 0 as not yet
    // prepared.
    maxBlock = juce::jmax (1, maximumBlockSize);
    convolution.prepare ({ sampleRate, (juce::uint32) maxBlock, 2 });
    setLatencySamples (convolution.getLatency());

    const auto truncatedRate = (int) sampleRate;

    // Rates are compared as whole numbers, so preparing again at the same rate refreshes the
    // engine and latency without rereading the file.
    if (truncatedRate == preparedSampleRate)
        return;

    // The length limit follows the rate: read the file again.
    preparedSampleRate = truncatedRate;

    if (const auto path = getImpulsePath(); path.isNotEmpty())
        loadImpulse (juce::File (path));
}

void ConvolutionProcessor::takePendingImpulse() noexcept
{
    // The reset comes before the queue is checked, so an impulse loaded after a reset request is
    // not affected by it. The exchange clears the flag as it reads it, so each request is served
    // once.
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

    // Done before the channel check, so a block without channels still picks up a waiting reset or
    // impulse.
    takePendingImpulse();

    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels == 0)
        return;

    // The engine was prepared for maxBlock samples, so longer buffers are split: 1200 samples with
    // a maxBlock of 512 run as 512, 512 and 176. Channels beyond the second stay untouched.
    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        const auto n = juce::jmin (maxBlock, buffer.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // Published atomically so other threads can read the length without touching the engine.
    engineImpulseLength.store (convolution.getCurrentIRSize(), std::memory_order_relaxed);
}

//==============================================================================
void ConvolutionProcessor::saveExtraState (juce::ValueTree tree)
{
    // A file that has since been deleted or moved is not written to the state.
    if (const auto path = getImpulsePath(); path.isNotEmpty() && juce::File (path).existsAsFile())
        tree.setProperty ("file", path, nullptr);
}

void ConvolutionProcessor::loadExtraState (juce::ValueTree tree)
{
    // Either spelling of the property is accepted, with "preset_name" taking precedence. A missing
    // property reads as an empty string, and an empty file name makes loadStoredImpulse return
    // without loading, whatever the preset name.
    auto presetName = tree.getProperty ("preset_name").toString();

    if (presetName.isEmpty())
        presetName = tree.getProperty ("presetName").toString();

    loadStoredImpulse (tree.getProperty ("file").toString(), presetName);
}
