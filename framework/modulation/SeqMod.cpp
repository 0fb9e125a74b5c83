/*
 * Plays a drawn sequence of points as a modulation signal and keeps those points up to date.
 * Edits, recorded moves, loads and parameter changes alter the editing copy under pointsLock;
 * rendering then derives the points between step starts, and publishing hands the audio side a
 * fresh table. The audio side turns the host position or a state's sample counter into a phase,
 * reads the published table there and, while recording, queues the target's movement. A timer
 * drains that queue back into the editing copy, which closes the loop.
 */
#include "framework/modulation/SeqMod.h"

#include "core/realtime/MessageThread.h"

#include <cmath>

namespace
{
    // Wraps an index into 0..n-1 even when a is negative, where % alone would give a negative
    // result: -1 with n = 128 becomes 127. An n of 0 gives 0.
    int positiveModulo (int a, int n) noexcept
    {
        return n > 0 ? ((a % n) + n) % n : 0;
    }

    // NaN and both infinities become 0, not the nearest limit, so neither an edit nor a load can
    // put a non-finite number into the points.
    float finiteInUnitRange (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
    }

    /** The sequence at y (in points), interpolated between its neighbours, clamped to -1..1. */
    float interpolate (const std::vector<float>& points, double y) noexcept
    {
        const auto n = (int) points.size();

        if (n == 0)
            return 0.0f;

        const auto below = std::floor (y);
        const auto frac = (float) (y - below);
        // Both neighbours wrap, so the sequence is a ring: with 128 points, y = 127.5 lies halfway
        // between the last point and the first, and y = 128 reads point 0.
        const auto a = points[(size_t) positiveModulo ((int) below, n)];
        const auto b = points[(size_t) positiveModulo ((int) std::ceil (y), n)];
        return juce::jlimit (-1.0f, 1.0f, a + (b - a) * frac);
    }
}

//==============================================================================
SeqMod::SeqMod()
    : points ((size_t) defaultNumPoints, 0.0f)
{
    setModType (sequencerType);

    steps = addParam ("Steps", { 4.0f, 64.0f });
    steps->getValueObject()->setSwitch (true);
    steps->setSkewForCentre (16.0);
    steps->setDefaultValue (16.0f, false);
    steps->setPlainValue (16.0f);

    shape = addParam ("Shape", { 1.0f, 4.0f });
    shape->getValueObject()->setSwitch (true);
    shape->setValueNames ({ "linear", "bezier", "quad", "exp" }, true);
    shape->setDefaultValue (1.0f, false);
    shape->setNormalisedValue (1.0f, false, 0.0f);

    skew = addParam ("Skew", { -100.0f, 100.0f });
    skew->setUnits ("%");
    skew->setDefaultValue (0.0f, false);
    skew->setPlainValue (0.0f);

    dest = addParam ("Dest", { 1.0f, 5.0f });
    dest->getValueObject()->setSwitch (true);
    dest->setValueNames ({ "next", "prev", "max", "min", "zero" }, true);
    dest->setNormalisedValue (1.0f, false, 0.0f);

    amount = addParam ("Amt", { 0.0f, 100.0f });
    amount->setUnits ("%");
    amount->setDefaultValue (100.0f, false);
    amount->setPlainValue (100.0f);

    length = addLengthParam();

    // Publishes a first table, all zeros, before a listener can trigger another render.
    renderSteps();

    // These five parameters shape the points, so a change in one calls for a new render. Length,
    // range and sync act only during playback and need none.
    for (auto* p : { steps, skew, shape, amount, dest })
        listenOnMessageThread (*p, *this);
}

SeqMod::~SeqMod()
{
    // The Timer base outlives this class's members during destruction, so the timer must stop
    // here, before a callback could reach a destroyed queue or lock.
    stopTimer();

    if (MessageThread::isCurrent())
        for (auto* p : { steps, skew, shape, amount, dest })
            p->removeChangeListener (this);
}

