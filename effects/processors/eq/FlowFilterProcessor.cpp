/*
 * Runs a single filter over each block and keeps its four knob parameters matched to the chosen
 * circuit and mode. The audio path takes the knob values afresh every block, together with any
 * per-sample modulation. A change of circuit or mode gives the knobs new labels, ranges and, where
 * a label changed, default values, then sends them to the filter with a snap request. Ordinary
 * knob edits are gathered into one asynchronous update on the message thread, which also marks the
 * response curve as out of date. The curve itself is recomputed only when refreshResponseCurve is
 * called.
 */
#include "effects/processors/eq/FlowFilterProcessor.h"

#include "core/realtime/MessageThread.h"
#include "framework/modulation/WaveGenMod.h"
#include "framework/parameters/SharedValueRanges.h"
#include "framework/processor/ProcessorPanels.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    constexpr const char* knobNames[] = { "Freq", "Res", "Drive", "Slope" };

    bool isMonoOrStereo (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    }
}

//==============================================================================
FlowFilterProcessor::FlowFilterProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    // The embedded processors are built: later processors on this thread are not our children.
    popCurrentProcessor();

    processorTypeId = typeId;
    fftTap.loadDefaultPresetOnPrepare = false;

    // Must come before any use of knob(), which indexes the parameters added here, and before
    // createLFO, whose controls follow them.
    createParameters();

    filter.setCutoff (knob (0).getPlainValue());
    filter.setResonance (knob (1).getPlainValue());

    createLFO();

    if (filter.getFilterMode() != FilterModes::lowPass)
    {
        filter.setFilterMode (FilterModes::lowPass);
        filter.responseChanged = true;
        applyModeDescriptors();
        sendChangeMessage();
    }

    // The same sequence as in setTopology: request, descriptors, setType, then the curve flag and
    // the message.
    if (getTopology() != CreativeFilter::defaultType)
    {
        filter.requestType (CreativeFilter::defaultType);
        applyTopologyDescriptors (CreativeFilter::defaultType);
        filter.setType (CreativeFilter::defaultType);
        filter.responseChanged = true;
        sendChangeMessage();
    }

    // Comes after the descriptor updates above, which send the Drive knob's own value to the
    // filter.
    filter.setDrive (1.0f);

    // Done at construction, so that the audio thread only has to test and read the buffers in
    // modulationBufferOf.
    for (int k = 0; k < numKnobs; ++k)
    {
        auto* valueObject = knob (k).getValueObject();
        valueObject->sampleModEnabled = true;
        valueObject->prepareModulationBuffers();
    }

    // Registration also makes this processor a listener of every parameter's changes.
    registerParameters();
}

FlowFilterProcessor::~FlowFilterProcessor()
{
    // A waiting handleAsyncUpdate would use the filter and the knob parameters, which are
    // destroyed after this body.
    cancelPendingUpdate();
}

//==============================================================================
void FlowFilterProcessor::createParameters()
{
    // The order of the additions must match ParameterIndex, as knob() and other users find the
    // parameters by position.
    enabledParam.setPlainValue (1.0f);
    params.add (new MidiParam (enabledParam.getName (100), &enabledParam));

    auto* mix = params.add (new MidiParam ("Mix", &mixParam));
    mix->setDefaultValue (1.0f, true);

    auto* freq = params.add (new MidiParam ("Freq", spectrumRange()));
    freq->setValueRange (20.0f, 20000.0f);
    freq->setRange (20.0f, 20000.0f);
    freq->setUnits ("Hz");
    freq->setPlainValue (8000.1f);
    // With true the default is a position from 0 to 1, as 0.5 Hz would lie outside the range.
    // Slope passes false and gives its 24 in plain units.
    freq->setDefaultValue (0.5f, true);

    // Starts with a range of 0 to 1; each caller sets the real range before it sets a value.
    auto plainParam = [this] (const char* name)
    {
        return params.add (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));
    };

    auto* res = plainParam ("Res");
    res->setRange (0.01f, 10.0f);
    // The skew is worked out from the range's ends, so setRange has to come first.
    res->setSkewForCentre (2.0);
    res->setPlainValue (1.0f);
    res->setDefaultValue (0.707f, false);

    auto* drive = plainParam ("Drive");
    drive->setValueRange (0.1f, 10.0f);
    drive->setRange (0.1f, 10.0f);
    drive->setSkewForCentre (2.0);
    drive->setDefaultValue (1.0f, false);
    drive->setPlainValue (1.0f);

    auto* slope = plainParam ("Slope");
    slope->setRange (12.0f, 96.0f);
    slope->setUnits ("dB");
    slope->setPlainValue (24.0f);
    slope->setDefaultValue (24.0f, false);

    // Takes index 6, which puts the LFO controls added by createLFO at 7 to 10.
    auto* mode = plainParam ("Mode");
    mode->setRange (0.0f, 18.0f);
    mode->setDefaultValue (0.0f, true);
    mode->setPlainValue (0.0f);
}

