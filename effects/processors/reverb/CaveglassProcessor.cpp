/*
 * Runs a convolution reverb as a fixed chain: a copy of the input goes through the convolver, a
 * pre-delay ring, an equaliser and a compressor, and is then mixed with the dry signal. Long
 * blocks are cut into chunks of the prepared size, and input that is not finite or far too loud is
 * stopped before it reaches the chain. The impulse is kept by file name in a clip folder, so
 * saving, loading and sharing all resolve it through that folder or through the preset's asset
 * entry. The asset entry is guarded by one lock and the last load problem by another.
 */
#include "effects/processors/reverb/CaveglassProcessor.h"

#include "core/dsp/CircularRampCopy.h"
#include "effects/processors/reverb/ImpulseFiles.h"
#include "framework/state/ContentServices.h"
#include "framework/state/Notifications.h"

#include <cmath>

namespace
{
    constexpr float defaultMix = 0.85f;

    /** True when every sample of the channel is finite (a NaN or infinity makes the sum NaN). */
    bool isFinite (const float* x, int n) noexcept
    {
        // Multiplying by zero gives 0 for a finite sample and NaN for the others, and a NaN stays
        // in the sum to the end. This depends on strict floating-point rules; a fast-math build
        // could fold the product to 0.
        auto sum = 0.0f;

        for (int i = 0; i < n; ++i)
            sum += x[i] * 0.0f;

        return sum == 0.0f;
    }

    /** Zeroes every channel's samples. */
    void silence (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), n);
    }
}

//==============================================================================
CaveglassProcessor::CaveglassProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = reportedTypeId;

    // The order of these additions fixes the indices by which mixWet and applyPreDelay look up
    // their parameters.
    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setDefaultValue (defaultMix, true);
    mix->setValue (defaultMix);

    // "Push" and the four bands below are built on the members' own parameters, so turning them
    // acts directly on the inner compressor and equaliser, and nothing has to be copied in
    // processChunk.
    params.add (new MidiParam ("Push", compressor.params[CompressorProcessor::preGainIndex]));

    auto* preDelay = params.add (new MidiParam ("PreDelay", juce::NormalisableRange<float> (0.0f, 1.0f)));
    preDelay->setUnits ("ms");
    preDelay->setValueRange (0.0f, (float) maxPreDelayMs);
    preDelay->setRange (0.0f, (float) maxPreDelayMs);
    // Half of the control's travel is 15 ms, which leaves finer steps for short delays.
    preDelay->setSkewForCentre (15.0);
    preDelay->setPlainValue (0.0f);
    preDelay->setDefaultValue (0.0f, false);

    params.add (new MidiParam ("Hi", eq.params[MultiBandEQProcessor::hiIndex]));
    params.add (new MidiParam ("Mid Hi", eq.params[MultiBandEQProcessor::midHiIndex]));
    params.add (new MidiParam ("Mid", eq.params[MultiBandEQProcessor::midIndex]));
    params.add (new MidiParam ("Lo", eq.params[MultiBandEQProcessor::lowIndex]));

    auto* out = params.add (new MidiParam ("Out", &outNode.volume));
    out->setPlainValue (0.0f);
    out->setDefaultValue (0.0f, false);

    compressor.params[CompressorProcessor::thresholdIndex]->setPlainValue (-16.0f);
    compressor.params[CompressorProcessor::ratioIndex]->setValue (0.75f);
    compressor.params[CompressorProcessor::autoReleaseIndex]->setValue (1.0f);
    compressor.params[CompressorProcessor::softClipIndex]->setValue (1.0f);
    // The compressor's output gain has no control here; processChunk puts it back to 0 whenever it
    // has moved.
    compressor.params[CompressorProcessor::postGainIndex]->setPlainValue (0.0f);

    for (auto* p : { static_cast<InternalPlugin*> (this), static_cast<InternalPlugin*> (&eq),
                     static_cast<InternalPlugin*> (&compressor), static_cast<InternalPlugin*> (&convolver) })
        p->loadDefaultPresetOnPrepare = false;

    registerParameters();

    // The default preset brings its clip as its store asset; without it on disk the processor
    // starts with no response loaded (and asks the store for nothing).
    if (getFileForPreset (getName(), defaultPreset).existsAsFile())
        loadPresetByName (defaultPreset, false);
}

CaveglassProcessor::~CaveglassProcessor() = default;

//==============================================================================
int CaveglassProcessor::preDelaySamples (double milliseconds, double sampleRate) noexcept
{
    // Single precision as the parameter's value; a hair of rounding error is not a sample.
    const auto d = (float) (milliseconds * sampleRate / 1000.0);
    // Part of a sample counts as a whole one: 15 ms at 44.1 kHz is 661.5 and becomes 662. Taking
    // off 0.001 first keeps a result such as 441.0004 at 441.
    return juce::jmax (0, (int) std::ceil (d - 1.0e-3f));
}

void CaveglassProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // Never 0 once prepared: processInternal takes 0 as not prepared and also steps through the
    // block by this value.
    maxBlock = juce::jmax (1, maximumBlockSize);
    preparedRate = sampleRate;

    wetBuffer.setSize (2, maxBlock);
    wetBuffer.clear();

    convolver.prepareToPlay (sampleRate, maxBlock);
    compressor.prepareToPlay (sampleRate, maxBlock);
    eq.prepareToPlay (sampleRate, maxBlock);

    // Half a second, and always room for the longest delay plus a block.
    const auto ringLength = juce::jmax ((int) (sampleRate * ringSeconds),
                                        preDelaySamples (maxPreDelayMs, sampleRate) + maxBlock);
    preDelayRing.setSize (2, ringLength);
    preDelayRing.clear();
    preDelayWritePos = 0;

    // Only the convolver's latency is reported, read after it has been prepared. The pre-delay is
    // part of the sound and is not counted.
    setLatencySamples (convolver.getLatencySamples());
}

//==============================================================================
void CaveglassProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    // While the flag raised by processChunk is up, blocks are silenced here and none of the
    // members run.
    if (isFeedbackDetected())
    {
        silence (buffer, 0, buffer.getNumSamples());
        return;
    }

    for (int start = 0; start < buffer.getNumSamples(); start += maxBlock)
    {
        // The chunk refers to the caller's memory, so what processChunk writes lands in the buffer
        // directly.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(),
                                        start, juce::jmin (maxBlock, buffer.getNumSamples() - start));
        processChunk (chunk, midi);
    }
}

void CaveglassProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();

    // A block that is not a number anywhere would stay in the members' filters and the
    // convolution for good: it leaves silent and never reaches them.
    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        // This test has to come before the peak test, because comparisons with NaN are false and
        // the peak test would let one pass.
        if (! isFinite (buffer.getReadPointer (c), n))
        {
            buffer.clear();
            return;
        }

        // Unlike a block that is not finite, which costs only itself, a peak above the limit
        // raises a flag that silences later blocks too.
        if (buffer.getMagnitude (c, 0, n) > feedbackPeak)
        {
            setFeedbackDetected (true);
            silence (buffer, 0, n);
            return;
        }
    }

    // A view of the first n samples of wetBuffer; the members work on it in place, so each stage
    // finds the result of the one before.
    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, 0, n);
    loadWet (buffer, n);

    convolver.processBlock (wet, midi);
    applyPreDelay (n);
    eq.processBlock (wet, midi);

    // Written only when it has moved, so the parameter is not set again for every block.
    if (auto* postGain = compressor.params[CompressorProcessor::postGainIndex]; postGain->getPlainValue() != 0.0f)
        postGain->setPlainValue (0.0f);

    compressor.processBlock (wet, midi);
    mixWet (buffer, n);

    // One NaN sample makes the RMS NaN, so a single test covers all of channel 0; if it fails,
    // every channel is cleared.
    if (std::isnan (buffer.getRMSLevel (0, 0, n)))
        buffer.clear();
}

void CaveglassProcessor::loadWet (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    wetBuffer.copyFrom (0, 0, buffer, 0, 0, n);

    // A one-channel input feeds the left side only. The right side must be cleared, or it would
    // still hold the previous block.
    if (buffer.getNumChannels() > 1)
        wetBuffer.copyFrom (1, 0, buffer, 1, 0, n);
    else
        wetBuffer.clear (1, 0, n);
}

void CaveglassProcessor::applyPreDelay (int n) noexcept
{
    const auto ringLength = preDelayRing.getNumSamples();
    const auto delay = preDelaySamples (params[preDelayIndex]->getPlainValue(), preparedRate);

    juce::AudioBuffer<float> wet (wetBuffer.getArrayOfWritePointers(), 2, 0, n);
    // The ring is written before it is read, so a delay shorter than the block finds its samples.
    // It is also written at a delay of zero, so that a delay turned up later has past input to
    // read.
    writeCircularWithRamp (preDelayRing, preDelayWritePos, wet, 1.0f, 1.0f);

    if (delay > 0)
        readCircularWithRamp (wet, preDelayRing, (preDelayWritePos - delay + ringLength) % ringLength, 1.0f, 1.0f);

    preDelayWritePos = (preDelayWritePos + n) % ringLength;
}

void CaveglassProcessor::mixWet (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto m = params[mixIndex]->getNormalisedValue();
    // While a state is being loaded or saved the wet part is muted, but the dry part keeps its
    // gain of 1 - m. At a mix of 0.85 that leaves the input at 0.15.
    const auto w = isLoadingOrSaving() ? 0.0f : m;
    // Read once before the loop, since writing to the first channel takes the mark off the buffer.
    const auto cleared = buffer.hasBeenCleared();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // Channels beyond the second take the right wet signal.
        const auto source = juce::jmin (c, 1);

        if (cleared)
        {
            buffer.copyFrom (c, 0, wetBuffer.getReadPointer (source), n, w);
        }
        else
        {
            buffer.applyGain (c, 0, n, 1.0f - m);
            buffer.addFrom (c, 0, wetBuffer, source, 0, n, w);
        }
    }
}

