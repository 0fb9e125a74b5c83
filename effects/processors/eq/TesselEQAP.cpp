/*
 * Runs a block through a chain of filters, where each active band works on the result of the one
 * before, then applies a ramped output gain and a limiter. Knob values reach the filters through
 * the parameters, which are compared with the last applied set at every block; on/off flags,
 * channel choices and circuit types come from a loaded state or from selecting a band. The
 * constructor creates the filters that the other methods use without checking, and
 * prepareToProcess sizes the dry copy, without which processInternal returns at once. Loading a
 * state sets the flags immediately but leaves circuits and knob descriptions to the message
 * thread.
 */
#include "effects/processors/eq/TesselEQAP.h"

#include "core/realtime/MessageThread.h"
#include "framework/parameters/SharedValueRanges.h"
#include "framework/processor/ProcessorPanels.h"

#include <cmath>

namespace
{
    // Two separate settings: the parameter's default is 1/sqrt(2), while a newly built band starts
    // at a resonance of 2.
    constexpr float defaultResonance = 0.70710677f;
    constexpr float initialResonance = 2.0f;

    /** The normalised frequencies bands 1-4 start at; the others start at 800 Hz. */
    float initialFrequencyPosition (int band) noexcept
    {
        // Bands 0 to 3 give 0.2, 0.4, 0.6 and 0.8. These are positions on the parameter's
        // normalised scale, so the frequency they stand for depends on spectrumRange.
        return band < 4 ? 0.2f * (float) (band + 1) : 0.5f;
    }

    MidiParam* makeKnob (const juce::String& name, juce::NormalisableRange<float> range,
                         const juce::String& units, float defaultValue, float value)
    {
        auto* p = new MidiParam (name, range);
        p->setUnits (units);
        p->setDefaultValue (defaultValue, false);
        p->setPlainValue (value);
        return p;
    }
}

//==============================================================================
TesselEQAP::TesselEQAP (Role role)
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    enabledParam.setPlainValue (1.0f);

    for (auto* tap : { &inputTap, &outputTap, &compareTap })
        tap->loadDefaultPresetOnPrepare = false;

    // Inside another processor the limiter starts switched off and the gain ramp starts from
    // unity, so with "Post Gain" at 0 dB the first block is ramped from 1 to 1.
    if (role == Role::embedded)
    {
        loadDefaultPresetOnPrepare = false;
        limiter.enabled = false;
        lastPostGain = 1.0f;
    }

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setDefaultValue (1.0f, true);
    mix->setNormalisedValue (1.0f, true, 0.0f);

    params.add (makeKnob ("Post Gain", { -12.0f, 12.0f }, {}, 0.0f, 0.0f));

    for (int b = 0; b < numBands; ++b)
    {
        addBandParameters (b);

        auto& band = bands[(size_t) b];
        band.filter = std::make_unique<CreativeFilter> (retireList);

        auto& f = *band.filter;
        // Every band gets a filter and parameters up front, but those after the fourth stay out of
        // the chain until a loaded state or setSelectedBand turns them on.
        f.bandSet = b < 4;
        f.bandEnabled = b < 4;
        f.useLeft = true;
        f.useRight = true;
        // Spreads the bands evenly round the colour wheel, starting from red for band 0.
        f.colour = juce::Colour (0xffff0000).withRotatedHue ((float) b / (float) numBands).getARGB();
        f.setFilterMode (FilterModes::peak);
        f.requestType (CreativeFilter::defaultType);
    }

    registerParameters();
}

TesselEQAP::~TesselEQAP() = default;

// The four knobs are added in a fixed order, frequency, resonance, drive and slope, which the
// lookups through parameterIndex depend on. Inserting one in the middle would shift those after
// it.
void TesselEQAP::addBandParameters (int band)
{
    const auto n = juce::String (band + 1);

    auto* freq = params.add (new MidiParam ("Freq " + n, spectrumRange()));
    freq->setUnits ("Hz");
    freq->setNormalisedValue (initialFrequencyPosition (band), true, 0.0f);

    params.add (makeKnob ("Res " + n, { 0.1f, 10.0f }, {}, defaultResonance, initialResonance));
    params.add (makeKnob ("Drive " + n, { 0.0f, 1.0f }, {}, 0.5f, 0.5f));
    params.add (makeKnob ("Slope " + n, { 12.0f, 96.0f }, "dB/Oct", 12.0f, 12.0f));
}

