#include "framework/parameters/MidiParam.h"

#include "framework/state/MySharedData.h"
#include "framework/state/Notifications.h"
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/parameters/ParameterNames.h"

#include <cmath>

namespace
{
    bool isMessageThread() noexcept
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }

    /** Whether a gesture goes to the host at once. Off the message thread it is only counted:
        starting the host's gesture takes the parameter's listener lock, which the message thread
        may hold while a listener waits for the processing lock the audio thread holds. The
        parameters' message-thread timer shows a counted gesture to the host.
    */
    bool sendsGesturesNow (const MidiParam& p) noexcept
    {
        return MidiParam::directGestures && p.getParameterIndex() >= 0 && isMessageThread();
    }

    juce::String identifierText (const juce::String& name)
    {
        return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    }

    /** Copies a range's bounds and skew (its conversion functions stay as they are). */
    void copyBounds (juce::NormalisableRange<float>& target, const juce::NormalisableRange<float>& source)
    {
        target.start = source.start;
        target.end = source.end;
        target.interval = source.interval;
        target.skew = source.skew;
        target.symmetricSkew = source.symmetricSkew;
    }

    /** snapToLegalValue that tolerates an inverted range (no assertion, no reversed clamp). */
    float snapInto (const juce::NormalisableRange<float>& r, float v)
    {
        return r.start <= r.end ? r.snapToLegalValue (v) : v;
    }

    juce::String nameForSource (const juce::String& name, const MidiParam* source)
    {
        if (name.isNotEmpty())
            return name;

        if (const auto id = source != nullptr ? ParameterNames::getIdentifier (*source).toString() : juce::String(); id.isNotEmpty())
            return id;

        return "invalid";
    }

    const juce::NormalisableRange<float>& fallbackRange()
    {
        static const juce::NormalisableRange<float> range (0.0f, 1.0f);
        return range;
    }
}

//==============================================================================
MidiParam::MidiParam (const juce::String& paramNameToUse, const juce::NormalisableRange<float>& range)
    : RangedAudioParameter (juce::ParameterID { paramNameToUse, 1 }, paramNameToUse),
      valueObject (new ParameterValueObject()),
      currentValueObject (valueObject.get())
{
    setNameAndID (paramNameToUse);
    getValueObject()->setUnitRange (ParameterValueObject::unqMode, range, 0, 1);
    attachToValueObject();
    registerForMessageThreadSync();
}

MidiParam::MidiParam (const juce::String& paramNameToUse, MidiParam* source)
    : RangedAudioParameter (juce::ParameterID { nameForSource (paramNameToUse, source), 1 }, nameForSource (paramNameToUse, source))
{
    setNameAndID (nameForSource (paramNameToUse, source));

    if (source != nullptr)
        settingsMode = source->settingsMode;

    shareValueWith (source, true);
    registerForMessageThreadSync();
}

MidiParam::~MidiParam()
{
    unregisterFromMessageThreadSync();
    stopTimer();
    detachFromValueObject();
    masterReference.clear();
    onValueChange = nullptr;
    delegate = nullptr;
    currentValueObject = nullptr;
    valueObject = nullptr;
}

void MidiParam::setNameAndID (const juce::String& newName)
{
    if (const auto filtered = identifierText (newName); filtered.isNotEmpty())
        ParameterNames::setIdentifier (*this, filtered);

    if (ParameterNames::getParamName (*this).isEmpty())
        MidiLearner::setParamName (newName, false);
}

void MidiParam::setValueNames (juce::StringArray names, bool flag)
{
    valueNames = std::move (names);
    valueNamesFlag = flag;
}

juce::Identifier MidiParam::getChildName() const
{
    const auto id = ParameterNames::getIdentifier (*this);
    return id.toString().isNotEmpty() ? id : juce::Identifier ("invalid");
}

juce::ValueTree MidiParam::getParamState() const
{
    const juce::ScopedLock sl (stateLock);
    return paramState.createCopy();
}

