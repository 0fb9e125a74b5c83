/*
 * Renders a low-frequency wave as audio from two running phases: a master at the set rate and a
 * slave that runs faster and restarts with it when the wave is hard-synced. Parameter changes
 * raise a flag on the message thread; the next rendered block clears it, updates the generator,
 * recomputes the rate, follows the transport and then writes the samples. Jumps caused by the sync
 * are collected as step events during the sample loop and played over the finished piece. Phases,
 * ramps and the last output values carry over from block to block, and preparation resets them.
 */
#include "effects/processors/modulation/WaveGenProcessor.h"

#include "framework/processor/CustomPlayHead.h"
#include "framework/state/MySharedData.h"

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // The remainder from fmod keeps the sign of its input, so negative phases are lifted by one
    // cycle: -pi/2 becomes 3pi/2. A phase offset of down to -180 degrees makes such inputs
    // ordinary.
    double wrapToCycle (double v) noexcept
    {
        v = std::fmod (v, twoPi);
        return v < 0.0 ? v + twoPi : v;
    }

    MidiParam* addStepped (MidiParam* p)
    {
        p->getValueObject()->setSwitch (true);
        return p;
    }
}

//==============================================================================
WaveGenProcessor::WaveGenProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true)),
      generator (std::make_shared<WaveGenerator>()),
      displayQueue (new LockFreeQueue())
{
    processorTypeId = typeId;
    loadDefaultPresetOnPrepare = false;
    enabledParam.setPlainValue (1.0f);
    displayQueue->setSize (displayQueueSize);
    generator->setWaveType (0);

    // "Freq": measures with their centre at 0.25, or semitones in the pitch units.
    juce::NormalisableRange<float> measures (0.015625f, 1.0f);
    // The skew puts 0.25 at the middle of the control's travel: 0.25 lies at 0.238 of the linear
    // range, and 0.238 raised to about 0.483 gives 0.5. The default of 0.5 below relies on this.
    measures.skew = (float) (std::log (0.5) / std::log ((0.25 - 1.0 / 64.0) / (1.0 - 1.0 / 64.0)));
    freq = params.add (new MidiParam ("Freq", measures));
    freq->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    freq->setUnitRange (ParameterValueObject::pitchMode, { -24.0f, 24.0f }, 0, 0);
    freq->setQIndex (1);
    freq->setDefaultValue (0.5f, false);
    freq->setPlainValue (0.25f);

    amp = params.add (new MidiParam ("Amp", { 0.0f, 100.0f }));
    amp->setUnits ("%");
    amp->setDefaultValue (0.9f, true);
    amp->setPlainValue (100.0f);

    warp = params.add (new MidiParam ("Warp", { -100.0f, 100.0f }));
    warp->setUnits ("%");
    warp->setDefaultValue (0.5f, true);
    warp->setPlainValue (0.0f);
    warp->setParamName ("Skew", false);

    phaseParam = addStepped (params.add (new MidiParam ("Phase", { -180.0f, 180.0f })));
    phaseParam->setUnits (juce::CharPointer_UTF8 ("\xc2\xb0"));
    phaseParam->setDefaultValue (0.5f, true);
    phaseParam->setPlainValue (0.0f);

    tone = addStepped (params.add (new MidiParam ("Tone", { 0.0f, 24.0f })));
    tone->setDefaultValue (0.0f, true);
    tone->setPlainValue (0.0f);
    // The name set here differs from the one given at construction, and "Tone" goes to the next
    // parameter instead. In the code, tone is the semitone amount that drives the sync and
    // toneDepth is the percentage.
    tone->setParamName ("Tear", false);

    toneDepth = addStepped (params.add (new MidiParam ("Tone Depth", { 0.0f, 100.0f, 0.0f, 0.5f })));
    toneDepth->setUnits ("%");
    toneDepth->setDefaultValue (0.5f, true);
    toneDepth->setPlainValue (0.0f);
    toneDepth->setParamName ("Tone", false);

    pitchOffset = addStepped (params.add (new MidiParam ("Pitch Offset", { -24.0f, 24.0f })));
    pitchOffset->setUnits ("semis");
    pitchOffset->setDefaultValue (0.5f, true);
    pitchOffset->setPlainValue (0.0f);

    for (auto* p : { freq, amp, warp, phaseParam, tone, toneDepth, pitchOffset })
        p->addChangeListener (this);

    refreshUnits();
}

