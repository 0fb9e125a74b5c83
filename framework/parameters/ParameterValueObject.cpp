/*
 * Holds a plain value with its ranges, moves values onto beat or pitch grids and turns per-sample
 * modulation into plain values. Range edits go through editRanges, and a change of unit system
 * then pulls the plain value inside the new limits. setPlainValue reaches the listeners directly
 * on the message thread; from another thread it leaves a pending flag and asks the timer for a
 * visit. On the audio thread, clearModulationBuffer opens a block and applyModulation converts it
 * once, and both need prepareModulationBuffers to have run first.
 */
#include "framework/parameters/ParameterValueObject.h"

#include "core/dsp/UnitPower.h"
#include "core/realtime/MessageThread.h"
#include "framework/parameters/ParameterSyncRequest.h"
#include "framework/parameters/SharedValueRanges.h"

#include <algorithm>
#include <cmath>

namespace
{
    bool isTheMessageThread() noexcept
    {
        return MessageThread::isCurrent();
    }

    juce::uint32 now() noexcept
    {
        return juce::Time::getMillisecondCounter();
    }

    /** The proportion-to-value rule of a range without functions of its own. */
    float linearFrom0to1 (const juce::NormalisableRange<float>& r, float p) noexcept
    {
        p = juce::jlimit (0.0f, 1.0f, p);

        if (! r.symmetricSkew)
        {
            // A proportion of 0 skips the logarithm and stays 0. With skew 0.5, a proportion of
            // 0.5 becomes 0.25, so a range of 0..100 gives 25.
            if (r.skew != 1.0f && p > 0.0f)
                p = std::exp (std::log (p) / r.skew);

            return r.start + (r.end - r.start) * p;
        }

        // Symmetric skew works on the distance from the middle, -1..1, and puts the sign back
        // afterwards. On 0..100 with skew 0.5, a proportion of 0.25 gives d = -0.5, then -0.25,
        // which is 37.5.
        auto d = 2.0f * p - 1.0f;

        if (r.skew != 1.0f && d != 0.0f)
            d = std::exp (std::log (std::abs (d)) / r.skew) * (d < 0.0f ? -1.0f : 1.0f);

        return r.start + (r.end - r.start) / 2.0f * (1.0f + d);
    }

    /** The value-to-proportion rule of a range without functions of its own (clamped, no assert). */
    float linearTo0to1 (const juce::NormalisableRange<float>& r, float v) noexcept
    {
        const auto span = r.end - r.start;
        // An empty range gives proportion 0 instead of a division by zero.
        auto p = span != 0.0f ? juce::jlimit (0.0f, 1.0f, (v - r.start) / span) : 0.0f;

        if (r.skew == 1.0f)
            return p;

        // Undoes the skew of linearFrom0to1: 25 on 0..100 with skew 0.5 is 0.25 to the power 0.5,
        // which is 0.5 again.
        if (! r.symmetricSkew)
            return std::pow (p, r.skew);

        const auto d = 2.0f * p - 1.0f;
        return (1.0f + std::pow (std::abs (d), r.skew) * (d < 0.0f ? -1.0f : 1.0f)) / 2.0f;
    }

    /** The nearest power of two of x (x > 0). */
    double nearestPowerOfTwo (double x) noexcept
    {
        // Rounds the exponent, not the value, so the change-over lies at the geometric middle: 1.4
        // gives 1 and 1.5 gives 2.
        return std::exp2 (std::round (std::log2 (x)));
    }

    // The search does not wrap past bit 11: -1 tells the caller to go on in the next octave.
    int lowestSetBitAtOrAbove (int mask, int from) noexcept
    {
        for (int bit = from; bit < 12; ++bit)
            if ((mask & (1 << bit)) != 0)
                return bit;

        return -1;
    }
}

//==============================================================================
ParameterValueObject::ParameterValueObject()
{
    fills = { juce::FillType (juce::Colours::transparentBlack), juce::FillType (juce::Colours::white),
              juce::FillType (juce::Colours::transparentBlack), juce::FillType (juce::Colours::white) };
}

ParameterValueObject::~ParameterValueObject()
{
    // An update still posted would otherwise call back into a destroyed object.
    cancelPendingUpdate();
}

