/*
 * Turns parameters and the host's tempo into delay times and gains, and mixes the echoes of two
 * delay lines into the block in place. For each block it refreshes the times, clears the lines if
 * asked or if the transport broke off, writes the input to both rings, scales the dry signal, and
 * then lets each line add its filtered tap. Because the buffer is both input and output, that
 * order matters. Parameters are found by position, so the constructor's order of creation must
 * match the enums. Changes in the filters come back through the change listener, which renames and
 * re-ranges the line knobs.
 */
#include "effects/processors/time/DelayProcessor.h"

#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    /** Gains whose product is below this skip a line for the block. */
    constexpr float silentLineGain = 1.0e-5f;

    /** A transport that moves further than this between blocks has jumped. */
    constexpr double jumpSeconds = 0.5;

    // Bytes reserved in lineMidi by prepareToProcess, so copying a block's events there needs no
    // allocation until they outgrow it.
    constexpr int midiCapacity = 2048;
}

//==============================================================================
DelayProcessor::DelayProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    enabledParam.setPlainValue (1.0f);
    mixParam.setNormalisedValue (1.0f, false, 0.0f);

    const auto enableName = enabledParam.getName (100);
    // The order of creation is the index: enable 0, Wet 1, Dry 2, then nine per line in
    // LineParameter order. Time of the second line is therefore 3 + 9 + 2 = 14. A parameter added
    // in between shifts the ones after it, and lineParam then returns the wrong one unless the
    // enums follow.
    params.add (new MidiParam (enableName.isNotEmpty() ? enableName : juce::String ("invalid"), &enabledParam));

    params.add (new MidiParam ("Wet", juce::NormalisableRange<float> (0.0f, 1.0f)));
    params.add (new MidiParam ("Dry", juce::NormalisableRange<float> (0.0f, 1.0f)));
    setUpWetAndDry();

    // The lines' filters are this processor's children.
    pushCurrentProcessor (this);

    for (int line = 0; line < numLines; ++line)
    {
        lines[(size_t) line] = std::make_unique<DelayLine>();
        lines[(size_t) line]->filter.addChangeListener (this);
        embedded.add (lines[(size_t) line]->filter);
        createLineParameters (line);
    }

    popCurrentProcessor();

    // These replace the common values from createLineParameters so the two lines differ. At 120
    // bpm in 4/4 a measure lasts two seconds, so the echoes come every 1000 ms and every 500 ms.
    lineParam (0, sweepParam).setPlainValue (3000.0f);
    lineParam (0, timeParam).setPlainValue (0.5f);
    lineParam (1, sweepParam).setPlainValue (18000.0f);
    lineParam (1, resParam).setNormalisedValue (0.2f, false, 0.0f);
    lineParam (1, timeParam).setPlainValue (0.25f);

    registerParameters();
}

DelayProcessor::~DelayProcessor()
{
    // Undoes the addChangeListener calls of the constructor while both the filters and this object
    // still exist.
    for (auto& line : lines)
        if (line != nullptr)
            line->filter.removeChangeListener (this);

    // The lines go with the members; the last of those, embedded, stops their filters' jobs first.
}

// Turns the 0 to 1 parameters made by the constructor into decibel ones. loadExtraState calls it
// again when it finds Wet's maximum range starting at 0, as the range given at construction does.
void DelayProcessor::setUpWetAndDry()
{
    for (auto index : { wetIndex, dryIndex })
    {
        auto& p = *params[index];
        p.setRange (-80.0f, 0.0f);
        p.setValueRange (-80.0f, 0.0f);
        p.setUnits ("dB");
        p.setSkew (3.0);
        p.setDefaultValue (index == wetIndex ? 0.7f : 1.0f, true);
    }
}

