/*
 * Quantises and holds samples, adds filtered noise, sets the stereo width and feeds two display
 * queues. Each block runs through crushBuffer, which has two working channels even for mono input,
 * in pieces no longer than the prepared capacity. The noise passes through an embedded filter
 * whose parameters also appear in this processor's list, and the LFO on the filter frequency
 * shares its four values with parameters here. Loading restores the filter and the ranges first,
 * then attaches the LFO, and only then moves values out of an older layout.
 */
#include "effects/processors/distortion/BitCrusherProcessor.h"

#include <cmath>
#include <limits>

namespace
{
    /** Marks states whose "Filter LFO ..." parameters 14..17 drive the bit crusher's own LFO. */
    const juce::Identifier lfoLayoutProperty ("lfoLayout");
    // saveExtraState writes this number; a state with a lower one, or with none (read as 0), goes
    // through migrateOlderState.
    constexpr int currentLFOLayout = 2;

    /** Gives p the range low..high (keeping its plain value, clamped) and the skew centred on
        centre (none for 0).
    */
    MidiParam* ranged (MidiParam* p, float low, float high, double centre)
    {
        // The value set (what a save writes), not where a modulation has moved it this block.
        const auto plain = p->getSavedPlainValue();
        p->setValueRange (low, high);
        p->setRange (low, high);
        // The plain value was read before the range moved and is put back clamped: 30 bits becomes
        // 24 when the range shrinks to 2..24.
        p->setPlainValue (juce::jlimit (low, high, plain));

        // Only 0 means no skew; a negative centre, such as -20 dB for the noise, is a real one.
        if (centre > 0.0 || centre < 0.0)
            p->setSkewForCentre (centre);

        return p;
    }
}

//==============================================================================
BitCrusherProcessor::BitCrusherProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;

    // The order of these additions matters: the index constants used with params throughout the
    // class count positions in this list.
    params.add (new MidiParam ({}, &enabledParam));
    params.add (new MidiParam ("Mix", &mixParam))->setDefaultValue (0.5f, true);

    auto* noise = ranged (params.add (new MidiParam ("Noise", { 0.0f, 1.0f })), -100.0f, 0.0f, -20.0);
    noise->setUnits ("dB");
    noise->setDefaultValue (0.5f, true);
    noise->setPlainValue (-60.0f);

    auto* bits = ranged (params.add (new MidiParam ("Bits", { 0.0f, 1.0f })), 2.0f, 32.0f, 16.0);
    bits->setDefaultValue (0.5f, true);
    bits->setPlainValue (16.0f);

    // The range every state load gives it, so that a new crusher saves what it restores.
    ranged (bits, 2.0f, 24.0f, 0.0);

    auto* rate = ranged (params.add (new MidiParam ("Rate Reduction", { 0.0f, 1.0f })), 1.0f, 200.0f, 10.0);
    rate->setParamName ("Rate Redux", false);
    rate->setDefaultValue (0.25f, true);
    rate->setPlainValue (1.0f);

    auto* noiseMode = params.add (new MidiParam ("Noise Mode", { 0.0f, 1.0f }));
    noiseMode->setNumSteps (1);
    noiseMode->setDefaultValue (1.0f, true);
    noiseMode->setPlainValue (1.0f);

    auto* spreadParam = ranged (params.add (new MidiParam ("Spread", { 0.0f, 1.0f })), 0.0f, 200.0f, 0.0);
    spreadParam->setUnits ("%");
    spreadParam->setDefaultValue (0.5f, true);
    spreadParam->setPlainValue (150.0f);

    // Each filter parameter gets a wrapper here under a "Filter " name, following the crusher's
    // own parameters in the filter's order.
    for (auto* inner : filter.params)
    {
        const auto name = "Filter " + inner->getName (100);
        auto* p = params.add (new MidiParam (name, inner));
        p->setParamName (name, false);
    }

    // Needs the wrappers above, since it looks up "Filter Freq" and the LFO parameters by index.
    attachLFO();
    addParamGroup (firstFilterIndex + 1, lfoAmpIndex + 1, "Filter");

    filter.loadDefaultPresetOnPrepare = false;
    stereoizer.loadDefaultPresetOnPrepare = false;
    stereoizer.alwaysMix = true;

    for (auto& q : displayQueues)
        q->setSize (displayQueueSize);
}

BitCrusherProcessor::~BitCrusherProcessor() = default;

//==============================================================================
void BitCrusherProcessor::attachLFO()
{
    auto mod = getModForParam (AutoMod::lfoType, params[filterFreqIndex]);
    auto* wave = dynamic_cast<WaveGenMod*> (mod.get());

    if (wave == nullptr)
        return;

    wave->fixed = true;

    // One link to "Filter Freq": states that carried a second one lose it.
    auto seen = 0;
    // The count rises only for links to "Filter Freq", so the first of them stays, later ones go,
    // and links to other targets are kept.
    wave->removeLinksWhere ([this, &seen] (const AutoMod::Link& link)
    {
        return link.target.get() == params[filterFreqIndex] && ++seen > 1;
    });

    // Shares the values again only when the LFO object has changed, as it may after a state load.
    if (wave != lfo.get())
    {
        lfo = wave;
        MidiParam* sources[] = { wave->freq, wave->amp, wave->skew, wave->phase };

        // The sources must stay in the order of the parameters from lfoFreqIndex on: rate, amount,
        // skew, phase. migrateOlderState relies on the same order.
        for (int i = 0; i < 4; ++i)
            params[lfoFreqIndex + i]->shareValueWith (sources[i], true);
    }
}