WaveGenProcessor::~WaveGenProcessor()
{
    for (auto* p : { freq, amp, warp, phaseParam, tone, toneDepth, pitchOffset })
        p->removeChangeListener (this);
}

//==============================================================================
double WaveGenProcessor::measuresToHz (double measures, double bpm, double barLengthInQuarterNotes) noexcept
{
    return CustomPlayHead::measuresToHz (measures, bpm, barLengthInQuarterNotes);
}

// The unit mode decides first; the unit text is compared only when the mode is neither beats nor
// pitch. A text that matches nothing gives other, for which getRate uses a fixed cycle length.
WaveGenProcessor::FreqUnits WaveGenProcessor::unitsOf (const MidiParam& p)
{
    switch (p.getValueObject()->getUnitMode())
    {
        case ParameterValueObject::beatMode:  return FreqUnits::measures;
        case ParameterValueObject::pitchMode: return FreqUnits::semitones;
        default: break;
    }

    const auto units = p.getUnits();

    if (units == "meas")   return FreqUnits::measures;
    if (units == "Hz")     return FreqUnits::hertz;
    if (units == "sec")    return FreqUnits::seconds;
    if (units == "ms")     return FreqUnits::milliseconds;
    if (units == "semis")  return FreqUnits::semitones;
    return FreqUnits::other;
}

void WaveGenProcessor::refreshUnits()
{
    // Stored as an atomic so that getRate can choose its conversion on the audio thread without
    // comparing strings there.
    freqUnits = unitsOf (*freq);
}

void WaveGenProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);

    if (source == freq)
        refreshUnits();

    // The audio thread reads the parameters and applies them at its next block.
    for (auto* p : { freq, amp, warp, phaseParam, tone, toneDepth, pitchOffset })
    {
        if (source == p)
        {
            settingsChanged = true;
            sendChangeMessage();
            return;
        }
    }
}

void WaveGenProcessor::setWaveMode (int mode)
{
    generator->setWaveMode (mode);
    generator->updateWavetable();
}

//==============================================================================
double WaveGenProcessor::getRate() const noexcept
{
    const auto value = (double) freq->getPlainValue();
    // These values hold when there is no shared data or no play position, so a rate in measures is
    // defined without a host transport.
    auto tempo = 120.0, barLength = 4.0;

    if (sharedData != nullptr)
    {
        if (const auto position = sharedData->playHead.getPosition())
        {
            tempo = position->getBpm().orFallback (120.0);
            barLength = CustomPlayHead::getBarLengthInQuarterNotes (*position);
        }
    }

    switch (freqUnits.load (std::memory_order_relaxed))
    {
        case FreqUnits::measures:     return measuresToHz (value, tempo, barLength);
        case FreqUnits::hertz:        return value;
        case FreqUnits::seconds:      return value;
        case FreqUnits::milliseconds: return value / 1000.0;

        case FreqUnits::semitones:
        {
            const auto& r = freq->getCurrentRange();
            // A range that starts at or below 0 and ends at or below 24 means semitones around
            // note 60; otherwise the value is the note number itself. The cast drops fractions, so
            // the rate moves in whole notes: -12 gives note 48, about 130.8 Hz, and note 69 gives
            // 440 Hz.
            const auto note = r.start <= 0.0f && r.end <= 24.0f ? (int) (value + 60.0) : (int) value;
            return 440.0 * std::exp2 ((note - 69) / 12.0);
        }

        case FreqUnits::other:
        default:                      return measuresToHz (0.5, tempo, barLength);
    }
}

float WaveGenProcessor::getSyncRatio() const noexcept
{
    // Twelve semitones in total give a ratio of 2, and a total of zero gives exactly 1, which
    // renderPiece treats as no sync.
    return std::exp2 ((tone->getPlainValue() + pitchOffset->getPlainValue()) / 12.0f);
}

void WaveGenProcessor::computeRate() noexcept
{
    const auto rate = getRate();

    // A rate that is not finite leaves the previous target in place. The test has to come before
    // the limit, because jlimit passes a NaN through.
    if (! std::isfinite (rate))
        return;

    // Radians per sample: 1 Hz at 48 kHz gives about 0.000131. Setting an unchanged target does
    // not restart the ramp, so this can run for every block.
    const auto increment = (float) (juce::jlimit (0.001, 20000.0, rate) / processingRate * twoPi);
    rateIncrement.setTargetValue (increment);
    generator->setPhaseIncrement (increment);
}

