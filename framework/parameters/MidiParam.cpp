#include "framework/parameters/MidiParam.h"

#include "core/realtime/MessageThread.h"
#include "framework/state/MySharedData.h"
#include "framework/parameters/HostTellsDeferredScope.h"
#include "framework/parameters/ObjectWithParamArray.h"
#include "framework/parameters/ParameterNames.h"
#include "framework/parameters/ParameterRestingValue.h"
#include "framework/parameters/ParameterSyncRequest.h"
#include "framework/parameters/StoredValueScope.h"

#include <cmath>

#include <atomic>

// The parameter as the host sees it, its value and the value object it shares, brought up to
// date on the message thread. MIDI learn is in MidiParamLearning.cpp, ranges and units in
// MidiParamRanges.cpp, gestures and the values MIDI sets in MidiParamGestures.cpp, the state in
// MidiParamState.cpp; the parts they use are classes of their own (ValueObjectSlot,
// ParameterGestureGate, ParameterButton, ParameterStateTree, ParameterRangeEdits).

namespace
{
    bool isMessageThread() noexcept
    {
        return MessageThread::isCurrent();
    }

    juce::String identifierText (const juce::String& name)
    {
        return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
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
}

//==============================================================================
MidiParam::MidiParam (const juce::String& paramNameToUse, const juce::NormalisableRange<float>& range)
    : RangedAudioParameter (juce::ParameterID { paramNameToUse, 1 }, paramNameToUse),
      valueObjectSlot (new ParameterValueObject())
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
    detachFromValueObject();
    masterReference.clear();
    onValueChange = nullptr;
    delegate = nullptr;
    valueObjectSlot.clear();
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
    return paramState.copy();
}

//==============================================================================
float MidiParam::getValue() const
{
    return getHostValue();
}

void MidiParam::setValue (float newValue)
{
    if (getValueObject() == nullptr || getValueObject()->isGestureOpen() || newValue == getValue())
        return;

    // The host's own value: the host is not told of it again, but the views that show the
    // parameter (its knob, the knob's label) are, as of any other change. Any thread, the audio
    // thread included: off the message thread this only raises a flag the parameter timer reads.
    setNormalisedValue (newValue, false, 0.0f);
    sendChangeMessageFromAnyThread();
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

//==============================================================================
float MidiParam::getNormalisedValue() const
{
    auto* vo = getValueObject();
    return vo != nullptr ? proportionOf (vo->getPlainValue()) : 0.0f;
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

    lastSetValue = x;

    const auto y = juce::jlimit (0.0f, 1.0f, MidiLearner::inverted ? 1.0f - x : x);
    auto n = 0.0f, unmodulated = 0.0f;
    {
        // One whole set of ranges for the conversion, whichever thread edits them meanwhile.
        const auto ranges = vo->readRanges();
        const auto& scale = ranges->active().scaleRange;

        n = scale.convertTo0to1 (vo->legalPlainValue (scale, scale.convertFrom0to1 (y)));

        // The plain value a state saves of a host value is the proportion's, as it always was.
        unmodulated = vo->legalPlainValue (scale, scale.convertFrom0to1 (n));
    }

    settleValue (n, unmodulated, notify, time);
}

void MidiParam::settleValue (float n, float unmodulated, bool notify, float time)
{
    auto* vo = getValueObject();
    gestures.noteValueChange();

    const auto oldHostValue = getValue();
    auto m = 0.0f;
    {
        const auto ranges = vo->readRanges();
        const auto& scale = ranges->active().scaleRange;
        const auto& limit = ranges->active().limitRange;

        vo->storeUnmodulatedValue (n, unmodulated);

        // Unmodulated, the value plays as it stands: a stored value is heard as it was saved.
        const auto offset = vo->getBlockModOffset();
        m = offset == 0.0f ? unmodulated : snapInto (scale, scale.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, offset + n)));
        m = ParameterRestingValue::playable (*vo, scale, limit, m);
    }

    const auto hostValueChanged = oldHostValue != getValue();
    const auto plainChanged = m != vo->getPlainValue();
    ParameterSyncRequest::request();   // after the work it reads: the timer checks the stored step

    // A value that plays as it did may still stand for another proportion (a range edit that kept
    // it, a state that gave it another scale): the host and the state tree hear of that too, or a
    // host would show, and send back, a proportion that now means another value.
    if (! plainChanged && ! hostValueChanged)
        return;

    const auto onMessageThread = isMessageThread();

    if (plainChanged)
    {
        vo->setPlainValue (m, notify);

        if (vo->recording && onMessageThread)
            vo->addAutomationPoint (m, time);
    }

    if (onMessageThread)
    {
        writeStateValue();
    }
    else
    {
        paramState.markValuePending();
        ParameterSyncRequest::request();   // the timer writes the pending value into the state tree
    }

    if (plainChanged && onValueChange != nullptr)
        onValueChange();

    if (notify)
    {
        if (hostValueChanged && ! isHostValueHeld() && ! HostTellsDeferredScope::defers (*this))
            setValueNotifyingHost (getValue());

        // An edit on the message thread reaches the hosts of the parameters that share the value.
        // A stored value does not: a state or preset tells the host once, when it has been applied.
        if (hostValueChanged && onMessageThread && ! StoredValueScope::isApplyingStoredValue())
            vo->announceEdit (this);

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
    auto* vo = getValueObject();

    // The modulation pass adds into the sum on the audio thread while this runs on another.
    return vo != nullptr && (vo->getBlockModOffset() != 0.0f || std::atomic_ref<float> (vo->blockModSum).load (std::memory_order_relaxed) != 0.0f);
}

