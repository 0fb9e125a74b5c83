/*
 * Distorts a two-channel copy of each block in stages that share the member buffer work:
 * applyFatten saturates it in place, addHarmonics adds the shapers' output to it, then the
 * high-pass, EQ and compressor run over it before it is copied back. Drive and Post Gain are not
 * applied in these stages; their parameters are tied to the volumes of inNode and outNode. The
 * amounts are read once per chunk and ramped per sample. prepareToProcess must come first, since
 * it sizes the buffers and sets the ramp lengths.
 */
#include "effects/processors/distortion/OverdriveProcessor.h"

#include "framework/processor/ProcessorPanels.h"

#include "core/dsp/BlockChunks.h"
#include "effects/processors/common/EmbeddedState.h"

namespace
{
    constexpr double dcCutoffHz = 5.0;
    constexpr double amountRampSeconds = 0.005;
    constexpr float maxFatten = 12.0f;

    MidiParam* makeAmount (const juce::String& name)
    {
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f));
        p->setUnits ("%");
        p->setPlainValue (0.0f);
        return p;
    }

    void describeDrive (MidiParam& drive)
    {
        drive.setUnits ("dB");
        drive.setValueRange (-100.0f, 24.0f);
        drive.setRange (-100.0f, 24.0f);
        drive.setSkewForCentre (0.0);
    }
}

//==============================================================================
OverdriveProcessor::OverdriveProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    enabledParam.setPlainValue (0.0f);
    processorTypeId = typeId;

    // The add calls below must keep the order of ParameterIndex. addHarmonics reads the amount of
    // shaper s at distBIndex + s, so the four "Dist" parameters have to stay adjacent and in
    // shaper order.
    params.add (new MidiParam ("intPlugEnabled", &enabledParam));

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setDefaultValue (1.0f, true);

    inNode.volume.setNameAndID ("PreGain");
    describeDrive (inNode.volume);
    auto* drive = params.add (new MidiParam ("Drive", &inNode.volume));
    drive->setPlainValue (0.0f);
    drive->setDefaultValue (0.0f, false);

    auto* fattenParam = params.add (new MidiParam ("Fatten", juce::NormalisableRange<float> (0.0f, 1.0f)));
    fattenParam->setUnits ("%");
    fattenParam->setPlainValue (0.0f);

    for (auto* name : { "Dist B", "Dist C", "Dist D", "Dist E" })
        params.add (makeAmount (name));

    for (auto index : { MultiBandEQProcessor::lowIndex, MultiBandEQProcessor::midIndex,
                        MultiBandEQProcessor::midHiIndex, MultiBandEQProcessor::hiIndex })
        params.add (new MidiParam ({}, eq.params[index]));

    for (auto index : { CompressorProcessor::thresholdIndex, CompressorProcessor::ratioIndex,
                        CompressorProcessor::attackIndex, CompressorProcessor::releaseIndex })
        params.add (new MidiParam ({}, compressor.params[index]));

    outNode.volume.setNameAndID ("Gain");
    outNode.volume.setValueRange (0.0f, 24.0f);
    outNode.volume.setRange (0.0f, 24.0f);
    outNode.volume.setSkew (1.0);
    auto* post = params.add (new MidiParam ("Post Gain", &outNode.volume));
    post->setPlainValue (0.0f);
    post->setDefaultValue (0.0f, false);

    // Shaper 0 gets shape 2 and shaper 3 gets shape 5, which ties "Dist B" to the second harmonic
    // and "Dist E" to the fifth. A shaper left at its initial shape 0 would return its input
    // unshaped.
    for (int s = 0; s < numShapers; ++s)
        shapers[(size_t) s].setShape (s + 2);

    compressor.loadDefaultPresetOnPrepare = false;
    eq.loadDefaultPresetOnPrepare = false;
    compressor.params[CompressorProcessor::autoReleaseIndex]->setValue (0.0f);
    compressor.params[CompressorProcessor::attackIndex]->setPlainValue (15.0f);
    compressor.params[CompressorProcessor::releaseIndex]->setPlainValue (350.0f);
    compressor.params[CompressorProcessor::softClipIndex]->setValue (0.0f);
    compressor.params[CompressorProcessor::lookaheadIndex]->setValue (0.0f);
    compressor.params[CompressorProcessor::kneeIndex]->setValue (0.5f);

    registerParameters();
}

OverdriveProcessor::~OverdriveProcessor() = default;

//==============================================================================
void OverdriveProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    maxBlock = juce::jmax (1, maximumBlockSize);

    for (auto* b : { &shaperInput, &harmonics, &work })
    {
        // Two channels even for a mono layout, because processChunk runs every stage in stereo.
        b->setSize (2, maxBlock);
        b->clear();
    }

    compressor.prepareToPlay (sampleRate, maxBlock);
    eq.prepareToPlay (sampleRate, maxBlock);

    for (auto& f : dcFilters)
    {
        f.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, dcCutoffHz));
        f.reset();
    }

    for (auto& shaper : shapers)
        shaper.prepare ((int) sampleRate, maxBlock);

    // The ramp length is in samples: 240 at 48000 Hz, 220 at 44100 Hz after rounding down. reset
    // also jumps to the current target, so a ramp cut short by a new prepare does not resume.
    for (auto* smoother : { &distAmount[0], &distAmount[1], &distAmount[2], &distAmount[3], &fattenAmount })
        smoother->reset ((int) std::floor (sampleRate * amountRampSeconds));
}

