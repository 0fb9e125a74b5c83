#include "synth/MorvelVoice.h"

#include "core/dsp/BlockSums.h"
#include "core/dsp/RenderCaches.h"
#include "dsp/PhaseWrap.h"
#include "synth/MorvelAP.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <type_traits>
#include <utility>

// The voice's oscillators: pitch and shape once per block, the unison layout, and the render of
// one oscillator with its per-sample curves (pitch offsets, clarity, spread, volume, pan).

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr float tableLength = 2048.0f;

    float onePoleCoefficient (double sampleRate, double cutoff) noexcept
    {
        return (float) ((1.0 / sampleRate) / (1.0 / (twoPi * cutoff) + 1.0 / sampleRate));
    }
}

//==============================================================================
float MorvelVoice::softClamp (float x) noexcept
{
    if (! (x > 0.0f))
        return 0.0f;

    if (x >= 1.0f)
        return 1.0f;

    if (x < 0.02f)
        return (2.0f - x / 0.02f) * x * x / 0.02f;

    if (x > 0.98f)
    {
        const auto y = 1.0f - x;
        return 1.0f - (2.0f - y / 0.02f) * y * y / 0.02f;
    }

    return x;
}

void MorvelVoice::limitSlewRate (float* samples, int count, float maxStep, float& state) noexcept
{
    auto previous = state;

    for (int i = 0; i < count; ++i)
    {
        previous = juce::jlimit (previous - maxStep, previous + maxStep, samples[i]);
        samples[i] = previous;
    }

    state = previous;
}

void MorvelVoice::layoutUnison (VoiceUnisonEntry* entries, int count, float detuneCents, float gravity) noexcept
{
    if (count <= 1)
    {
        entries[0].ratio = 1.0f;
        entries[0].pan = 0.0f;
        return;
    }

    count = juce::jmin (count, maxUnison);
    const auto h = count / 2;
    const auto g = gravity / 10.0f;

    for (int i = 0; i < count; ++i)
    {
        auto position = i == 0 ? 0.0f : (float) ((i + 1) / 2) / (float) h;

        if (i % 2 == 1)
            position = -position;

        const auto bent = g > 0.0f ? std::copysign (std::pow (std::abs (position), g + 1.0f), position) : position;

        entries[i].ratio = std::exp2 (bent * detuneCents / 1200.0f);
        entries[i].pan = position;
        entries[i].gain = 1.0f;
    }
}

double MorvelVoice::advancePhase (double phase, double increment, int numSamples) noexcept
{
    // A short block moves less than a cycle: wrapped without a division, as wrapInto wraps a
    // value within two lengths of the table, and finite there without a test.
    const auto value = numSamples * increment + phase;

    if (value >= 0.0 && value < 2.0 * tableLength)
        return value < tableLength ? value : value - tableLength;

    const auto wrapped = wrapInto (value, (double) tableLength);
    return std::isfinite (wrapped) ? wrapped : 0.0;
}

void MorvelVoice::updateUnisonLayout()
{
    // The detune's unmodulated plain value: the one the block worked out for all its voices while
    // the processor renders this one, else converted here.
    const auto* detune = valueObject (unisonDetuneParam);
    const auto* blockCents = processor != nullptr ? processor->getVoiceRanges().basePlainOf (unisonDetuneParam, detune) : nullptr;
    const auto cents = blockCents != nullptr ? *blockCents : withActiveUnit (unisonDetuneParam, [detune] (const auto& unit)
    {
        return unit.scaleRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, detune->getNormalisedValue()));
    });

    unisonCount = juce::jlimit (1, maxUnison, (int) getModulatedValue (unisonStackParam));
    const auto gravity = getModulatedValue (unisonGravityParam);

    // A held note's layout stays from block to block: laid out again only when it moves.
    const UnisonLayoutInputs inputs { unisonCount, cents, gravity };

    if (inputs == laidOutUnison)
        return;

    layoutUnison (unison.data(), inputs.count, inputs.cents, inputs.gravity);
    laidOutUnison = inputs;
    unisonGainBits = noUnisonGain;
}

