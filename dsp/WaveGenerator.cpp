#include "dsp/WaveGenerator.h"

#include "core/realtime/ExchangeIfDifferent.h"
#include "core/realtime/MessageThread.h"
#include "core/realtime/SharedMessageTick.h"
#include "dsp/BandLimitedSteps.h"
#include "dsp/PhaseWrap.h"
#include "dsp/WavetableManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace
{
    constexpr double twoPiRadians = juce::MathConstants<double>::twoPi;

    int frameForSkew (float skew, int frameCount) noexcept
    {
        return juce::jlimit (0, frameCount - 1, (int) ((skew + 1.0f) * 0.5f * (float) (frameCount - 1)));
    }

    float finiteValueOr (float value, float fallback) noexcept    { return std::isfinite (value) ? value : fallback; }

    // What the setters store of a value they are given; a save of driven settings writes the same.
    float legalSkew (float skew) noexcept                  { return juce::jlimit (-1.0f, 1.0f, finiteValueOr (skew, 0.0f)); }
    float legalTableParameter (float depth) noexcept       { return finiteValueOr (depth, 50.0f); }
    float legalToneOffset (float semitones) noexcept       { return finiteValueOr (semitones, 0.0f); }
    float pitchRatioFor (float semitones) noexcept         { return std::exp2 (semitones / 12.0f); }
    double savedToneOffset (float pitchRatio) noexcept     { return 12.0 * std::log2 ((double) pitchRatio); }

    std::atomic<bool> waveGeneratorChangesPending { false };

    /** One message-thread poll for every generator of the process, instead of a timer each (the
        voices hold dozens), on the shared message-thread tick: it hands their changes made off
        the message thread on as change messages, and walks them only after one of them has
        raised the pending flag.

        Threads: add and remove from any thread (under the lock the walk holds too);
        raisePending from any thread, the audio thread included (one atomic store).
    */
    class WaveGeneratorChangeRelay final : private SharedMessageTick::Client
    {
    public:
        static WaveGeneratorChangeRelay& get()
        {
            static WaveGeneratorChangeRelay relay;
            return relay;
        }

        ~WaveGeneratorChangeRelay() override
        {
            SharedMessageTick::remove (*this);
        }

        void add (juce::Timer& generator)
        {
            // Outside the lock, which the tick takes inside its own.
            if (! ticking.exchange (true))
                SharedMessageTick::add (*this);

            const juce::ScopedLock sl (lock);
            generators.push_back (&generator);
        }

        void remove (juce::Timer& generator)
        {
            const juce::ScopedLock sl (lock);
            const auto found = std::find (generators.begin(), generators.end(), &generator);

            if (found == generators.end())
                return;

            *found = generators.back();     // the last one takes the leaving one's place
            generators.pop_back();
        }

        /** Any thread, real-time safe: the relay walks the generators at its next tick. */
        static void raisePending() noexcept { waveGeneratorChangesPending.store (true, std::memory_order_release); }

    private:
        void sharedTick() override
        {
            if (! waveGeneratorChangesPending.exchange (false, std::memory_order_acq_rel))
                return;

            const juce::ScopedLock sl (lock);

            for (auto* g : generators)
                g->timerCallback();     // sends the change message of a generator whose change waits
        }

        juce::CriticalSection lock;
        std::vector<juce::Timer*> generators;
        std::atomic<bool> ticking { false };
    };
}

//==============================================================================
WaveGenerator::WaveGenerator()
    : manager (WavetableManager::getInstance())
{
    manager->startWhenSafe();
    prepare (renderState.getMaxBlockSize());
    setSampleRate (44100.0f);
    requestCurrentTable();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        WaveGeneratorChangeRelay::get().add (*this);
}

WaveGenerator::~WaveGenerator()
{
    masterReference.clear();
    WaveGeneratorChangeRelay::get().remove (*this);
}

void WaveGenerator::prepare (int maxBlockSize, int maxUnisonCount)
{
    renderState.prepare (maxBlockSize, maxUnisonCount);
    unisonStates.assign ((size_t) std::max (1, maxUnisonCount), UnisonVoiceState {});
    numUnisonVoices = 0;
}

void WaveGenerator::setSampleRate (float newSampleRate)
{
    sampleRate.store (newSampleRate);

    phaseAngle.reset ((int) std::floor (newSampleRate * 0.05f));
    phaseAngle.setCurrentAndTargetValue (phaseAngleTarget.load());

    frequencyMultiplier.reset ((int) std::floor (newSampleRate * 0.1f));
    frequencyMultiplier.setCurrentAndTargetValue (frequencyMultiplierTarget.load());
    frequencyMultiplierCurrent.store (frequencyMultiplier.getCurrentValue());
}

