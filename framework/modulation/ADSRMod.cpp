#include "framework/modulation/ADSRMod.h"
#include "core/dsp/ProcessorFeatures.h"

#include "core/dsp/RenderCaches.h"
#include "core/dsp/SteppedClock.h"
#include "core/realtime/MessageThread.h"
#include "framework/modulation/SustainPercent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
 #define MORVEL_ENVELOPE_LANES_AVX2 1
 // AVX2 only, never FMA: every lane does the scalar level's operations in their order.
 #define MORVEL_ENVELOPE_LANES_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define MORVEL_ENVELOPE_LANES_AVX2 0
#endif

namespace
{
    /** u² + 2·bend·(u − u²): a quadratic ramp from 0 to 1 whose bend 0.5 is straight. */
    float ramp (float u, float bend) noexcept
    {
        return u * u + 2.0f * bend * (u - u * u);
    }

    float clampedFraction (float time, float length) noexcept
    {
        return length > 0.0f ? juce::jlimit (0.0f, 1.0f, time / length) : 1.0f;
    }

    /** How many of n steps of msPerSample from time are sure to stay short of end, rounding
        included. From a time of 0 or more, each float add rounds up by at most 2^-24 of a sum
        below end + msPerSample; twice that is allowed for, and one step more.
    */
    int stepsSurelyShortOf (float time, float msPerSample, float end, int n) noexcept
    {
        if (! (time >= 0.0f && msPerSample > 0.0f && msPerSample < 1.0e6f && time < 1.0e30f))
            return 0;

        if (end == std::numeric_limits<float>::infinity())
            return n;

        if (! (end < 1.0e30f))
            return 0;

        const auto step = (double) msPerSample + 0x1p-23 * ((double) end + (double) msPerSample);
        const auto steps = std::floor (((double) end - (double) time) / step) - 1.0;
        return steps > 0.0 ? (int) juce::jmin ((double) n, steps) : 0;
    }

    /** Runs a stage's clock on from time while it stays short of end, writing each sample's time
        to times; returns how many samples did (at most n). The sample after them ends the stage.
    */
    int runClock (float& time, float msPerSample, float end, float* times, int n) noexcept
    {
        // The steps that cannot end the stage need no comparison: worked out in lanes where
        // their sums round alike, bit for bit the sums made one after the other.
        const auto sure = stepsSurelyShortOf (time, msPerSample, end, n);
        auto t = SteppedClock::run (time, msPerSample, times, sure);
        auto i = juce::jmax (0, sure);

        for (; i < n; ++i)
        {
            const auto next = t + msPerSample;

            if (next >= end)
                break;

            t = next;
            times[i] = t;
        }

        time = t;
        return i;
    }

    /** Replaces each of n times within a stage of the given length by levelOf its fraction of
        the length (as clampedFraction gives it). When every time is known to lie in
        [0, length), its quotient is in [0, 1] already and the clamp is left out. Each loop is
        branch-free and vectorises.
    */
    template <typename LevelOf>
    [[gnu::always_inline]] inline void levelsOfTimesInLanes (float* values, int n, float length, bool withinLength, LevelOf& levelOf) noexcept
    {
        if (! (length > 0.0f))
        {
            const auto v = levelOf (1.0f);

            for (int i = 0; i < n; ++i)
                values[i] = v;

            return;
        }

        if (withinLength)
        {
            for (int i = 0; i < n; ++i)
                values[i] = levelOf (values[i] / length);

            return;
        }

        // Two passes: in one, the compiler would move the level into the clamp's branches.
        for (int i = 0; i < n; ++i)
        {
            const auto f = values[i] / length;      // jlimit (0, 1, f), step by step
            const auto atLeastNothing = f < 0.0f ? 0.0f : f;
            values[i] = 1.0f < atLeastNothing ? 1.0f : atLeastNothing;
        }

        for (int i = 0; i < n; ++i)
            values[i] = levelOf (values[i]);
    }

   #if MORVEL_ENVELOPE_LANES_AVX2
    /** levelsOfTimes compiled for AVX2: the same loops, vectorised in lanes of eight. */
    template <typename LevelOf>
    MORVEL_ENVELOPE_LANES_AVX2_FUNCTION void levelsOfTimesInEightLanes (float* values, int n, float length, bool withinLength,
                                                                        LevelOf& levelOf) noexcept
    {
        levelsOfTimesInLanes (values, n, length, withinLength, levelOf);
    }