//==============================================================================
juce::AudioProcessorEditor* CaveglassProcessor::createEditor()
{
    seedEditorColourScheme (juce::Colour (0xff202530).withBrightness (0.1f));
    auto* editor = InternalPlugin::createEditor();

    if (auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr)
    {
        constrainer->setMaximumSize (10000, 10000);
        // A ratio of 0 lifts the fixed proportions, so width and height can be changed separately.
        constrainer->setFixedAspectRatio (0.0);
    }

    return editor;
}

//==============================================================================
bool CaveglassProcessor::loadImpulseFromPath (const juce::String& path)
{
    // juce::File expects an absolute path, so others are turned away before one is built.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // A state names its impulse in the clip folder only: a file from elsewhere is kept there.
    const juce::File picked (path);
    const auto kept = ImpulseFiles::keepInClipFolder (picked);

    if (kept == juce::File() && ImpulseFiles::isLoadableUserFile (picked))
        showNotification ("The impulse file could not be kept with the clips: a saved state will not find it");

    // If no copy could be kept, the picked file is still loaded and can be heard for now; the
    // notice above concerns only later loads of a saved state.
    return convolver.loadImpulse (kept != juce::File() ? kept : picked);
}

juce::File CaveglassProcessor::getAssetImpulseFile()
{
    juce::String link;

    {
        // The lock covers only the copying of the link; the file name is resolved after it is
        // released.
        const juce::ScopedLock sl (presetLock);
        const auto asset = metaTree.getChildWithName ("asset");
        link = asset.getProperty ("download_link").toString();

        if (link.isEmpty())
            link = asset.getProperty ("audio_link").toString();
    }

    if (link.isEmpty())
        return {};

    // Downloads of the pack land in the clip folder under the link's file name, and only there.
    return ImpulseFiles::resolveStoredName (juce::URL (link).getFileName());
}

void CaveglassProcessor::saveExtraState (juce::ValueTree tree)
{
    // The impulse by its name in the clip folder.
    if (const auto path = convolver.getImpulsePath(); path.isNotEmpty() && juce::File (path).existsAsFile())
        tree.setProperty ("convFile", juce::File (path).getFileName(), nullptr);

    eq.addStateTo (tree);
}

void CaveglassProcessor::loadExtraState (juce::ValueTree tree)
{
    auto impulse = getAssetImpulseFile();

    // A file the user loaded by hand comes back from the clip folder, where it was kept.
    const auto storedName = tree.getProperty ("convFile").toString();

    // The preset's asset has precedence; the stored name is tried only when the asset gives no
    // file on disk.
    if (! impulse.existsAsFile())
        impulse = ImpulseFiles::resolveStoredName (storedName);

    convolver.reset();
    // An empty message clears the problem of an earlier load without showing a notice.
    reportMissingImpulse ({});

    if (impulse.existsAsFile())
    {
        if (! convolver.loadImpulse (impulse))
            reportMissingImpulse ("The impulse file \"" + impulse.getFileName() + "\" cannot be read");
    }
    else if (storedName.isNotEmpty())
    {
        reportMissingImpulse ("The impulse file \"" + ImpulseFiles::storedFileName (storedName)
                              + "\" is not in the clip folder " + ImpulseFiles::getClipFolder().getFullPathName());
    }

    // A state without the equaliser's child leaves its present settings alone.
    if (tree.getChildWithName (eq.getStateTreeType()).isValid())
        eq.loadStateWithFade (tree);

    {
        const juce::ScopedLock sl (presetLock);
        metaTree.getOrCreateChildWithName ("asset", nullptr);
    }

    sendChangeMessage();
}

void CaveglassProcessor::reportMissingImpulse (const juce::String& message)
{
    {
        // The lock ends before the notice is shown, so a display that asks for getImpulseProblem
        // in response does not have to wait for it.
        const juce::ScopedLock sl (impulseProblemLock);
        impulseProblem = message;
    }

    if (message.isNotEmpty())
        showNotification (message);
}

juce::String CaveglassProcessor::getImpulseProblem() const
{
    const juce::ScopedLock sl (impulseProblemLock);
    return impulseProblem;
}

//==============================================================================
void CaveglassProcessor::prepareForSharing (bool)
{
    const juce::File impulse (convolver.getImpulsePath());

    if (convolver.getImpulsePath().isEmpty() || ! impulse.existsAsFile())
        return;

    // The upload runs without presetLock; the lock is taken only once a valid reply is written
    // into the preset. An invalid reply leaves the asset as it was.
    if (const auto reply = getWebClient().uploadAudio (impulse, ImpulseFiles::packName, true); reply.isValid())
        applyUploadedAsset (reply);
}

void CaveglassProcessor::applyUploadedAsset (const juce::ValueTree& info)
{
    {
        const juce::ScopedLock sl (presetLock);
        // The uploaded clip becomes the preset's asset, whatever the preset named before.
        auto asset = metaTree.getOrCreateChildWithName ("asset", nullptr);

        // Properties of the same name are replaced and others stay. getAssetImpulseFile looks for
        // its link among them at the next load.
        for (int i = 0; i < info.getNumProperties(); ++i)
            asset.setProperty (info.getPropertyName (i), info.getProperty (info.getPropertyName (i)), nullptr);
    }

    sendChangeMessage();
}