//==============================================================================
void BitCrusherProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    filter.prepareToPlay (sampleRate, maximumBlockSize);
    stereoizer.prepareToPlay (sampleRate, maximumBlockSize);

    capacity = juce::jmax (1, maximumBlockSize);
    noiseBuffer.setSize (2, capacity);
    crushBuffer.setSize (2, capacity);
    noiseBuffer.clear();
    crushBuffer.clear();
    // One value more than a block, because addNoise writes normal values in pairs and an odd
    // length spills one past the end.
    gaussianScratch.calloc ((size_t) capacity + 1);
    // Restarts the noise sequence from noiseSeed at each prepare.
    random.setSeed (noiseSeed);
}

void BitCrusherProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels == 0 || capacity == 0)
        return;

    const auto noiseDb = params[noiseIndex]->getPlainValue();
    // -60 dB gives 10^-3 = 0.001; the bottom of the range, -100 dB, is full silence.
    const auto noiseGain = noiseDb > -100.0f ? juce::jlimit (0.0f, 1.0f, std::pow (10.0f, noiseDb * 0.05f)) : 0.0f;
    const auto bits = juce::jlimit (1.0f, 32.0f, std::round (params[bitsIndex]->getPlainValue()));
    // The number of samples that share one value; 1 leaves the rate as it is.
    const auto hold = juce::jmax (1, juce::roundToInt (params[rateReductionIndex]->getPlainValue()));
    const auto followSignal = params[noiseModeIndex]->getPlainValue() != 0.0f;

    // Blocks longer than prepared (not from the frame, which cuts them) run in prepared pieces.
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const auto n = juce::jmin (capacity, buffer.getNumSamples() - start);

        // A mono block fills both working channels from channel 0, so the later steps can count on
        // two.
        for (int c = 0; c < 2; ++c)
            crushBuffer.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

        // Crushing comes first, so the noise is not quantised itself and, when it follows the
        // signal, follows the crushed one.
        crush (2, n, bits, hold);
        addNoise (n, noiseGain, followSignal);
        spread (channels, n);
        feedDisplays (n);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, start, crushBuffer, c, 0, n);
    }
}

void BitCrusherProcessor::crush (int channels, int n, float bits, int hold) noexcept
{
    // The step is 2^-bits: 3 bits give steps of 0.125.
    const auto step = 1.0f / std::exp2 (bits);

    for (int c = 0; c < channels; ++c)
    {
        auto* x = crushBuffer.getWritePointer (c);

        // fmod keeps the sign of x, so values move toward zero: with a step of 0.125, 0.3 becomes
        // 0.25 and -0.3 becomes -0.25.
        for (int j = 0; j < n; ++j)
            x[j] -= std::fmod (x[j], step);

        // Each group of hold samples repeats its first one: with a hold of 4, samples 4..7 take
        // the value of sample 4. Working in place is fine, as that first sample is only ever
        // written with itself.
        if (hold > 1)
            for (int j = 0; j < n; ++j)
                x[j] = x[j - j % hold];
    }
}

void BitCrusherProcessor::addNoise (int n, float noiseGain, bool followSignal) noexcept
{
    constexpr auto smallest = std::numeric_limits<float>::min();
    auto* g = gaussianScratch.get();

    for (int c = 0; c < 2; ++c)
    {
        // Box-Muller, a pair of normal values per pair of uniform ones.
        for (int j = 0; j < n; j += 2)
        {
            float u1, u2;

            // Draws again when u1 is 0 or tiny, because log (0) would make the radius infinite.
            do
            {
                u1 = random.nextFloat();
                u2 = random.nextFloat();
            }
            while (u1 <= smallest);

            const auto r = std::sqrt (-2.0f * std::log (u1));
            const auto theta = juce::MathConstants<float>::twoPi * u2;
            g[j] = r * std::cos (theta);
            g[j + 1] = r * std::sin (theta);
        }

        auto* noise = noiseBuffer.getWritePointer (c);
        juce::FloatVectorOperations::multiply (noise, g, noiseGain, n);

        // Both noise channels are scaled by the left crushed channel, so the noise falls silent
        // where that channel is 0.
        if (followSignal)
            juce::FloatVectorOperations::multiply (noise, crushBuffer.getReadPointer (0), n);
    }

    juce::AudioBuffer<float> noiseView (noiseBuffer.getArrayOfWritePointers(), 2, n);
    filterMidi.clear();
    // Filters only the noise, before it joins the signal. It runs even at a noise gain of 0, so
    // the filter's state keeps moving.
    filter.processBlock (noiseView, filterMidi);

    for (int c = 0; c < 2; ++c)
        crushBuffer.addFrom (c, 0, noiseBuffer, c, 0, n);
}

