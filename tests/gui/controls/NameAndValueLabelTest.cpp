/*
 * Checks the text a parameter's value turns into, the text a user may type back, and when a
 * slider's label swaps the parameter's name for its value. The formatting and parsing functions
 * are called directly over tables of cases, while typing goes through the editor of a TW_Slider's
 * label. The label tests change a MidiParam and watch what its slider's label shows. Where a
 * change message or the label's timer has to arrive by itself, the test runs the message loop,
 * since nothing is delivered while the test body blocks it.
 */
#include "framework/parameters/MidiParam.h"
#include "gui/controls/NameAndValueLabel.h"
#include "gui/controls/TW_Slider.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    // The bytes are spelt out and wrapped as UTF-8 because juce::String reads a plain char literal
    // as ASCII, and the expected texts below must hold one real character here.
    const juce::String micro (juce::CharPointer_UTF8 ("\xc2\xb5"));
    const juce::String infinity (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    // The range belongs to the input: the two "semis" rows of the table read as a note name over 0
    // to 127 and as a signed number over -24 to 24.
    struct TextCase
    {
        const char* units;
        // Not always in front of the number: "1/" is put before it, but ":1" comes after it and
        // also makes the value read as a ratio.
        const char* prefix;
        // With "meas", the rows use 3 for a plain note length, 4 for a triplet and 2 for a dotted
        // one. Without units, 6 drops the decimals, so 3.4 reads "3 ".
        int beatIndex;
        float plain;
        float rangeStart, rangeEnd;
        // A text without a unit keeps its trailing space ("10 ", "1/4 "), so the comparison is
        // exact down to the blank.
        juce::String expected;
    };
}

TEST (ValueText, PlainValuesReadAsTheTableShows)
{
    // Some rows worked out: 0.005 ms is 5 microseconds; 1/12 of a measure is two thirds of 1/8,
    // hence "trip", and 3/16 is one and a half times 1/8, hence "dot". A ratio reads 1 / (1 - x),
    // so 0.75 gives 4.0 and 1.0 gives infinity. Decibels show two decimals at -0.5 but one at
    // -3.5.
    const TextCase cases[] =
    {
        { "dB",    "",   0, -6.3f,          -60.0f, 12.0f,  "-6.3 dB" },
        { "dB",    "",   0, -0.5f,          -60.0f, 12.0f,  "-0.50 dB" },
        { "dB",    "",   0, -3.5f,          -60.0f, 12.0f,  "-3.5 dB" },
        { "Hz",    "",   0, 2500.0f,        20.0f, 20000.0f, "2.5 kHz" },
        { "ms",    "",   0, 0.005f,         0.0f, 5000.0f,  "5 " + micro + "s" },
        { "ms",    "",   0, 1500.0f,        0.0f, 5000.0f,  "1.5 s" },
        { "ms",    "",   0, -5.0f,          -10.0f, 10.0f,  "-5 ms" },
        { "ms",    "",   0, -0.005f,        -10.0f, 10.0f,  "-5 " + micro + "s" },
        { "meas",  "",   3, 0.25f,          0.0f, 4.0f,     "1/4 " },
        { "meas",  "",   4, 1.0f / 12.0f,   0.0f, 4.0f,     "1/8 trip" },
        { "meas",  "",   2, 3.0f / 16.0f,   0.0f, 4.0f,     "1/8 dot" },
        { "meas",  "",   3, 2.0f,           0.0f, 4.0f,     "2 meas" },
        { "meas",  "",   3, 4.0f,           0.0f, 4.0f,     "4 meas" },
        { "meas",  "",   3, 0.00005f,       0.0f, 4.0f,     "0 meas" },
        { "",      ":1", 0, 0.5f,           0.0f, 1.0f,     "2.0:1 " },
        { "",      ":1", 0, 0.75f,          0.0f, 1.0f,     "4.0:1 " },
        { "",      ":1", 0, 1.0f,           0.0f, 1.0f,     infinity + ":1 " },
        { "semis", "",   0, 60.0f,          0.0f, 127.0f,   "C4" },
        { "semis", "",   0, 58.0f,          0.0f, 127.0f,   "Bb3" },
        { "semis", "",   0, -12.0f,         -24.0f, 24.0f,  "-12 semis" },
        { "%",     "",   0, 50.0f,          0.0f, 100.0f,   "50 %" },
        { "",      "",   0, 9.9996f,        0.0f, 20.0f,    "10 " },
        { "",      "",   6, 3.4f,           0.0f, 20.0f,    "3 " },
        { "",      "1/", 0, 0.0625f,        0.0f, 1.0f,     "1/16 " },
    };

    for (const auto& c : cases)
    {
        const juce::NormalisableRange<float> range (c.rangeStart, c.rangeEnd);
        // EXPECT lets the remaining rows run after a failure, and the message names the row by its
        // inputs.
        EXPECT_EQ (NameAndValueLabel::formatPlainValue (c.plain, c.units, c.prefix, c.beatIndex, range), c.expected)
            << c.units << " " << c.prefix << " " << c.plain;
    }
}