   #endif

    template <typename LevelOf>
    void levelsOfTimes (float* values, int n, float length, bool withinLength, LevelOf&& levelOf) noexcept
    {
       #if MORVEL_ENVELOPE_LANES_AVX2
        if (ProcessorFeatures::hasAvx2)
            return levelsOfTimesInEightLanes (values, n, length, withinLength, levelOf);
       #endif

        levelsOfTimesInLanes (values, n, length, withinLength, levelOf);
    }

    /** A block of an envelope that is not all sustain: the per-sample rule (stepOne moves the
        clock one sample on, makes at most one stage change and gives the level), with each run of
        samples within one stage clocked first and its levels worked out together.
    */
    template <typename Shape, typename StepOne>
    void renderStages (AutoMod::ModState& s, float* out, int n, float msPerSample, const Shape& shape, StepOne&& stepOne) noexcept
    {
        using Stage = ADSRMod::Stage;
        int i = 0;

        while (i < n && s.active && s.stage >= Stage::attackStage && s.stage <= Stage::releaseStage)
        {
            auto* run = out + i;
            const auto stage = s.stage;
            const auto length = stage == Stage::attackStage ? shape.attack
                              : stage == Stage::decayStage ? shape.decay
                              : stage == Stage::releaseStage ? shape.release
                              : std::numeric_limits<float>::infinity();     // the sustain ends at a gate change only
            // From a time of 0 or more, steps forward stay at 0 or more; the run stops short of the end.
            const auto withinLength = s.time >= 0.0f && msPerSample > 0.0f;
            const auto count = runClock (s.time, msPerSample, length, run, n - i);

            if (stage == Stage::attackStage)
            {
                const auto bend = 1.0f - shape.attackSlope;
                levelsOfTimes (run, count, length, withinLength, [bend] (float u) { return ramp (u, bend); });
            }
            else if (stage == Stage::decayStage)
            {
                const auto bend = shape.decaySlope, sustain = shape.sustain;
                levelsOfTimes (run, count, length, withinLength, [bend, sustain] (float u) { return (1.0f - ramp (u, bend)) * (1.0f - sustain) + sustain; });
            }
            else if (stage == Stage::releaseStage)
            {
                const auto bend = shape.releaseSlope, from = s.releaseLevel;
                levelsOfTimes (run, count, length, withinLength, [bend, from] (float u) { return (1.0f - ramp (u, bend)) * from; });
            }
            else
            {
                levelsOfTimes (run, count, 0.0f, true, [&shape] (float) { return shape.sustain; });
            }

            i += count;

            if (i < n)
            {
                // The sample that ends the stage.
                out[i] = stepOne();
                ++i;
            }
        }

        // Past the release's end (or not in a stage): the clock runs on and the level is silence.
        for (; i < n; ++i)
            out[i] = stepOne();
    }

    MidiParam* makeTimeParam (MidiParam* p, float defaultPosition, float initialPosition)
    {
        p->setUnits ("ms");
        p->setDefaultValue (defaultPosition, true);
        p->setNormalisedValue (initialPosition, false, 0.0f);
        return p;
    }
}

//==============================================================================
ADSRMod::ADSRMod()
    : lastVoiceSamples ((size_t) maxBlockSize)
{
    setModType (adsrType);

    attack = makeTimeParam (addParam ("Attack", { 0.1f, 6000.0f, 0.0f, 0.3f }), 0.05f, 0.3f);
    decay = makeTimeParam (addParam ("Decay", { 0.1f, 5000.0f, 0.0f, 0.3f }), 0.1f, 0.3f);

    sustain = addParam ("Sustain", { 0.0f, 100.0f });
    sustain->setUnits ("%");
    sustain->setDefaultValue (0.5f, true);
    sustain->setPlainValue (50.0f);

    release = addParam ("Release", { 1.0f, 5000.0f, 0.0f, 0.3f });
    release->setUnits ("ms");
    release->setDefaultValue (0.3f, true);
    release->setPlainValue (500.0f);

    auto makeSlope = [this] (const char* slopeName, float defaultPosition)
    {
        auto* p = addParam (slopeName, { -100.0f, 100.0f });
        p->setUnits ("%");
        p->setDefaultValue (defaultPosition, true);
        p->setNormalisedValue (0.5f, false, 0.0f);
        return p;
    };

    attackSlope = makeSlope ("Attack Slope", 0.3f);
    decaySlope = makeSlope ("Decay Slope", 0.7f);
    releaseSlope = makeSlope ("Release Slope", 0.7f);

    ownState = new ModState();
    addState (ownState.get());
    currentState = ownState.get();

    refreshUnits();
    updateStageTimes();

    for (auto* p : { attack, decay, sustain, release, attackSlope, decaySlope, releaseSlope })
        listenOnMessageThread (*p, *this);
}