// Adds the nine parameters of one line in LineParameter order. The first five belong to this
// processor; the last four are built on parameters of the line's own filter, so that filter must
// exist before the call. Names count lines from 1, indices from 0.
void DelayProcessor::createLineParameters (int line)
{
    const auto n = juce::String (line + 1);
    auto& delayLine = *lines[(size_t) line];

    auto add = [this] (const juce::String& name)
    {
        return params.add (new MidiParam (name, juce::NormalisableRange<float> (0.0f, 1.0f)));
    };

    auto* gain = add ("Gain " + n);
    gain->setParamName ("Mix " + n, false);
    gain->setUnits ("dB");
    gain->setRange (-80.0f, 0.0f);
    gain->setSkewForCentre (-12.0);   // first: a skew keeps the normalised position, not the value
    gain->setPlainValue (-10.0f);
    gain->setDefaultValue (-6.0f, false);

    auto* feedback = add ("Feedback " + n);
    feedback->setUnits ("%");
    // processLine divides this by 100, so the top of the range feeds back 0.97 of the tap and each
    // repeat still comes back quieter than the one before.
    feedback->setRange (0.0f, 97.0f);
    feedback->setPlainValue (0.5f);
    feedback->setDefaultValue (0.0f, true);

    // Beat quantisation first: it switches to beat units, whose range the next calls set.
    auto* time = add ("Time " + n);
    time->setQIndex (5);
    time->setUnits ("meas");
    // The shortest time is 1/64 of a measure, or 31.25 ms at 120 bpm in 4/4. Where that is less
    // than a block, readTap raises it to the block length.
    time->setValueRange (0.015625f, 1.0f);
    time->setRange (0.015625f, 1.0f);
    time->setDefaultValue (0.25f, false);
    time->setPlainValue (0.25f);
    time->setSkewForCentre (0.25);

    auto* offset = add ("Offset " + n);
    offset->setQIndex (5);
    offset->setUnits ("meas");
    offset->setValueRange (0.0f, 1.0f);
    offset->setRange (0.0f, 1.0f);
    offset->setNormalisedValue (0.0f, false, 0.0f);
    offset->setDefaultValue (0.0f, true);

    auto* pan = add ("Pan " + n);
    pan->setUnits ("%");
    pan->setPlainValue (0.0f);
    pan->setRange (-100.0f, 100.0f);
    pan->setDefaultValue (0.5f, true);

    auto share = [&] (const juce::String& name, const juce::String& displayName, int filterIndex)
    {
        auto* p = params.add (new MidiParam (name + " " + n, delayLine.filter.params[filterIndex]));
        p->setParamName (displayName + " " + n, false);
        return p;
    };

    auto* sweep = share ("Sweep", "Freq", FlowFilterProcessor::freqIndex);
    sweep->setUnits ("Hz");
    share ("Res", "Res", FlowFilterProcessor::resIndex)->setPlainValue (0.5f);
    share ("Filter Gain", "Gain", FlowFilterProcessor::driveIndex)->setPlainValue (0.5f);
    share ("Filter Shape", "Shape", FlowFilterProcessor::slopeIndex)->setPlainValue (0.5f);

    // The link to the cutoff is made only when an LFO is returned; otherwise the cutoff is left as
    // it is.
    if (auto lfo = getModForParam (AutoMod::lfoType, sweep))
    {
        lfo->fixed = true;
        lfo->addLink (sweep, 0.5f);
    }
}

//==============================================================================
void DelayProcessor::prepareToProcess (double newSampleRate, int maximumBlockSize)
{
    // Kept because updateDelayTimes and the jump test convert seconds to samples with it on every
    // block.
    sampleRate = newSampleRate;
    lineMidi.ensureSize (midiCapacity);

    for (auto& line : lines)
        line->prepare (newSampleRate, maximumBlockSize);
}

//==============================================================================
float DelayProcessor::decibelsToGain (float decibels) noexcept
{
    // At -100 dB or below the result is exactly 0; above that, -20 dB gives 0.1. The -80 dB bottom
    // of the gain knobs thus still gives 0.0001, not silence.
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

std::array<float, 2> DelayProcessor::panGains (float position) noexcept
{
    // A balance law: the centre leaves both sides at 1, and turning towards one side lowers just
    // the other. 0.25 gives { 1, 0.5 } and 0.75 gives { 0.5, 1 }. Positions outside 0 to 1 act as
    // the nearer end.
    if (position < 0.0f)
        return { 1.0f, 0.0f };

    const auto h = juce::jmin (1.0f, position);
    return { h <= 0.5f ? 1.0f : 2.0f * (1.0f - h),
             h >= 0.5f ? 1.0f : 2.0f * h };
}

// Goes through milliseconds: a unit other than the three named here is taken as milliseconds
// already. 0.25 measures at 120 bpm in 4/4 is 0.25 / (120 / 240) * 1000 = 500 ms, or 22050 samples
// at 44100 Hz. A value in Hz gives the length of one period, and 0 Hz gives 0 instead of a
// division by zero.
double DelayProcessor::toSamples (float value, const juce::String& units, double rate, double bpm, int numerator) noexcept
{
    double ms = value;

    if (units == "meas")
    {
        bpm = bpm > 0.0 ? bpm : 120.0;
        numerator = numerator > 0 ? numerator : 4;
        ms = value / (bpm / (numerator * 60.0)) * 1000.0;
    }
    else if (units == "Hz")
    {
        ms = value > 0.0f ? 1000.0 / value : 0.0;
    }
    else if (units == "sec")
    {
        ms = value * 1000.0;
    }

    // Whole samples: tempo jitter below a sample must not crossfade the tap every block.
    return std::round (rate / 1000.0 * ms);
}

// Runs once per block before the taps are read, so a tempo change from the host shows up as a new
// delaySamples, which readTap crossfades to. Without a tempo or time signature from the host, 120
// bpm and four beats are assumed.
void DelayProcessor::updateDelayTimes (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    const auto bpm = position.getBpm().orFallback (120.0);
    const auto numerator = position.getTimeSignature().hasValue() ? position.getTimeSignature()->numerator : 4;

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = *lines[(size_t) i];
        auto& time = lineParam (i, timeParam);
        auto& offset = lineParam (i, offsetParam);
        line.delaySamples = toSamples (time.getPlainValue(), time.getUnits(), sampleRate, bpm, numerator);
        line.offsetSamples = toSamples (offset.getPlainValue(), offset.getUnits(), sampleRate, bpm, numerator);
    }
}