void FlowFilterProcessor::createLFO()
{
    // Made up front so that lfo is not null below, even if modulator 0 turns out to be of another
    // type.
    WaveGenMod::Ptr lfo = new WaveGenMod();

    {
        const juce::ScopedLock sl (modulation.getLock());

        // Modulator 0 has to be the LFO: it is created in an empty list and converted in a list
        // that already has entries.
        if (modulation.getNumMods() == 0)
            modulation.createMod (AutoMod::lfoType);
        else
            modulation.setModType (0, AutoMod::lfoType);
    }

    if (auto* made = dynamic_cast<WaveGenMod*> (modulation.getMod (0).get()))
        lfo = made;

    lfo->fixed = true;

    // Adds a parameter on top of the LFO's own one, then gives it the name to be shown.
    auto share = [this] (const char* name, const char* displayName, MidiParam* source)
    {
        auto* p = params.add (new MidiParam (name, source));
        p->setParamName (displayName, false);
        return p;
    };

    share ("LFO Freq", "LFO Freq", lfo->freq);
    share ("LFO Amp", "LFO %", lfo->amp);
    share ("LFO Warp", "LFO Skew", lfo->skew)->setDefaultValue (0.5f, true);
    share ("LFO Phase", "LFO Phase", lfo->phase)->setDefaultValue (0.5f, true);

    if (! lfo->isEnabled())
    {
        lfo->setEnabled (true);
        lfo->sendChangeMessage();
    }

    modulation.createMod (AutoMod::emptySlotType);
}

//==============================================================================
void FlowFilterProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    // Kept for refreshResponseCurve, which needs the rate to compute magnitudes.
    sampleRate = newSampleRate;
    // Two channels cover the widest main bus that isBusesLayoutSupported accepts.
    filter.prepare ({ newSampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
    fftTap.prepareToPlay (newSampleRate, maximumBlockSize);
}

void FlowFilterProcessor::reset()
{
    filter.reset();
}

bool FlowFilterProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();

    if (in != layouts.getMainOutputChannelSet() || ! isMonoOrStereo (in))
        return false;

    // The sidechain is optional: a layout without it, or with it disabled, is accepted.
    if (layouts.inputBuses.size() < 2 || layouts.inputBuses[1].size() == 0)
        return true;

    const auto& sidechain = layouts.inputBuses.getReference (1);
    // The sidechain need not match the main bus: a mono main bus with a stereo sidechain passes.
    return isMonoOrStereo (sidechain) || sidechain == in;
}

//==============================================================================
const float* FlowFilterProcessor::modulationBufferOf (int k, int numSamples) const noexcept
{
    const auto* vo = knob (k).getValueObject();

    // A block longer than the buffer, say 600 samples against a capacity of 512, gets nullptr, as
    // reading on would pass its end. The knob's plain value is handed over in either case.
    if (vo->modApplied.load (std::memory_order_relaxed) && vo->modOutputValid.load (std::memory_order_relaxed)
         && vo->modOutput != nullptr && numSamples <= vo->modCapacity)
        return vo->modOutput.get();

    return nullptr;
}

void FlowFilterProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();

    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    FlowFilter::KnobValues knobs;

    // Gathers value and modulation pointer per knob once, so the filter works from one set for the
    // whole block.
    for (int k = 0; k < numKnobs; ++k)
    {
        knobs.values[(size_t) k] = knob (k).getPlainValue();
        knobs.perSample[(size_t) k] = modulationBufferOf (k, n);
    }

    // The filter writes through an AudioBlock, not through the buffer's own methods. A buffer
    // still flagged as clear would let later AudioBuffer calls treat its contents as silence.
    buffer.setNotClear();
    juce::dsp::AudioBlock<float> block (buffer);
    filter.process (knobs, juce::dsp::ProcessContextReplacing<float> (block));

    // The tap only reads the block: its own frame (mix, fades, strips) has nothing to do here.
    fftTap.processInternal (buffer, midi);
}

