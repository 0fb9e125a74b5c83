/*
 * Converts seven parameters and a transport position into settings for an LfoWave and renders it
 * block by block. Each run() first renews the shape if it changed, then sets the rate, follows
 * transport starts, applies the levels and renders. Parameter callbacks do not touch the wave:
 * they update two atomics, the units of "Freq" and a changed flag, which the audio thread reads at
 * its next block. prepare() must come before run().
 */
#include "effects/processors/modulation/EmbeddedLFO.h"

#include "framework/processor/CustomPlayHead.h"

#include <cmath>

namespace
{
    MidiParam* addStepped (MidiParam* p)
    {
        p->getValueObject()->setSwitch (true);
        return p;
    }
}

//==============================================================================
EmbeddedLFO::EmbeddedLFO()
    : generator (wave.generator),
      displayQueue (wave.displayQueue)
{
    // "Freq": measures with their centre at 0.25, or semitones in the pitch units.
    juce::NormalisableRange<float> measures (0.015625f, 1.0f);
    // Solves x^skew = 0.5 for the place x of 0.25 in the range: x = 0.234375 / 0.984375 = 0.238,
    // so the skew is about 0.483 and the control's midpoint gives a quarter of a measure.
    measures.skew = (float) (std::log (0.5) / std::log ((0.25 - 1.0 / 64.0) / (1.0 - 1.0 / 64.0)));
    // The parameters must be added in ParamIndex order, since share() finds them in params by that
    // index.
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
    tone->setParamName ("Tear", false);

    // The skew of 0.5 squares the control's position, so its midpoint gives 25 % and low depths
    // get finer control.
    toneDepth = addStepped (params.add (new MidiParam ("Tone Depth", { 0.0f, 100.0f, 0.0f, 0.5f })));
    toneDepth->setUnits ("%");
    toneDepth->setDefaultValue (0.5f, true);
    toneDepth->setPlainValue (0.0f);
    toneDepth->setParamName ("Tone", false);

    pitchOffset = addStepped (params.add (new MidiParam ("Pitch Offset", { -24.0f, 24.0f })));
    pitchOffset->setUnits ("semis");
    pitchOffset->setDefaultValue (0.5f, true);
    pitchOffset->setPlainValue (0.0f);

    for (auto* p : params)
        p->addChangeListener (this);

    refreshUnits();

    generator->setWaveType (0);
    generator->setStereo (false);
    setWaveMode (1);
}

EmbeddedLFO::~EmbeddedLFO()
{
    for (auto* p : params)
        p->removeChangeListener (this);
}

//==============================================================================
EmbeddedLFO::Position EmbeddedLFO::readTransport (juce::AudioPlayHead* ownHead, const juce::AudioPlayHead& shared)
{
    return ownHead != nullptr ? ownHead->getPosition() : shared.getPosition();
}

void EmbeddedLFO::prepare (double sampleRate, int blockSize, const Position& position)
{
    wave.prepare ({ sampleRate > 0.0 ? sampleRate : 44100.0, (juce::uint32) juce::jmax (1, blockSize), 2 });

    // The shape is applied here whatever the flag says, so the flag can be cleared and run()
    // renews the shape only after a later change.
    applyShape (readShape());
    settingsChanged = false;
    wave.setRate (getRate (position));
    applyLevels();
    wave.reset();
}

const float* EmbeddedLFO::run (int numSamples, const Position& position) noexcept
{
    const auto n = juce::jlimit (0, wave.getMaximumBlockSize(), numSamples);

    if (n > 0)
    {
        generator->setStereo (false);

        // The exchange stands first so that the flag is cleared in every rendered block. The flag
        // covers a state load, which may leave the parameters equal to appliedShape; the
        // comparison catches a parameter change whose message has not been delivered yet.
        if (const auto shape = readShape(); settingsChanged.exchange (false) || shape != appliedShape)
            applyShape (shape);

        wave.setRate (getRate (position));
        followTransport (position);
        applyLevels();
        wave.process (n);
    }

    return wave.getChannel (0);
}

EmbeddedLFO::ShapeInputs EmbeddedLFO::readShape() const noexcept
{
    // Hard sync depends on "Tone" alone, while the semitones are a sum: Tone 12 with Pitch Offset
    // 7 gives 19 semitones, a ratio of about 3.0, but Tone 0 with Pitch Offset 7 leaves hard sync
    // off.
    const auto toneValue = tone->getPlainValue();
    return { warp->getPlainValue() / 100.0f, phaseParam->getPlainValue(), toneValue + pitchOffset->getPlainValue(),
             toneValue != 0.0f, toneDepth->getPlainValue() };
}

void EmbeddedLFO::applyShape (const ShapeInputs& shape) noexcept
{
    wave.setShape (shape.skew, shape.phaseDegrees, shape.syncSemitones, shape.hardSync, shape.toneDepthPercent);
    appliedShape = shape;
}

void EmbeddedLFO::applyLevels() noexcept
{
    wave.setLevel (amp->getPlainValue() / 100.0f);
    wave.setPhaseOffset (phaseParam->getPlainValue());
    wave.setSyncRatio (getSyncRatio());
    wave.setToneDepth (toneDepth->getPlainValue());
}