//==============================================================================
float MidiParam::getValue() const
{
    const auto x = getValueObject() != nullptr ? getValueObject()->getNormalisedValue() : 0.0f;
    return MidiLearner::inverted ? 1.0f - x : x;
}

void MidiParam::setValue (float newValue)
{
    if (getValueObject() == nullptr || getValueObject()->isGestureOpen() || newValue == getValue())
        return;

    setNormalisedValue (newValue, false, 0.0f);
}

float MidiParam::getDefaultValue() const
{
    // The value object keeps the default as a proportion of the range; a host reads it where the
    // range's skew puts it, as it reads every value.
    return getValueObject() != nullptr ? skewNormalised (getValueObject()->getDefaultValue()) : 0.0f;
}

juce::String MidiParam::getName (int) const
{
    return ParameterNames::getDisplayName (*this);
}

juce::String MidiParam::getLabel() const
{
    return getValueObject() != nullptr ? getValueObject()->getUnits() : juce::String();
}

int MidiParam::getNumSteps() const
{
    if (isBoolean())
        return 2;

    if (getValueObject() != nullptr)
    {
        if (getValueObject()->isSwitchValue())
        {
            const auto r = getValueObject()->readRanges()->active().scaleRange.getRange();
            return (int) r.getLength() + 1;
        }

        if (getValueObject()->usesAltUnits())
            return 32767;
    }

    return RangedAudioParameter::getNumSteps();
}

bool MidiParam::isDiscrete() const
{
    return isBoolean() || (getValueObject() != nullptr && (getValueObject()->isSwitchValue() || getValueObject()->usesAltUnits()));
}

bool MidiParam::isBoolean() const
{
    if (getValueObject() == nullptr)
        return false;

    const auto r = getValueObject()->readRanges()->active().scaleRange.getRange();
    return r.getStart() == 0.0f && r.getEnd() == 1.0f && getValueObject()->isSwitchValue();
}

juce::String MidiParam::getText (float hostValue, int) const
{
    // The text of a host value: mirrored like getValueForText, so the two are inverses.
    // Hosts ask from threads of their own: the ranges are read through a counted reader, so an
    // edit's retired ranges are never freed while this call converts with them.
    const auto x = juce::jlimit (0.0f, 1.0f, MidiLearner::inverted ? 1.0f - hostValue : hostValue);

    if (auto* vo = getValueObject())
    {
        const auto ranges = vo->readRanges();
        return juce::String (ranges->active().scaleRange.convertFrom0to1 (x));
    }

    return juce::String (convertFrom0to1 (x));
}

float MidiParam::getValueForText (const juce::String& text) const
{
    // Hosts expect the 0..1 host value of the typed number, not the number itself.
    return hostValueForPlain (text.getFloatValue());
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return juce::String (getPlainValue(), 2);
}

const juce::NormalisableRange<float>& MidiParam::getNormalisableRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getCurrentRange() : fallbackRange();
}

//==============================================================================
bool MidiParam::hasMappings()
{
    if (auto* d = delegate.get())
        return d->hasMappings();

    return MidiLearner::hasMappings();
}

bool MidiParam::isLearning()
{
    if (auto* d = delegate.get())
        return d->isLearning();

    return MidiLearner::isLearning();
}

void MidiParam::setLearning (bool shouldLearnKey)
{
    if (auto* d = delegate.get())
        return d->setLearning (shouldLearnKey);

    MidiLearner::setLearning (shouldLearnKey);
}

juce::KeyPress MidiParam::getKeyTrigger()
{
    if (auto* d = delegate.get(); d != nullptr && d != this)
        return d->getKeyTrigger();

    return MidiLearner::getKeyTrigger();
}

void MidiParam::setKeyTrigger (const juce::KeyPress& key)
{
    if (auto* d = delegate.get())
        return d->setKeyTrigger (key);

    MidiLearner::setKeyTrigger (key);
}

MidiLearner::MappingList MidiParam::getMappings()
{
    if (auto* d = delegate.get())
        return d->getMappings();

    return MidiLearner::getMappings();
}