//==============================================================================
void MorvelVoice::updatePitchAndShape (int numSamples)
{
    const auto& note = currentlyPlayingNote;

    if (note.noteID == 0 && ! note.isValid())
        return;

    displayVoice = processor != nullptr && processor->getDisplayVoiceIndex() == index;

    if (modulation != nullptr)
    {
        const auto reader = modulation->readPublished();

        // The states' marks hold while the snapshot and the display voice do (a snapshot's new
        // states start shown and are marked at the first block that reads it).
        const DisplayMarks marks { reader->generation, displayVoice };

        if (! (marks == markedStates && RenderCaches::areEnabled()))
        {
            for (const int list : { (int) ModulationLists::modList, (int) ModulationLists::midiList })
                for (const auto& entry : reader->lists[(size_t) list])
                    if (auto* state = reader->voiceState (entry, index))
                        state->isDisplayState = displayVoice;

            markedStates = marks;
        }
    }

    const auto rate = currentRate > 0.0 ? currentRate : 44100.0;
    const auto t = (float) (numSamples / rate);

    // Glide towards the note, never past it.
    if (std::abs (glideOffset) < 0.001f)
        glideOffset = 0.0f;
    else
        glideOffset -= std::copysign (juce::jmin (t * getGlideRate(), std::abs (glideOffset)), glideOffset);

    const auto bend = std::isfinite (note.totalPitchbendInSemitones) ? (float) note.totalPitchbendInSemitones : 0.0f;
    currentPitchOffset = glideOffset + bend;
}

void MorvelVoice::applyPitchAndShape (int numSamples)
{
    const auto& note = currentlyPlayingNote;

    if (note.noteID == 0 && ! note.isValid())
        return;

    const auto rate = currentRate > 0.0 ? currentRate : 44100.0;
    const auto t = (float) (numSamples / rate);

    // The block plays the detune envelope's mean over the block, then the envelope moves on: a
    // decay shorter than a block still bends the block's start.
    auto detune = 0.0f;

    if (detuneEnvelope != 0.0f)
    {
        const auto amount = getModulatedValue (detuneAmountParam) / 100.0f;
        const auto decay = juce::jmax (0.001f, getModulatedValue (detuneDecayParam) / 1000.0f);
        const auto step = std::abs (t / decay * amount);

        if (std::abs (detuneEnvelope) <= step)
        {
            // It reaches 0 inside the block after |e| / step of it, falling in a straight line.
            detune = detuneEnvelope * std::abs (detuneEnvelope) / (2.0f * step);
            detuneEnvelope = 0.0f;
        }
        else
        {
            detune = detuneEnvelope - std::copysign (0.5f * step, detuneEnvelope);
            detuneEnvelope -= std::copysign (step, detuneEnvelope);
        }
    }

    const auto pitch = currentPitchOffset + detune;

    for (int k = 0; k < numOscillators; ++k)
    {
        const auto semitones = (double) note.initialNote
                             + 12.0 * getModulatedValue (firstOctaveParam + k)
                             + getModulatedValue (firstSemiParam + k)
                             + getModulatedValue (firstFineParam + k) / 100.0
                             + pitch - 69.0;

        const auto factor = pitchFactors[(size_t) k].get (semitones, [] (double st) { return std::exp2 (st / 12.0); });
        const auto increment = twoPi * 440.0 * factor / rate;
        phaseIncrements[(size_t) k] = increment;

        auto& osc = *oscillators[(size_t) k];
        osc.setPhaseIncrement ((float) increment);

        // A setting the generator holds already is not handed over: its setter would find it
        // unchanged (a held value is always a legal one) and do nothing, at a call's cost.
        const auto overtones = getModulatedValue (firstOvertonesParam + k);
        const auto tone = getModulatedValue (firstToneParam + k);
        const auto skew = getModulatedValue (firstSkewParam + k) / 100.0f;

        if (osc.getTableParameter() != overtones)
            osc.setTableParameter (overtones);

        if (osc.getToneOffset() != tone)
            osc.setToneOffset (tone);

        if (osc.getSkew() != skew)
            osc.setSkew (skew);
    }
}