//==============================================================================
void FlowFilterProcessor::setTopology (int topology)
{
    // Compares with the pending circuit if there is one, so asking twice before the next block
    // stages the change once.
    if (topology == getTopology())
        return;

    // The new circuit's knob ranges and values reach the filter between requestType and setType.
    // Keep this order, so that the targets already belong to the new circuit when setType is
    // called.
    filter.requestType (topology);
    applyTopologyDescriptors (topology);
    filter.setType (topology);
    filter.responseChanged = true;
    sendChangeMessage();
}

void FlowFilterProcessor::setFilterMode (int mode)
{
    if (mode == filter.getFilterMode())
        return;

    // Set before the descriptors are applied, because applyModeDescriptors asks the filter itself
    // for them.
    filter.setFilterMode (mode);
    filter.responseChanged = true;
    applyModeDescriptors();
    sendChangeMessage();
}

void FlowFilterProcessor::applyModeDescriptors()
{
    for (int k = 0; k < numKnobs; ++k)
        applyDescriptor (k, filter.getParameterInfo (k), knob (k).getName (10));

    sendKnobsToFilter (true);
}

void FlowFilterProcessor::applyTopologyDescriptors (int topology)
{
    // The mode comes from the filter but the circuit from the argument, since setType has not been
    // called yet at this point.
    const auto mode = filter.getFilterMode();

    for (int k = 0; k < numKnobs; ++k)
        applyDescriptor (k, CreativeFilter::getParameterInfoForType (k, topology, mode), knob (k).getParamName());

    sendKnobsToFilter (true);
}

// comparisonName is the knob's name from before the call. It is passed by value because
// setParamName replaces that name before the comparison.
void FlowFilterProcessor::applyDescriptor (int k, const ParamDescriptor& descriptor, juce::String comparisonName)
{
    const auto label = descriptor.getLabel();

    // A descriptor without a label leaves the knob's name, range and value as they were.
    if (label.isEmpty())
        return;

    auto& p = knob (k);
    p.setParamName (label, false);
    applyKnobRange (p, descriptor);

    // A knob keeps its value while its label stays the same and takes the default when it gets a
    // new meaning. During loading or saving the value is left alone, so stored settings are not
    // overwritten.
    if (label != comparisonName && ! isLoadingOrSaving())
        p.setValue (p.getNormalisableRange().convertTo0to1 (descriptor.defaultValue));
}

void FlowFilterProcessor::applyKnobRange (MidiParam& p, const ParamDescriptor& descriptor)
{
    p.setUnits (descriptor.getUnits());
    p.setValueRange (descriptor.min, descriptor.max);
    p.setRange (descriptor.min, descriptor.max);

    // A negative mid stands for a linear knob. The centre is applied after the range, as it
    // depends on it.
    if (descriptor.mid >= 0.0f)
        p.setSkewForCentre (descriptor.mid);
    else
        p.setSkew (1.0);

    p.setDefaultValue (descriptor.defaultValue, false);
}

bool FlowFilterProcessor::hasKnobRange (const MidiParam& p, const ParamDescriptor& descriptor)
{
    const auto* vo = p.getValueObject();

    if (vo == nullptr || p.getUnits() != descriptor.getUnits())
        return false;

    const auto ranges = vo->readRanges();
    const auto& scale = ranges->active().scaleRange;
    const auto& limit = ranges->active().limitRange;

    // Both ranges are compared because applyKnobRange sets both. Exact comparison works, since the
    // descriptor's numbers are passed on unchanged.
    if (scale.start != descriptor.min || scale.end != descriptor.max
         || limit.start != descriptor.min || limit.end != descriptor.max)
        return false;

    if (descriptor.mid < 0.0f)
        return scale.skew == 1.0f;

    // As setSkewForCentre puts it; a centre outside the range leaves the skew as it is.
    const auto proportion = ((double) descriptor.mid - descriptor.min) / ((double) descriptor.max - descriptor.min);

    // Rounded to float before comparing, as the stored skew is a float. A centre of 2 in 0.01 to
    // 10 lies at about 0.199, which gives a skew of about 0.43.
    return ! (proportion > 0.0 && proportion < 1.0)
        || (! scale.symmetricSkew && scale.skew == (float) (std::log (0.5) / std::log (proportion)));
}

void FlowFilterProcessor::sendKnobsToFilter (bool snap)
{
    // Knobs are matched by position: the second one sets the resonance whatever its current label
    // says.
    filter.setCutoff (knob (0).getPlainValue());
    filter.setResonance (knob (1).getPlainValue());
    filter.setDrive (knob (2).getPlainValue());
    filter.setSlope (knob (3).getPlainValue());

    // The audio thread applies the snap at its next block; the smoothers are its own.
    if (snap)
        filter.requestSnap();
}

