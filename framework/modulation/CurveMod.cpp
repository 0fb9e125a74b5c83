/*
 * Renders a drawn curve as modulation, one block and one ModState at a time. process opens a
 * single Reader on the curve and hands it to the looping or the one-shot renderer, which fills the
 * state's output. Looping takes its position from the host or from the state's sample counter.
 * One-shot walks the state through its stages, and start can enter the sweep directly. The state's
 * time field depends on the mode: milliseconds into the sweep for one-shot, a 0..1 phase for
 * looping.
 */
#include "framework/modulation/CurveMod.h"

#include "core/realtime/MessageThread.h"

#include <cmath>

namespace
{
    /** A path with a circle and an arrow: the one-shot "Loop Mode" icon. */
    juce::Path oneShotIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 4.0f, 8.0f, 8.0f);
        p.startNewSubPath (11.0f, 8.0f);  p.lineTo (18.0f, 8.0f);
        p.startNewSubPath (14.0f, 4.0f);  p.lineTo (19.0f, 8.0f);
        p.startNewSubPath (14.0f, 12.0f); p.lineTo (19.0f, 8.0f);
        return p;
    }

    float mapped (float y, bool bipolar) noexcept
    {
        return bipolar ? 2.0f * y - 1.0f : y;
    }
}

//==============================================================================
CurveMod::CurveMod()
{
    setModType (curveType);
    length = addLengthParam();

    auto* loop = loopModeParam->getValueObject();
    loop->setIcon (oneShotIcon());
    loop->setColour (juce::Colours::yellowgreen, true);

    for (auto* p : { length, loopModeParam, syncParam, rangeParam })
        listenOnMessageThread (*p, *this);

    listenOnMessageThread (curve, *this);
}

CurveMod::~CurveMod()
{
    if (MessageThread::isCurrent())
    {
        for (auto* p : { length, loopModeParam, syncParam, rangeParam })
            p->removeChangeListener (this);

        curve.removeChangeListener (this);
    }
}

//==============================================================================
void CurveMod::start (ModState* state, bool)
{
    if (state == nullptr)
        return;

    if (state != getCurrentState())
        trySetCurrentState (state);

    // Looping ignores a start: its position comes from the host or the running sample counter, so
    // a new note does not restart the cycle. One-shot skips the armed stage here, whatever the
    // input level is.
    if (! isLooping())
    {
        state->time = 0.0f;
        state->active = true;
        state->stage = sweepingStage;
    }
}

void CurveMod::retrigger (bool hardReset)
{
    if (auto* s = getCurrentState())
        start (s, hardReset);
}

double CurveMod::getSweepLengthMs() const noexcept
{
    // The floor of 1/64 measure keeps the sweep from shrinking to nothing when the length is zero.
    // With 2 seconds per measure, a length of 0.5 gives 0.5 * 2 * 1000 = 1000 ms.
    return juce::jmax ((double) length->getPlainValue(), 1.0 / 64.0) * getSecondsPerMeasure() * 1000.0;
}

double CurveMod::cycleLengthInSamples() const noexcept
{
    const auto r = getSampleRate();
    // Without a sample rate the result is 0, which callers must test before dividing by it.
    return r > 0.0 ? getSweepLengthMs() * 0.001 * r : 0.0;
}

double CurveMod::getPhase (const ModState* state) const noexcept
{
    if (state == nullptr)
        return 0.0;

    const auto len = juce::jmax ((double) length->getPlainValue(), 1.0 / 64.0);

    if (syncParam->getValue() != 0.0f)
    {
        const auto measures = getPpqPosition() / getBarLengthInQuarterNotes();
        // Rounding down with floor, unlike fmod, also gives a forward phase before the host's zero
        // position. With a length of 2, measure 5 gives (5 - 4) / 2 = 0.5 and measure -0.5 gives
        // (-0.5 + 2) / 2 = 0.75.
        return juce::jlimit (0.0, 1.0, (measures - std::floor (measures / len) * len) / len);
    }

    if (isLooping())
    {
        const auto cycle = cycleLengthInSamples();
        return cycle > 0.0 ? std::fmod ((double) state->sampleCounter, cycle) / cycle : 0.0;
    }

    const auto total = getSweepLengthMs();
    // The limit holds the phase at 1 when the length is shortened below the time already swept.
    return total > 0.0 ? juce::jlimit (0.0, 1.0, (double) state->time / total) : 0.0;
}

//==============================================================================
void CurveMod::process (ModState& state)
{
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    // For the editor only, which shows the input of the state it shows.
    if (state.isDisplayState)
        lastInputLevel.store (state.inputLevel, std::memory_order_relaxed);

    const auto reader = curve.read();
    const auto bipolar = rangeParam->getPlainValue() > 0.5f;

    if (isLooping())
        renderLooping (state, reader, bipolar);
    else
        renderOneShot (state, reader, bipolar);

    pushDisplayValue (&state);
}