void MidiParam::addMidiMapping (const MappingEntry& entry)
{
    if (auto* d = delegate.get())
        return d->addMidiMapping (entry);

    MidiLearner::addMidiMapping (entry);
}

void MidiParam::clearMappings()
{
    if (auto* d = delegate.get())
        return d->clearMappings();

    MidiLearner::clearMappings();
}

void MidiParam::setValueFromMidi (float v, double time)
{
    if (getValueObject() == nullptr)
        return;

    if (buttonMode != 0 && v > 0.0f)
        v = 1.0f;
    else if (v == 0.0f && buttonMode == 2 && isAnyMappingHeld())
        return;   // another mapping still holds the momentary value on

    if (buttonMode == 1)
    {
        if (v == 0.0f)
            return;

        v = getPlainValue() >= 0.5f ? 0.0f : 1.0f;
    }

    if (! getValueObject()->isGestureOpen())
    {
        const auto toHost = sendsGesturesNow (*this);

        if (toHost)
            beginChangeGesture();

        getValueObject()->beginGesture();

        if (toHost)
            seenGestureCount = getValueObject()->gestureCount.load();   // the host has seen it
    }

    setNormalisedValue (v, true, (float) time);
    endGesture();
}

int MidiParam::getMidiValue()
{
    return (int) (getValue() * 127.0f);
}

bool MidiParam::handleKeyTrigger (const juce::KeyPress& key, bool isKeyDown)
{
    if (isLearning() && isKeyDown)
    {
        setKeyTrigger (key);
        showNotification ("Mapped Key: " + key.getTextDescription());
        return true;
    }

    const auto trigger = getKeyTrigger();

    if (trigger.getKeyCode() == 0)
        return false;

    auto sameKeyCode = [] (int a, int b)
    {
        return a == b || (a < 256 && b < 256
                          && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a)
                             == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b));
    };

    const auto matchesTrigger = key == trigger
                                || (! trigger.getModifiers().isAnyModifierKeyDown() && sameKeyCode (key.getKeyCode(), trigger.getKeyCode()));

    if (! matchesTrigger)
        return false;

    auto v = isKeyDown ? 1.0f : 0.0f;

    if (buttonMode == 1)
    {
        if (! isKeyDown)
            return true;

        v = getPlainValue() >= 0.5f ? 0.0f : 1.0f;
    }

    beginGesture();
    setNormalisedValue (v, true, 0.0f);
    endGesture();
    return true;
}

//==============================================================================
float MidiParam::getNormalisedValue() const
{
    auto* vo = getValueObject();
    return vo != nullptr ? proportionOf (vo->getPlainValue()) : 0.0f;
}

float MidiParam::getPlainValue() const
{
    return getValueObject() != nullptr ? getValueObject()->getPlainValue() : 0.0f;
}

float MidiParam::getModulatedValue() const
{
    return getValueObject() != nullptr ? getValueObject()->displayModOffset.load() : 0.0f;
}

float MidiParam::hostValueForPlain (float plain) const
{
    const auto n = std::isfinite (plain) ? proportionOf (plain) : 0.0f;
    return MidiLearner::inverted ? 1.0f - n : n;
}

void MidiParam::setPlainValue (float plain)
{
    setNormalisedValue (hostValueForPlain (plain), true, 0.0f);
}

void MidiParam::setNormalisedValue (float x, bool notify, float time)
{
    applyHostValue (x, notify, time, false);
}

float MidiParam::proportionOf (float plain) const
{
    const auto ranges = getValueObject()->readRanges();
    const auto& r = ranges->active().scaleRange;
    return r.convertTo0to1 (snapInto (r, plain));
}

void MidiParam::reapplyHostValue (float hostValue)
{
    applyHostValue (hostValue, true, 0.0f, true);
}

