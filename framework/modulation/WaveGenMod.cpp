#include "framework/modulation/WaveGenMod.h"

#include "core/dsp/RenderCaches.h"
#include "dsp/CubicFrameReader.h"
#include "dsp/PhaseWrap.h"
#include "framework/processor/CustomPlayHead.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double fixedOne = 4294967296.0;      // 2^32: one frame sample in 32.32

    /** The phase v after a block of numSamples read at a fixed rate (readFrameAtFixedRate), wrapped. */
    double phaseAfterFixedRateRun (double v, double inc, int numSamples) noexcept
    {
        return numSamples > 0 ? wrapTwoPi (v + inc * numSamples) : v;
    }
}

//==============================================================================
WaveGenMod::WaveGenMod()
    : generator (std::make_shared<WaveGenerator>()),
      lastVoiceSamples ((size_t) maxBlockSize)
{
    setModType (lfoType);

    generator->setWaveMode (0);
    generator->updateWavetable();

    freq = addParam ("Freq", { 0.1f, 10.0f, 0.0f, 0.5f });
    freq->setUnits ("Hz");
    juce::NormalisableRange<float> measures (1.0f / 64.0f, 2.0f);
    measures.setSkewForCentre (0.5f);
    freq->setUnitRange (ParameterValueObject::beatMode, measures, 0, 1);
    freq->setDefaultValue (0.5f, true);
    freq->setPlainValue (1.0f);

    amp = addParam ("Amp", { 0.0f, 100.0f });
    amp->setUnits ("%");
    amp->setDefaultValue (50.0f, false);
    amp->setPlainValue (50.0f);

    offset = addParam ("Offset", { 0.0f, 1.0f });
    offset->setPlainValue (0.0f);

    phase = addParam ("Phase", { -180.0f, 180.0f });
    phase->setUnits (juce::CharPointer_UTF8 ("\xc2\xb0"));
    phase->setDefaultValue (0.0f, false);
    phase->setPlainValue (0.0f);

    skew = addParam ("Skew", { -100.0f, 100.0f });
    skew->setUnits ("%");
    skew->setDefaultValue (0.0f, false);
    skew->setPlainValue (0.0f);
}

WaveGenMod::~WaveGenMod() = default;

//==============================================================================
double WaveGenMod::getRate() const noexcept
{
    return rateFrom (freq->getPlainValue(), freq->getValueObject()->getUnitMode(), getTempo(), getBarLengthInQuarterNotes());
}

double WaveGenMod::rateFrom (float freqValue, int unitMode, double tempo, double barLength) noexcept
{
    const auto value = (double) freqValue;

    if (unitMode == ParameterValueObject::beatMode)
        return CustomPlayHead::measuresToHz (value, tempo, barLength);

    return value;
}

void WaveGenMod::updateFrequency() noexcept
{
    if (const auto r = getSampleRate(); r > 0.0)
        generator->setPhaseIncrement ((float) (getRate() / r * twoPi));
}

void WaveGenMod::process (ModState& state)
{
    renderBlock (state, Written::everySample, 0);
}

void WaveGenMod::processLastValue (ModState& state)
{
    renderBlock (state, Written::lastSample, 0);
}

void WaveGenMod::processVoice (ModState& state, std::uint64_t block)
{
    // A later voice of a block struck together reads what the voice before it read: with the
    // same inputs it takes that read's samples and phase without working the read out.
    if (block != 0 && block == handedOverBlock && isEnabled() && getModType() != emptySlotType
         && RenderCaches::areEnabled() && takeKeptVoiceRender (state, block))
        return;

    renderBlock (state, Written::everySample, block);
}

void WaveGenMod::skipBlock (ModState& state)
{
    renderBlock (state, Written::nothing, 0);
}