//==============================================================================
double SeqMod::getCycleLengthInSamples() const noexcept
{
    const auto rate = getSampleRate();
    // The floor of 1/64 measure keeps the cycle above zero. At 2 s per measure and 48000 Hz, a
    // length of 2 gives 192000 samples.
    const auto len = juce::jmax ((double) length->getPlainValue(), 1.0 / 64.0);
    return rate > 0.0 ? getSecondsPerMeasure() * rate * len : 0.0;
}

double SeqMod::getPhase (const ModState* state) const noexcept
{
    if (state == nullptr)
        return 0.0;

    const auto len = juce::jmax ((double) length->getPlainValue(), 1.0 / 64.0);

    if (syncParam->getValue() != 0.0f)
    {
        const auto measures = getPpqPosition() / getBarLengthInQuarterNotes();
        // floor, unlike fmod, also handles positions before the start: with len = 2, measure 5.5
        // gives 1.5 and phase 0.75, and measure -0.5 gives 1.5 and 0.75 as well.
        const auto within = measures - std::floor (measures / len) * len;
        return juce::jlimit (0.0, 1.0, within / len);
    }

    const auto cycle = getCycleLengthInSamples();

    if (cycle <= 0.0)
        return 0.0;

    return juce::jlimit (0.0, 1.0, std::fmod ((double) state->sampleCounter, cycle) / cycle);
}

void SeqMod::process (ModState& state)
{
    // Returns before touching the state, so its output and sample counter stay as they were.
    if (! isEnabled() || getModType() == emptySlotType)
        return;

    // One reader serves the whole block, so an edit published meanwhile is not mixed into it.
    const auto reader = published.read();
    const auto& table = *reader;
    const auto n = (int) table.size();

    state.beginOwnBlock (state.blockSize);
    const auto numSamples = juce::jmin (state.blockSize, (int) state.output.size());
    auto* out = state.output.data();

    const auto bipolar = rangeParam->getValue() != 0.0f;
    const auto synced = syncParam->getValue() != 0.0f;
    const auto cycle = getCycleLengthInSamples();

    // Synced, the whole block sits at the host position; free-running, the position in the cycle
    // moves on by one sample at a time (kept in double: exact far beyond 2^24 samples).
    auto position = synced || cycle <= 0.0 ? getPhase (&state) * cycle
                                           : std::fmod ((double) state.sampleCounter, cycle);
    const auto syncedPhase = synced ? getPhase (&state) : 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = synced ? syncedPhase : (cycle > 0.0 ? position / cycle : 0.0);
        const auto v = interpolate (table, phase * n);
        // Unipolar output maps -1 to 0, 0 to 0.5 and 1 to 1.
        out[i] = bipolar ? v : juce::jlimit (0.0f, 1.0f, (v + 1.0f) * 0.5f);

        if (! synced)
        {
            position += 1.0;

            // One subtraction is enough to wrap, given a cycle of at least one sample, since
            // position grows by 1 each time.
            if (position >= cycle)
                position -= cycle;
        }
    }

    // The counter stands still while synced, so free running resumes from where it left off.
    if (! synced)
        state.sampleCounter += (std::uint64_t) numSamples;

    // Taken after the counter has moved, so when free-running this is the position just past the
    // block; record stamps its steps with it.
    state.time = (float) getPhase (&state);
    pushDisplayValue (&state);

    if (&state == getCurrentState())
        displayPosition.store (state.time, std::memory_order_relaxed);

    if (recording.load (std::memory_order_relaxed))
        record (state);
}

void SeqMod::record (const ModState& state) noexcept
{
    auto* target = recordTarget.get();

    if (target == nullptr)
        return;

    auto* vo = target->getValueObject();

    if (target->isInGesture())
    {
        // What is recorded is the signed distance from the value the target had when recording
        // started, not its absolute value.
        const auto e = target->getValue() - recordBaseValue.load();
        recordedSteps.push ({ state.time, e, state.blockSize == 0 });

        if (vo != nullptr)
            vo->recording = true;
    }
    else
    {
        // With no gesture in progress the target goes back to its base value, so the next gesture
        // is measured from there again.
        if (const auto base = recordBaseValue.load(); target->getValue() != base)
            target->setValue (base);

        if (vo != nullptr)
            vo->recording = false;
    }
}