std::unique_ptr<const ParameterValueObject::RangeSet> ParameterValueObject::makeInitialRanges()
{
    auto r = std::make_unique<RangeSet>();
    // Limits start equal to their scales, so nothing is narrowed until an edit does it. The set's
    // mode stays at unqMode, which makes 0..1 the active range.
    r->pitch.scaleRange = r->pitch.limitRange = Range (-24.0f, 24.0f, 0.0f, 1.0f);
    r->pitch.unitName = "semis";
    r->unq.scaleRange = r->unq.limitRange = Range (0.0f, 1.0f, 0.0f, 1.0f);
    r->beat.scaleRange = r->beat.limitRange = Range (0.015625f, 4.0f, 0.0f, 1.0f);
    r->beat.unitName = "meas";
    return r;
}

//==============================================================================
void ParameterValueObject::setRange (float low, float high)
{
    editRanges ([=] (RangeSet& r)
    {
        // Only the ends are written, so the skew and interval of both ranges survive the edit.
        auto& unit = r.active();
        unit.scaleRange.start = unit.limitRange.start = low;
        unit.scaleRange.end = unit.limitRange.end = high;
    });
}

void ParameterValueObject::setMaxRange (float low, float high)
{
    // The scale stays as it is, so a proportion still stands for the same plain value; only the
    // span the value may use changes.
    editRanges ([=] (RangeSet& r)
    {
        r.active().limitRange.start = low;
        r.active().limitRange.end = high;
    });
}

void ParameterValueObject::setSkew (double skew)
{
    editRanges ([=] (RangeSet& r) { r.active().scaleRange.skew = (float) skew; });
}

void ParameterValueObject::setSymmetricSkew (bool symmetric)
{
    editRanges ([=] (RangeSet& r) { r.active().scaleRange.symmetricSkew = symmetric; });
}

void ParameterValueObject::resetRangeToMax()
{
    editRanges ([] (RangeSet& r) { r.active().limitRange = r.active().scaleRange; });
}

bool ParameterValueObject::hasCustomMapping (const Range& r)
{
    // The tolerance grows with the span, because float rounding does: about 0.00002 for 0..1 and
    // about 0.2 for 0..20000.
    const auto tolerance = 1.0e-5f * (std::abs (r.end - r.start) + 1.0f);

    // A range does not tell whether it was given conversion functions, so its results are compared
    // with the plain rule at three inner points. The ends would show nothing, as both rules
    // normally meet there.
    for (auto p : { 0.2f, 0.5f, 0.8f })
        if (std::abs (r.convertFrom0to1 (p) - linearFrom0to1 (r, p)) > tolerance)
            return true;

    return false;
}

void ParameterValueObject::setUnitRange (int unit, const Range& range, int a, int b)
{
    // Worked out before the edit, so the range's own functions do not run under the edit lock.
    const auto custom = hasCustomMapping (range);
    void (*blockConversion) (float*, int) noexcept = nullptr;

    // For any other custom range the pointer stays null, and proportionsToPlain converts sample by
    // sample.
    if (custom && isSpectrumRange (range))
        blockConversion = convertSpectrumFullRangeBlock_Mel;

    editRanges ([&] (RangeSet& r)
    {
        auto assign = [&] (UnitRecord& record)
        {
            // The limits are replaced along with the scale, so a narrower limit set earlier is
            // lost: call setMaxRange after this, not before.
            record.scaleRange = record.limitRange = range;
            record.customMapping = custom;
            record.blockFrom0to1 = blockConversion;
        };

        // a and b are used by the pitch unit alone, as its base key and the menu's.
        if (unit == unqMode)
        {
            assign (r.unq);
        }
        else if (unit == beatMode)
        {
            r.beat.available = true;
            r.beat.unitName = "meas";
            assign (r.beat);
        }
        else if (unit == pitchMode)
        {
            r.pitch.available = true;
            r.pitch.unitName = "semis";
            assign (r.pitch);
            r.pitch.baseKey = a;
            r.pitch.baseKeyMenu = b;
        }
    });
}

void ParameterValueObject::setUnitName (int unit, const juce::String& name)
{
    editRanges ([&] (RangeSet& r) { r.unit (unit).unitName = name; });
}

