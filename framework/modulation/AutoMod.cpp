/*
 * Holds what the modulation sources have in common: their shared parameters, the per-voice states,
 * the links to target parameters, the transport and the display values. A source renders into a
 * ModState; the audio thread then offers that state's last value to the editors through
 * showDisplayValue, which never waits for a lock. States are guarded by a lock of each source,
 * links by one lock for all sources, and transport values are plain atomics. Changes to the links
 * end in linksChanged, which tells the owner once the link lock is released. Subclasses override
 * the empty processing methods they need.
 */
#include "framework/modulation/AutoMod.h"

#include "core/dsp/RenderCaches.h"
#include "core/realtime/MessageThread.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
    // Counts constructions and never goes down; it only spreads the colours.
    std::atomic<int> sourcesConstructed { 0 };
    // Incremented before use, so the first source gets 1 and 0 is no source's id.
    std::atomic<std::uint64_t> lastSourceId { 0 };

    juce::Path polyline (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path p;
        bool first = true;

        for (auto pt : points)
        {
            if (first)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);

            first = false;
        }

        return p;
    }

    /** Axis with a plus: the unipolar "Range" icon. */
    juce::Path unipolarIcon()
    {
        auto p = polyline ({ { 0, 0 }, { 0, 20 }, { 16, 20 } });
        p.addPath (polyline ({ { 6, 8 }, { 14, 8 } }));
        p.addPath (polyline ({ { 10, 4 }, { 10, 12 } }));
        return p;
    }

    /** Axis through the middle with plus and minus: the bipolar "Range" icon. */
    juce::Path bipolarIcon()
    {
        auto p = polyline ({ { 0, 0 }, { 0, 20 } });
        p.addPath (polyline ({ { 0, 10 }, { 16, 10 } }));
        p.addPath (polyline ({ { 7, 3 }, { 13, 3 } }));
        p.addPath (polyline ({ { 10, 0 }, { 10, 6 } }));
        p.addPath (polyline ({ { 6, 16 }, { 14, 16 } }));
        return p;
    }
}

//==============================================================================
AutoMod::ModState::ModState()
{
    // The methods below limit their lengths to this capacity, so resizing on the audio thread does
    // not allocate.
    output.reserve ((size_t) outputReserve);
}

void AutoMod::ModState::setLastOutput (float value) noexcept
{
    // The samples change outside writeFill, so its record of a constant block no longer holds.
    forgetFill();

    if (output.empty())
        output.push_back (value);       // within the reserve: no allocation
    else
        output.back() = value;
}

// Only ever lengthens the output: samples already there stay, new ones are 0, and a length beyond
// the capacity is cut to it.
void AutoMod::ModState::growOutput (int n) noexcept
{
    n = juce::jlimit (0, (int) output.capacity(), n);
    forgetFill();

    if ((int) output.size() < n)
        output.resize ((size_t) n, 0.0f);
}

// Unlike growOutput this also shortens, so the output ends up exactly n long, within the capacity.
void AutoMod::ModState::fitOutputTo (int n) noexcept
{
    forgetFill();
    output.resize ((size_t) juce::jlimit (0, (int) output.capacity(), n), 0.0f);
}

// Writes a constant block, or skips the write when the same source left the same constant there.
// With RenderCaches off the samples are written each time.
void AutoMod::ModState::writeFill (const AutoMod& source, float value, int n) noexcept
{
    setOutputLength (n);

    // Compared as bits, so 0 and -0 count as different and a NaN matches itself.
    const auto bits = std::bit_cast<std::uint32_t> (value);
    const auto holds = [bits] (float x) { return std::bit_cast<std::uint32_t> (x) == bits; };

    // The same source's fill of the same value, and (as a check against a source that wrote
    // samples of its own meanwhile) the same value at both ends: nothing to write.
    const auto unchanged = filledBy == source.getSourceId() && filledBits == bits
                        && (output.empty() || (holds (output.front()) && holds (output.back())));

    if (! unchanged || ! RenderCaches::areEnabled())
        if (! output.empty())
            juce::FloatVectorOperations::fill (output.data(), value, (int) output.size());

    // Recorded even when the write was skipped, since the block holds this fill in both cases.
    // Being a plain fill, it also loses any mark of a shared run.
    filledBy = source.getSourceId();
    filledBits = bits;
    sharedBy = 0;
}