void MidiParam::applyHostValue (float x, bool notify, float time, bool force)
{
    auto* vo = getValueObject();

    if (vo == nullptr)
        return;

    if (! std::isfinite (x))
        x = 0.0f;

    const auto firstCall = ! vo->hasBeenSet.exchange (true);

    if (x == getValue() && ! firstCall && ! force)
        return;

    lastChangeTime = juce::Time::getMillisecondCounter();
    lastSetValue = x;

    const auto y = juce::jlimit (0.0f, 1.0f, MidiLearner::inverted ? 1.0f - x : x);
    const auto isSwitch = vo->isSwitchValue();
    const auto oldHostValue = getValue();
    auto m = 0.0f;
    {
        // One whole set of ranges for the whole conversion, whichever thread edits them meanwhile.
        const auto ranges = vo->readRanges();
        const auto& scale = ranges->active().scaleRange;
        const auto& limit = ranges->active().limitRange;

        auto plain = vo->quantise (scale.convertFrom0to1 (y));

        if (isSwitch)
            plain = (float) (int) std::round (plain);

        const auto n = scale.convertTo0to1 (snapInto (scale, plain));
        vo->storeNormalisedValue (n);

        m = snapInto (scale, scale.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, vo->getBlockModOffset() + n)));
        m = vo->quantise (snapInto (limit, m));
        m = snapInto (scale, m);
    }

    const auto hostValueChanged = oldHostValue != getValue();

    if (isSwitch)
        m = (float) (int) std::round (m);

    if (m == vo->getPlainValue())
        return;

    vo->setPlainValue (m, notify);

    const auto onMessageThread = isMessageThread();

    if (vo->recording && onMessageThread)
        vo->addAutomationPoint (m, time);

    if (onMessageThread)
        writeStateValue();
    else
        stateValuePending = true;

    if (onValueChange != nullptr)
        onValueChange();

    if (notify)
    {
        if (hostValueChanged)
            setValueNotifyingHost (getValue());

        sendChangeMessageFromAnyThread();
    }
}

float MidiParam::skewNormalised (float p) const
{
    p = std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : 0.0f;
    auto* vo = getValueObject();
    const auto skew = vo != nullptr ? vo->readRanges()->active().scaleRange.skew : 1.0f;

    if (skew != 1.0f && p != 0.0f)
    {
        p = std::pow (p, skew);
        p = std::isfinite (p) ? juce::jlimit (0.0f, 1.0f, p) : 0.0f;
    }

    return p;
}

bool MidiParam::isModulated() const
{
    return getValueObject() != nullptr && (getValueObject()->getBlockModOffset() != 0.0f || getValueObject()->blockModSum != 0.0f);
}

void MidiParam::setModulationOffset (float offset)
{
    if (getValueObject() != nullptr)
        getValueObject()->setBlockModOffset (offset);
}

//==============================================================================
const juce::NormalisableRange<float>& MidiParam::getCurrentRange() const
{
    return getNormalisableRange();
}

const juce::NormalisableRange<float>& MidiParam::getMaxRange() const
{
    return getValueObject() != nullptr ? getValueObject()->getMaxRange() : fallbackRange();
}

void MidiParam::setRange (float low, float high)
{
    auto* vo = getValueObject();

    if (vo == nullptr || ! std::isfinite (low) || ! std::isfinite (high))
        return;

    {
        const auto ranges = vo->readRanges();
        const auto& limit = ranges->active().limitRange;

        if (limit.start == low && limit.end == high)
            return;
    }

    // The scale widens to take the new limits in, in the same set as the limits.
    vo->editRanges ([low, high] (ParameterValueObject::RangeSet& r)
    {
        auto& unit = r.active();
        const auto& scale = unit.scaleRange;

        if ((scale.start == 0.0f && scale.end == 1.0f) || low < scale.start || high > scale.end)
        {
            unit.scaleRange.start = low;
            unit.scaleRange.end = high;
        }

        unit.limitRange.start = low;
        unit.limitRange.end = high;
    });

    const auto clamped = juce::jlimit (juce::jmin (low, high), juce::jmax (low, high), vo->getPlainValue());
    setNormalisedValue (hostValueForPlain (clamped), true, 0.0f);
    sendChangeMessageFromAnyThread();
}

void MidiParam::setValueRange (float low, float high)
{
    if (getValueObject() != nullptr)
        getValueObject()->setRange (low, high);
}