//==============================================================================
void WaveGenerator::setWaveType (int newType)
{
    newType = juce::jlimit (0, numWaveTypes - 1, newType);

    if (waveType.exchange (newType) != newType)
        updateWavetable();
}

void WaveGenerator::setSkew (float newSkew)
{
    newSkew = legalSkew (newSkew);

    // The audio thread sets the same value block after block.
    if (exchangeIfDifferent (skew, newSkew))
        updateWavetable();
}

void WaveGenerator::setTableParameter (float depth)
{
    depth = legalTableParameter (depth);

    if (exchangeIfDifferent (blepOvertoneDepth, depth))
    {
        requestCurrentTable();
        notifyChanged();
    }
}

void WaveGenerator::setToneOffset (float semitones)
{
    semitones = legalToneOffset (semitones);

    if (exchangeIfDifferent (toneOffset, semitones))
    {
        pitchRatio.store (pitchRatioFor (semitones));
        updateWavetable();
        notifyChanged();
    }
}

void WaveGenerator::updateWavetable()
{
    requestCurrentTable();

    const auto type = waveType.load();
    const auto currentSkew = skew.load();

    // Called every block by a voice's LFO; both are brought up to date whichever moved.
    const auto typeChanged = exchangeIfDifferent (notifiedWaveType, type);
    const auto skewChanged = exchangeIfDifferent (notifiedSkew, currentSkew);

    if (typeChanged || skewChanged)
        notifyChanged();
}

void WaveGenerator::requestCurrentTable() noexcept
{
    if (manager != nullptr)
        manager->requestTable (waveType.load());
}

//==============================================================================
float WaveGenerator::getNextFrequencyMultiplier() noexcept
{
    if (const auto target = frequencyMultiplierTarget.load(); target != frequencyMultiplier.getTargetValue())
        frequencyMultiplier.setTargetValue (target);

    const auto value = frequencyMultiplier.getNextValue();
    frequencyMultiplierCurrent.store (value);
    scaledIncrement.store (phaseIncrement.load() * value);
    return value;
}

float WaveGenerator::getNextPhaseAngle() noexcept
{
    if (const auto target = phaseAngleTarget.load(); target != phaseAngle.getTargetValue())
        phaseAngle.setTargetValue (target);

    return phaseAngle.getNextValue();
}

//==============================================================================
void WaveGenerator::notifyChanged()
{
    if (MessageThread::isCurrent())
        sendChangeMessage();
    else
    {
        changePending.store (true);
        WaveGeneratorChangeRelay::raisePending();
    }
}

void WaveGenerator::timerCallback()
{
    if (changePending.exchange (false))
        sendChangeMessage();
}

//==============================================================================
const WavetableGrid* WaveGenerator::getWavetable() noexcept
{
    const auto type = waveType.load();

    if (type != cachedWaveType || currentTable == nullptr)
    {
        currentTable = manager != nullptr ? manager->getAlgorithmicTable (type) : nullptr;
        cachedWaveType = type;
    }

    return currentTable;
}

int WaveGenerator::levelForDepth (float depth, float ratio) noexcept
{
    // A ratio of 1 or below (every LFO's, every block) adds no octave: the logarithm is not taken.
    const auto r = finiteValueOr (ratio, 1.0f);
    const auto octaves = r > 1.0f ? std::log2 (r) : 0.0f;
    const auto level = 6.0f - finiteValueOr (depth, 50.0f) / 100.0f * 6.0f + octaves;
    return juce::jlimit (0, WavetableGrid::numLevels - 1, juce::roundToInt (level));
}

const float* WaveGenerator::frameToRead (const WavetableGrid* table, float ratio) const noexcept
{
    return frameOf (table, blepOvertoneDepth.load(), skew.load(), ratio);
}

const float* WaveGenerator::frameOf (const WavetableGrid* table, float depth, float skewToRead, float ratio) noexcept
{
    if (! hasFrames (table))
        return nullptr;

    // The skew warp is already in the chosen frame: the phase is read as it is.
    return table->getFrame (levelForDepth (depth, ratio), frameForSkew (skewToRead, table->frameCount));
}

float WaveGenerator::readWavetable (const WavetableGrid* table, float phase, float ratio) const noexcept
{
    if (const auto* frame = frameToRead (table, ratio))
        return readFrame (frame, table->samplesPerFrame, phase);

    const auto angle = std::isfinite (phase) ? (double) phase : 0.0;
    const auto currentSkew = skew.load();

    // No table yet: the same shape, computed directly.
    const auto warped = wrapTwoPi (angle + currentSkew * std::cos (angle));
    const auto type = waveType.load();

    if (type >= 1 && type <= 4)
        return WavetableManager::shapeAt (type, warped);

    return (float) std::sin (warped);
}

float WaveGenerator::getValueAt (float phase, float ratio) const noexcept
{
    const auto* table = manager != nullptr ? manager->getAlgorithmicTable (waveType.load()) : nullptr;
    return readWavetable (table, phase, ratio);
}