//==============================================================================
AutoMod::AutoMod()
    : sourceId (++lastSourceId)
{
    const auto counter = (float) (++sourcesConstructed);
    // Each new source turns the hue by a tenth of the circle, so the eleventh has the first one's
    // hue again.
    colour = baseColour.withSaturation (0.9f).withBrightness (0.9f).withAlpha (1.0f).withRotatedHue (counter * 0.1f);

    displayFifo = new LockFreeQueue();
    displayFifo->setSize (displayFifoSize);
    // Filled to its full size up front, because drainDisplayFifo treats it as a ring and wraps its
    // position at that size.
    displayHistory.insertMultiple (0, 0.0f, displayHistorySize);

    const juce::NormalisableRange<float> unit (0.0f, 1.0f);

    // These three parameters exist before a subclass constructor runs, so they come first in
    // params for each source type.
    syncParam = addParam ("Sync", unit);
    syncParam->getValueObject()->setSwitch (true);
    syncParam->setDefaultValue (0.0f, true);
    syncParam->setNormalisedValue (0.0f, false, 0.0f);
    syncParam->getValueObject()->setColour (juce::Colours::gold, true);

    rangeParam = addParam ("Range", unit);
    rangeParam->getValueObject()->setSwitch (true);
    // AudioMod::render reads values under 0.5 as unipolar, so this default of 1 is bipolar.
    rangeParam->setDefaultValue (1.0f, true);
    rangeParam->setNormalisedValue (1.0f, false, 0.0f);
    rangeParam->getValueObject()->setIcon (unipolarIcon());
    rangeParam->getValueObject()->setAltIcon (bipolarIcon());
    rangeParam->getValueObject()->setColour (juce::Colours::white, true);

    loopModeParam = addParam ("Loop Mode", unit);
    loopModeParam->getValueObject()->setSwitch (true);
    loopModeParam->setDefaultValue (1.0f, true);
    loopModeParam->setNormalisedValue (1.0f, false, 0.0f);
}

AutoMod::~AutoMod()
{
    // Cleared first, so that a call still queued by listenOnMessageThread finds its weak reference
    // null.
    masterReference.clear();

    const juce::ScopedLock sl (statesLock);
    // currentState does not own its state; it is cleared before the list gives up its references.
    currentState = nullptr;
    states.clear();
}

MidiParam* AutoMod::addParam (const juce::String& paramName, juce::NormalisableRange<float> range)
{
    // params keeps the ownership; the returned pointer is valid as long as this source.
    return params.add (std::make_unique<MidiParam> (paramName, range));
}

MidiParam* AutoMod::addLengthParam()
{
    // Seven lengths in powers of two, from 0.125 to 8. The centre of 1 puts the fourth name, "1",
    // at the middle of the control.
    juce::NormalisableRange<float> lengthRange (0.125f, 8.0f);
    lengthRange.setSkewForCentre (1.0f);
    auto* p = addParam ("Length", lengthRange);
    p->setUnitRange (ParameterValueObject::beatMode, lengthRange, 0, 1);
    p->setQIndex (3);
    p->setValueNames ({ "1/8", "1/4", "1/2", "1", "2", "4", "8" }, true);
    p->valueFormat = "1/";
    p->setDefaultValue (1.0f, false);
    p->setPlainValue (1.0f);
    return p;
}

void AutoMod::listenOnMessageThread (juce::ChangeBroadcaster& broadcaster, juce::ChangeListener& listener)
{
    if (MessageThread::isCurrent())
    {
        broadcaster.addChangeListener (&listener);
        return;
    }

    // The weak reference covers this source only. The broadcaster and the listener are captured by
    // reference, so both must stay valid for as long as the source does.
    juce::MessageManager::callAsync ([self = juce::WeakReference<AutoMod> (this), &broadcaster, &listener]
    {
        if (self != nullptr)
            broadcaster.addChangeListener (&listener);
    });
}