// Four names spread over 0 to 3: a plain value of 1 lies a third of the way along and must pick
// the second name.
TEST (ValueText, LabelNamesReadTheNameAtTheValuesProportion)
{
    MidiParam p ("Mode", juce::NormalisableRange<float> (0.0f, 3.0f));
    p.setValueNames ({ "sine", "saw", "square", "noise" }, false);

    // Only the first entry spells out the pair type; the list's element type is deduced from it
    // and the other braces convert to it.
    for (auto [plain, name] : { std::pair<float, const char*> { 0.0f, "sine" }, { 1.0f, "saw" }, { 2.0f, "square" }, { 3.0f, "noise" } })
    {
        p.setPlainValue (plain);
        EXPECT_EQ (NameAndValueLabel::formatValue (&p), name) << plain;
    }

    // No parameter gives an empty text instead of a null access.
    EXPECT_EQ (NameAndValueLabel::formatValue (nullptr), juce::String());
}

TEST (ValueText, TypedTextIsReadStrictly)
{
    // An empty optional means the text is refused as a whole, not read up to the first bad
    // character: "12 dB" does not become 12.
    struct Typed { const char* text; bool ratio; std::optional<float> expected; };

    // A ratio is turned back with 1 - 1 / r, so "4" gives 0.75. "0" is fine as a plain number but
    // has no inverse, so it is refused as a ratio.
    const Typed cases[] =
    {
        { "-12",   false, -12.0f },
        { "0.5",   false, 0.5f },
        { ".5",    false, 0.5f },
        { "0",     false, 0.0f },
        { "",      false, std::nullopt },
        { ".",     false, std::nullopt },
        { "-",     false, std::nullopt },
        { "1e3",   false, std::nullopt },
        { "12 dB", false, std::nullopt },
        { "1/4",   false, std::nullopt },
        { "3k",    false, std::nullopt },
        { "1-2",   false, std::nullopt },
        { "1.2.3", false, std::nullopt },
        { "4",     true,  0.75f },
        { "0",     true,  std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TW_Slider::parseTypedValue (c.text, c.ratio), c.expected) << "'" << c.text << "'";
}

TEST (ValueText, TypingIntoTheLabelSetsThePlainValue)
{
    MidiParam p ("Gain", juce::NormalisableRange<float> (-24.0f, 24.0f));
    TW_Slider slider (&p);
    slider.setSize (60, 60);

    // Plays a user's edit: opens the label's editor, replaces its text, then closes it with false,
    // which keeps the typed text instead of discarding it.
    auto type = [&] (const juce::String& text)
    {
        auto& label = slider.getLabel();
        label.showEditor();
        // A failure here leaves only this lambda, not the test, and it compiles only because the
        // lambda returns void.
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText (text, false);
        label.hideEditor (false);
    };

    type ("-12");
    EXPECT_FLOAT_EQ (p.getPlainValue(), -12.0f);
    // An edit must not leave a gesture open once the text is taken.
    EXPECT_FALSE (p.isInGesture());

    // The -12 typed above is the baseline, so a refused text that reset the value to 0 would be
    // noticed.
    for (auto refused : { "", "12 dB", "1e3", "-" })
    {
        type (refused);
        EXPECT_FLOAT_EQ (p.getPlainValue(), -12.0f) << refused;
    }
}

TEST (ValueText, ARatioParameterTakesTheInverseOfItsText)
{
    MidiParam p ("Ratio", juce::NormalisableRange<float> (0.0f, 1.0f));
    // This format alone makes the label read and show the value as a ratio; the stored value stays
    // within 0 to 1.
    p.valueFormat = ":1";
    TW_Slider slider (&p);
    slider.setSize (60, 60);

    auto& label = slider.getLabel();
    label.showEditor();
    label.getCurrentTextEditor()->setText ("4", false);
    label.hideEditor (false);

    EXPECT_FLOAT_EQ (p.getPlainValue(), 0.75f);
    // The way back: 1 / (1 - 0.75) is 4.
    EXPECT_EQ (NameAndValueLabel::formatValue (&p), "4.0:1 ");
}

//==============================================================================
TEST (NameAndValueLabel, AChangeShowsTheValueUntilASecondAfterTheLastChange)
{
    MidiParam p ("Drive", juce::NormalisableRange<float> (0.0f, 100.0f));
    p.setUnits ("%");
    TW_Slider slider (&p);
    auto& label = slider.getLabel();

    EXPECT_EQ (label.getText(), "Drive");

    p.setPlainValue (20.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "20 %"; }, 2000));
    // Shorter than the second the value stays up, so the next change arrives while the first timer
    // is still running and has to restart it.
    runMessageLoopFor (400);
    p.setPlainValue (30.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "30 %"; }, 2000));

    // Counted from when "30 %" is seen, a little after the change itself, so the limit below is
    // 900 ms and not 1000. A timer left over from the first change would end after about 600 ms.
    const auto second = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "Drive"; }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - second, 900u);
}