void ParameterValueObject::setDefaultValue (float value, bool isNormalised)
{
    const auto q = getQIndex();
    const auto pq = getPitchQIndex();

    editRanges ([&] (RangeSet& r)
    {
        auto v = value;

        if (! isNormalised)
        {
            const auto& range = r.active().scaleRange;
            // The proportion is linear and ignores the skew: 25 on 0..100 is stored as 0.25
            // whatever the skew. An empty range stores 0.
            v = range.end != range.start ? (v - range.start) / (range.end - range.start) : 0.0f;
        }

        // The quantisation indices choose the record, beats first. getDefaultValue tests them in
        // the same order, so the two must change together.
        if (q != 0)             r.beat.defaultValue = v;
        else if (pq == 1)       r.unq.defaultValue = v;
        else                    r.pitch.defaultValue = v;
    });
}

float ParameterValueObject::getDefaultValue() const noexcept
{
    const auto r = readRanges();

    if (getQIndex() != 0)             return r->beat.defaultValue;
    if (getPitchQIndex() == 1)        return r->unq.defaultValue;
    return r->pitch.defaultValue;
}

//==============================================================================
void ParameterValueObject::setUnitsIn (RangeSet& r, const juce::String& newUnits)
{
    if (newUnits != r.units)
    {
        r.units = newUnits;
        r.unq.unitName = newUnits;
    }
}

void ParameterValueObject::setUnits (const juce::String& newUnits)
{
    // Equal text publishes nothing, so the generation of the ranges does not move and no replaced
    // set is left to free.
    if (newUnits != getUnits())
        editRanges ([&] (RangeSet& r) { setUnitsIn (r, newUnits); });
}

void ParameterValueObject::setQIndex (int q)
{
    // These two indices only mark the value as a switch; the index, the mode and the ranges stay
    // as they were.
    if (q == 6 || q == 9)
    {
        isSwitch = true;
        return;
    }

    qIndex = q;

    // The beat grid takes over from any pitch scale: index 1 is the value for which quantise
    // applies no pitch scale.
    if (q != 0)
        pitchQIndex = 1;

    editRanges ([q] (RangeSet& r)
    {
        if (q != 0)
        {
            r.mode = beatMode;
            r.beat.available = true;
            r.beat.unitName = "meas";
            setUnitsIn (r, "meas");
        }
        else
        {
            r.mode = unqMode;
            setUnitsIn (r, r.unq.unitName);
        }
    });

    // Must follow the edit, since it reads the limits of the set that has just been published.
    clampToModeLimits();
}

void ParameterValueObject::setPitchQIndex (int p)
{
    pitchQIndex = p;

    // Quantise looks at the beat index first, so a beat index left standing would hide the pitch
    // scale.
    if (p != 1)
        qIndex = 0;

    editRanges ([p] (RangeSet& r)
    {
        if (p == 1)
        {
            r.mode = unqMode;
            setUnitsIn (r, r.unq.unitName);
        }
        else
        {
            r.pitch.available = true;
            r.mode = pitchMode;
            r.pitch.unitName = "semis";
            setUnitsIn (r, "semis");
            // Entering pitch mode opens the limits to the full scale, dropping a narrower limit
            // set before.
            r.pitch.limitRange.start = r.pitch.scaleRange.start;
            r.pitch.limitRange.end = r.pitch.scaleRange.end;
        }
    });

    clampToModeLimits();
}

void ParameterValueObject::clampToModeLimits()
{
    // Brings the plain value inside the active limits and tells the listeners, but only when it
    // had to move. The inner block closes the range reader before the listeners run, so no set is
    // held open during their calls.
    float v = 0.0f;
    {
        const auto current = readRanges();
        const auto& r = current->active().limitRange;
        // The larger end is the upper bound, so it cannot lie below the lower bound r.start in an
        // inverted range.
        const auto top = juce::jmax (r.start, r.end);
        v = getPlainValue();

        if (v < r.start)    v = r.start;
        else if (v > top)   v = top;
        else                return;
    }

    storePlain (v);
    notifyListeners (true);
}

float ParameterValueObject::quantise (float v) const noexcept
{
    if (const auto q = getQIndex(); q != 0)
        return quantiseBeat (q, v);

    const auto mask = getPitchQIndex();

    // Masks 0 and 1 mean no pitch scale, so the value passes through untouched.
    if (mask <= 1)
        return v;

    return quantisePitch (mask, readRanges()->pitch.baseKey, v);
}