// Returns the first parameter with exactly this name, or null when there is none.
MidiParam* AutoMod::getParam (const juce::String& paramName) const
{
    for (auto* p : params)
        if (p->paramName == paramName)
            return p;

    return nullptr;
}

//==============================================================================
void AutoMod::start (ModState* state, bool hardReset)
{
    // The state becomes current only if it was added and the states lock is free; otherwise the
    // earlier one stays current, and retrigger runs in either case.
    if (state != nullptr && state != getCurrentState())
        trySetCurrentState (state);

    retrigger (hardReset);
}

void AutoMod::retrigger (bool) {}
void AutoMod::process (ModState&) {}
// A source without its own version renders each voice in full and ignores the block number.
void AutoMod::processVoice (ModState& state, std::uint64_t)     { process (state); }
void AutoMod::processLastValue (ModState& state)                { process (state); }
void AutoMod::saveState (juce::ValueTree) {}
void AutoMod::prepare (double sampleRate)
{
    // A zero, negative or non-finite rate is ignored and the last good one stays in use.
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        processingRate.store (sampleRate);
}

void AutoMod::processAudio (const juce::AudioBuffer<float>&, double, double, ModState*, const ResolvedLink*, int) {}

void AutoMod::loadState (juce::ValueTree)
{
    // Overrides that call this start from a source without links, and the targets' source counts
    // are lowered to match.
    removeAllLinks();
}

juce::Component* AutoMod::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

//==============================================================================
void AutoMod::addState (ModState* state)
{
    if (state == nullptr)
        return;

    const juce::ScopedLock sl (statesLock);
    // Adding a state twice has no effect, so one removeState is enough to take it out.
    states.addIfNotAlreadyThere (state);
}

void AutoMod::removeState (ModState* state)
{
    const juce::ScopedLock sl (statesLock);

    // Done under the same lock as the removal, and before it: the list may hold the last
    // reference, and currentState must not point to a deleted state.
    if (currentState.load() == state)
        currentState = nullptr;

    states.removeObject (state);
}

int AutoMod::getNumStates() const
{
    const juce::ScopedLock sl (statesLock);
    return states.size();
}

bool AutoMod::hasState (const ModState* state) const
{
    const juce::ScopedLock sl (statesLock);
    return states.contains (state);
}

// Returns false without waiting when the lock is busy, and also for null or a state that was not
// added. The release store pairs with the acquire load in showDisplayValue.
bool AutoMod::trySetCurrentState (ModState* state) noexcept
{
    const juce::ScopedTryLock sl (statesLock);

    if (! sl.isLocked() || state == nullptr || ! states.contains (state))
        return false;

    currentState.store (state, std::memory_order_release);
    return true;
}

void AutoMod::showDisplayValue (ModState& state) noexcept
{
    // The display flag belongs to the rendering thread, which is this one. The state shown
    // already hands its value over without the lock: the editors read it through the atomics.
    // Another state becomes the shown one only while the lock is free (removeState clears the
    // current state under it, so the current state is always one of the states): the audio
    // thread never waits for an editor, and a busy lock drops this block's value.
    if (currentState.load (std::memory_order_acquire) != &state && ! trySetCurrentState (&state))
        return;

    // The value goes two ways: the atomic serves getLastValue, the queue feeds the history that
    // drainDisplayFifo collects.
    const auto v = state.getLastOutput();
    state.displayValue.store (v, std::memory_order_relaxed);
    displayFifo->pushValue (v);
}

float AutoMod::getLastValue() const
{
    // Holding the lock keeps the state alive while it is read, since removeState needs the same
    // lock. The limit to 0..1 makes a negative value read as 0.
    const juce::ScopedLock sl (statesLock);

    if (auto* s = currentState.load())
        return juce::jlimit (0.0f, 1.0f, s->displayValue.load (std::memory_order_relaxed));

    return 0.0f;
}

void AutoMod::drainDisplayFifo()
{
    const auto written = displayFifo->readLatest (displayHistory, displayHistoryPos);
    // The position wraps: 5 entries before the end with 8 values written, it comes out at 3.
    displayHistoryPos = (displayHistoryPos + written) % displayHistorySize;
}