//==============================================================================
void TesselEQAP::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // The length is kept at 1 or more, and the same figure sizes both the filters and dryCopy, so
    // a block that fits one fits the other.
    processSpec = { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };

    for (auto* tap : { &inputTap, &outputTap, &compareTap })
        tap->prepareToPlay (sampleRate, maximumBlockSize);

    for (auto& band : bands)
        band.filter->prepare (processSpec);

    dryCopy.setSize (2, (int) processSpec.maximumBlockSize);
}

//==============================================================================
void TesselEQAP::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto channels = juce::jmin (buffer.getNumChannels(), dryCopy.getNumChannels());

    // dryCopy sets the limit here: before prepare it has no channels, and a block longer than the
    // prepared size cannot be copied into it. In these cases the buffer passes through unchanged
    // and the taps see nothing.
    if (n == 0 || channels == 0 || n > dryCopy.getNumSamples())
        return;

    // The taps only read the block: their own frames must not touch our output.
    inputTap.processInternal (buffer, midi);

    // A view onto dryCopy's memory cut to this block's channels and length, so compareTap gets two
    // buffers of matching size.
    juce::AudioBuffer<float> dry (dryCopy.getArrayOfWritePointers(), channels, n);

    // dryCopy still holds the previous block, so silence has to be written too.
    if (buffer.hasBeenCleared())
        dry.clear();
    else
        for (int c = 0; c < channels; ++c)
            dry.copyFrom (c, 0, buffer, c, 0, n);

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];

        // A band must be both set and enabled to run. Knob moves made while it is off are not
        // lost: appliedTargets keeps the old values, so the first block after it returns sees the
        // difference and applies them.
        if (band.filter->bandSet.load (std::memory_order_relaxed) && band.filter->bandEnabled.load (std::memory_order_relaxed))
        {
            applyKnobTargets (band, b);
            processBand (band, buffer);
        }
    }

    // Both taps are fed before the post gain and the limiter, so what they show contains the
    // bands' effect but not those two stages.
    outputTap.processInternal (buffer, midi);
    compareTap.pushInputOutput (dry, buffer);

    applyPostGain (buffer);
    limiter.process (buffer);
}

void TesselEQAP::applyKnobTargets (Band& band, int b) noexcept
{
    const std::array<float, 4> values { params[parameterIndex (b, cutoffKnob)]->getPlainValue(),
                                        params[parameterIndex (b, resonanceKnob)]->getPlainValue(),
                                        params[parameterIndex (b, driveKnob)]->getPlainValue(),
                                        params[parameterIndex (b, slopeKnob)]->getPlainValue() };

    // Exact comparison is intended, as it catches the smallest move. One changed knob is enough to
    // send all four values to the filter.
    if (values == band.appliedTargets)
        return;

    auto& f = *band.filter;
    f.setCutoff (values[0]);
    f.setResonance (values[1]);
    f.setDrive (values[2]);
    f.setSlope (values[3]);
    band.appliedTargets = values;

    // The drawn response follows the knobs' targets.
    f.responseChanged.store (true, std::memory_order_relaxed);
}

void TesselEQAP::processBand (Band& band, juce::AudioBuffer<float>& buffer) noexcept
{
    auto& f = *band.filter;
    const auto left = f.useLeft.load (std::memory_order_relaxed);
    const auto right = f.useRight.load (std::memory_order_relaxed);

    if (left && right)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        f.process (juce::dsp::ProcessContextReplacing<float> (block));
        return;
    }

    // With one side selected, only that channel is filtered; with neither, the block is left
    // alone. A mono buffer has just channel 0, so a band set to the right side alone does nothing
    // to it.
    const std::array<bool, 2> use { left, right };

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
        if (use[(size_t) c])
            f.processMono (buffer.getWritePointer (c), buffer.getNumSamples());
}

void TesselEQAP::applyPostGain (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto dB = params[postGainIndex]->getPlainValue();
    // 0 dB gives a factor of 1, and the gain doubles with each further postGainDbPerDoubling.
    const auto target = std::pow (2.0f, dB / postGainDbPerDoubling);

    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, buffer.getNumSamples(), lastPostGain, target);

    // Stored even when the block was silent and no ramp was applied, so the next audible block
    // starts from the current gain instead of sliding up from an old one.
    lastPostGain = target;
}