void WaveGenerator::renderCycle (juce::AudioBuffer<float>& buffer, int numSamples, int waveTypeToDraw) const
{
    numSamples = std::max (0, numSamples);
    buffer.setSize (1, numSamples, false, false, true);
    buffer.clear();

    if (numSamples == 0)
        return;

    auto* out = buffer.getWritePointer (0);
    const auto type = waveTypeToDraw < 0 ? waveType.load() : waveTypeToDraw;
    const auto* table = manager != nullptr ? manager->getAlgorithmicTable (type) : nullptr;

    if (table == nullptr || ! table->ready || ! table->hasSamples())
    {
        for (int k = 0; k < numSamples; ++k)
            out[k] = readWavetable (table, (float) (k / (double) numSamples * twoPiRadians), 1.0f);

        return;
    }

    const auto ratio = pitchRatio.load();
    const auto level = levelForDepth (blepOvertoneDepth.load(), ratio);
    const auto spf = table->samplesPerFrame;
    const auto* frame = table->getFrame (level, frameForSkew (skew.load(), table->frameCount));

    const auto& residual = getBandLimitedSteps()[(size_t) std::min (level, 9)];
    const auto speed = std::max (ratio, 0.1f) * 100.0f;
    const auto useResidual = ratio > 1.0f && residual.length >= 2 && residual.length / speed >= 3.0f;

    auto residualPosition = (float) residual.length;    // not running
    auto height = 0.0f;
    auto previousF = 2.0;
    auto previousIndex = -1;

    for (int k = 0; k < numSamples; ++k)
    {
        auto f = k / (double) numSamples * 1.5 - 0.25;
        f -= std::floor (f);

        const auto j = (int) (f * ratio * spf) % spf;

        // The master cycle restarted: the synced wave jumps back to its first sample.
        if (useResidual && f < previousF && previousF <= 1.0)
        {
            residualPosition = 0.0f;
            height = (previousIndex >= 0 ? frame[previousIndex] : 0.0f) - frame[0];
        }

        auto correction = 0.0f;

        if (useResidual && residualPosition < (float) residual.length)
        {
            const auto index = juce::jlimit (0, residual.length - 2, (int) residualPosition);
            const auto t = residualPosition - (float) index;
            const auto a = residual.stepResidual[(size_t) index];
            correction = (a + (residual.stepResidual[(size_t) index + 1] - a) * t) * height;
            residualPosition += speed;
        }

        out[k] = frame[j] + correction;
        previousF = f;
        previousIndex = j;
    }
}

//==============================================================================
void WaveGenerator::showPlayedShape (float position, float ratio) noexcept
{
    // The pictures follow the voice. A skew or tone offset that already gives what the block plays
    // is left as it is: an owner that sets them every block from its own values (a voice, whose
    // skew / 100 and tone in semitones need not come back bit for bit from the position and the
    // ratio) would otherwise see them moved back and forth, and its listeners told, at every block.
    if (! ((skew.load (std::memory_order_relaxed) + 1.0f) * 0.5f == position))
        setSkew (position * 2.0f - 1.0f);

    if (ratio > 0.0f && std::isfinite (ratio) && pitchRatio.load (std::memory_order_relaxed) != ratio)
        setToneOffset (12.0f * std::log2 (ratio));
}

// Out of line: a block that plays on never comes here.
[[gnu::noinline]] void WaveGenerator::renderUnisonBlockAnew (juce::AudioBuffer<float>& output, const OscillatorBlockParams& params) noexcept
{
    if (manager == nullptr)
    {
        if (params.replacesOutput)
            output.clear();

        return;
    }

    const auto count = juce::jlimit (1, (int) unisonStates.size(), params.unisonCount);

    if (count != numUnisonVoices)
    {
        std::fill (unisonStates.begin(), unisonStates.begin() + count, UnisonVoiceState {});
        numUnisonVoices = count;
    }

    if (showsPlayedShape.load (std::memory_order_relaxed))
        showPlayedShape (params.position, params.pitchRatio);

    // A wave type whose table is still being built plays on with the table it had until then.
    if (const auto* table = getWavetable())
        renderState.setTable (table);

    const auto restart = params.ownerPhase == 0.0;
    const auto chunk = renderState.getMaxBlockSize();
    const auto numSamples = output.getNumSamples();

    // A block within the prepared size (every block a host gives) is one piece: its buffers are
    // read from their starts, as they are given.
    if (numSamples > 0 && numSamples <= chunk)
    {
        renderState.render (output, 0, numSamples, params, unisonStates.data(), count, restart);
        return;
    }

    renderInPieces (output, params, count, restart);
}