float ParameterValueObject::legalPlainValue (const Range& scale, float v) const noexcept
{
    // The grid comes first and the scale last, because a grid step can leave the scale: with index
    // 3, 2.9 moves to 4, and a scale ending at 3 brings it back to 3.
    v = quantise (v);

    if (isSwitchValue())
        v = (float) (int) std::round (v);

    // An inverted range is left as it is: no assertion, no reversed clamp.
    return scale.start <= scale.end ? scale.snapToLegalValue (v) : v;
}

float ParameterValueObject::quantiseBeat (int q, float v) noexcept
{
    if (! std::isfinite (v))
        return 0.0f;

    // The grids work on the magnitude, and the sign is put back at the end, so negative values
    // mirror positive ones.
    const auto sign = v < 0.0f ? -1.0 : 1.0;
    const auto x = juce::jmin (1.0e6, std::abs ((double) v));   // (int) below stays defined

    // Besides settling tiny values on 0, this keeps 0 away from the logarithm and the reciprocal
    // below.
    if (x < 1.0 / 256.0)
        return 0.0f;

    auto result = x;

    switch (q)
    {
        case 2:
        case 4:
        {
            // d becomes the power of two that the 3/4 or 2/3 is taken of. For 1.2 the nearest is
            // 1, and 1.2 is above 1.1, so d is 2 and the result is 1.5 for index 2 or 4/3 for
            // index 4.
            auto d = nearestPowerOfTwo (x);
            if (x > 1.1 * d) d *= 2.0;
            result = q == 2 ? 0.75 * d : 2.0 * d / 3.0;
            break;
        }
        case 3:
            result = nearestPowerOfTwo (x);
            break;
        case 5:
        {
            // Chooses among 2/3, 3/4 and the whole of d, with borders at 0.68 and 0.8. With d = 2,
            // 1.2 gives 4/3, 1.5 stays 1.5 and 1.7 gives 2.
            auto d = nearestPowerOfTwo (x);
            if (x >= 1.1 * d) d *= 2.0;
            result = x <= 0.68 * d ? 2.0 * d / 3.0 : (x <= 0.8 * d ? 0.75 * d : d);
            break;
        }
        case 7:
        {
            // Takes the next even number above the whole part: 3.9 gives 4 and 0.5 gives 2, so the
            // result is never below 2.
            const auto t = (int) x;
            result = t - (t % 2) + 2;
            break;
        }
        case 8:
        {
            // An odd whole part goes up to the next even number: 3.7 gives 4, 2.9 gives 2 and 0.5
            // gives 0.
            const auto t = (int) x;
            result = t % 2 == 0 ? t : t + 1;
            break;
        }
        case 10:
            // Values up to 1 turn into their rounded reciprocal: 0.25 gives 4, while 2.6 gives 3.
            // The 1/256 test above keeps the reciprocal at 256 or less.
            result = x > 1.0 ? std::round (x) : std::round (1.0 / x);
            break;
        case 11:
            // Integer division makes steps of five that start at 1: 4 gives 1 and 13 gives 11.
            result = ((int) x / 5) * 5 + 1;
            break;
        default:
            // An index without a grid returns the value itself, without the limit put on x.
            return v;
    }

    return (float) (sign * result);
}

float ParameterValueObject::quantisePitch (int mask, int baseKey, float v) noexcept
{
    // A non-finite value would never leave the octave search: it counts as 0. The value is kept
    // within a range where (int) is defined.
    auto value = std::isfinite (v) ? juce::jlimit (-1.0e6f, 1.0e6f, v) : 0.0f;

    const auto lowest = lowestSetBitAtOrAbove (mask, 0);

    // None of the twelve note bits is set, so there is no note to move to, and the octave step
    // below would have no lowest note.
    if (lowest < 0)
        return value;

    auto k = baseKey;

    // Moves the base key down by whole octaves until it is not above the value: key 0 with value
    // -5 becomes -12.
    if (value < (float) k)
        k -= 12 * (int) std::ceil (((float) k - value) / 12.0f);

    // The fraction is dropped, then e is the semitone above the key, 0..11, and f the first scale
    // note at or above it. With key 0 and a scale of 0, 4 and 7, 5.9 gives d = 5, e = 5, f = 7 and
    // the result 7.
    const auto d = (int) value;
    const auto e = ((d - k) % 12 + 12) % 12;
    auto f = lowestSetBitAtOrAbove (mask, e);

    // Nothing is left in this octave, so the lowest note of the next one is taken: on that same
    // scale, 9 gives f = 12 and the result 12.
    if (f < 0)
        f = lowest + 12;

    return (float) (d + f - e);
}