//==============================================================================
void FlowFilterProcessor::refreshResponseCurve (int numPoints)
{
    const auto n = juce::jmin (numPoints, maxCurvePoints);

    if (n < 4)
        return;

    auto& curve = filter.responseCurve;
    // Read before the resize, so that a new size forces a new curve even if the filter is
    // unchanged.
    const auto previousSize = curve.size();
    curve.resize ((size_t) n);

    // While a circuit change is pending the values are left alone. responseChanged stays set, so a
    // call after the switch computes the curve.
    if ((! filter.responseChanged && previousSize == curve.size()) || filter.isTypePending())
        return;

    for (int i = 0; i < n; ++i)
    {
        // Positions run from 1 / n to exactly 1, so the last point is the top of the range.
        const auto f = convertSpectrumFullRange_Mel (20.0f, 20000.0f, (float) (i + 1) / (float) n);
        // The floor also keeps zero away from the logarithm.
        const auto m = juce::jmax (filter.getMagnitudeForFrequency (f, (float) sampleRate), curveFloor);
        const auto level = juce::jmax (-100.0, 20.0 * std::log10 ((double) m));
        // Stored as attenuation, so the sign is turned: a magnitude of 2 gives about -6, and a
        // magnitude of 0, raised to the floor, gives about 24.
        curve[(size_t) i] = -level;
    }

    // The graph draws from these values each time it paints: nothing is posted anywhere.
    filter.responseChanged = false;
}

//==============================================================================
void FlowFilterProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);
    // Several changes before the next message are merged into one handleAsyncUpdate.
    triggerAsyncUpdate();
}

void FlowFilterProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // Until the shared sample rate is set, changes are dropped here, before the base class sees
    // them.
    if (sharedData->getSampleRate() == 0.0)
        return;

    InternalPlugin::parameterValueChanged (parameterIndex, newValue);

    // The audio path reads the values itself every block; only the display needs a message,
    // and the audio thread posts none (the parameter's own change broadcast follows later).
    if (MessageThread::isCurrent())
        triggerAsyncUpdate();
}

void FlowFilterProcessor::handleAsyncUpdate()
{
    // Each value is read once, so the filter's targets and its display parameters agree even if a
    // knob moves meanwhile. No snap is requested here, unlike in sendKnobsToFilter (true).
    const auto freq = knob (0).getPlainValue();
    const auto res = knob (1).getPlainValue();
    const auto drive = knob (2).getPlainValue();
    const auto slope = knob (3).getPlainValue();

    filter.setCutoff (freq);
    filter.setResonance (res);
    filter.setDrive (drive);
    filter.setSlope (slope);
    filter.setDisplayParameters (freq, res, drive, slope);
    filter.responseChanged = true;
    sendChangeMessage();
}

//==============================================================================
void FlowFilterProcessor::loadExtraState (juce::ValueTree tree)
{
    const int topology = tree.getProperty ("topology", CreativeFilter::defaultType);
    // A stored 0 is treated like a missing entry and gives the default circuit.
    setTopology (topology == 0 ? CreativeFilter::defaultType : topology);

    const int mode = tree.getProperty ("filterType", FilterModes::lowPass);

    if (mode != filter.getFilterMode())
    {
        filter.setFilterMode (mode);
        filter.responseChanged = true;
        applyModeDescriptors();
        sendChangeMessage();
    }

    // saveExtraState writes no "order". A state that has one sets the Slope knob from it, after
    // the circuit and mode have settled the knob's range.
    if (tree.hasProperty ("order"))
        knob (3).setPlainValue ((float) tree.getProperty ("order", 1.0f));

    // The smoothers jump to the loaded values at the next block; the audio thread owns them.
    sendKnobsToFilter (true);
    // Sent even if circuit and mode stayed the same, so that listeners hear about the loaded knob
    // values.
    sendChangeMessage();
}

void FlowFilterProcessor::saveExtraState (juce::ValueTree tree)
{
    // getTopology gives the pending circuit, so a change still waiting for its block is saved too.
    tree.setProperty ("topology", getTopology(), nullptr);
    tree.setProperty ("filterType", filter.getFilterMode(), nullptr);
}

//==============================================================================
juce::Component* FlowFilterProcessor::createProcessorUI()
{
    return createFlowFilterPanel (*this);
}

juce::Component* FlowFilterProcessor::createFilterGraph()
{
    return createFlowFilterGraph (*this);
}