//==============================================================================
int SeqMod::stepStartFor (double x, int numPoints) const noexcept
{
    const auto a = 1.0 / juce::jmax (1.0, (double) std::round (steps->getPlainValue()));
    auto b = std::fmod (x, a);

    if (b < 0.0)
        b += a;

    // A remainder this close to a full step is rounding error: x already lies on a boundary and
    // must not be moved back a whole step.
    if (std::abs (b - a) < 0.00001)
        b = 0.0;

    return positiveModulo ((int) ((x - b) * numPoints), numPoints);
}

int SeqMod::getStepStart (float x) const
{
    const juce::ScopedLock sl (pointsLock);
    return stepStartFor (x, (int) points.size());
}

float SeqMod::getValueAt (float x) const
{
    const juce::ScopedLock sl (pointsLock);
    return interpolate (points, (double) x * (double) points.size());
}

std::vector<float> SeqMod::getPoints() const
{
    const juce::ScopedLock sl (pointsLock);
    return points;
}

void SeqMod::copyPoints (std::vector<float>& copy) const
{
    const juce::ScopedLock sl (pointsLock);
    copy.assign (points.begin(), points.end());
}

float SeqMod::valueAt (const std::vector<float>& table, float x) noexcept
{
    return interpolate (table, (double) x * (double) table.size());
}

int SeqMod::getNumPoints() const
{
    const juce::ScopedLock sl (pointsLock);
    return (int) points.size();
}

void SeqMod::setStepValue (float x, float value)
{
    const juce::ScopedLock sl (pointsLock);
    setStepValueLocked (x, value);
}

// The caller holds pointsLock. Only step starts are written here; the render at the end recomputes
// the points between them and publishes the result.
void SeqMod::setStepValueLocked (float x, float value)
{
    const auto n = (int) points.size();
    const auto i = stepStartFor (x, n);
    value = finiteInUnitRange (value);

    if (dragging && lastEditedPoint >= 0 && lastEditedPoint < n && lastEditedPoint != i)
    {
        // Fill the steps the pointer passed between the last edited step and this one.
        const auto j = lastEditedPoint;
        const auto d = std::abs (j - i);
        // The shorter way round the ring: with n = 128, from point 120 to point 8, d is 112 and e
        // is 16.
        const auto e = (float) (d > n / 2 ? n - d : d);
        const auto f = points[(size_t) j];
        const auto backwards = d <= n / 2 && i < j;

        auto g = j;
        float w = 0.0f;

        for (int walked = 0; g != i && walked < n; ++walked)
        {
            // The walk goes point by point but writes to the step start, so a step is written
            // repeatedly and its last write stands. Dragging from point 0 (value 0) to point 32
            // (value 1) with 8 points per step leaves point 8 at 15/32, about 0.47.
            const auto r = stepStartFor ((double) g / n, n);

            if (r != lastEditedPoint && r != i)
            {
                if (w / e < 0.0f || w / e > 1.0f)
                    break;

                points[(size_t) r] = f + (value - f) * w / e;
            }

            w += 1.0f;
            g = positiveModulo (backwards ? g - 1 : g + 1, n);
        }
    }

    points[(size_t) i] = value;
    lastEditedPoint = i;
    renderStepsLocked();
}

// Sets the points between step starts too, without applying the glide settings; the next render
// recomputes them from the step starts.
void SeqMod::fillSteps (float value)
{
    const juce::ScopedLock sl (pointsLock);
    std::fill (points.begin(), points.end(), finiteInUnitRange (value));
    publishPoints();
}

void SeqMod::setEditMode (bool isDragging)
{
    const juce::ScopedLock sl (pointsLock);
    dragging = isDragging;

    // Forgetting the last point keeps the next drag from being joined to this one.
    if (! isDragging)
        lastEditedPoint = -1;
}