void MidiParam::setSkew (double skew)
{
    if (getValueObject() == nullptr || ! (skew > 0.0) || ! std::isfinite (skew) || (float) skew == getCurrentRange().skew)
        return;

    const auto hostValue = getValue();
    getValueObject()->setSkew (skew);
    reapplyHostValue (hostValue);
}

void MidiParam::setSkewForCentre (double centre)
{
    if (getValueObject() == nullptr)
        return;

    const auto r = getValueObject()->readRanges()->active().scaleRange.getRange();
    const auto proportion = (centre - r.getStart()) / ((double) r.getEnd() - r.getStart());

    if (! (proportion > 0.0 && proportion < 1.0))
        return;   // a centre outside the range has no skew

    const auto hostValue = getValue();
    getValueObject()->setSymmetricSkew (false);
    getValueObject()->setSkew (std::log (0.5) / std::log (proportion));
    reapplyHostValue (hostValue);
}

void MidiParam::setDefaultValue (float value, bool isNormalised)
{
    if (getValueObject() != nullptr)
        getValueObject()->setDefaultValue (value, isNormalised);
}

void MidiParam::setUnits (const juce::String& newUnits)
{
    if (getValueObject() == nullptr || getValueObject()->getUnits() == newUnits)
        return;

    if (newUnits == "meas" && ! getValueObject()->readRanges()->beat.available)
        return;

    getValueObject()->setUnits (newUnits);
}

juce::String MidiParam::getUnits() const                  { return getValueObject() != nullptr ? getValueObject()->getUnits() : juce::String(); }
void MidiParam::setQIndex (int q)                         { if (getValueObject() != nullptr) getValueObject()->setQIndex (q); }
void MidiParam::setPitchQIndex (int p)                    { if (getValueObject() != nullptr) getValueObject()->setPitchQIndex (p); }
void MidiParam::setPitchQuantisation (int key)            { if (getValueObject() != nullptr) getValueObject()->setPitchQuantisation (key); }
bool MidiParam::usesAltUnits() const                      { return getValueObject() != nullptr && getValueObject()->usesAltUnits(); }

void MidiParam::setUnitRange (int unit, const juce::NormalisableRange<float>& range, int a, int b)
{
    if (getValueObject() != nullptr)
        getValueObject()->setUnitRange (unit, range, a, b);
}

void MidiParam::setNumSteps (juce::uint8 n)
{
    buttonMode = n + 1;
    setValueRange (0.0f, 1.0f);
    setRange (0.0f, 1.0f);

    if (getValueObject() != nullptr)
        getValueObject()->setSwitch (true);
}

//==============================================================================
void MidiParam::attachToValueObject()
{
    if (getValueObject() != nullptr)
    {
        getValueObject()->addListener (this);
        getValueObject()->gesture.addListener (this);
        getValueObject()->touched.addListener (this);
        seenGestureCount = getValueObject()->gestureCount.load();
    }
}

void MidiParam::detachFromValueObject()
{
    if (getValueObject() != nullptr)
    {
        getValueObject()->removeListener (this);
        getValueObject()->gesture.removeListener (this);
        getValueObject()->touched.removeListener (this);
    }
}

void MidiParam::setValueObject (ParameterValueObject* v)
{
    if (v != getValueObject())
    {
        detachFromValueObject();

        // Another thread may be using the old object at this moment: it is released on the
        // message thread a timer tick or two later, never here.
        ParameterValueObject::Ptr old;
        {
            const juce::SpinLock::ScopedLockType sl (valueObjectLock);
            old = std::exchange (valueObject, ParameterValueObject::Ptr (v));
            currentValueObject = v;

            if (old != nullptr)
                retiredValueObjects.add (old);
        }

        valueObjectReplacements.fetch_add (1, std::memory_order_acq_rel);

        attachToValueObject();
    }

    sendChangeMessageFromAnyThread();
    resetDelegate();
}