TEST (NameAndValueLabel, AnUnchangedValueDoesNotRestartTheTimer)
{
    MidiParam p ("Drive", juce::NormalisableRange<float> (0.0f, 100.0f));
    TW_Slider slider (&p);
    auto& label = slider.getLabel();

    p.setPlainValue (20.0f);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.isTimerRunning(); }, 2000));
    // Stopped by hand, so that a running timer further down can only come from the callback.
    label.stopTimer();

    label.changeListenerCallback (&p);
    EXPECT_FALSE (label.isTimerRunning());
}

TEST (NameAndValueLabel, EditingKeepsTheTypedTextAgainstTheTimer)
{
    MidiParam p ("Drive", juce::NormalisableRange<float> (0.0f, 100.0f));
    TW_Slider slider (&p);
    slider.setSize (60, 60);
    auto& label = slider.getLabel();

    label.showValueFor (500);
    label.showEditor();
    // Called directly instead of waiting 500 ms: during an edit the callback must leave the text
    // alone and keep the timer going, so the name can return later.
    label.timerCallback();

    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_TRUE (label.isTimerRunning());
    EXPECT_NE (label.getText(), "Drive");

    // True discards the edit; with the editor gone, the next callback puts the name back.
    label.hideEditor (true);
    label.timerCallback();
    EXPECT_EQ (label.getText(), "Drive");
}

TEST (NameAndValueLabel, OnlyASetValueShowsNeverAModulatedOne)
{
    // A modulation pass moves the value a parameter plays (its plain value) on the audio thread
    // and announces nothing; a change message that follows for another reason (a rename, a
    // refresh) once showed that as a change nobody made. A host's value, set on a thread of its
    // own, is a change and shows.
    struct Case
    {
        const char* what;
        std::function<void (MidiParam&)> change;
        bool shows;
    };

    const Case cases[] =
    {
        { "a modulation pass, then a rename", [] (MidiParam& p)
          {
              p.getValueObject()->setPlainValue (70.0f, false);
              p.setParamName ("Warmth", false);
              // Gives the label a change message to react to although nobody set a value.
              p.sendChangeMessage();
          }, false },
        { "a host's value from its own thread", [] (MidiParam& p)
          {
              // On the normalised scale 0.7 is 70 of 0 to 100. The join ends the thread before the
              // lambda returns, so p outlives its use there.
              std::thread host ([&p] { p.setValue (0.7f); });
              host.join();
          }, true },
        { "the user's value", [] (MidiParam& p) { p.setPlainValue (70.0f); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MidiParam p ("Drive", juce::NormalisableRange<float> (0.0f, 100.0f));
        p.setUnits ("%");
        // Set before the slider exists, so this value is where the label starts from and not a
        // change it should show.
        p.setPlainValue (20.0f);
        TW_Slider slider (&p);
        auto& label = slider.getLabel();

        c.change (p);
        // Delivers a waiting change message at once; without it the case that must show nothing
        // could pass merely because no message had come yet.
        p.dispatchPendingMessages();

        if (c.shows)
        {
            EXPECT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "70 %"; }, 5000)) << label.getText();
        }
        else
        {
            EXPECT_EQ (label.getText(), "Drive");
            EXPECT_FALSE (label.isTimerRunning());
        }
    }
}