//==============================================================================
void ParameterValueObject::storePlain (float v) noexcept
{
    // Stamps the change with the current gesture: the two counts are equal once a value has been
    // stored since the latest gesture began.
    lastChangeGesture.store (gestureCount.load());

    // Values this close to 0 become exactly 0, so comparisons with 0 hold.
    if (std::abs (v) <= 1.0e-8f)
        v = 0.0f;

    plainValue.store (v, std::memory_order_relaxed);
    lastValueChangeTime.store (now(), std::memory_order_relaxed);
}

void ParameterValueObject::setPlainValue (float v, bool notify)
{
    // Storing the same value again neither renews the change time nor calls the listeners, which
    // also stops listeners that write the value back from going round in circles.
    if (v == getPlainValue())
        return;

    storePlain (v);

    if (notify)
        notifyListeners (true);
}

void ParameterValueObject::notifyListeners (bool callNow)
{
    // Reads the atomic count because the list itself belongs to the message thread.
    if (numListeners.load() == 0)
        return;

    if (! callNow)
        triggerAsyncUpdate();
    else if (isTheMessageThread())
        callListeners();
    else
    {
        // The flag is set before the request, so the visit that the request brings about finds it.
        notificationPending.store (true);
        ParameterSyncRequest::request();
    }
}

void ParameterValueObject::dispatchPendingNotifications()
{
    // Cleared before the calls, so a change marked while they run is kept for the next visit.
    // Several changes between two visits make one call.
    if (notificationPending.exchange (false))
        callListeners();
}

void ParameterValueObject::handleAsyncUpdate()
{
    callListeners();
}

void ParameterValueObject::askForRetiredRangesCollection() noexcept
{
    ParameterSyncRequest::request();
}

// Each index is looked up afresh: juce::Array gives a null pointer for an index past its end,
// which the test skips when listeners were removed during the walk.
void ParameterValueObject::callListeners()
{
    // Last registered first; a listener that removes itself (or another) during the call is safe.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->valueObjectChanged (this);
}

void ParameterValueObject::announceEdit (const Listener* editor)
{
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i]; l != nullptr && l != editor)
            l->valueEditedThroughAnother (this);
}

//==============================================================================
void ParameterValueObject::beginGesture() noexcept
{
    // The count rises before the gesture opens, so a thread that sees it open also sees the new
    // count.
    gestureCount.fetch_add (1);
    gestureOpen.store (true);
    ParameterSyncRequest::request();
}

void ParameterValueObject::endGesture() noexcept
{
    gestureOpen.store (false);
    ParameterSyncRequest::request();
}

void ParameterValueObject::setTouched (bool isTouched) noexcept
{
    touchedFlag.store (isTouched);
    ParameterSyncRequest::request();
}

void ParameterValueObject::syncValues()
{
    jassert (isTheMessageThread());

    // The juce::Value objects are touched on the message thread alone, and the atomic flags carry
    // the state there. A gesture opened and closed between two visits therefore leaves no trace in
    // the Value.
    if ((bool) gesture.getValue() != gestureOpen.load())
        gesture = gestureOpen.load();

    if ((bool) touched.getValue() != touchedFlag.load())
        touched = touchedFlag.load();
}

// Entries 0 and 2 of the fills are left alone; without fullAlpha, entry 1 gets a third of the
// colour's alpha.
void ParameterValueObject::setColour (juce::Colour c, bool fullAlpha)
{
    colour = c;
    fills[3] = juce::FillType (c);
    fills[1] = juce::FillType (fullAlpha ? c : c.withMultipliedAlpha (0.33f));
}