void WaveGenMod::renderBlock (ModState& state, Written written, std::uint64_t block)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    const auto writeOutput = written != Written::nothing;

    auto in = readParameterInputs (block);

    // The rate of this block, given to the generator and read by the block below.
    const auto rate = rateOf (in);

    const auto p0 = radiansOf (std::bit_cast<float> (in.phaseBits));
    auto a = 0.0f;

    // A skipped block leaves the shared generator to the blocks that are heard: every one of them
    // sets it before reading, or, as every voice of a block would set it alike, the block's first.
    if (writeOutput)
    {
        a = std::bit_cast<float> (in.ampBits) / 100.0f;

        if (block == 0 || block != handedOverBlock || ! RenderCaches::areEnabled())
        {
            if (const auto r = getSampleRate(); r > 0.0)
                generator->setPhaseIncrement ((float) (rate / r * twoPi));

            generator->apply (settingsFromParameters());
            generator->updateWavetable();
            handedOverBlock = block;
        }
    }

    const auto r = in.sampleRate;

    if (r <= 0.0)
        return;

    readFrameAndStateInputs (in, state);
    const auto numSamples = prepareOutput (state);
    auto* out = state.output.data();

    const auto inc = rate / r * twoPi;
    const auto o = std::bit_cast<float> (in.rangeBits) != 0.0f ? 0.0f : 1.0f;
    const auto scale = 0.5f * a;

    double v = std::bit_cast<float> (in.statePhaseBits);

    if (std::bit_cast<float> (in.syncBits) != 0.0f)
    {
        const auto beatsPerCycle = rate > 0.0 ? in.tempo / 60.0 / rate : 1.0;
        const auto cycles = in.ppq / beatsPerCycle;
        v = (cycles - std::floor (cycles)) * twoPi;
    }

    const auto* table = in.table;
    const auto& gen = *generator;

    // The frame is looked up once for the block; without a table every sample is computed.
    const auto* frame = WaveGenerator::frameOf (table, std::bit_cast<float> (in.depthBits), std::bit_cast<float> (in.skewBits), 1.0f);
    const auto samplesPerFrame = in.samplesPerFrame;
    std::uint64_t keptRun = 0;

    if (frame != nullptr && juce::isPowerOfTwo (samplesPerFrame) && inc >= 0.0 && inc < twoPi && std::isfinite (v + p0))
    {
        if (written == Written::lastSample && numSamples > 0)
        {
            // The one sample read: that of the whole read at the block's last phase.
            out[numSamples - 1] = lastOfFixedRateRead (fixedRateRead (block, frame, samplesPerFrame, v, p0, inc, o, scale, numSamples));
        }
        else if (writeOutput && numSamples > 0)
        {
            // Voices of a block that read the same kept samples say so, and their links apply alike.
            if (const auto run = readAtFixedRate (fixedRateRead (block, frame, samplesPerFrame, v, p0, inc, o, scale, numSamples), out))
            {
                state.markSharedRun (*this, block, run);
                keptRun = run;
            }
        }

        v = phaseAfterFixedRateRun (v, inc, numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (writeOutput)
            {
                const auto at = (float) wrapTwoPi (v + p0 + twoPi);
                const auto x = frame != nullptr ? WaveGenerator::readFrame (frame, samplesPerFrame, at)
                                                : gen.readWavetable (table, at, 1.0f);
                out[i] = (x + o) * scale;
            }

            v += inc;

            if (v >= twoPi)
                v = wrapTwoPi (v);
        }
    }

    state.phase = (float) v;
    state.sampleCounter += (std::uint64_t) juce::jmax (0, state.blockSize);

    if (! writeOutput)
        return;

    const auto displayPhase = keptRun != 0 || state.isDisplayState ? (float) wrapTwoPi (v + p0 + twoPi) : 0.0f;

    // What the next voice of the block with these inputs takes (only a voice's kept read: its
    // samples stay in lastVoiceSamples for as long as lastVoiceRun is this run).
    if (keptRun != 0)
        keptVoiceRender = { in, keptRun, std::bit_cast<std::uint32_t> (state.phase), displayPhase };

    pushDisplayValue (&state);

    if (state.isDisplayState)
        generator->setDisplayPhase (displayPhase);
}

WaveGenMod::RenderInputs WaveGenMod::readParameterInputs (std::uint64_t block) const noexcept
{
    const auto bits = [] (float x) { return std::bit_cast<std::uint32_t> (x); };

    // Every part named at once: the parts the render fills are set to their defaults only.
    return { .block = block,
             .freqBits = bits (freq->getPlainValue()),
             .ampBits = bits (amp->getPlainValue()),
             .phaseBits = bits (phase->getPlainValue()),
             .rangeBits = bits (rangeParam->getHostValue()),
             .syncBits = bits (syncParam->getHostValue()),
             .unitMode = freq->getValueObject()->getUnitMode(),
             .tempo = getTempo(),
             .barLength = getBarLengthInQuarterNotes(),
             .ppq = getPpqPosition(),
             .sampleRate = getSampleRate() };
}

double WaveGenMod::rateOf (const RenderInputs& in) noexcept
{
    return rateFrom (std::bit_cast<float> (in.freqBits), in.unitMode, in.tempo, in.barLength);
}

void WaveGenMod::readFrameAndStateInputs (RenderInputs& in, const ModState& state) const noexcept
{
    in.table = generator->getWavetable();
    in.depthBits = std::bit_cast<std::uint32_t> (generator->getTableParameter());
    in.skewBits = std::bit_cast<std::uint32_t> (generator->getSkew());
    in.samplesPerFrame = WaveGenerator::hasFrames (in.table) ? in.table->samplesPerFrame : 0;
    in.statePhaseBits = std::bit_cast<std::uint32_t> (state.phase);
    in.blockSize = state.blockSize;
    in.outputSize = state.output.size();
}