//==============================================================================
void OverdriveProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (enabledParam.getPlainValue() == 0.0f || maxBlock == 0 || buffer.getNumChannels() == 0)
        return;

    forEachChunk (buffer, maxBlock, [&] (juce::AudioBuffer<float>& chunk) { processChunk (chunk, midi); });
}

void OverdriveProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // A view on work, not a second copy: what applyFatten and addHarmonics do to work is what the
    // filters, EQ and compressor then read through signal.
    juce::AudioBuffer<float> signal (work.getArrayOfWritePointers(), 2, 0, n);

    // With one input channel, jmin (1, 0) picks channel 0 again, so both sides carry the same
    // signal. The copy back at the end then takes the first side alone.
    for (int c = 0; c < 2; ++c)
        signal.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), 0, n);

    applyFatten (n);
    addHarmonics (n);

    // The even shapes add a constant offset: for a full-scale sine 2x^2 averages 1 and 8x^4 - 8x^2
    // averages -1. Removing it before the compressor keeps it from being measured as level.
    for (int c = 0; c < 2; ++c)
        dcFilters[(size_t) c].processSamples (signal.getWritePointer (c), n);

    eq.processBlock (signal, midi);
    compressor.processBlock (signal, midi);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, signal, c, 0, n);
}

void OverdriveProcessor::applyFatten (int n) noexcept
{
    fattenAmount.setTargetValue (params[fattenIndex]->getNormalisedValue());

    // Skipping at a settled zero changes nothing, since fatten with k = 0 returns x. The
    // isSmoothing test keeps the stage running until a fade to zero has finished.
    if (! fattenAmount.isSmoothing() && fattenAmount.getCurrentValue() <= 0.0f)
        return;

    auto* l = work.getWritePointer (0);
    auto* r = work.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        // One ramp step per sample pair, so both channels get the same k and the ramp keeps its
        // length. At full amount k is 12, which lifts 0.1 to 1.3 / 2.2, about 0.59, and leaves 1
        // at 1.
        const auto k = maxFatten * fattenAmount.getNextValue();
        l[i] = fatten (l[i], k);
        r[i] = fatten (r[i], k);
    }
}

void OverdriveProcessor::addHarmonics (int n) noexcept
{
    // The shapers' outputs are summed into this buffer, so the previous chunk has to be wiped
    // first.
    harmonics.clear (0, n);

    for (int s = 0; s < numShapers; ++s)
    {
        auto& amount = distAmount[(size_t) s];
        amount.setTargetValue (params[distBIndex + s]->getNormalisedValue());

        if (! amount.isSmoothing() && amount.getCurrentValue() <= 0.0f)
            continue;

        // Each shaper works in place and so needs a fresh copy of work. The sum stays in harmonics
        // until the loop ends, otherwise a later shaper would also distort the harmonics of an
        // earlier one.
        juce::AudioBuffer<float> input (shaperInput.getArrayOfWritePointers(), 2, 0, n);

        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, work, c, 0, n);

        // If the shaper is being prepared at this moment it clears input, and its harmonic is
        // missing from this chunk while the saturated signal carries on.
        shapers[(size_t) s].process (input);

        auto* h0 = harmonics.getWritePointer (0);
        auto* h1 = harmonics.getWritePointer (1);
        const auto* x0 = input.getReadPointer (0);
        const auto* x1 = input.getReadPointer (1);

        for (int i = 0; i < n; ++i)
        {
            const auto a = amount.getNextValue();
            h0[i] += a * x0[i];
            h1[i] += a * x1[i];
        }
    }

    for (int c = 0; c < 2; ++c)
        work.addFrom (c, 0, harmonics, c, 0, n);
}

//==============================================================================
void OverdriveProcessor::loadExtraState (juce::ValueTree tree)
{
    loadEmbeddedStates (tree, { &compressor, &eq });

    auto& drive = *params[driveIndex];
    describeDrive (drive);
    drive.setDefaultValue (driveDefaultAfterLoad, true);
}

void OverdriveProcessor::saveExtraState (juce::ValueTree tree)
{
    compressor.addStateTo (tree);
    eq.addStateTo (tree);
}

juce::Component* OverdriveProcessor::createProcessorUI()
{
    return createOverdrivePanel (*this);
}

juce::AudioProcessorEditor* OverdriveProcessor::createEditor()
{
    seedEditorColourScheme (juce::Colour (0xff6b8e23).withBrightness (0.1f));
    return InternalPlugin::createEditor();
}
