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

    if (buttonMode == ButtonMode::toggle)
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
void MidiParam::loadMidiSettings (juce::ValueTree settingsTree)
{
    if (! settingsTree.isValid())
        return;

    auto child = settingsTree.getOrCreateChildWithName (getChildName(), nullptr);
    MidiLearner::loadSettings (child);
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

    if (settingsMode != SettingsMode::inState)
        saveState (child);
}