ADSRMod::~ADSRMod()
{
    if (MessageThread::isCurrent())
        for (auto* p : { attack, decay, sustain, release, attackSlope, decaySlope, releaseSlope })
            p->removeChangeListener (this);
}

//==============================================================================
void ADSRMod::start (ModState* state, bool hardReset)
{
    if (isEnabled() && getModType() != emptySlotType)
    {
        trySetCurrentState (state);
        noteOn (hardReset, state);
    }
    else if (state != nullptr)
    {
        state->active = false;
        state->time = 0.0f;
    }
}

void ADSRMod::retrigger (bool hardReset)
{
    if (isEnabled() && getModType() != emptySlotType)
        noteOn (hardReset, nullptr);
}

void ADSRMod::noteOn (bool hardReset, ModState* state)
{
    auto* s = state != nullptr ? state : getCurrentState();

    if (s == nullptr)
        return;

    s->stage = attackStage;
    s->active = true;

    if (hardReset)
    {
        s->noteStartCounter = 0;
        s->sampleCounter = 0;
        s->time = 0.0f;
        s->setLastOutput (0.0f);
    }
    else
    {
        s->time = findTimeForLevel (*s);
    }
}

void ADSRMod::noteOff (bool tailOff)
{
    auto* s = getCurrentState();

    if (s == nullptr)
        return;

    if (tailOff)
    {
        if (s->stage != releaseStage)
        {
            s->releaseLevel = s->getLastOutput();
            s->stage = releaseStage;
            s->time = findTimeForLevel (*s);
        }
    }
    else
    {
        s->setLastOutput (0.0f);
        s->stage = idle;
        s->time = 0.0f;
        s->active = false;
    }
}

bool ADSRMod::isActive() const noexcept
{
    auto* s = getCurrentState();
    return s != nullptr && s->active;
}

void ADSRMod::setSampleRate (int rate)
{
    if (rate > 0)
    {
        sampleRate = (float) rate;
        updateStageTimes();
    }
}

//==============================================================================
ADSRMod::Units ADSRMod::unitsOf (const MidiParam& p)
{
    const auto units = p.getUnits();

    if (units == "ms")    return Units::milliseconds;
    if (units == "meas")  return Units::measures;
    if (units == "dB")    return Units::decibels;
    if (units == "%")     return Units::percent;
    return Units::other;
}

void ADSRMod::refreshUnits()
{
    attackUnits = unitsOf (*attack);
    decayUnits = unitsOf (*decay);
    releaseUnits = unitsOf (*release);
    sustainUnits = unitsOf (*sustain);
}

float ADSRMod::stageLength (float v, Units units, double secondsPerMeasure, float current) const noexcept
{
    if (units == Units::milliseconds)
        return juce::jlimit (minStageMs, maxStageMs, v);

    if (units == Units::measures)
        return juce::jlimit (minStageMs, maxStageMs, (float) (v * secondsPerMeasure * 1000.0));

    return current;
}

ADSRMod::StageInputs ADSRMod::readStageInputs() const noexcept
{
    StageInputs in;
    in.attack = attack->getPlainValue();
    in.decay = decay->getPlainValue();
    in.release = release->getPlainValue();
    in.sustain = sustain->getPlainValue();
    in.secondsPerMeasure = getSecondsPerMeasure();
    in.attackUnits = attackUnits.load();
    in.decayUnits = decayUnits.load();
    in.releaseUnits = releaseUnits.load();
    in.sustainUnits = sustainUnits.load();
    return in;
}