void SeqMod::setRecordTarget (MidiParam* p)
{
    stepEditFlag = true;
    // Writes the moves still queued from an earlier recording before the base value changes.
    applyRecordedSteps();

    if (p != nullptr)
    {
        recordBaseValue = p->getValue();
        // Recorded offsets can be negative, so the range is switched to bipolar.
        rangeParam->setNormalisedValue (1.0f, true, 0.0f);
        recordTarget = p;
        recording = true;
        startTimerHz (30);
    }
    else
    {
        recording = false;
        stopTimer();

        // record normally clears this flag, but it is no longer called once recording is off.
        if (auto* previous = recordTarget.get())
            if (auto* vo = previous->getValueObject())
                vo->recording = false;

        recordTarget = nullptr;
        const juce::ScopedLock sl (pointsLock);
        lastEditedPoint = -1;
    }
}

void SeqMod::applyRecordedSteps()
{
    const juce::ScopedLock sl (pointsLock);
    const auto stepLength = 1.0f / juce::jmax (1.0f, std::round (steps->getPlainValue()));

    recordedSteps.popAll ([this, stepLength] (const RecordedStep& s)
    {
        setStepValueLocked (s.time, s.value);

        // The second step may lie past the end of the cycle; with 16 steps, 0.97 + 0.0625 wraps to
        // step 0.
        if (s.twoSteps)
            setStepValueLocked (s.time + stepLength, s.value);
    });
}

//==============================================================================
void SeqMod::renderSteps()
{
    const juce::ScopedLock sl (pointsLock);
    renderStepsLocked();
}

// The caller holds pointsLock. Step starts are the input and stay untouched, while the other
// points are overwritten in place. Lowering the step count therefore loses values: going from 16
// to 8 steps turns point 8 of 128 into part of a glide, and going back does not restore it.
void SeqMod::renderStepsLocked()
{
    const auto n = (int) points.size();
    const auto s = 1.0 / juce::jmax (1.0, (double) std::round (steps->getPlainValue()));
    const auto destIndex = (int) dest->getPlainValue();
    const auto shapeIndex = (int) shape->getPlainValue();
    const auto amt = amount->getPlainValue();
    const auto skewPercent = skew->getPlainValue();
    const auto k = skew->getNormalisedValue();
    const auto kk = k * 1.2f - 0.1f;

    for (int d = 0; d < n; ++d)
    {
        const auto x = (double) d / n;
        const auto t0 = x - std::fmod (x, s);
        const auto i0 = stepStartFor (t0, n);
        const auto i1 = stepStartFor (t0 + s, n);
        // Adding 1 before the wrap makes the last step the predecessor of the first.
        const auto ip = stepStartFor (std::fmod (t0 - s + 1.0, 1.0), n);

        // The i1 test matters when steps don't divide the points evenly. With 5 steps on 128
        // points the second step starts at 25.6, cut to point 25, which by its x still belongs to
        // the first step. Equal starts mean the step is shorter than one point and has nothing
        // between.
        if (d == i0 || d == i1 || i0 == i1)
            continue;

        const auto h = points[(size_t) i0];
        auto l = points[(size_t) i1];
        // The last step ends at index 0, counted as n here: from start 120 with n = 128, point 124
        // is at (124 - 120) / 8 = 0.5.
        const auto pos = (float) (d - i0) / (float) ((i1 == 0 ? n : i1) - i0);

        switch (destIndex)
        {
            case prevDest:  l = juce::isPositiveAndBelow (ip, n) ? points[(size_t) ip] : 0.0f; break;
            case maxDest:   l = 1.0f; break;
            case minDest:   l = -1.0f; break;
            case zeroDest:  l = 0.0f; break;
            default:        break;
        }

        // Scales how far the glide travels: from h = -0.5 towards l = 1, 50 % ends at 0.25, and 0
        // % holds the step flat.
        if (amt != 100.0f)
            l = amt / 100.0f * (l - h) + h;

        const auto w = juce::jlimit (0.0f, 1.0f, pos);
        // A quadratic Bezier curve from 0 to 1 with control value c; c = 0.5 reduces to w, a
        // straight line.
        const auto bend = [w] (float c) { return 2.0f * c * (w - w * w) + w * w; };
        float u = 0.0f;

        switch (shapeIndex)
        {
            // Skew scales the slope by -1 to 3, so the glide can overshoot its destination; the
            // clamp on the stored value bounds it.
            case linearShape: u = h + ((1.0f + 2.0f * skewPercent / 100.0f) * (l - h)) * pos; break;
            case bezierShape: u = bend (kk) * (l - h) + h; break;
            // Crossfades from one bend to its mirror image along the step; at k = 0.5 both are
            // straight.
            case quadShape:   u = (bend (kk) * (1.0f - pos) + bend (1.0f - kk) * pos) * (l - h) + h; break;
            // The exponent runs from 0.25 to 4 and is 1, a straight line, at k = 0.2.
            case expShape:    u = std::pow (juce::jmax (0.0f, pos), k * 3.75f + 0.25f) * (l - h) + h; break;
            default:          break;
        }

        points[(size_t) d] = finiteInUnitRange (u);
    }

    publishPoints();
}