void CurveMod::renderLooping (ModState& state, const Curve::Reader& reader, bool bipolar) noexcept
{
    state.beginOwnBlock (state.blockSize);
    // The smaller of the two sizes bounds every write, so a block larger than the output buffer is
    // rendered only as far as the buffer goes.
    const auto numSamples = juce::jmin (state.blockSize, (int) state.output.size());
    auto* out = state.output.data();

    // Synced, the host position is read once and the whole block gets one value. The sample
    // counter stands still meanwhile, so free running resumes where it left off.
    if (syncParam->getValue() != 0.0f)
    {
        const auto y = mapped (reader.evaluate ((float) getPhase (&state)), bipolar);
        std::fill (out, out + numSamples, y);
    }
    else
    {
        // The position in the cycle moves on one sample at a time, kept in double.
        const auto cycle = cycleLengthInSamples();
        auto position = cycle > 0.0 ? std::fmod ((double) state.sampleCounter, cycle) : 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            out[i] = mapped (reader.evaluate (cycle > 0.0 ? (float) (position / cycle) : 0.0f), bipolar);
            position += 1.0;

            // Subtracting the cycle rather than restarting at 0 keeps the fraction of a cycle that
            // is not a whole number of samples: with a cycle of 100.5, position 101 becomes 0.5,
            // so the loop does not drift.
            if (position >= cycle)
                position -= cycle;
        }

        // The counter counts samples without wrapping; the next block takes its remainder against
        // the cycle length of that moment.
        state.sampleCounter += (std::uint64_t) numSamples;
    }

    // Free running, the counter has already moved on, so this is the phase at which the next block
    // begins.
    state.time = (float) getPhase (&state);
    reader.remember (state.time);
}

void CurveMod::renderOneShot (ModState& state, const Curve::Reader& reader, bool bipolar) noexcept
{
    const auto r = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const auto total = (float) getSweepLengthMs();
    const auto threshold = triggerLevel.load();

    if (state.stage == armedStage)
    {
        // The negated comparison also keeps a state armed when its level is NaN. A level equal to
        // the threshold does not trigger.
        if (! (state.inputLevel > threshold))
            return;                     // armed: nothing is written

        state.time = 0.0f;
        state.active = true;
        state.stage = sweepingStage;

        if (state.isDisplayState)
            trySetCurrentState (&state);
    }

    state.beginOwnBlock (state.blockSize);
    const auto numSamples = juce::jmin (state.blockSize, (int) state.output.size());
    auto* out = state.output.data();

    if (state.stage == sweepingStage)
    {
        // Milliseconds per sample: 1000 / 48000 is about 0.0208.
        const auto step = (float) (1000.0 / r);

        for (int i = 0; i < numSamples; ++i)
        {
            auto p = total > 0.0f ? state.time / total : 1.0f;

            // The end may fall inside a block. Time stops advancing from that sample on, so the
            // remaining samples come through here again and get the curve's end value, leaving no
            // gap before the finished stage takes over.
            if (p >= 1.0f)
            {
                state.active = false;
                state.stage = finishedStage;
                p = 1.0f;
            }

            out[i] = mapped (reader.evaluate (p), bipolar);

            if (state.active)
                state.time += step;
        }

        // The last step can overshoot the end, so time is cut back to the sweep length.
        state.time = juce::jmin (state.time, total);
    }
    else
    {
        // Only a fall to the threshold arms the state again, so an input that stays high sweeps
        // once and does not repeat. This block still writes the end value; from the next one the
        // armed stage decides.
        if (state.inputLevel <= threshold)
        {
            state.stage = armedStage;   // armed again
            state.active = false;
        }

        std::fill (out, out + numSamples, mapped (reader.evaluate (1.0f), bipolar));
        // Time follows the current length, so the marker stays at the end if the length changes
        // during the hold.
        state.time = total;
    }

    reader.remember (total > 0.0f ? state.time / total : 1.0f);
}

//==============================================================================
void CurveMod::loadState (juce::ValueTree tree)
{
    AutoMod::loadState (tree);

    for (auto* p : { length, loopModeParam, syncParam, rangeParam })
        p->loadState (tree);

    // A missing property falls back to the current level, and a NaN or infinite one is ignored.
    if (const auto level = (double) tree.getProperty ("triggerLevel", (double) triggerLevel.load()); std::isfinite (level))
        triggerLevel = (float) level;

    if (const auto child = tree.getChildWithName ("curve"); child.isValid())
        curve.loadState (child);
}

void CurveMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { length, loopModeParam, syncParam, rangeParam })
        p->saveState (tree);

    tree.setProperty ("triggerLevel", (double) triggerLevel.load(), nullptr);

    // The earlier child goes first, so saving repeatedly into one tree leaves a single curve in
    // it.
    tree.removeChild (tree.getChildWithName ("curve"), nullptr);
    juce::ValueTree child ("curve");
    curve.saveState (child);
    tree.appendChild (child, nullptr);
}
