#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>

/** How a parameter answers presses from its mapped notes and controllers and from its key
    trigger: as a plain value (none), as a button that a press turns on or off (toggle), or as one
    that is on while something holds it (momentary).

    The mode is assigned and compared as a plain value (`p.buttonMode = Mode::toggle`); it is an
    atomic, as the message thread sets it while the audio thread reads it for the block's MIDI.
    The press rules are pure: the caller sets the value they return, or nothing when they return
    none.

    Threads: any.
*/
class ParameterButton
{
public:
    enum class Mode : int
    {
        none = 0,       ///< not a button: MIDI sets any value
        toggle = 1,     ///< a press turns it on or off
        momentary = 2   ///< on while a control or a mapped note or key holds it
    };

    ParameterButton() = default;

    ParameterButton& operator= (Mode newMode) noexcept          { mode.store (newMode); return *this; }
    operator Mode() const noexcept                              { return mode.load(); }
    Mode get() const noexcept                                   { return mode.load(); }

    /** The value a mapped note or controller sets (midiValue 0..1), or none when it leaves the
        value as it is. plainValue: the value now; anotherMappingHolds: another mapping still
        holds a momentary button on.
    */
    std::optional<float> valueForMidi (float midiValue, float plainValue, bool anotherMappingHolds) const noexcept;

    /** The value a press (isKeyDown) or release of the key trigger sets, or none. */
    std::optional<float> valueForKey (bool isKeyDown, float plainValue) const noexcept;

    /** Whether a key press is the trigger: the same press, or, for a trigger without modifiers,
        the same key in either case.
    */
    static bool keyMatchesTrigger (const juce::KeyPress& key, const juce::KeyPress& trigger);

private:
    std::atomic<Mode> mode { Mode::none };

    JUCE_DECLARE_NON_COPYABLE (ParameterButton)
};