//==============================================================================
void ParameterValueObject::addAutomationPoint (float value, float time)
{
    const juce::ScopedLock sl (automationLock);

    // The first point recorded for a time wins, and a repeated one changes neither the list nor
    // the value.
    for (const auto& p : automationPoints)
        if (p.time == (double) time)
            return;

    automationPoints.add ({ value, (double) time });
    std::sort (automationPoints.begin(), automationPoints.end(),
               [] (const AutomationPoint& a, const AutomationPoint& b) { return a.time < b.time; });

    // The value follows the latest time, not the latest call: with points at 1 and 3, adding one
    // at 2 leaves the value of the point at 3. No listener is called here.
    plainValue.store (automationPoints.getLast().value);
    lastValueChangeTime.store (now());
}

juce::Array<ParameterValueObject::AutomationPoint> ParameterValueObject::getAutomationPoints() const
{
    const juce::ScopedLock sl (automationLock);
    return automationPoints;
}

//==============================================================================
void ParameterValueObject::prepareModulationBuffers()
{
    const juce::SpinLock::ScopedLockType sl (modBufferLock);

    // Tested under the lock, so a second caller that waited for the first leaves its buffers
    // alone.
    if (modBuffersReady.load())
        return;

    modInput = std::make_unique<float[]> ((size_t) maxModSamples);
    modOutput = std::make_unique<float[]> ((size_t) maxModSamples);
    std::fill_n (modInput.get(), maxModSamples, 0.0f);
    std::fill_n (modOutput.get(), maxModSamples, 0.0f);
    modCapacity = maxModSamples;
    // Set last: the audio thread checks this flag before it touches the buffers or their capacity.
    modBuffersReady.store (true);
}

void ParameterValueObject::clearModulationBuffer (int n)
{
    // The buffers are allocated by prepareModulationBuffers on the message thread: the audio
    // thread never allocates, so a value without buffers takes no per-sample modulation.
    if (! modBuffersReady.load())
    {
        modApplied = false;
        return;
    }

    // Takes the request left by resetModulationDisplay. Raising n to the full capacity clears the
    // whole input as well, not just this block's part.
    if (modDisplayResetRequested.exchange (false))
    {
        modHistory.fill (0.0f);
        modHistoryIndex = 0;
        std::fill_n (modOutput.get(), modCapacity, 0.0f);
        n = modCapacity;
    }

    juce::FloatVectorOperations::clear (modInput.get(), juce::jlimit (0, modCapacity, n));
    modApplied = false;
}

void ParameterValueObject::applyModulation (int n)
{
    // Once modApplied is set, further calls do nothing until clearModulationBuffer opens the next
    // block, so the offsets are not converted twice.
    if (! sampleModEnabled || ! modBuffersReady.load() || modApplied)
        return;

    n = juce::jlimit (0, modCapacity, n);

    const auto base = getPlainValue();
    const auto current = readRanges();
    const auto& unit = current->active();
    const auto& r = unit.scaleRange;
    // Thins the block out for the history: 512 samples give a step of 64 and eight entries, 20
    // give a step of 2 and ten. Under 16 samples the step is 1.
    const auto step = juce::jmax (1, n / 8);

    const auto* in = modInput.get();
    auto* out = modOutput.get();

    // Pass 1: sanitise into out (x - x is 0 only for finite x; branch-free, so it vectorises),
    // track the extremes and sample the history.
    for (int i = 0; i < n; ++i)
        out[i] = in[i] - in[i] == 0.0f ? in[i] : 0.0f;

    const auto extremes = n > 0 ? juce::FloatVectorOperations::findMinAndMax (out, n) : juce::Range<float>();
    // Both extremes take in 0, so a block of purely positive offsets reports a smallest of 0. They
    // are measured before the base is added and show the offset alone, unclipped.
    const auto largest = juce::jmax (0.0f, extremes.getEnd());
    const auto smallest = juce::jmin (0.0f, extremes.getStart());

    for (int i = 0; i < n; i += step)
        modHistory[(size_t) (modHistoryIndex++ % modHistorySize)] = out[i];

    // Brings the running index back into the ring, so it does not grow from block to block.
    modHistoryIndex %= modHistorySize;

    // Pass 2: offset the base proportion and clamp (vectorised).
    const auto p = unit.customMapping ? r.convertTo0to1 (base) : linearTo0to1 (r, base);
    juce::FloatVectorOperations::add (out, p, n);
    // The conversion expects proportions within 0..1: a base at 0.9 with an offset of 0.3 stops at
    // 1.
    juce::FloatVectorOperations::clip (out, out, 0.0f, 1.0f, n);

    // Pass 3: back to plain values.
    proportionsToPlain (unit, out, n);

    setModulationExtremes (smallest, largest);
    modApplied = true;
    modOutputValid = true;
}