void MidiParam::releaseRetiredValueObjects()
{
    juce::ReferenceCountedArray<ParameterValueObject> toRelease;
    {
        const juce::SpinLock::ScopedLockType sl (valueObjectLock);
        toRelease.swapWith (ageingValueObjects);
        ageingValueObjects.swapWith (retiredValueObjects);
    }
}

void MidiParam::shareValueWith (MidiParam* source, bool copyName)
{
    if (source != nullptr)
    {
        valueFormat = source->valueFormat;

        if (copyName)
            setParamName (ParameterNames::getParamName (*source), false);

        setValueObject (source->getValueObject());
        setTouchedFlag (source->isInGesture() || source->isTouched());
    }
    else
    {
        setValueObject (new ParameterValueObject());
        setTouchedFlag (false);
        setParamName ({}, false);
    }

    sendChangeMessageFromAnyThread();
}

bool MidiParam::ownedByMasterProcessor() const
{
    auto shared = MySharedData::getExistingInstance();

    if (shared == nullptr)
        return false;

    const juce::ScopedLock sl (shared->liveProcessorsLock);

    for (auto* owner : shared->liveProcessors)
        if (owner->isMasterProcessor() && owner->params.contains (this))
            return true;

    return false;
}

void MidiParam::resetDelegate()
{
    if (ownedByMasterProcessor())
    {
        if (auto* d = delegate.get(); d == nullptr || d->getValueObject() != getValueObject())
            delegate = nullptr;

        return;
    }

    auto shared = MySharedData::getExistingInstance();

    if (shared == nullptr || getValueObject() == nullptr)
        return;

    const juce::ScopedLock sl (shared->liveProcessorsLock);

    for (auto* owner : shared->liveProcessors)
    {
        if (! owner->isMasterProcessor())
            continue;

        for (auto* p : owner->params)
        {
            if (p != this && p->getValueObject() == getValueObject())
            {
                delegate = p;
                return;
            }
        }
    }
}

