/*
 * Turns a MIDI value or key press into the value a parameter should take, according to its button
 * mode, and decides whether a key press is the trigger. Nothing is stored here: an empty result
 * tells the caller to leave the value alone.
 */
#include "framework/parameters/ParameterButton.h"

std::optional<float> ParameterButton::valueForMidi (float midiValue, float plainValue, bool anotherMappingHolds) const noexcept
{
    const auto m = get();

    // For a button any positive value is a full press, so 0.3 becomes 1; in mode none it stays
    // 0.3.
    if (m != Mode::none && midiValue > 0.0f)
        midiValue = 1.0f;
    else if (midiValue == 0.0f && m == Mode::momentary && anotherMappingHolds)
        return std::nullopt;   // another mapping still holds the momentary value on

    if (m == Mode::toggle)
    {
        // Only the press flips a toggle; the release must not flip it back.
        if (midiValue == 0.0f)
            return std::nullopt;

        return plainValue >= 0.5f ? 0.0f : 1.0f;
    }

    return midiValue;
}

std::optional<float> ParameterButton::valueForKey (bool isKeyDown, float plainValue) const noexcept
{
    if (get() == Mode::toggle)
    {
        if (! isKeyDown)
            return std::nullopt;

        return plainValue >= 0.5f ? 0.0f : 1.0f;
    }

    return isKeyDown ? 1.0f : 0.0f;
}

bool ParameterButton::keyMatchesTrigger (const juce::KeyPress& key, const juce::KeyPress& trigger)
{
    auto sameKeyCode = [] (int a, int b)
    {
        return a == b || (a < 256 && b < 256
                          && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) a)
                             == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) b));
    };

    // A trigger without modifiers ignores those of the key pressed, so shift+A fires a plain "a";
    // a trigger with modifiers needs the whole press to match.
    return key == trigger
        || (! trigger.getModifiers().isAnyModifierKeyDown() && sameKeyCode (key.getKeyCode(), trigger.getKeyCode()));
}