//==============================================================================
float* MorvelVoice::modArray (ModArray which, int oscillator) noexcept
{
    return modArrays.data() + ((size_t) which * numOscillators + (size_t) oscillator) * maxBlockSize;
}

const float* MorvelVoice::getModulationArray (ModArray which, int oscillator) const noexcept
{
    return modArrays.data() + ((size_t) which * numOscillators + (size_t) oscillator) * maxBlockSize;
}

[[gnu::always_inline]] inline bool MorvelVoice::pitchOffsetsAreZero (int c) const noexcept
{
    // Nothing can move the pitch this block: no link ever reached "Unison Detune" (its buffer
    // still reads as the shared zeros), no follower drives the pitch and no audio-rate Octave,
    // Semi or Fine.
    return ! valueObject (unisonDetuneParam)->voiceModBuffer.isPrepared()
        && (modArraysUsed[(size_t) c] & (1u << pitchArray)) == 0 && ((audioRatePitchTargets >> (3 * c)) & 7u) == 0;
}

float MorvelVoice::buildPitchOffsets (int c, int numSamples, float frequency) noexcept
{
    // Offsets that would be zeros are not built (nor with the caches off, so the plain render
    // still proves the zeros).
    if (RenderCaches::areEnabled() && pitchOffsetsAreZero (c))
    {
        request.pitchMod = nullptr;
        return 0.0f;
    }

    return buildMovingPitchOffsets (c, numSamples, frequency);
}

// A curve that moves is built out of line, so that the test for one that holds still costs a
// block no more than the test.
[[gnu::noinline]] float MorvelVoice::buildMovingPitchOffsets (int c, int numSamples, float frequency) noexcept
{
    auto* offsets = pitchCurve.data();
    const auto n = numSamples;

    // Unison detune modulation (normalised units) in cents, then the followers' pitch offsets.
    juce::FloatVectorOperations::multiply (offsets, valueObject (unisonDetuneParam)->voiceModBuffer.data(), 200.0f, n);
    if ((modArraysUsed[(size_t) c] & (1u << pitchArray)) != 0)
        juce::FloatVectorOperations::add (offsets, modArray (pitchArray, c), n);

    // Audio-rate Octave, Semi and Fine: only what the modulation adds to the base this block.
    const int pitchParams[] = { firstOctaveParam + c, firstSemiParam + c, firstFineParam + c };
    const float centsPerUnit[] = { 1200.0f, 100.0f, 1.0f };

    for (int k = 0; k < 3; ++k)
    {
        auto& vo = *valueObject (pitchParams[k]);

        // Values computed for a follower that drives the parameter now; anything else is stale.
        if ((audioRatePitchTargets & (1u << (3 * c + k))) == 0 || vo.modOutput == nullptr
            || ! vo.modApplied.load (std::memory_order_relaxed))
            continue;

        const auto base = vo.getPlainValue();
        const auto* values = vo.modOutput.get();
        const auto scale = centsPerUnit[k];

        for (int i = 0; i < juce::jmin (n, vo.modCapacity); ++i)
            offsets[i] += (values[i] - base) * scale;
    }

    const auto extremes = juce::FloatVectorOperations::findMinAndMax (offsets, n);

    if (extremes.getStart() == 0.0f && extremes.getEnd() == 0.0f)
    {
        request.pitchMod = nullptr;
        return 0.0f;
    }

    request.pitchMod = offsets;

    const auto fs = currentRate > 0.0 ? currentRate : 44100.0;
    const auto halfRange = (extremes.getEnd() - extremes.getStart()) * 0.5f / 100.0f;
    auto& state = curveStates[(size_t) c].pitchSmoothing;

    if (halfRange > 0.001f)
    {
        const auto a = onePoleCoefficient (fs, juce::jmin (0.45 * fs, 4.0 * (double) frequency));
        auto y = state;

        for (int i = 0; i < n; ++i)
        {
            y += a * (offsets[i] - y);
            offsets[i] = y;
        }

        state = y;
    }
    else
    {
        state *= 0.9f;
    }

    return halfRange;
}