void ADSRMod::deriveStageTimes (const StageInputs& in) noexcept
{
    attackMs = stageLength (in.attack, in.attackUnits, in.secondsPerMeasure, attackMs);
    decayMs = stageLength (in.decay, in.decayUnits, in.secondsPerMeasure, decayMs);
    releaseMs = stageLength (in.release, in.releaseUnits, in.secondsPerMeasure, releaseMs);

    auto v = in.sustain;

    if (in.sustainUnits == Units::decibels)
        v = SustainPercent::levelOfDecibels (v);
    else if (in.sustainUnits == Units::percent)
        v = v / 100.0f;

    v = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;

    if (sustainLevel.load() != v)
        sustainLevel = v;
}

void ADSRMod::updateStageTimes() noexcept
{
    deriveStageTimes (readStageInputs());
    derivations.fetch_add (1, std::memory_order_release);
}

void ADSRMod::updateStageTimesIfChanged() noexcept
{
    // The count is read first: a derivation elsewhere that ends after this check is seen next block.
    const auto derivation = derivations.load (std::memory_order_acquire);
    const auto inputs = readStageInputs();

    if (renderedInputsValid && derivation == renderedDerivation && inputs == renderedInputs)
        return;

    deriveStageTimes (inputs);
    renderedInputs = inputs;
    renderedDerivation = derivation;
    renderedInputsValid = true;
}

void ADSRMod::parametersChanged()
{
    refreshUnits();
    updateStageTimes();
    sendChangeMessage();
}

void ADSRMod::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (sampleRate.load() != 0.0f)
        parametersChanged();
}

//==============================================================================
float ADSRMod::attackCurve (float u) const noexcept
{
    return ramp (u, 1.0f - attackSlope->getValue());
}

float ADSRMod::releaseCurve (float u, float fromLevel) const noexcept
{
    return (1.0f - ramp (u, releaseSlope->getValue())) * fromLevel;
}

ADSRMod::Shape ADSRMod::currentShape() const noexcept
{
    return { attackMs.load(), decayMs.load(), releaseMs.load(), sustainLevel.load(),
             attackSlope->getHostValue(), decaySlope->getHostValue(),
             releaseSlope->getHostValue(), hasDecay.load() };
}

float ADSRMod::Shape::level (const ModState& s) const noexcept
{
    switch (s.stage)
    {
        case attackStage:   return ramp (clampedFraction (s.time, attack), 1.0f - attackSlope);
        case decayStage:    return (1.0f - ramp (clampedFraction (s.time, decay), decaySlope)) * (1.0f - sustain) + sustain;
        case sustainStage:  return sustain;
        case releaseStage:  return (1.0f - ramp (clampedFraction (s.time, release), releaseSlope)) * s.releaseLevel;
        default:            return 0.0f;
    }
}

float ADSRMod::getLevel (const ModState& s) const noexcept
{
    return currentShape().level (s);
}

float ADSRMod::findTimeForLevel (const ModState& s) const noexcept
{
    const auto level = s.getLastOutput();

    // Bisection on a monotonic stage curve, then a straight-line step between the bounds.
    auto solve = [level] (float length, auto&& curve, bool rising)
    {
        float lo = 0.0f, hi = length;

        for (int i = 0; i < 12; ++i)
        {
            const auto mid = 0.5f * (lo + hi);
            const auto above = curve (mid) > level;

            if (above == rising)
                hi = mid;
            else
                lo = mid;
        }

        const auto fLo = curve (lo), fHi = curve (hi);

        if (rising ? fLo >= fHi : fHi >= fLo)
            return lo;

        return lo + (hi - lo) * (level - fLo) / (fHi - fLo);
    };

    if (s.stage == attackStage)
    {
        const auto length = attackMs.load();

        if (level <= 0.001f)  return 0.0f;
        if (level >= 0.999f)  return length;

        return solve (length, [this, length] (float t) { return attackCurve (clampedFraction (t, length)); }, true);
    }

    if (s.stage == releaseStage)
    {
        // Each state releases from its own level (not from whichever state an editor shows).
        const auto length = releaseMs.load();
        const auto from = s.releaseLevel;

        if (level >= from * 0.999f)  return 0.0f;
        if (level <= 0.001f)         return length;

        return solve (length, [this, length, from] (float t) { return releaseCurve (clampedFraction (t, length), from); }, false);
    }

    return 0.0f;
}

