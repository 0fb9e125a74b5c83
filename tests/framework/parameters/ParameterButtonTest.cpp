/*
 * Checks the rules that turn a MIDI value or a key press into a new parameter value for each
 * button mode. The first cases are tables: a button is given a mode, asked for its answer, and the
 * answer is compared, with nullopt meaning that the parameter is left alone. The last case runs
 * those rules inside a real parameter, with one thread sending MIDI values while another changes
 * the mode.
 */
#include <gtest/gtest.h>

#include "framework/parameters/MidiParam.h"
#include "framework/parameters/ParameterButton.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
    using ButtonTestMode = ParameterButton::Mode;

    // Assigns the mode and returns the same button, so a table row can set and query it in one
    // expression.
    ParameterButton& buttonOf (ParameterButton& b, ButtonTestMode m)
    {
        b = m;
        return b;
    }
}

TEST (ParameterButton, MidiPressesFollowTheMode)
{
    // In toggle mode the press only triggers: 0.4 gives 1 or 0 depending on the plain value, not
    // on its own size.
    const struct { ButtonTestMode mode; float midi, plain; bool anotherHolds; std::optional<float> expected; } cases[] = {
        { ButtonTestMode::none,      0.4f, 0.0f, false, 0.4f },            // any value
        { ButtonTestMode::none,      0.0f, 1.0f, true,  0.0f },
        { ButtonTestMode::toggle,    0.4f, 0.0f, false, 1.0f },            // a press turns it on...
        { ButtonTestMode::toggle,    1.0f, 1.0f, false, 0.0f },            // ...or off
        { ButtonTestMode::toggle,    0.0f, 1.0f, false, std::nullopt },    // a release does nothing
        { ButtonTestMode::momentary, 0.4f, 0.0f, false, 1.0f },            // on while held
        { ButtonTestMode::momentary, 0.0f, 1.0f, false, 0.0f },            // off when let go
        { ButtonTestMode::momentary, 0.0f, 1.0f, true,  std::nullopt },    // unless another mapping holds it
    };

    for (const auto& c : cases)
    {
        ParameterButton button;
        EXPECT_EQ (buttonOf (button, c.mode).valueForMidi (c.midi, c.plain, c.anotherHolds), c.expected)
            << "mode " << (int) c.mode << ", midi " << c.midi << ", plain " << c.plain;
    }
}

TEST (ParameterButton, KeyPressesFollowTheMode)
{
    // Toggle counts a plain value of 0.7 as on, so the next press gives 0.
    const struct { ButtonTestMode mode; bool down; float plain; std::optional<float> expected; } cases[] = {
        { ButtonTestMode::none,      true,  0.0f, 1.0f },
        { ButtonTestMode::none,      false, 1.0f, 0.0f },
        { ButtonTestMode::momentary, true,  0.0f, 1.0f },
        { ButtonTestMode::momentary, false, 1.0f, 0.0f },
        { ButtonTestMode::toggle,    true,  0.0f, 1.0f },
        { ButtonTestMode::toggle,    true,  0.7f, 0.0f },
        { ButtonTestMode::toggle,    false, 1.0f, std::nullopt },
    };

    for (const auto& c : cases)
    {
        ParameterButton button;
        EXPECT_EQ (buttonOf (button, c.mode).valueForKey (c.down, c.plain), c.expected)
            << "mode " << (int) c.mode << ", down " << c.down << ", plain " << c.plain;
    }
}

TEST (ParameterButton, ATriggerWithoutModifiersMatchesItsKeyInEitherCase)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    // A trigger without modifiers ignores shift and case, so 'A' with shift matches 'a'. The
    // reverse fails, because a modifier in the trigger is required.
    const struct { juce::KeyPress key, trigger; bool matches; } cases[] = {
        { juce::KeyPress ('a'), juce::KeyPress ('a'), true },
        { juce::KeyPress ('A', shift, 0), juce::KeyPress ('a'), true },
        { juce::KeyPress ('a'), juce::KeyPress ('A', shift, 0), false },     // the trigger wants shift
        { juce::KeyPress ('A', shift, 0), juce::KeyPress ('A', shift, 0), true },
        { juce::KeyPress ('b'), juce::KeyPress ('a'), false },
        { juce::KeyPress (juce::KeyPress::F1Key), juce::KeyPress (juce::KeyPress::F1Key), true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterButton::keyMatchesTrigger (c.key, c.trigger), c.matches)
            << c.key.getTextDescription() << " against " << c.trigger.getTextDescription();
}

// The message thread turns a parameter into a button (a live switch, a chain slot's enable) while
// the audio thread sets it from the block's MIDI: the ThreadSanitizer build checks the two meet
// only through the atomic mode.
TEST (ParameterButton, TheModeChangesWhileTheAudioThreadSetsTheValueFromMidi)
{
    MidiParam p ("Enabled", juce::NormalisableRange<float> (0.0f, 1.0f));
    p.setNumSteps (0);
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < 2000; ++i)
            p.setValueFromMidi ((i & 1) != 0 ? 1.0f : 0.0f, 0.0);

        done = true;
    });

    // Keeps switching modes until the audio thread has sent its 2000 values, so the two overlap
    // for as long as it runs.
    for (int i = 0; ! done.load(); ++i)
        p.buttonMode = (i & 1) != 0 ? MidiParam::ButtonMode::momentary : MidiParam::ButtonMode::toggle;

    audio.join();

    // Which mode met which value depends on timing, so either end of the switch is accepted, but
    // nothing between them.
    const auto v = p.getPlainValue();
    EXPECT_TRUE (v == 0.0f || v == 1.0f) << v;
    p.buttonMode = MidiParam::ButtonMode::toggle;
    EXPECT_EQ (p.buttonMode, MidiParam::ButtonMode::toggle);
}