float MorvelVoice::buildCurve (float* curve, int numSamples, float target, const float* offsets, float sign,
                               float low, float high, bool soft, float maxStep, float& slew) noexcept
{
    // Without modulation a curve that the slew limit lets reach its target at once is one value.
    if (offsets == nullptr)
    {
        const auto value = soft ? softClamp (target) : juce::jlimit (low, high, target);

        if (std::abs (value - slew) <= maxStep)
        {
            slew = value;
            return value;
        }

        std::fill (curve, curve + numSamples, value);
    }
    else if (soft)
    {
        for (int i = 0; i < numSamples; ++i)
            curve[i] = softClamp (target + sign * offsets[i]);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            curve[i] = juce::jlimit (low, high, target + sign * offsets[i]);
    }

    limitSlewRate (curve, numSamples, maxStep, slew);
    return std::numeric_limits<float>::quiet_NaN();
}

std::array<std::uint32_t, 6> MorvelVoice::runningValuesOf (const OscillatorCurveState& s) noexcept
{
    const auto bitsOf = [] (float x) { return std::bit_cast<std::uint32_t> (x); };
    return { bitsOf (s.clarityValue), bitsOf (s.spreadValue), bitsOf (s.claritySlew),
             bitsOf (s.spreadSlew), bitsOf (s.volumeSlew), bitsOf (s.panSlew) };
}

MorvelVoice::CurveInputs MorvelVoice::curveInputsOf (int c) const noexcept
{
    const auto bitsOf = [] (float x) { return std::bit_cast<std::uint32_t> (x); };
    constexpr auto curveArrays = (1u << clarityArray) | (1u << spreadArray) | (1u << volumeArray) | (1u << panArray);

    // The counts are read before the set a conversion reads, as buildCurves reads them.
    const auto replacements = MidiParam::getValueObjectReplacements();
    const auto* panObject = valueObject (firstOscPanParam + c);

    CurveInputs inputs;
    inputs.rate = currentRate;
    inputs.clarityBits = bitsOf (getModulatedValue (unisonClarityParam));
    inputs.spreadBits = bitsOf (getModulatedValue (unisonSpreadParam));
    inputs.volumeBits = bitsOf (getModulatedValue (firstVolumeParam + c));
    inputs.panBits = bitsOf (getModulatedValue (firstOscPanParam + c));
    inputs.phaseBits = bitsOf (getModulatedValue (firstPhaseParam + c));
    inputs.curveArrays = modArraysUsed[(size_t) c] & curveArrays;
    inputs.panSet = { panObject, panObject->getRangesGeneration(), replacements };
    return inputs;
}