//==============================================================================
bool ADSRMod::finishStage (ModState& s, const Shape& shape) noexcept
{
    if (s.stage == attackStage && s.time >= shape.attack)
    {
        s.time -= shape.attack;
        s.stage = shape.hasDecay ? decayStage : sustainStage;
        return true;
    }

    if (s.stage == decayStage && s.time >= shape.decay)
    {
        s.time -= shape.decay;
        s.stage = sustainStage;
        return true;
    }

    if (s.stage == releaseStage && s.time >= shape.release)
    {
        s.stage = idle;
        s.setLastOutput (0.0f);
        s.time = 0.0f;
    }

    if (s.stage == idle)
        s.active = false;

    return false;
}

void ADSRMod::stepOnce (ModState& s, float ms, const Shape& shape) noexcept
{
    s.time += ms;
    finishStage (s, shape);
}

void ADSRMod::stepAll (ModState& s, float ms, const Shape& shape) noexcept
{
    s.time += ms;

    while (finishStage (s, shape))
    {
    }
}

// Inline in process and processVoice: a held note's block is a few tests and a clock step.
[[gnu::always_inline]] inline void ADSRMod::renderState (ModState& s, std::uint64_t block)
{
    // For the editor only, which shows the input of the state it shows.
    if (s.isDisplayState)
        lastInputLevel.store (s.inputLevel, std::memory_order_relaxed);

    const auto threshold = triggerLevel.load();
    const auto gateOpen = s.inputLevel > threshold;
    const auto gateClosed = s.inputLevel < threshold;

    if ((! s.active || s.stage == idle || s.stage == releaseStage) && gateOpen)
    {
        s.stage = attackStage;
        s.active = true;
        s.setLastOutput (0.0f);
        s.time = 0.0f;

        if (s.isDisplayState)
            trySetCurrentState (&s);
    }
    else if (s.active && s.stage >= attackStage && s.stage <= sustainStage && gateClosed)
    {
        s.stage = releaseStage;
        s.releaseLevel = s.getLastOutput();
        s.time = 0.0f;
    }

    if (s.active)
    {
        s.setOutputLength (s.blockSize);
        const auto n = juce::jmin (s.blockSize, (int) s.output.size());
        const auto msPerSample = 1000.0f / sampleRate.load();

        if (s.stage == sustainStage)
        {
            // A held note: the level stands still for the whole block (the stage ends only at
            // a block's start, when the gate closes); only the stage's clock runs on. The level
            // is the sustain level, and nothing else of the shape is needed.
            s.time += msPerSample * (float) n;
            s.fillOutput (*this, sustainLevel.load(), n);
        }
        else
        {
            renderMovingStages (s, n, msPerSample, block);
        }
    }

    if (! s.active)
        s.stage = idle;

    pushDisplayValue (&s);
    showPosition (s);
}

void ADSRMod::process (ModState& s)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    updateStageTimesIfChanged();
    renderState (s);
}

void ADSRMod::processVoice (ModState& s, std::uint64_t block)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    // Every voice of a block plays the stage lengths its first voice derived.
    if (block == 0 || block != derivedForBlock || ! RenderCaches::areEnabled())
    {
        updateStageTimesIfChanged();
        derivedForBlock = block;
    }

    renderState (s, block);
}

ADSRMod::StagesRun ADSRMod::stagesRunOf (const ModState& s, int numSamples, float msPerSample, const Shape& shape) noexcept
{
    const auto bits = [] (float x) { return std::bit_cast<std::uint32_t> (x); };
    return { s.stage, bits (s.time), bits (s.releaseLevel), numSamples, bits (msPerSample),
             bits (shape.attack), bits (shape.decay), bits (shape.release), bits (shape.sustain),
             bits (shape.attackSlope), bits (shape.decaySlope), bits (shape.releaseSlope), shape.hasDecay };
}