// Copies all the points into a new allocation, so it belongs on an editing thread. Callers hold
// pointsLock, which keeps the copy consistent.
void SeqMod::publishPoints()
{
    published.publish (std::make_unique<const PointSet> (points));
}

//==============================================================================
void SeqMod::loadPoints (const juce::var& data)
{
    std::vector<float> loaded;

    if (const auto* array = data.getArray())
    {
        for (const auto& v : *array)
            loaded.push_back (finiteInUnitRange ((float) (double) v));
    }
    else if (const auto text = data.toString(); text.isNotEmpty())
    {
        for (const auto& piece : juce::StringArray::fromTokens (text, " ", {}))
            loaded.push_back (finiteInUnitRange (piece.getFloatValue()));
    }
    else
    {
        // Without stored data the sequence is zeroed but keeps its current number of points.
        std::fill (points.begin(), points.end(), 0.0f);
        return;
    }

    // A stored sequence needs two points to play; more than the limit are dropped.
    if ((int) loaded.size() > maxNumPoints)
        loaded.resize ((size_t) maxNumPoints);

    // A single stored value fills all 128 points; an empty array gives 128 zeros.
    if ((int) loaded.size() < minNumPoints)
        loaded.assign ((size_t) defaultNumPoints, loaded.empty() ? 0.0f : loaded.front());

    points = std::move (loaded);
}

void SeqMod::loadState (juce::ValueTree tree)
{
    if (juce::Thread::currentThreadShouldExit())
        return;

    AutoMod::loadState (tree);

    for (auto* p : { steps, shape, skew, dest, amount, rangeParam, syncParam })
        p->loadState (tree);

    // Copies an older "Len" child to "Length". ValueTree copies share their data, so the caller's
    // tree gains the child too.
    if (! tree.getChildWithName ("Length").isValid())
    {
        if (const auto legacy = tree.getChildWithName ("Len"); legacy.isValid())
        {
            juce::ValueTree renamed ("Length");
            renamed.copyPropertiesAndChildrenFrom (legacy, nullptr);
            tree.appendChild (renamed, nullptr);
        }
    }

    length->loadState (tree);

    {
        const juce::ScopedLock sl (pointsLock);
        loadPoints (tree.getProperty ("autoData"));
        lastEditedPoint = -1;
    }

    // Runs after both the parameters and the points are in place, since the glides depend on both,
    // and publishes the loaded sequence.
    renderSteps();
}

void SeqMod::saveState (juce::ValueTree tree)
{
    for (auto* p : { steps, shape, skew, dest, amount, length, rangeParam, syncParam })
        p->saveState (tree);

    juce::StringArray pieces;

    // Four decimals are kept, so a reload may differ slightly: 0.33333 comes back as 0.3333.
    for (auto v : getPoints())
        pieces.add (juce::String (v, 4));

    tree.setProperty ("autoData", pieces.joinIntoString (" "), nullptr);
}