void BitCrusherProcessor::spread (int channels, int n) noexcept
{
    // Ranges over 0..2, where 1 leaves the width unchanged. Up to 1 the side signal is scaled
    // here; above 1 the stereoizer takes over.
    const auto s = 2.0f * params[spreadIndex]->getNormalisedValue();

    if (s <= 1.0f || channels < 2)
    {
        // A mono block is a mono signal: both working channels hold it, and so does the mid.
        auto* left = crushBuffer.getWritePointer (0);
        auto* right = crushBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            const auto mid = ((double) left[i] + right[i]) * 0.5;
            // At s = 0 both channels become the mid; at s = 1 the mid and side add back up to the
            // input.
            const auto side = ((double) right[i] - left[i]) * 0.5 * (channels < 2 ? 0.0 : s);
            left[i] = (float) (mid - side);
            right[i] = (float) (mid + side);
        }

        return;
    }

    // The widener's controls are written where it reads them, telling no listener (audio thread).
    const auto amount = s - 1.0f;
    // Only the part above 1 drives the widener: a spread of 150% gives s = 1.5, so a mix of 50 and
    // a width of 0.5.
    stereoizer.params[StereoizerProcessor::mixIndex]->getValueObject()->setPlainValue (100.0f * amount, false);
    stereoizer.params[StereoizerProcessor::widthIndex]->getValueObject()->setPlainValue (amount, false);

    juce::AudioBuffer<float> view (crushBuffer.getArrayOfWritePointers(), 2, n);
    filterMidi.clear();
    stereoizer.processBlock (view, filterMidi);
}

void BitCrusherProcessor::feedDisplays (int n) noexcept
{
    const auto count = juce::jmax (0, (n - displayPhase) / displayDecimation);

    for (int k = 0; k < count; ++k)
    {
        const auto i = displayPhase + displayDecimation * k;
        displayQueues[0]->pushValue (crushBuffer.getSample (0, i));
        displayQueues[1]->pushValue (crushBuffer.getSample (1, i));
    }

    displayPhase = (displayPhase + n) % displayDecimation;
}

//==============================================================================
void BitCrusherProcessor::loadExtraState (juce::ValueTree tree)
{
    filter.loadStateWithFade (tree.getOrCreateChildWithName ("filter", nullptr));

    ranged (params[bitsIndex], 2.0f, 24.0f, 0.0);
    ranged (params[rateReductionIndex], 1.0f, 200.0f, 0.0);

    // The load may have brought a different LFO, so the parameters are tied to the current one
    // before migration writes values through them.
    attachLFO();

    if ((int) tree.getProperty (lfoLayoutProperty, 0) < currentLFOLayout)
        migrateOlderState (tree);

    sendChangeMessage();
}

void BitCrusherProcessor::migrateOlderState (juce::ValueTree tree)
{
    // Older states kept the LFO's rate, amount, skew and phase under the names of parameters
    // 13..16; the filter's mode stayed at its default.
    juce::ValueTree moved (tree.getType());

    // The old and new names overlap, so the renamed copies go into a separate tree; renaming
    // inside the loaded one would mix old entries with new ones. The value stored under
    // filterModeIndex moves to lfoFreqIndex, and the next three shift along in the same way.
    for (int i = 0; i < 4; ++i)
    {
        const auto from = tree.getChildWithName (params[filterModeIndex + i]->getChildName());

        if (from.isValid())
        {
            juce::ValueTree renamed (params[lfoFreqIndex + i]->getChildName());
            renamed.copyPropertiesAndChildrenFrom (from, nullptr);
            moved.addChild (renamed, -1, nullptr);
        }
    }

    for (int i = 0; i < 4; ++i)
        params[lfoFreqIndex + i]->loadValue (moved);

    // The loaded state's entry under this name held the LFO rate, so the mode is loaded again from
    // a tree without any entry.
    params[filterModeIndex]->loadValue (juce::ValueTree (tree.getType()));
}

void BitCrusherProcessor::saveExtraState (juce::ValueTree tree)
{
    filter.addStateTo (tree.getOrCreateChildWithName ("filter", nullptr));
    // Marks the state as current, so that loading it again does not shift the LFO values a second
    // time.
    tree.setProperty (lfoLayoutProperty, currentLFOLayout, nullptr);
}

//==============================================================================
juce::AudioProcessorEditor* BitCrusherProcessor::createEditor()
{
    // Four fifths of the way from teal to violet, then darkened to a brightness of 0.1; seeded
    // before the base class creates the editor.
    seedEditorColourScheme (juce::Colour (0xff008080).interpolatedWith (juce::Colour (0xffee82ee), 0.8f).withBrightness (0.1f));
    return InternalPlugin::createEditor();
}