void WaveGenProcessor::applyGeneratorSettings() noexcept
{
    generator->setSkew (warp->getPlainValue() / 100.0f);
    generator->setPhaseAngleTarget (phaseParam->getPlainValue() / 180.0f * juce::MathConstants<float>::pi);

    const auto semitones = tone->getPlainValue() + pitchOffset->getPlainValue();

    if (tone->getPlainValue() != 0.0f)
        generator->setHardSync (true);

    generator->setToneOffset (semitones);
    // The table parameter runs opposite to the control: a "Tone Depth" of 30 sets 70.
    generator->setTableParameter (100.0f - toneDepth->getPlainValue());
    generator->updateWavetable();
}

//==============================================================================
void WaveGenProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    // computeRate divides by this rate, so a zero or negative one is replaced.
    processingRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedBlockSize = juce::jmax (1, maximumBlockSize);
    output.setSize (2, preparedBlockSize, false, true, false);
    setPlayConfigDetails (2, 2, processingRate, maximumBlockSize);
    generator->setSampleRate ((float) processingRate);

    // 50 ms rounded down to whole samples, shared by the rate, phase and gain ramps: 2205 samples
    // at 44.1 kHz.
    const auto rampLength = (double) std::floor (processingRate * 0.05) / processingRate;

    for (auto* s : { &rateIncrement, &phaseOffset, &channelGain[0], &channelGain[1] })
        s->reset (processingRate, rampLength);

    applyGeneratorSettings();
    settingsChanged = false;
    computeRate();
    // computeRate only sets the target, so the current value is moved there too; otherwise the
    // first block would glide in from an old rate.
    rateIncrement.setCurrentAndTargetValue (rateIncrement.getTargetValue());
    phaseOffset.setCurrentAndTargetValue (phaseParam->getPlainValue() / 180.0f * juce::MathConstants<float>::pi);

    const auto gain = juce::jlimit (0.0f, 1.0f, amp->getPlainValue() / 100.0f);

    for (auto& g : channelGain)
        g.setCurrentAndTargetValue (gain);

    phase = slavePhase = 0.0;
    lastLeft = lastRight = 0.0f;
    // About one display value per millisecond, 48 samples apart at 48 kHz. It must stay at 1 or
    // more because it is the step of the display loop in renderPiece.
    displayDecimation = juce::jmax (1, (int) (processingRate * 0.001));
    syncEvents.clear();
}

void WaveGenProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    generator->setStereo (false);

    const auto numSamples = buffer.getNumSamples();

    // The step is the prepared size, which prepareToProcess keeps at 1 or more, so that must have
    // run before. With 512 prepared, a block of 1200 is rendered as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);
        render (n);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, start, output, juce::jmin (c, 1), 0, n);
    }
}

void WaveGenProcessor::followTransport() noexcept
{
    if (sharedData == nullptr)
        return;

    const auto position = sharedData->playHead.getPosition();

    if (! position.hasValue())
        return;

    const auto tempo = position->getBpm().orFallback (120.0);

    if (tempo != lastTempo)
    {
        computeRate();
        lastTempo = tempo;
    }

    const auto playing = position->getIsPlaying();

    // Starting the transport in measures jumps to the phase of the play position.
    if (playing && ! wasPlaying && freqUnits.load() == FreqUnits::measures)
        phase = slavePhase = position->getTimeInSeconds().orFallback (0.0) * processingRate * rateIncrement.getCurrentValue();

    wasPlaying = playing;
}

void WaveGenProcessor::render (int numSamples) noexcept
{
    numSamples = juce::jlimit (0, output.getNumSamples(), numSamples);

    // The flag is cleared before the settings are read, so a change that arrives meanwhile raises
    // it again and is picked up by the next block.
    if (settingsChanged.exchange (false))
        applyGeneratorSettings();

    computeRate();
    followTransport();
    renderPiece (numSamples);
}