MorvelVoice::CurveValues MorvelVoice::buildCurves (int c, int numSamples, float frequency) noexcept
{
    auto& s = curveStates[(size_t) c];
    auto& osc = *oscillators[(size_t) c];

    // A held oscillator's curves settle on one value each and stay there: while nothing they are
    // worked out from moves, the block plays the settled block's values (a note struck from
    // silence starts its level and place afresh first).
    auto& settled = settledCurves[(size_t) c];
    const auto mayHold = RenderCaches::areEnabled() && ! s.levelStartsAtTarget;
    const auto inputs = curveInputsOf (c);

    if (mayHold && settled.valid && inputs == settled.inputs)
    {
        osc.setVolume (settled.volumeGain);
        osc.setPan (settled.panProportion);
        osc.setPhaseAngleTarget (settled.phaseAngle);
        return settled.values;
    }

    const auto runningBefore = runningValuesOf (s);
    const auto fs = currentRate > 0.0 ? currentRate : 44100.0;
    const auto maxStep = (float) (juce::jmax (50.0f, frequency) / 50.0f / (0.02 * fs));
    const auto follow = curveFollow.get (fs, [] (double rate) { return (float) (1.0 - std::exp (-1.0 / (0.01 * rate))); });
    const auto used = modArraysUsed[(size_t) c];
    const auto modulationOf = [&] (ModArray a) -> const float* { return (used & (1u << a)) != 0 ? modArray (a, c) : nullptr; };

    CurveValues values;

    // Clarity: 1 keeps every unison voice, 0 only the first.
    s.clarityValue += follow * ((1.0f - juce::jlimit (0.0f, 1.0f, getModulatedValue (unisonClarityParam) / 100.0f)) - s.clarityValue);
    values.clarity = buildCurve (clarityCurve.data(), numSamples, s.clarityValue, modulationOf (clarityArray), -1.0f,
                                 0.0f, 1.0f, true, maxStep, s.claritySlew);

    s.spreadValue += follow * (getModulatedValue (unisonSpreadParam) / 100.0f - s.spreadValue);
    values.spread = buildCurve (spreadCurve.data(), numSamples, s.spreadValue, modulationOf (spreadArray), 1.0f,
                                0.0f, 1.0f, true, maxStep, s.spreadSlew);

    // The oscillator's level and place are the voice's own modulated values of this block, read
    // here on the audio thread: host automation is heard at once, without a message-loop turn.
    const auto volume = getModulatedValue (firstVolumeParam + c);
    const auto pan = getModulatedValue (firstOscPanParam + c);
    const auto volumeGain = volumeGains[(size_t) c].get (volume, [] (float db)
    {
        return db <= -80.0f || ! std::isfinite (db) ? 0.0f : std::pow (10.0f, db / 20.0f);
    });
    osc.setVolume (volumeGain);

    // Range sets and value objects are counted: the pan's proportion is converted again when the
    // pan, its range set or any value object moves (the counts read before the set).
    const auto replacements = MidiParam::getValueObjectReplacements();
    const auto* panObject = valueObject (firstOscPanParam + c);
    const PanInputs panInputs { pan, { panObject, panObject->getRangesGeneration(), replacements } };

    const auto panProportion = panProportions[(size_t) c].get (panInputs, [] (const PanInputs& in)
    {
        const auto panRanges = in.set.object->readRanges();
        return juce::jlimit (0.0f, 1.0f, panRanges->active().scaleRange.convertTo0to1 (in.pan));
    });
    osc.setPan (panProportion);
    const auto phaseAngle = getModulatedValue (firstPhaseParam + c) * juce::MathConstants<float>::pi / 180.0f;
    osc.setPhaseAngleTarget (phaseAngle);

    if (std::exchange (s.levelStartsAtTarget, false))
    {
        s.volumeSlew = juce::jlimit (0.0f, 2.0f, osc.getVolume());
        s.panSlew = juce::jlimit (-1.0f, 1.0f, osc.getPan() * 2.0f - 1.0f);
    }

    values.volume = buildCurve (volumeCurve.data(), numSamples, osc.getVolume(), modulationOf (volumeArray), 1.0f,
                                0.0f, 2.0f, false, maxStep, s.volumeSlew);

    // The oscillator's own pan (0..1, 0.5 centre) places the whole stack.
    values.pan = buildCurve (panCurve.data(), numSamples, osc.getPan() * 2.0f - 1.0f, modulationOf (panArray), 1.0f,
                             -1.0f, 1.0f, false, maxStep, s.panSlew);

    // Settled: every curve one value, and the running values where the block found them.
    const auto isOneValue = [] (float v) { return ! std::isnan (v); };
    settled.valid = mayHold && isOneValue (values.clarity) && isOneValue (values.spread) && isOneValue (values.volume)
                    && isOneValue (values.pan) && runningValuesOf (s) == runningBefore;

    if (settled.valid)
    {
        settled.inputs = inputs;
        settled.values = values;
        settled.volumeGain = volumeGain;
        settled.panProportion = panProportion;
        settled.phaseAngle = phaseAngle;
    }

    return values;
}

double MorvelVoice::noteFrequency() noexcept
{
    // JUCE works the frequency out from this sum alone. The note is read in place (the getter
    // hands out a copy).
    const auto& note = currentlyPlayingNote;
    const auto pitch = double (note.initialNote) + note.totalPitchbendInSemitones;

    return noteFrequencies.get (pitch, [&note] (double) { return note.getFrequencyInHertz (440.0); });
}