// Out of line: the pieces' copy of the block's settings would otherwise cost every block the
// stack and the registers it takes.
[[gnu::noinline]] void WaveGenerator::renderInPieces (juce::AudioBuffer<float>& output, const OscillatorBlockParams& params,
                                                      int count, bool restart) noexcept
{
    const auto chunk = renderState.getMaxBlockSize();
    const auto numSamples = output.getNumSamples();

    for (int start = 0; start < numSamples; start += chunk)
    {
        auto piece = params;
        const auto offset = [start] (const float* p) { return p != nullptr ? p + start : nullptr; };
        piece.positionMod = offset (params.positionMod);
        piece.levelMod = offset (params.levelMod);
        piece.spreadMod = offset (params.spreadMod);
        piece.phaseMod = offset (params.phaseMod);
        piece.pitchMod = offset (params.pitchMod);
        piece.voiceStates = unisonStates.data();

        renderState.render (output, start, std::min (chunk, numSamples - start), piece,
                            unisonStates.data(), count, restart && start == 0);
    }
}

//==============================================================================
void WaveGenerator::saveState (juce::ValueTree& tree) const
{
    tree.setProperty ("waveType", waveType.load(), nullptr);
    tree.setProperty ("volume", (double) volume.load(), nullptr);
    tree.setProperty ("pan", (double) pan.load(), nullptr);
    tree.setProperty ("skew", (double) skew.load(), nullptr);
    tree.setProperty ("blepOvertoneDepth", (double) blepOvertoneDepth.load(), nullptr);
    tree.setProperty ("phaseAngleTarget", (double) phaseAngleTarget.load(), nullptr);
    tree.setProperty ("stereo", stereo.load(), nullptr);
    tree.setProperty ("hardSync", hardSync.load(), nullptr);
    tree.setProperty ("toneOffset", savedToneOffset (pitchRatio.load()), nullptr);
}

void WaveGenerator::apply (const DrivenSettings& settings) noexcept
{
    if (settings.volume.has_value())            setVolume (*settings.volume);
    if (settings.skew.has_value())              setSkew (*settings.skew);
    if (settings.phaseAngleTarget.has_value())  setPhaseAngleTarget (*settings.phaseAngleTarget);
    if (settings.hardSync)                      setHardSync (true);
    if (settings.toneOffset.has_value())        setToneOffset (*settings.toneOffset);
    if (settings.tableParameter.has_value())    setTableParameter (*settings.tableParameter);
    if (settings.stereo.has_value())            setStereo (*settings.stereo);
}

void WaveGenerator::saveState (juce::ValueTree& tree, const DrivenSettings& driven) const
{
    saveState (tree);

    // Written in place: the properties keep their order, and so the saved bytes their layout.
    if (driven.volume.has_value())
        tree.setProperty ("volume", (double) *driven.volume, nullptr);

    if (driven.skew.has_value())
        tree.setProperty ("skew", (double) legalSkew (*driven.skew), nullptr);

    if (driven.tableParameter.has_value())
        tree.setProperty ("blepOvertoneDepth", (double) legalTableParameter (*driven.tableParameter), nullptr);

    if (driven.phaseAngleTarget.has_value())
        tree.setProperty ("phaseAngleTarget", (double) *driven.phaseAngleTarget, nullptr);

    if (driven.stereo.has_value())
        tree.setProperty ("stereo", *driven.stereo, nullptr);

    if (driven.hardSync)
        tree.setProperty ("hardSync", true, nullptr);

    if (driven.toneOffset.has_value())
        tree.setProperty ("toneOffset", savedToneOffset (pitchRatioFor (legalToneOffset (*driven.toneOffset))), nullptr);
}

void WaveGenerator::loadState (const juce::ValueTree& tree)
{
    const auto read = [&tree] (const char* name, float fallback)
    {
        return finiteValueOr ((float) (double) tree.getProperty (name, fallback), fallback);
    };

    waveType.store (juce::jlimit (0, numWaveTypes - 1, (int) tree.getProperty ("waveType", 0)));
    volume.store (juce::jlimit (0.0f, 1.0f, read ("volume", volume.load())));
    pan.store (juce::jlimit (0.0f, 1.0f, read ("pan", pan.load())));
    skew.store (juce::jlimit (-1.0f, 1.0f, read ("skew", 0.0f)));
    blepOvertoneDepth.store (juce::jlimit (0.0f, 100.0f, read ("blepOvertoneDepth", 50.0f)));
    phaseAngleTarget.store (read ("phaseAngleTarget", phaseAngleTarget.load()));
    stereo.store ((bool) tree.getProperty ("stereo", false));
    hardSync.store (true);

    const auto semitones = juce::jlimit (-96.0f, 96.0f, read ("toneOffset", 0.0f));
    toneOffset.store (semitones);
    pitchRatio.store (pitchRatioFor (semitones));

    requestCurrentTable();
    notifyChanged();
}
