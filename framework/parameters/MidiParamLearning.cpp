/*
 * Answers the MIDI-learn calls either from the parameter's own MidiLearner or from its delegate.
 * While the weak reference to a delegate is alive, mappings, learning state and key trigger are
 * read and changed there; once it is gone, the parameter's own are used again. Key presses go
 * through the same forwarding calls, but move this parameter's own value. Settings also bypass the
 * delegate.
 */
#include "framework/parameters/MidiParam.h"

#include "framework/state/Notifications.h"

// MIDI learn: a parameter's mappings and key trigger, and its MIDI settings (inversion, and for
// some parameters their range and value).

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

int MidiParam::getMidiValue()
{
    // Truncates the host value: 0.5 gives 63, and 127 needs the full 1.0.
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

    // A key release during learning gets this far too, and is compared with the trigger like any
    // other.
    const auto trigger = getKeyTrigger();

    if (trigger.getKeyCode() == 0 || ! ParameterButton::keyMatchesTrigger (key, trigger))
        return false;

    if (const auto value = buttonMode.valueForKey (isKeyDown, getPlainValue()))
    {
        beginGesture();
        setNormalisedValue (*value, true, 0.0f);
        endGesture();
    }

    // A matching key counts as used even when the button mode yields no value for it.
    return true;
}

//==============================================================================
void MidiParam::loadMidiSettings (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getChildName(), nullptr);
    MidiLearner::loadSettings (child);
    // Set before loadState, which reads a stored value differently when the parameter is inverted.
    MidiLearner::inverted = (bool) child.getProperty ("inverted", false);

    if (settingsMode != SettingsMode::inState)
        loadState (child);
}

void MidiParam::saveMidiSettings (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getChildName(), nullptr);
    child.setProperty ("inverted", MidiLearner::inverted.load(), nullptr);

    // saveState adds its own child of the same name inside this one, where loadState looks for it.
    if (settingsMode != SettingsMode::inState)
        saveState (child);
}