void MidiParam::setModulationOffset (float offset)
{
    if (getValueObject() != nullptr)
        getValueObject()->setBlockModOffset (offset);
}

//==============================================================================
void MidiParam::attachToValueObject()
{
    if (getValueObject() != nullptr)
    {
        getValueObject()->addListener (this);
        getValueObject()->gesture.addListener (this);
        getValueObject()->touched.addListener (this);
        gestures.attach (*getValueObject());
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

    gestures.detach();
}

void MidiParam::setValueObject (ParameterValueObject* v)
{
    if (v != getValueObject())
    {
        detachFromValueObject();

        // Another thread may be using the old object at this moment: the slot releases it on
        // the message thread a timer tick or two later, never here.
        valueObjectSlot.replace (v);
        attachToValueObject();
    }

    sendChangeMessageFromAnyThread();
    resetDelegate();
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

bool MidiParam::askMasterOwner (bool (*answer) (ObjectWithParamArray&)) const
{
    auto shared = MySharedData::getExistingInstance();

    if (shared == nullptr)
        return false;

    const juce::ScopedLock sl (shared->liveProcessorsLock);

    for (auto* owner : shared->liveProcessors)
        if (owner->isMasterProcessor() && owner->params.contains (this))
            return answer (*owner);

    return false;
}

bool MidiParam::ownedByMasterProcessor() const
{
    return askMasterOwner ([] (ObjectWithParamArray&) { return true; });
}

bool MidiParam::ownedBySettledMasterProcessor() const
{
    return askMasterOwner ([] (ObjectWithParamArray& owner) { return ! owner.isLoading(); });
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
void MidiParam::valueObjectChanged (ParameterValueObject* changed)
{
    if (changed == getValueObject())
        sendChangeMessage();
}

void MidiParam::valueEditedThroughAnother (ParameterValueObject* edited)
{
    // The host of the master processor's parameter hears of the value it now plays as an edit of
    // its own, inside a gesture: told nothing, it would show, save and send back the value it
    // last knew. Not while the master (or an effect in its slots) loads a state or a preset, nor
    // while the parameter is held: a value told on the way there would come back from the host
    // at its next block, over what the load applies after it; the load tells the host at its end.
    if (edited != getValueObject() || getParameterIndex() < 0 || isHostValueHeld()
         || HostTellsDeferredScope::defers (*this) || ! ownedBySettledMasterProcessor())
        return;

    gestures.showSharedEdit (*edited);
    sendValueChangedMessageToListeners (getValue());
}

//==============================================================================
void MidiParam::writeStateValue()
{
    paramState.writeValue ((double) getValue());
}

void MidiParam::tellHostFromMessageThread() noexcept
{
    hostValueToTell = true;
    ParameterSyncRequest::request();
}

void MidiParam::sendChangeMessageFromAnyThread()
{
    ParameterSyncRequest::request();   // replaced value objects and range sets are freed by the timer

    if (isMessageThread())
        sendChangeMessage();
    else
        changePending = true;
}

void MidiParam::syncToMessageThread()
{
    MidiLearner::syncToMessageThread();
    valueObjectSlot.releaseRetired();

    if (auto* vo = getValueObject())
    {
        vo->dispatchPendingNotifications();
        vo->collectRetiredRanges();

        // A set still ageing, or one a reader held just now, is freed by a later walk.
        if (vo->getNumRetiredRangeSets() > 0)
            ParameterSyncRequest::request();

        const auto count = vo->gestureCount.load();
        const auto gestureWasShown = (bool) vo->gesture.getValue();
        vo->syncValues();

        // A gesture made on another thread since the last visit reaches the host here, held
        // until the value has rested for 100 ms.
        gestures.showMissedGesture (count, gestureWasShown, vo->isGestureOpen());
    }

    if (paramState.takePendingValue())
        writeStateValue();

    // A state job's change that the host has not taken in as the parameter's value.
    if (hostValueToTell.exchange (false) && getParameterIndex() >= 0 && ! isHostValueHeld())
        sendValueChangedMessageToListeners (getValue());

    // A value asked for between a discrete parameter's steps was stored as the nearest step:
    // the host is told which, so that it shows and saves what the processor plays.
    if (auto asked = lastSetValue.load(); asked >= 0.0f && getParameterIndex() >= 0 && isDiscrete() && ! isHostValueHeld())
        if (const auto stored = getValue(); asked != stored && lastSetValue.compare_exchange_strong (asked, stored))
            sendValueChangedMessageToListeners (stored);

    if (changePending.exchange (false))
        sendChangeMessage();
}