void WaveGenProcessor::renderPiece (int n) noexcept
{
    // An empty piece must stop here, since the end of the method reads sample n - 1.
    if (n <= 0)
        return;

    const auto g = juce::jlimit (0.0f, 1.0f, amp->getPlainValue() / 100.0f);

    for (auto& c : channelGain)
        c.setTargetValue (g);

    phaseOffset.setTargetValue (phaseParam->getPlainValue() / 180.0f * juce::MathConstants<float>::pi);

    const auto ratio = (double) getSyncRatio();
    // Sync needs a ratio clearly above 1. A total of zero or below leaves the wave on the master
    // phase alone, while one semitone, about 1.059, switches sync on.
    const auto sync = ratio > 1.001;
    const auto depth = toneDepth->getPlainValue();
    // The event level falls as "Tone Depth" rises: 6 at 0 %, 3 at 50 % and 0 at 100 %.
    const auto level = juce::jmin (6.0f - depth / 100.0f * 6.0f, 9.0f);
    // This works out as the rate in Hz divided by 10, so 1 Hz gives 0.1.
    eventSpeed = rateIncrement.getCurrentValue() * processingRate / (20.0 * juce::MathConstants<double>::pi);

    const auto* table = generator->getWavetable();
    const auto& gen = *generator;
    auto wave = [&gen, table] (double at) { return gen.readWavetable (table, (float) wrapToCycle (at), 1.0f); };

    if (sync)
    {
        // A jump since the last block's end (the synced wave is read at the slave's phase).
        const auto v = wave (slavePhase + phaseOffset.getCurrentValue()) * channelGain[0].getCurrentValue();

        // The value compared is the last one really put out, step events included. Differences up
        // to 0.01 are left alone; a larger one becomes an event at the very start of the piece.
        if (std::abs (lastLeft - v) > 0.01f)
            syncEvents.add (0.0, lastLeft - v, lastLeft - v, 0.0f, 0.0f, level);
    }

    auto* left = output.getWritePointer (0);
    auto* right = output.getWritePointer (1);

    for (int k = 0; k < n; ++k)
    {
        const auto o = (double) phaseOffset.getNextValue();
        const auto inc = (double) rateIncrement.getNextValue();
        const auto old = phase;
        const auto s = inc * ratio;
        const auto oldSlave = slavePhase;

        phase += inc;
        slavePhase += s;

        if (phase >= twoPi)
        {
            phase = std::fmod (phase, twoPi);

            if (sync && inc > 0.0)
            {
                // The slave restarts with the master: a step from where it was to its start.
                const auto q = (twoPi - old) / inc;
                const auto step = (float) ((wave (oldSlave + s * q + o) - wave (o)) * channelGain[0].getCurrentValue());
                syncEvents.add (k + q, step, step, 0.0f, 0.0f, level);
                // The slave has run only since the restart, so it gets the master's remainder
                // scaled by the ratio: 0.117 left over at a ratio of 2 gives 0.234.
                slavePhase = phase * ratio;
            }
        }

        if (slavePhase >= twoPi)
        {
            const auto reduced = std::fmod (slavePhase, twoPi);

            if (sync && s > 0.0)
            {
                const auto step = (float) ((wave (oldSlave + o) - wave (reduced + o)) * channelGain[0].getCurrentValue());
                // The slave passed its own cycle end reduced / s of a sample before the next one:
                // with 0.1 left over and a step of 0.4, the event lies at k + 0.75.
                syncEvents.add (k + 1.0 - reduced / s, step, step, 0.0f, 0.0f, level);
            }

            slavePhase = reduced;
        }

        const auto x = wave ((sync ? slavePhase : phase) + o);
        left[k] = channelGain[0].getNextValue() * x;
        right[k] = channelGain[1].getNextValue() * x;
    }

    // Events are played after the loop because they add to samples already written, and before
    // lastLeft is taken, so the next piece compares with the smoothed output.
    if (sync)
        syncEvents.play (left, right, n, eventSpeed);

    lastGain = g;
    lastLeft = left[n - 1];
    lastRight = right[n - 1];

    for (int k = 0; k < n; k += displayDecimation)
        displayQueue->pushValue (-left[k]);

    generator->setDisplayPhase ((float) phase);
}

//==============================================================================
void WaveGenProcessor::loadExtraState (juce::ValueTree tree)
{
    // A state without this child gets an empty one, so the generator is handed a tree either way.
    // Its settings reach the audio thread through the flag raised below.
    generator->loadState (tree.getOrCreateChildWithName ("WaveGenProcessor", nullptr));
    refreshUnits();
    settingsChanged = true;
    sendChangeMessage();
}

void WaveGenProcessor::saveExtraState (juce::ValueTree tree)
{
    auto child = tree.getOrCreateChildWithName ("WaveGenProcessor", nullptr);
    generator->saveState (child);
}