//==============================================================================
void MorvelVoice::openOscillatorPass() noexcept
{
    // A held note's pass works out every oscillator's set-up from the values of the pass before:
    // each oscillator plays the set-up it kept, as long as its own inputs hold too.
    const auto& note = currentlyPlayingNote;
    SetUpInputs inputs;
    std::memcpy (inputs.valueBits.data(), modulatedValues.data() + SetUpInputs::firstValue, sizeof (inputs.valueBits));
    inputs.rate = currentRate;
    inputs.notePitch = double (note.initialNote) + note.totalPitchbendInSemitones;
    inputs.replacements = MidiParam::getValueObjectReplacements();

    // A held pass finds its inputs kept already: they are written only when they moved.
    if (inputs == passInputs && RenderCaches::areEnabled())
    {
        passState = PassState::holds;
        return;
    }

    passState = PassState::moved;
    passInputs = inputs;
}

std::array<std::uint32_t, 3> MorvelVoice::feedbackBitsOf (int c) const noexcept
{
    const auto& fb = feedback[(size_t) c];
    return { std::bit_cast<std::uint32_t> (fb.smoothed), std::bit_cast<std::uint32_t> (fb.skew), std::bit_cast<std::uint32_t> (fb.time) };
}

[[gnu::always_inline]] inline bool MorvelVoice::setUpHolds (int c) const noexcept
{
    const auto& held = heldSetUps[(size_t) c];
    const auto& settled = settledCurves[(size_t) c];
    constexpr auto curveArrays = (1u << clarityArray) | (1u << spreadArray) | (1u << volumeArray) | (1u << panArray);

    const auto& fb = feedback[(size_t) c];
    const auto bitsOf = [] (float x) { return std::bit_cast<std::uint32_t> (x); };

    // The feedback's bits one by one (as feedbackBitsOf gives them), and the value objects
    // through one look-up of the set (pitchOffsetsAreZero's test, the detune's buffer first): a
    // held oscillator's test then keeps all it reads in registers.
    const auto& objects = currentValueObjects();

    // buildCurves would keep its settled block: the same inputs (the pass's, the arrays that
    // drive the curves and the pan's range set) and no level starting afresh.
    return passState == PassState::holds && held.valid
        && held.incrementBits == std::bit_cast<std::uint64_t> (phaseIncrements[(size_t) c])
        && held.feedbackBits[0] == bitsOf (fb.smoothed) && held.feedbackBits[1] == bitsOf (fb.skew)
        && held.feedbackBits[2] == bitsOf (fb.time)
        && ! objects[(size_t) unisonDetuneParam]->voiceModBuffer.isPrepared()
        && (modArraysUsed[(size_t) c] & (1u << pitchArray)) == 0 && ((audioRatePitchTargets >> (3 * c)) & 7u) == 0
        && settled.valid && ! curveStates[(size_t) c].levelStartsAtTarget
        && (modArraysUsed[(size_t) c] & curveArrays) == settled.inputs.curveArrays
        && objects[(size_t) (firstOscPanParam + c)]->getRangesGeneration() == settled.inputs.panSet.generation;
}

// The oscillator's block: a held set-up is played again as it is, at the phase the oscillator
// has reached; any other is worked out. Both out of line: the test costs a moving block little.
void MorvelVoice::renderOscillator (int c, int numSamples)
{
    numSamples = juce::jlimit (0, maxBlockSize, numSamples);

    if (numSamples == 0)
        return;

    if (passState == PassState::holds && setUpHolds (c))
        renderWithHeldSetUp (c, numSamples);
    else
        renderSetUpOscillator (c, numSamples);
}

namespace
{
    /** The request copied in 16-byte pieces: as a whole it is copied by a call, or a byte at a time. */
    void copyRequest (OscillatorRenderRequest& to, const OscillatorRenderRequest& from) noexcept
    {
        static_assert (std::is_trivially_copyable_v<OscillatorRenderRequest> && sizeof (OscillatorRenderRequest) % 8 == 0);
        constexpr auto size = sizeof (OscillatorRenderRequest);
        auto* d = reinterpret_cast<char*> (&to);
        const auto* s = reinterpret_cast<const char*> (&from);

        for (size_t i = 0; i + 16 <= size; i += 16)
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + i)));

        if constexpr (size % 16 != 0)
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (d + size - 8), _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (s + size - 8)));
    }
}