int WaveGenMod::prepareOutput (ModState& state) noexcept
{
    state.beginOwnBlock (state.blockSize);
    return (int) state.output.size();
}

// Flattened: the reads of its inputs are part of what every later voice of a block pays.
[[gnu::flatten]] bool WaveGenMod::takeKeptVoiceRender (ModState& state, std::uint64_t block) noexcept
{
    const auto& kept = keptVoiceRender;

    // The kept samples are still those of the kept render's read.
    if (kept.inputs.block != block || kept.run != lastVoiceRun || lastVoiceRead.block != block)
        return false;

    auto in = readParameterInputs (block);

    if (in.sampleRate <= 0.0)
        return false;

    readFrameAndStateInputs (in, state);

    if (! (in == kept.inputs))
        return false;

    const auto numSamples = prepareOutput (state);
    std::copy_n (lastVoiceSamples.data(), numSamples, state.output.data());
    state.markSharedRun (*this, block, kept.run);

    state.phase = std::bit_cast<float> (kept.phaseBits);
    state.sampleCounter += (std::uint64_t) juce::jmax (0, state.blockSize);

    pushDisplayValue (&state);

    if (state.isDisplayState)
        generator->setDisplayPhase (kept.displayPhase);

    return true;
}

WaveGenMod::FixedRateRead WaveGenMod::fixedRateRead (std::uint64_t block, const float* frame, int samplesPerFrame, double v,
                                                     double p0, double inc, float offset, float scale, int numSamples) noexcept
{
    const auto toFrameSamples = (double) samplesPerFrame / twoPi;
    const auto start = wrapTwoPi (v + p0 + twoPi) * toFrameSamples;

    FixedRateRead read;
    read.block = block;
    read.frame = frame;
    read.frameMask = samplesPerFrame - 1;
    read.phase = (std::uint64_t) (start * fixedOne);
    read.step = (std::uint64_t) (inc * toFrameSamples * fixedOne);
    read.gainBits = std::bit_cast<std::uint32_t> (scale);
    read.offsetBits = std::bit_cast<std::uint32_t> (offset * scale);
    read.numSamples = numSamples;
    return read;
}

std::uint64_t WaveGenMod::readAtFixedRate (const FixedRateRead& read, float* out) noexcept
{
    const auto keeps = read.block != 0 && read.numSamples <= (int) lastVoiceSamples.size() && RenderCaches::areEnabled();

    if (keeps && read == lastVoiceRead)
    {
        std::copy_n (lastVoiceSamples.data(), read.numSamples, out);
        return lastVoiceRun;
    }

    CubicFrameReader (read.frame, read.frameMask).readInto (read.phase, read.step, std::bit_cast<float> (read.gainBits),
                                                            std::bit_cast<float> (read.offsetBits), out, read.numSamples);

    if (! keeps)
        return 0;

    std::copy_n (out, read.numSamples, lastVoiceSamples.data());
    lastVoiceRead = read;
    return ++lastVoiceRun;
}

float WaveGenMod::lastOfFixedRateRead (const FixedRateRead& read) noexcept
{
    return CubicFrameReader (read.frame, read.frameMask).lastOfRun (read.phase, read.step, std::bit_cast<float> (read.gainBits),
                                                                    std::bit_cast<float> (read.offsetBits), read.numSamples);
}

double WaveGenMod::phaseOffsetRadians() const noexcept
{
    return radiansOf (phase->getPlainValue());
}

double WaveGenMod::radiansOf (float degrees) noexcept
{
    return (double) degrees / 180.0 * juce::MathConstants<double>::pi;
}

WaveGenerator::DrivenSettings WaveGenMod::settingsFromParameters() const noexcept
{
    WaveGenerator::DrivenSettings settings;
    settings.volume = juce::jlimit (0.0f, 1.0f, amp->getPlainValue() / 100.0f);
    settings.skew = skew->getPlainValue() / 100.0f;
    settings.phaseAngleTarget = (float) phaseOffsetRadians();
    return settings;
}

//==============================================================================
void WaveGenMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);

    for (auto* p : { freq, amp, offset, phase, skew, rangeParam, syncParam })
        p->loadState (tree);

    const auto legacy = tree.getChildWithName ("WaveGenProcessor");
    generator->loadState (legacy.isValid() ? legacy : tree);
    generator->updateWavetable();
    updateFrequency();
}

void WaveGenMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { freq, amp, skew, phase, offset, rangeParam, syncParam })
        p->saveState (tree);

    // The level, skew and phase as the next block hands them over, not as the generator last
    // received them: a save before the first block after a change or a load writes what one
    // after it writes.
    generator->saveState (tree, settingsFromParameters());
}