//==============================================================================
juce::CriticalSection& AutoMod::getLinkLock()
{
    // One lock for all sources, because several of them can link the same target and change its
    // modSourceCount.
    static juce::CriticalSection lock;
    return lock;
}

juce::Array<AutoMod::Link> AutoMod::getLinks() const
{
    // Returns a copy, so the caller can go through the links without holding the lock.
    const juce::ScopedLock sl (getLinkLock());
    return links;
}

int AutoMod::getNumLinks() const
{
    const juce::ScopedLock sl (getLinkLock());
    return links.size();
}

bool AutoMod::drivesAnyTarget() const
{
    const juce::ScopedLock sl (getLinkLock());
    // A link at depth 0 or with a null target does not count as driving anything.
    return std::any_of (links.begin(), links.end(), [] (const Link& l) { return l.scalar != 0.0f && l.target != nullptr; });
}

void AutoMod::addLink (MidiParam* target, float depth)
{
    if (target == nullptr)
        return;

    {
        const juce::ScopedLock sl (getLinkLock());
        // There is no check for duplicates: linking a target twice gives two links, and its source
        // count rises by two.
        links.add ({ target, depth });

        if (auto* vo = target->getValueObject())
        {
            ++vo->modSourceCount;
            // The buffers are prepared while the link lock is still held, so code that takes the
            // lock never meets the new link without them.
            vo->prepareModulationBuffers();
        }
    }

    // Outside the block above, so the owner's handler runs without the link lock taken here.
    linksChanged();
}

void AutoMod::setLinkScalar (int index, float depth)
{
    {
        const juce::ScopedLock sl (getLinkLock());

        // A bad index leaves without telling the owner, as nothing changed.
        if (! juce::isPositiveAndBelow (index, links.size()))
            return;

        links.getReference (index).scalar = depth;
    }

    linksChanged();
}

void AutoMod::removeLink (int index)
{
    // The counter inside the lambda finds the index only because removeLinksWhere asks about each
    // link exactly once and in order. An index outside the list matches nothing.
    removeLinksWhere ([&, i = 0] (const Link&) mutable { return i++ == index; });
}

void AutoMod::removeAllLinks()
{
    removeLinksWhere ([] (const Link&) { return true; });
}

// The one place where links are removed, so the targets' source counts stay in step with the
// lists. Returns how many links went.
int AutoMod::removeLinksWhere (const std::function<bool (const Link&)>& shouldRemove)
{
    int removed = 0;

    {
        const juce::ScopedLock sl (getLinkLock());
        juce::Array<Link> kept;

        for (const auto& link : links)
        {
            if (shouldRemove (link))
            {
                // The target can be null by now; its link is still removed, just without a count
                // to lower.
                if (auto* p = link.target.get())
                    if (auto* vo = p->getValueObject())
                        vo->modSourceCount = juce::jmax (0, vo->modSourceCount - 1);

                ++removed;
            }
            else
            {
                kept.add (link);
            }
        }

        // Leaves the list alone and skips the owner's notification.
        if (removed == 0)
            return 0;

        links.swapWith (kept);     // the kept copy is sized to its links
    }

    linksChanged();
    return removed;
}

void AutoMod::linksChanged()
{
    // The pointer is read once, so the check and the call use the same owner; without an owner
    // nothing is told.
    if (auto* o = owner.load())
        o->sourceLinksChanged (*this);
}

//==============================================================================
void AutoMod::setModType (int type)
{
    // Storing and comparing in one step means that setting the type it already has sends no
    // message.
    if (modType.exchange (type) != type)
        sendChangeMessage();
}

AutoMod::Transport AutoMod::Transport::keptFor (double bpm, int beatsPerBar, double ppqPosition, double barLengthInQuarterNotes) noexcept
{
    Transport t;
    t.bpm = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    t.beatsPerBar = beatsPerBar > 0 ? beatsPerBar : 4;
    t.ppqPosition = std::isfinite (ppqPosition) ? ppqPosition : 0.0;
    t.barLengthInQuarterNotes = barLengthInQuarterNotes > 0.0 && std::isfinite (barLengthInQuarterNotes) ? barLengthInQuarterNotes : 4.0;
    return t;
}