[[gnu::noinline, gnu::flatten]] void MorvelVoice::renderWithHeldSetUp (int c, int numSamples) noexcept
{
    auto& osc = *oscillators[(size_t) c];
    const auto& settled = settledCurves[(size_t) c];

    // What buildCurves hands the oscillator from its settled block.
    osc.setVolume (settled.volumeGain);
    osc.setPan (settled.panProportion);
    osc.setPhaseAngleTarget (settled.phaseAngle);

    auto& held = heldSetUps[(size_t) c];
    held.request.ownerPhase = phases[(size_t) c];
    held.request.masterStart = phases[(size_t) c] + held.phaseOffset;

    playRequest (c, numSamples, settled.values, held.request);
}

// The oscillator's block worked out, with what that takes taken into it: its request, its pitch
// offsets and curves, the mix.
[[gnu::noinline, gnu::flatten]] void MorvelVoice::renderSetUpOscillator (int c, int numSamples)
{
    const auto fs = currentRate > 0.0 ? currentRate : 44100.0;
    const auto increment = phaseIncrements[(size_t) c];
    const auto frequency = (float) (fs * increment / twoPi);
    const auto& fb = feedback[(size_t) c];

    request.unisonCount = unisonCount;
    request.voiceSettings = unison.data();
    // The oscillator's "Phase" places its wave in the cycle where a note (or a unison voice added
    // to a sounding note) starts; the owner's phase of exactly 0 is what restarts the voices.
    const auto phaseOffset = getModulatedValue (firstPhaseParam + c) / 360.0 * tableLength;
    request.ownerPhase = phases[(size_t) c];
    request.masterStart = phases[(size_t) c] + phaseOffset;
    request.increment = increment * tableLength / twoPi;
    request.baseIncrement = (float) (tableLength * noteFrequency() / fs);
    request.pitchRatio = toneRatios[(size_t) c].get (getModulatedValue (firstToneParam + c), [] (float tone) { return std::exp2 (tone / 12.0f); });
    request.overtoneLevel = 6.0f - getModulatedValue (firstOvertonesParam + c) * 6.0f / 100.0f;
    request.position = (getModulatedValue (firstSkewParam + c) / 100.0f + 1.0f) * 0.5f;
    request.spread = juce::jlimit (0.0f, 1.0f, getModulatedValue (unisonSpreadParam) / 100.0f);
    request.focus = juce::jlimit (0.0f, 1.0f, getModulatedValue (unisonFocusParam) / 100.0f);
    request.drift = juce::jlimit (0.0f, 1.0f, getModulatedValue (unisonDriftParam) / 100.0f);

    // Pitch offsets, and the band-limit headroom their range and the feedback ask for.
    const auto halfRange = buildPitchOffsets (c, numSamples, frequency);
    const auto s = std::abs (fb.smoothed) / 100.0f;
    auto headroom = 0.0f;

    if (s > 0.0f || halfRange > 0.0f)
    {
        const auto u = halfRange > 0.0f ? frequency * std::exp2 (halfRange / 12.0f) + frequency : 0.0f;
        const auto v = s > 0.0f ? 2.0f * frequency * std::exp2 (s / 12.0f) + frequency : 0.0f;
        const auto m = juce::jmax (u, v);
        headroom = m >= 0.5f * (float) fs ? 99.0f : std::log2 (juce::jmax (m / juce::jmax (frequency, 1.0e-3f), 1.0f));
    }

    request.levelOffset = juce::jmin (headroom, (float) WavetableGrid::numLevels);

    request.feedbackAmount = fb.smoothed;
    request.feedbackShape = fb.skew;

    if (fb.smoothed == 0.0f)
    {
        request.feedbackSmoothing = 1.0f;
    }
    else
    {
        const auto b = juce::jlimit (2.5, 6.0, 6.0 - 0.35 * fb.time);
        request.feedbackSmoothing = onePoleCoefficient (fs, juce::jmin (0.45 * fs, b * frequency));
    }

    // A curve that holds one value this block goes to the renderer as that value.
    const auto curves = buildCurves (c, numSamples, frequency);

    request.levelMod = std::isnan (curves.clarity) ? clarityCurve.data() : nullptr;
    request.spreadMod = std::isnan (curves.spread) ? spreadCurve.data() : nullptr;

    if (request.spreadMod == nullptr)
        request.spread = curves.spread;

    // Kept for the next pass when the pass's inputs held (a voice that moves from pass to pass
    // keeps nothing: once it stops, one more pass works its set-up out) and nothing in it moves
    // per sample: its curves settled, its pitch offsets zeros. A set-up made outside a pass is
    // never kept (its inputs were not taken).
    auto& held = heldSetUps[(size_t) c];
    held.valid = passState == PassState::holds && request.pitchMod == nullptr && settledCurves[(size_t) c].valid;

    if (held.valid)
    {
        copyRequest (held.request, request);
        held.phaseOffset = phaseOffset;
        held.incrementBits = std::bit_cast<std::uint64_t> (increment);
        held.feedbackBits = feedbackBitsOf (c);
    }

    playRequest (c, numSamples, curves, request);
}