//==============================================================================
void MidiParam::beginGesture()
{
    if (getValueObject() == nullptr || getValueObject()->isGestureOpen())
        return;

    const auto toHost = sendsGesturesNow (*this);

    if (toHost)
        beginChangeGesture();

    getValueObject()->beginGesture();

    if (toHost)
        seenGestureCount = getValueObject()->gestureCount.load();   // the host has seen it

    if (isMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::endGesture()
{
    if (getValueObject() == nullptr || ! getValueObject()->isGestureOpen())
        return;

    if (sendsGesturesNow (*this))
        endChangeGesture();

    getValueObject()->endGesture();

    if (isMessageThread())
        getValueObject()->syncValues();
}

bool MidiParam::isInGesture() const
{
    return getValueObject() != nullptr && getValueObject()->isGestureOpen();
}

bool MidiParam::isTouched() const
{
    return getValueObject() != nullptr && (getValueObject()->isGestureOpen() || getValueObject()->isTouchedFlagSet());
}

void MidiParam::setTouchedFlag (bool touched)
{
    if (getValueObject() == nullptr)
        return;

    getValueObject()->setTouched (touched);

    if (isMessageThread())
        getValueObject()->syncValues();
}

void MidiParam::valueChanged (juce::Value& v)
{
    if (getValueObject() == nullptr)
        return;

    if (v.refersToSameSourceAs (getValueObject()->gesture))
    {
        if (directGestures || getParameterIndex() < 0)
            return;

        if ((bool) v.getValue())
            beginChangeGesture();
        else
            startTimer (10);
    }
    else if (v.refersToSameSourceAs (getValueObject()->touched))
    {
        sendChangeMessage();
    }
}

void MidiParam::timerCallback()
{
    if (juce::Time::getMillisecondCounter() - lastChangeTime.load() >= 100)
    {
        endChangeGesture();
        stopTimer();
    }
}

void MidiParam::valueObjectChanged (ParameterValueObject* changed)
{
    if (changed == getValueObject())
        sendChangeMessage();
}

//==============================================================================
void MidiParam::writeStateValue()
{
    const juce::ScopedLock sl (stateLock);
    paramState.setProperty ("value", (double) getValue(), nullptr);
}

void MidiParam::sendChangeMessageFromAnyThread()
{
    if (isMessageThread())
        sendChangeMessage();
    else
        changePending = true;
}

void MidiParam::syncToMessageThread()
{
    MidiLearner::syncToMessageThread();
    releaseRetiredValueObjects();

    if (auto* vo = getValueObject())
    {
        vo->dispatchPendingNotifications();
        vo->collectRetiredRanges();

        const auto count = vo->gestureCount.load();
        const auto gestureWasShown = (bool) vo->gesture.getValue();
        vo->syncValues();

        // A gesture opened and closed on another thread between two visits never showed in the
        // gesture Value, nor (made off the message thread) to the host: the host gets it here,
        // held until the value has rested for 100 ms.
        if (count != seenGestureCount && getParameterIndex() >= 0
            && (directGestures || ! gestureWasShown) && ! vo->isGestureOpen())
        {
            beginChangeGesture();
            startTimer (10);
        }

        seenGestureCount = count;
    }

    if (stateValuePending.exchange (false))
        writeStateValue();

    // A value asked for between a discrete parameter's steps was stored as the nearest step:
    // the host is told which, so that it shows and saves what the processor plays.
    if (auto asked = lastSetValue.load(); asked >= 0.0f && getParameterIndex() >= 0 && isDiscrete())
        if (const auto stored = getValue(); asked != stored && lastSetValue.compare_exchange_strong (asked, stored))
            sendValueChangedMessageToListeners (stored);

    if (changePending.exchange (false))
        sendChangeMessage();
}

//==============================================================================
void MidiParam::loadState (juce::ValueTree processorTree)
{
    if (! processorTree.isValid() || isMetaParameter() || juce::Thread::currentThreadShouldExit())
        return;

    auto* vo = getValueObject();

    if (vo == nullptr)
        return;

    const auto child = processorTree.getOrCreateChildWithName (getChildName(), nullptr);

    {
        const juce::ScopedLock sl (stateLock);
        paramState = child.createCopy();
    }

    vo->clearVoiceModBuffer (0);
    vo->setBlockModOffset (0.0f);
    vo->resetModulationDisplay();

    if (! child.hasProperty ("value"))
    {
        setNormalisedValue (getDefaultValue(), true, 0.0f);
        return;
    }

    setTouchedFlag (true);

    if (juce::Thread::currentThreadShouldExit())
        return;

    if (settingsMode != 2)
    {
        // The stored ranges go in as one set: the audio thread never sees half of them.
        vo->editRanges ([&child] (ParameterValueObject::RangeSet& r)
        {
            auto& unq = r.unq;
            unq.scaleRange.start = (float) child.getProperty ("UnQ_Prop_MaxRange_min", unq.scaleRange.start);
            unq.scaleRange.end = (float) child.getProperty ("UnQ_Prop_MaxRange_max", unq.scaleRange.end);
            copyBounds (unq.limitRange, unq.scaleRange);
            unq.limitRange.start = (float) child.getProperty ("UnQ_Prop_CurrentRange_min", unq.scaleRange.start);
            unq.limitRange.end = (float) child.getProperty ("UnQ_Prop_CurrentRange_max", unq.scaleRange.end);

            for (auto [unit, prefix] : { std::pair { &r.beat, "Beat" }, std::pair { &r.pitch, "Pitch" } })
            {
                copyBounds (unit->limitRange, unit->scaleRange);
                unit->limitRange.start = (float) child.getProperty (juce::String (prefix) + "_Prop_CurrentRange_min", unit->scaleRange.start);
                unit->limitRange.end = (float) child.getProperty (juce::String (prefix) + "_Prop_CurrentRange_max", unit->scaleRange.end);
            }
        });

        auto q = (int) child.getProperty ("QIndex", 0);
        const auto pq = (int) child.getProperty ("pitch_QIndex", 1);
        const auto shortName = getName (10);

        if (vo->getUnits() == "%" && shortName.containsIgnoreCase ("Mix"))
        {
            vo->setRange (0.0f, 100.0f);
            setRange (0.0f, 100.0f);
            q = 0;
        }
        else if (shortName.equalsIgnoreCase ("Pan"))
        {
            vo->setRange (-100.0f, 100.0f);
            setRange (-100.0f, 100.0f);
            q = 0;
        }

        if (vo->readRanges()->beat.available && q != vo->getQIndex())
            setQIndex (q);

        if (vo->readRanges()->pitch.available && pq != vo->getPitchQIndex())
            setPitchQIndex (pq);

        const auto u = child.getProperty ("units", vo->getUnits()).toString();

        if (u != vo->getUnits() && ! (u == "meas" && ! vo->readRanges()->beat.available))
            vo->setUnits (u);

        vo->editRanges ([] (ParameterValueObject::RangeSet& r)
        {
            if (r.unq.limitRange.start >= r.unq.limitRange.end)
                copyBounds (r.active().limitRange, r.active().scaleRange);
        });
    }

    applyStoredValue ((float) child.getProperty ("value", vo->getPlainValue()));
    sendChangeMessageFromAnyThread();
}

void MidiParam::loadValue (const juce::ValueTree& processorTree)
{
    if (! processorTree.isValid() || isMetaParameter() || getValueObject() == nullptr)
        return;

    const auto child = processorTree.getChildWithName (getChildName());

    if (! child.hasProperty ("value"))
        setNormalisedValue (getDefaultValue(), true, 0.0f);
    else
        applyStoredValue ((float) child["value"]);
}

void MidiParam::applyStoredValue (float plain)
{
    // The host hears of a value that a state changes, whichever thread applies it.
    setNormalisedValue (std::isfinite (plain) ? proportionOf (plain) : 0.0f, true, 0.0f);
}

void MidiParam::saveState (juce::ValueTree processorTree)
{
    auto* vo = getValueObject();

    if (! processorTree.isValid() || vo == nullptr)
        return;

    auto child = processorTree.getOrCreateChildWithName (getChildName(), nullptr);

    const auto ranges = vo->readRanges();
    child.setProperty ("UnQ_Prop_CurrentRange_min", (double) ranges->unq.limitRange.start, nullptr);
    child.setProperty ("UnQ_Prop_CurrentRange_max", (double) ranges->unq.limitRange.end, nullptr);
    child.setProperty ("UnQ_Prop_MaxRange_min", (double) ranges->unq.scaleRange.start, nullptr);
    child.setProperty ("UnQ_Prop_MaxRange_max", (double) ranges->unq.scaleRange.end, nullptr);

    for (auto [unit, prefix] : { std::pair { &ranges->beat, "Beat" }, std::pair { &ranges->pitch, "Pitch" } })
    {
        if (unit->limitRange.start != unit->scaleRange.start)
            child.setProperty (juce::String (prefix) + "_Prop_CurrentRange_min", (double) unit->limitRange.start, nullptr);

        if (unit->limitRange.end != unit->scaleRange.end)
            child.setProperty (juce::String (prefix) + "_Prop_CurrentRange_max", (double) unit->limitRange.end, nullptr);
    }

    child.setProperty ("units", ranges->units, nullptr);
    child.setProperty ("QIndex", vo->getQIndex(), nullptr);
    child.setProperty ("pitch_QIndex", vo->getPitchQIndex(), nullptr);
    child.setProperty ("value", (double) convertFrom0to1 (getValue()), nullptr);
    child.getOrCreateChildWithName ("Automator", nullptr);
}

void MidiParam::loadMidiSettings (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getChildName(), nullptr);
    MidiLearner::loadSettings (child);
    MidiLearner::inverted = (bool) child.getProperty ("inverted", false);

    if (settingsMode == 1 || settingsMode == 2)
        loadState (child);
}

void MidiParam::saveMidiSettings (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getChildName(), nullptr);
    child.setProperty ("inverted", MidiLearner::inverted.load(), nullptr);

    if (settingsMode == 1 || settingsMode == 2)
        saveState (child);
}