void EmbeddedLFO::followTransport (const Position& position) noexcept
{
    // Without a position wasPlaying keeps its value, so a gap in the transport data is not taken
    // for a stop and a restart.
    if (! position.hasValue())
        return;

    const auto playing = position->getIsPlaying();

    // Starting the transport in measures jumps to the phase of the play position.
    if (playing && ! wasPlaying && freqUnits.load() == FreqUnits::measures)
        wave.jumpToTime (position->getTimeInSeconds().orFallback (0.0));

    // Updated in all units, so switching "Freq" to measures during playback does not count as a
    // start.
    wasPlaying = playing;
}

//==============================================================================
EmbeddedLFO::FreqUnits EmbeddedLFO::unitsOf (const MidiParam& p)
{
    // The unit mode decides first; the unit text is consulted only in other modes, such as the one
    // setRateRanges names "Hz".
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

void EmbeddedLFO::refreshUnits()
{
    freqUnits = unitsOf (*freq);
}

void EmbeddedLFO::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == freq)
        refreshUnits();

    // The audio thread reads the parameters and applies them at its next block.
    if (params.contains (dynamic_cast<MidiParam*> (source)))
    {
        settingsChanged = true;
        sendChangeMessage();
    }
}

void EmbeddedLFO::setWaveMode (int mode)
{
    generator->setWaveMode (mode);
    generator->updateWavetable();
}

//==============================================================================
double EmbeddedLFO::getRate (const Position& position) const noexcept
{
    const auto value = (double) freq->getPlainValue();
    auto tempo = 120.0, barLength = 4.0;

    if (position.hasValue())
    {
        tempo = position->getBpm().orFallback (120.0);
        barLength = CustomPlayHead::getBarLengthInQuarterNotes (*position);
    }

    switch (freqUnits.load (std::memory_order_relaxed))
    {
        case FreqUnits::measures:     return CustomPlayHead::measuresToHz (value, tempo, barLength);
        case FreqUnits::hertz:        return value;
        case FreqUnits::seconds:      return value;
        case FreqUnits::milliseconds: return value / 1000.0;

        case FreqUnits::semitones:
        {
            const auto& r = freq->getCurrentRange();
            // A range that starts at 0 or below and ends at 24 or below holds offsets from note
            // 60; other ranges hold note numbers. An offset of 0 gives note 60, so 440 x 2^(-9 /
            // 12) = 261.6 Hz. The cast drops fractions, so the rate moves in whole semitones.
            const auto note = r.start <= 0.0f && r.end <= 24.0f ? (int) (value + 60.0) : (int) value;
            return 440.0 * std::exp2 ((note - 69) / 12.0);
        }

        // Unknown units ignore the value of "Freq" and use a cycle of half a measure.
        case FreqUnits::other:
        default:                      return CustomPlayHead::measuresToHz (0.5, tempo, barLength);
    }
}

float EmbeddedLFO::getSyncRatio() const noexcept
{
    return std::exp2 ((tone->getPlainValue() + pitchOffset->getPlainValue()) / 12.0f);
}

//==============================================================================
void EmbeddedLFO::loadState (juce::ValueTree tree)
{
    // The child is created when the tree has none, so the generator gets a valid tree either way.
    generator->loadState (tree.getOrCreateChildWithName ("WaveGenProcessor", nullptr));
    refreshUnits();
    settingsChanged = true;
    sendChangeMessage();
}

void EmbeddedLFO::saveState (juce::ValueTree tree)
{
    // The shape as the next block hands it over from the parameters (run() also keeps the wave
    // mono), not as the generator last received it: a save before the owner's first block after a
    // change or a load writes what one after it writes.
    const auto shape = readShape();
    auto driven = LfoWave::generatorSettingsFor (shape.skew, shape.phaseDegrees, shape.syncSemitones,
                                                 shape.hardSync, shape.toneDepthPercent);
    driven.stereo = false;

    auto child = tree.getOrCreateChildWithName ("WaveGenProcessor", nullptr);
    generator->saveState (child, driven);
}

//==============================================================================
MidiParam* EmbeddedLFO::share (int index, const juce::String& identifier, const juce::String& displayName)
{
    // The caller takes ownership, for example by adding the parameter to its own list; index must
    // be a valid ParamIndex below numParams.
    auto* p = new MidiParam (identifier, params[index]);

    if (displayName.isNotEmpty())
        p->setParamName (displayName, true);

    return p;
}

void EmbeddedLFO::setRateRanges (juce::NormalisableRange<float> hz, juce::NormalisableRange<float> measures,
                                 float centre, int beatQIndex, bool inMeasures)
{
    auto* vo = freq->getValueObject();

    // centre must lie strictly between the range's start and end, or the logarithms give no usable
    // skew. For 0.125..2 with centre 0.5, the position is 0.375 / 1.875 = 0.2 and the skew about
    // 0.431.
    measures.skew = (float) (std::log (0.5) / std::log ((centre - measures.start) / (measures.end - measures.start)));
    freq->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    freq->setUnitRange (ParameterValueObject::unqMode, hz, 0, 1);
    vo->setUnitName (ParameterValueObject::unqMode, "Hz");

    freq->setQIndex (inMeasures ? beatQIndex : 0);

    // Read again at once, since the active units may have changed; until the change message
    // arrived, getRate would otherwise take the value in the old units.
    refreshUnits();
}