// Compares this block with the one before and then stores this one, so it must run once per
// processed block. A step back counts at once; a step forward counts when it passes the last start
// plus a block plus half a second. At 44100 Hz, with 512 samples and a last time of 100000, that
// limit is 122562. Starting playback is no jump, because the previous block must have been playing
// too.
bool DelayProcessor::transportStoppedOrJumped (const juce::AudioPlayHead::PositionInfo& position, int n) noexcept
{
    const auto playing = position.getIsPlaying();
    const auto time = position.getTimeInSamples().orFallback (0);
    const auto jump = (juce::int64) (jumpSeconds * sampleRate);

    auto moved = false;

    if (playing && wasPlaying && hasTransportTime)
        moved = time < lastTransportTime || time > lastTransportTime + n + jump;

    const auto stopped = wasPlaying && ! playing;

    wasPlaying = playing;
    lastTransportTime = time;
    hasTransportTime = position.getTimeInSamples().hasValue();
    return stopped || moved;
}

//==============================================================================
void DelayProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    auto& first = *lines[0];

    // Returning here leaves the transport memory and a pending reset request for the next block
    // that has samples.
    if (n == 0 || buffer.getNumChannels() == 0 || first.getRingLength() == 0)
        return;

    // The tap has to be as long as the block: readTap asserts it and addToOutput takes its sample
    // count from it. The last argument makes setSize keep the existing storage where that is large
    // enough.
    for (auto& line : lines)
        if (line->work.getNumSamples() != n)
            line->work.setSize (2, n, true, true, true);

    const auto position = sharedData->playHead.getPosition().orFallback (juce::AudioPlayHead::PositionInfo());
    updateDelayTimes (position);

    // The single | runs both sides. With || a stop would skip the exchange, and the flag left
    // standing would clear the lines a second time one block later. The reset comes before
    // writeInput so that this block's own input survives it.
    if (transportStoppedOrJumped (position, n) | resetRequested.exchange (false, std::memory_order_acq_rel))
        for (auto& line : lines)
            line->reset();

    // Every line keeps writing its ring, played or not, so nothing stale plays when it returns.
    int writeStarts[numLines];

    // Both rings are written before anything changes the buffer; later, they would record the dry
    // gain and the other line's echoes.
    for (int i = 0; i < numLines; ++i)
        writeStarts[i] = lines[(size_t) i]->writeInput (buffer);

    applyDryGain (buffer);

    const auto wet = decibelsToGain (params[wetIndex]->getPlainValue());

    for (int i = 0; i < numLines; ++i)
        processLine (*lines[(size_t) i], i, writeStarts[i], wet, buffer, midi);
}

// Ramps from the gain of the last block to avoid a step; lastDryGain starts at 0, so the first
// block fades in. A cleared buffer needs no scaling, but the gain is still remembered for the next
// one.
void DelayProcessor::applyDryGain (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto gain = decibelsToGain (params[dryIndex]->getPlainValue());

    if (! buffer.hasBeenCleared())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGainRamp (c, 0, buffer.getNumSamples(), lastDryGain, gain);

    lastDryGain = gain;
}