void AutoMod::setTransport (double bpm, int beatsPerBar) noexcept
{
    // The position arguments are fillers, only there to pass the tempo and beats through the same
    // checks. The two stores are independent, so a reader may briefly see the new tempo with the
    // old beats.
    const auto t = Transport::keptFor (bpm, beatsPerBar, 0.0, 4.0);
    tempo.store (t.bpm, std::memory_order_relaxed);
    numerator.store (t.beatsPerBar, std::memory_order_relaxed);
}

void AutoMod::setPosition (double ppqPosition, double barLengthInQuarterNotes) noexcept
{
    // Here the tempo and beats are the fillers, and only the position and bar length are stored.
    const auto t = Transport::keptFor (120.0, 4, ppqPosition, barLengthInQuarterNotes);
    ppq.store (t.ppqPosition, std::memory_order_relaxed);
    barLength.store (t.barLengthInQuarterNotes, std::memory_order_relaxed);
}

juce::Path AutoMod::getTypeIcon() const
{
    return getTypeIcon (getModType());
}

juce::Path AutoMod::getTypeIcon (int type)
{
    // The icons are drawn in a square of about 20 by 20 units, with y pointing down.
    switch (type)
    {
        case emptySlotType:
        {
            auto p = polyline ({ { 10, 4 }, { 10, 16 } });
            p.addPath (polyline ({ { 4, 10 }, { 16, 10 } }));
            return p;
        }

        case lfoType:
        {
            juce::Path p;
            p.startNewSubPath (0, 10);
            // The control point lies outside the square but the curve does not: halfway, y is 2.5
            // - 1 + 2.5 = 4.
            p.quadraticTo (5, -2, 10, 10);
            p.quadraticTo (15, 22, 20, 10);
            return p;
        }

        case envelopeFollowerType:
        case curveType:
        {
            juce::Path p;
            p.startNewSubPath (0, 18);
            p.cubicTo (6, 0, 12, 20, 20, 4);
            return p;
        }

        case adsrType:      return polyline ({ { 0, 20 }, { 4, 0 }, { 8, 8 }, { 14, 8 }, { 20, 20 } });
        case sequencerType: return polyline ({ { 0, 20 }, { 0, 12 }, { 5, 12 }, { 5, 4 }, { 10, 4 }, { 10, 16 }, { 15, 16 }, { 15, 8 }, { 20, 8 }, { 20, 20 } });

        case metaType:
        {
            juce::Path p;
            p.addEllipse (2, 2, 16, 16);
            p.addPath (polyline ({ { 10, 10 }, { 10, 2 } }));
            return p;
        }

        case midiSourceType:
        {
            juce::Path p;
            p.addRectangle (0, 4, 20, 12);

            for (float x : { 5.0f, 10.0f, 15.0f })
                p.addPath (polyline ({ { x, 4 }, { x, 16 } }));

            return p;
        }

        case audioFollowerType: return polyline ({ { 0, 10 }, { 3, 2 }, { 6, 18 }, { 9, 4 }, { 12, 16 }, { 15, 7 }, { 18, 13 }, { 20, 10 } });
        // An unknown type gets an empty path.
        default:                return {};
    }
}

//==============================================================================
void syncModStates (juce::ReferenceCountedArray<AutoMod::ModState>& stateList,
                    const juce::ReferenceCountedArray<AutoMod>& modList)
{
    // States and sources are paired by position. A null source still gets a state, so the later
    // pairs keep their places. Only the lengths are compared: pairs that already exist are not
    // looked at again.
    while (stateList.size() < modList.size())
    {
        auto* state = stateList.add (new AutoMod::ModState());

        if (auto* source = modList[stateList.size() - 1].get())
            source->addState (state);
    }

    while (stateList.size() > modList.size())
    {
        const auto index = stateList.size() - 1;
        // This reference keeps the state alive after the list has dropped it.
        AutoMod::ModState::Ptr state = stateList[index];
        stateList.remove (index);

        if (auto* source = modList[index].get())
            source->removeState (state.get());
    }
}