//==============================================================================
void TesselEQAP::loadExtraState (juce::ValueTree tree)
{
    std::array<int, numBands> topologies {};
    std::array<bool, numBands> described {};

    for (int i = 0; i < numBands; ++i)
    {
        // Builds keys such as "enabled0"; saveExtraState has to use the same names and numbering.
        // A missing property falls back to the default given: band off and unset, both channels in
        // use.
        const auto key = [i] (const char* name) { return juce::Identifier (name + juce::String (i)); };
        auto& band = bands[(size_t) i];
        auto& f = *band.filter;

        f.bandEnabled = (bool) tree.getProperty (key ("enabled"), false);
        f.bandSet = (bool) tree.getProperty (key ("set"), false);
        f.useLeft = (bool) tree.getProperty (key ("use_L"), true);
        f.useRight = (bool) tree.getProperty (key ("use_R"), true);

        // Mode 8 is no longer offered; states that hold it get the peak mode.
        const auto mode = (int) tree.getProperty (key ("filterType"), FilterModes::peak);
        f.setFilterMode (mode == 8 ? FilterModes::peak : mode);

        // Recorded now, before the circuit itself is changed, so a save made while the change is
        // still queued writes the loaded choice.
        topologies[(size_t) i] = (int) tree.getProperty (key ("topology"), CreativeFilter::defaultType);
        band.requestedTopology = topologies[(size_t) i];

        // A band saved with its construction knobs keeps them, so it saves again as it was;
        // states that do not say were saved with described knobs.
        described[(size_t) i] = (bool) tree.getProperty (key ("described"), true);

        // Loading only raises this flag; a band already described in this instance stays so.
        if (described[(size_t) i])
            band.knobsDescribed = true;
    }

    limiter.restoreState (tree);

    // Circuits and parameter descriptions belong to the message thread.
    auto configure = [topologies, described] (TesselEQAP& eq)
    {
        for (int i = 0; i < numBands; ++i)
        {
            // The second test covers a band whose knobs were described earlier in this instance:
            // its parameters are configured for the incoming circuit even if the state says it was
            // saved with its construction knobs.
            if (described[(size_t) i] || eq.bands[(size_t) i].knobsDescribed.load())
                eq.configureBandParameters (i, topologies[(size_t) i], false);
            else
                eq.setBandTopology (i, topologies[(size_t) i]);
        }
    };

    if (MessageThread::isCurrent())
    {
        configure (*this);
        return;
    }

    // The processor may be deleted before the message is delivered, in which case the weak
    // reference yields null and nothing happens. The arrays travel by value, since this call will
    // have returned by then.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<InternalPlugin> (this), configure]
    {
        if (auto* eq = dynamic_cast<TesselEQAP*> (weak.get()))
            configure (*eq);
    });
}

void TesselEQAP::saveExtraState (juce::ValueTree tree)
{
    for (int i = 0; i < numBands; ++i)
    {
        const auto key = [i] (const char* name) { return juce::Identifier (name + juce::String (i)); };
        const auto& band = bands[(size_t) i];
        const auto& f = *band.filter;

        tree.setProperty (key ("enabled"), f.bandEnabled.load(), nullptr);
        tree.setProperty (key ("set"), f.bandSet.load(), nullptr);
        tree.setProperty (key ("filterType"), f.getFilterMode(), nullptr);
        // Saves the requested circuit, not one read back from the filter, which may still be
        // waiting for the message thread.
        tree.setProperty (key ("topology"), band.requestedTopology.load(), nullptr);
        tree.setProperty (key ("use_L"), f.useLeft.load(), nullptr);
        tree.setProperty (key ("use_R"), f.useRight.load(), nullptr);
        tree.setProperty (key ("described"), band.knobsDescribed.load(), nullptr);
    }

    limiter.saveState (tree);
}

//==============================================================================
void TesselEQAP::setSelectedBand (int band)
{
    // -1 is accepted and means no selection; other values outside the band range, or a repeat of
    // the current one, return without notifying listeners.
    if (band == selectedBand.load() || band < -1 || band >= numBands)
        return;

    if (band != -1)
    {
        auto& f = *bands[(size_t) band].filter;

        // Selecting an unused band brings it into the chain. A band already set keeps its
        // frequency and its on/off state.
        if (! f.bandSet.load())
        {
            if (auto* freq = params[parameterIndex (band, cutoffKnob)])
            {
                // The frequency is moved to 1000 Hz before the flags are raised, so the audio
                // thread does not run the band at its old position first. The gesture calls
                // bracket the change as one edit.
                freq->beginGesture();
                freq->setNormalisedValue (freq->getCurrentRange().convertTo0to1 (1000.0f), true, 0.0f);
                freq->endGesture();
            }

            f.bandEnabled = true;
            f.bandSet = true;
            f.responseChanged = true;
        }
    }

    // Stored before the message goes out, so a listener that asks for the selection gets the new
    // one.
    selectedBand = band;
    sendChangeMessage();
}

juce::Component* TesselEQAP::createProcessorUI()
{
    return createParametricEQPanel (*this);
}