void DelayProcessor::processLine (DelayLine& line, int index, int writeStart, float wet,
                                  juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    // Wet and line gain add up in decibels, and the limit of 0.00001 is -100 dB. Wet at -30 with a
    // line at -80 makes -110, so the line is skipped and its feedback stops for that block, though
    // its ring has already taken the input.
    const auto level = wet * decibelsToGain (lineParam (index, gainParam).getPlainValue());

    if (level < silentLineGain)
    {
        line.silence();
        return;
    }

    line.readTap (writeStart, n);
    // Comes before the filter, which works on the tap in place. After it, each repeat would be
    // filtered once more than the last.
    line.feedBack (writeStart, lineParam (index, feedbackParam).getPlainValue() / 100.0f);

    lineMidi.clear();
    // The filter gets a copy, so whatever it does to the events, the next line and the caller
    // still have the originals.
    lineMidi.addEvents (midi, 0, n, 0);
    line.filter.processBlock (line.work, lineMidi);

    // panGains expects the 0 to 1 position, not the plain value from -100 to 100.
    const auto pan = panGains (lineParam (index, panParam).getNormalisedValue());
    const float targets[2] = { pan[0] * level, pan[1] * level };
    line.addToOutput (buffer, targets);
    buffer.setNotClear();
}

//==============================================================================
void DelayProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);

    for (int i = 0; i < numLines; ++i)
    {
        auto isFilterKnob = [&] (LineParameter p) { return source == &lineParam (i, p); };

        // One match is enough, since refreshFilterKnobs goes through both lines. This object's own
        // listeners are told below whether or not a knob matched.
        if (source == &lines[(size_t) i]->filter || isFilterKnob (sweepParam) || isFilterKnob (resParam)
             || isFilterKnob (filterGainParam) || isFilterKnob (filterShapeParam))
        {
            refreshFilterKnobs();
            break;
        }
    }

    sendChangeMessage();
}

void DelayProcessor::refreshFilterKnobs()
{
    // The order must be that of the filter's getParameterInfo indices, because k selects from
    // both. numKnobs must not exceed these four entries.
    const LineParameter knobs[] = { sweepParam, resParam, filterGainParam, filterShapeParam };

    for (int i = 0; i < numLines; ++i)
    {
        for (int k = 0; k < FlowFilterProcessor::numKnobs; ++k)
        {
            const auto d = lines[(size_t) i]->filter.filter.getParameterInfo (k);
            auto& p = lineParam (i, knobs[k]);

            // Each setter announces a change, which brings us back here: only what differs is set.
            if (const auto name = d.getLabel() + " " + juce::String (i + 1); p.getParamName() != name)
                p.setParamName (name, false);

            if (FlowFilterProcessor::hasKnobRange (p, d))
                p.setDefaultValue (d.defaultValue, false);
            else
                FlowFilterProcessor::applyKnobRange (p, d);
        }
    }
}

//==============================================================================
void DelayProcessor::saveExtraState (juce::ValueTree tree)
{
    // The children are named filter0 and filter1, counted from 0 unlike the parameter names;
    // loadExtraState looks for exactly these.
    for (int i = 0; i < numLines; ++i)
    {
        const juce::Identifier childName ("filter" + juce::String (i));
        auto child = tree.getOrCreateChildWithName (childName, nullptr);
        lines[(size_t) i]->filter.addStateTo (child);
    }
}

void DelayProcessor::loadExtraState (juce::ValueTree tree)
{
    // The lines belong to the audio thread: it clears them at its next block.
    requestReset();

    for (int i = 0; i < numLines; ++i)
    {
        // A state without a child for this line hands the whole tree to its filter instead.
        const auto child = tree.getChildWithName ("filter" + juce::String (i));
        lines[(size_t) i]->filter.loadStateWithFade (child.isValid() ? child : tree);
    }

    auto& wet = *params[wetIndex];

    // A Mix child holds a percentage: 50 puts Wet at the middle of its travel. The resulting plain
    // value is also written into the tree's wet child.
    if (auto mix = tree.getChildWithName ("Mix"); mix.isValid())
    {
        wet.setNormalisedValue ((float) mix.getProperty ("value", 0.0f) / 100.0f, false, 0.0f);
        tree.getOrCreateChildWithName ("wet", nullptr).setProperty ("value", wet.getPlainValue(), nullptr);
    }

    if (wet.getMaxRange().start == 0.0f)
        setUpWetAndDry();

    for (int i = 0; i < numLines; ++i)
    {
        lineParam (i, resParam).getValueObject()->resetRangeToMax();

        // The saved cutoffs stay: only the range and units are set up again.
        auto& sweep = lineParam (i, sweepParam);
        sweep.setValueRange (20.0f, 20000.0f);
        sweep.setRange (20.0f, 20000.0f);
        sweep.setUnits ("Hz");
        sweep.setDefaultValue (0.5f, true);
    }

    // Back to fully wet, as in the constructor, whatever was loaded: the balance is set by Wet and
    // Dry.
    mixParam.setNormalisedValue (1.0f, false, 0.0f);

    for (auto& line : lines)
        line->filter.fftTap.enabledParam.setPlainValue (1.0f);
}