void ParameterValueObject::setModulationExtremes (float smallest, float largest) noexcept
{
    modMax.exchange (largest);
    modMin.exchange (smallest);

    if (largest != 0.0f || smallest != 0.0f)
        noteModulationShown();
}

void ParameterValueObject::widenModulationExtremes (float smallest, float largest) noexcept
{
    const auto wasMax = modMax.load (std::memory_order_relaxed);
    const auto wasMin = modMin.load (std::memory_order_relaxed);
    // Extremes of -0.1..0.3 widened by -0.2..0.1 become -0.2..0.3.
    const auto newMax = juce::jmax (wasMax, largest), newMin = juce::jmin (wasMin, smallest);
    modMax.store (newMax, std::memory_order_relaxed);
    modMin.store (newMin, std::memory_order_relaxed);

    if (newMax != 0.0f || newMin != 0.0f)
        noteModulationShown();
}

void ParameterValueObject::proportionsToPlain (const UnitRecord& unit, float* values, int n) noexcept
{
    const auto& r = unit.scaleRange;
    const auto span = r.end - r.start;

    // The order matters: a range with functions of its own must not fall through to the skew
    // branches, whose formulas do not describe it. The block function writes plain values itself,
    // so no span or start is applied after it.
    if (unit.blockFrom0to1 != nullptr)
    {
        unit.blockFrom0to1 (values, n);
    }
    else if (unit.customMapping)
    {
        for (int i = 0; i < n; ++i)
            values[i] = r.convertFrom0to1 (values[i]);
    }
    else if (r.skew == 1.0f)
    {
        // On -24..24, a proportion of 0.75 becomes 36 and then 12.
        juce::FloatVectorOperations::multiply (values, span, n);
        juce::FloatVectorOperations::add (values, r.start, n);
    }
    else if (! r.symmetricSkew)
    {
        // Four proportions at a time, no libm call per sample (within 6e-6 of std::pow).
        UnitPower::apply (values, 1.0f / r.skew, n);

        juce::FloatVectorOperations::multiply (values, span, n);
        juce::FloatVectorOperations::add (values, r.start, n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            values[i] = linearFrom0to1 (r, values[i]);
    }
}

void ParameterValueObject::clearVoiceModBuffer (int n) noexcept
{
    displayModOffset.store (0.0f);

    // A value that was never prepared has nothing to clear: it reads the shared zeros.
    if (auto* samples = voiceModBuffer.getWritable())
        std::fill_n (samples, juce::jlimit (0, maxModSamples, n), 0.0f);
}

//==============================================================================
void ParameterValueObject::VoiceModBuffer::prepare()
{
    if (isPrepared())
        return;

    // The parentheses zero the samples, and the exchange below publishes them with release order,
    // so a thread that loads the pointer sees the zeros.
    auto* samples = new float[(size_t) maxModSamples]();
    float* none = nullptr;

    // Two threads preparing at once: the first one's buffer stays.
    if (! own.compare_exchange_strong (none, samples, std::memory_order_acq_rel))
        delete[] samples;
}

const float* ParameterValueObject::VoiceModBuffer::data() const noexcept
{
    static const std::array<float, maxModSamples> zeros {};

    // A pointer taken before prepare goes on pointing at the shared zeros, so fetch it again
    // rather than keep it.
    if (const auto* samples = own.load (std::memory_order_acquire))
        return samples;

    return zeros.data();
}

void ParameterValueObject::resetModulationDisplay() noexcept
{
    // The buffers and the history belong to the audio thread: it clears them at its next block.
    modMax.store (0.0f);
    modMin.store (0.0f);
    modApplied = false;
    modOutputValid = false;
    // Until the audio thread takes this request, the old samples remain in modOutput, marked as
    // not valid.
    modDisplayResetRequested.store (true);
}

void ParameterValueObject::publishModulation() noexcept
{
    const auto offset = getBlockModOffset();

    // Writes only when the offset has moved, which spares the threads that read it needless cache
    // traffic.
    if (displayModOffset.load() != offset)
        displayModOffset.exchange (offset);
}