void MorvelVoice::playRequest (int c, int numSamples, const CurveValues& curves, OscillatorRenderRequest& played) noexcept
{
    // Every entry past the first takes the gain, in use or not: one store each, and no test of
    // the count (an entry is written again before any block plays it). Entries that hold it
    // already (a held note's oscillators, one after the other) are left as they are.
    const auto unisonGain = std::isnan (curves.clarity) ? 1.0f : curves.clarity;

    if (const auto gainBits = std::bit_cast<std::uint32_t> (unisonGain); gainBits != unisonGainBits)
    {
        for (int j = 1; j < maxUnison; ++j)
            unison[(size_t) j].gain = unisonGain;

        // With the caches off every block stores them (the plain render proves the skip).
        unisonGainBits = RenderCaches::areEnabled() ? gainBits : noUnisonGain;
    }

    // Rendered into the oscillator's own buffer, which the audio-rate modulation reads as well:
    // written over, so nothing clears it first.
    auto& raw = oscillatorBuffers[(size_t) c];
    raw.setSize (2, numSamples, false, false, true);
    played.replacesOutput = true;
    lastRequest = &played;
    oscillators[(size_t) c]->renderUnisonBlock (raw, played);

    mixOscillator (raw, curves, numSamples);

    phases[(size_t) c] = advancePhase (phases[(size_t) c], played.increment, numSamples);
}

void MorvelVoice::mixOscillator (const juce::AudioBuffer<float>& oscillator, const CurveValues& curves, int numSamples) noexcept
{
    auto* left = voiceBuffer.getWritePointer (0);
    auto* right = voiceBuffer.getWritePointer (1);
    const auto* inLeft = oscillator.getReadPointer (0);
    const auto* inRight = oscillator.getReadPointer (1);

    // The block's first oscillator is written over the voice buffer, as it would be added to zeros.
    const auto first = ! std::exchange (voiceBufferMixed, true);

    if (! std::isnan (curves.volume) && ! std::isnan (curves.pan))
    {
        const auto leftGain = (1.0f - 0.5f * curves.pan) * curves.volume, rightGain = (1.0f + 0.5f * curves.pan) * curves.volume;

        if (first)
            BlockSums::setScaledStereo (left, right, inLeft, inRight, leftGain, rightGain, numSamples);
        else
            BlockSums::addScaledStereo (left, right, inLeft, inRight, leftGain, rightGain, numSamples);

        return;
    }

    if (first)
    {
        std::fill_n (left, numSamples, 0.0f);
        std::fill_n (right, numSamples, 0.0f);
    }

    if (! std::isnan (curves.volume))
        std::fill (volumeCurve.begin(), volumeCurve.begin() + numSamples, curves.volume);

    if (! std::isnan (curves.pan))
        std::fill (panCurve.begin(), panCurve.begin() + numSamples, curves.pan);

    const auto* volume = volumeCurve.data();
    const auto* pan = panCurve.data();

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] += (1.0f - 0.5f * pan[i]) * volume[i] * inLeft[i];
        right[i] += (1.0f + 0.5f * pan[i]) * volume[i] * inRight[i];
    }
}