void ADSRMod::renderMovingStages (ModState& s, int n, float msPerSample, std::uint64_t block)
{
    auto* out = s.output.data();
    const auto shape = currentShape();
    s.forgetFill();

    // The voices of a block struck together run their stages from the same place: a
    // voice whose run is the last voice's takes its samples and where it left the state.
    const auto keeps = block != 0 && n <= (int) lastVoiceSamples.size() && RenderCaches::areEnabled();
    const auto run = stagesRunOf (s, n, msPerSample, shape);

    if (keeps && block == lastVoiceBlock && run == lastVoiceRun)
    {
        std::copy_n (lastVoiceSamples.data(), n, out);
        s.stage = lastVoiceResult.stage;
        s.time = lastVoiceResult.time;
        s.active = lastVoiceResult.active;
        s.markSharedRun (*this, block, lastVoiceRunNumber);
    }
    else
    {
        renderStages (s, out, n, msPerSample, shape, [&s, msPerSample, &shape]
        {
            stepOnce (s, msPerSample, shape);
            return s.active ? shape.level (s) : 0.0f;
        });

        if (keeps)
        {
            std::copy_n (out, n, lastVoiceSamples.data());
            lastVoiceRun = run;
            lastVoiceResult = { s.stage, s.time, s.active };
            lastVoiceBlock = block;
            s.markSharedRun (*this, block, ++lastVoiceRunNumber);
        }
    }
}

void ADSRMod::showPosition (const ModState& s) noexcept
{
    if (&s != getCurrentState())
        return;

    displayStage.store (s.stage, std::memory_order_relaxed);
    displayTime.store (s.time, std::memory_order_relaxed);
}

//==============================================================================
float ADSRMod::advanceQuietly (ModState& s, int n, const Shape& shape) const noexcept
{
    if (s.stage == idle)
        return 0.0f;

    stepAll (s, (float) n * 1000.0f / sampleRate.load(), shape);
    const auto v = shape.level (s);
    s.setLastOutput (v);
    return v;
}

float ADSRMod::advance (int n)
{
    auto* s = getCurrentState();

    if (s == nullptr || s->stage == idle)
        return 0.0f;

    const auto v = advanceQuietly (*s, n, currentShape());
    pushDisplayValue (s);
    showPosition (*s);
    return v;
}

void ADSRMod::applyToBuffer (juce::AudioBuffer<float>& buffer)
{
    if (! gateEnabled)
        return;

    updateStageTimesIfChanged();
    buffer.setNotClear();

    auto* s = getCurrentState();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (s == nullptr || (s->getLastOutput() == 0.0f && s->stage == idle))
    {
        buffer.clear();
        outputLevel = 0.0f;

        if (s != nullptr)
            showPosition (*s);

        return;
    }

    // Every channel the buffer has (mono layouts included), never more.
    const auto shape = currentShape();
    const auto msPerSample = 1000.0f / sampleRate.load();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto v = s->stage != idle ? s->getLastOutput() : 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        if (s->stage != idle)
        {
            stepAll (*s, msPerSample, shape);
            v = shape.level (*s);
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= v;
    }

    s->setLastOutput (v);
    pushDisplayValue (s);
    showPosition (*s);

    const auto measured = juce::jmin (numChannels, 2);
    float sum = 0.0f;

    for (int ch = 0; ch < measured; ++ch)
        sum += buffer.getRMSLevel (ch, 0, numSamples);

    outputLevel = measured > 0 && numSamples > 0 ? sum / (float) measured : 0.0f;
}

//==============================================================================
void ADSRMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);

    for (auto* p : { attack, decay, release, attackSlope, decaySlope, releaseSlope, rangeParam, syncParam })
        p->loadState (tree);

    // Percent of the full level over 0..100, whatever range or units an older state stored: the
    // sustain keeps the level it plays (a proportion of the stored range would show and save
    // another, and a level in dB taken as a percentage would be silence).
    sustain->loadState (tree);
    SustainPercent::keepPlayedLevel (*sustain);

    triggerLevel = (float) tree.getProperty ("triggerLevel", (double) triggerLevel.load());

    refreshUnits();
    updateStageTimes();
}

void ADSRMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { attack, decay, sustain, release, attackSlope, decaySlope, releaseSlope, rangeParam, syncParam })
        p->saveState (tree);

    tree.setProperty ("triggerLevel", (double) triggerLevel.load(), nullptr);
}
