/*
 * Checks the text that the attack and release knobs show for their times. Values are plain
 * milliseconds, and NameAndValueLabel::formatValue chooses the unit and the decimals. The starting
 * values are checked first, because the table that follows overwrites them.
 */
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/controls/NameAndValueLabel.h"

#include <gtest/gtest.h>

namespace
{
    // Given as UTF-8 bytes through CharPointer_UTF8, because juce::String expects plain ASCII from
    // an ordinary char literal.
    const juce::String micro (juce::CharPointer_UTF8 ("\xc2\xb5"));
}

TEST (CompressorTimeText, AttackAndReleaseKnobsReadTheirTimes)
{
    CompressorProcessor compressor;
    auto* attack = compressor.params[CompressorProcessor::attackIndex];
    auto* release = compressor.params[CompressorProcessor::releaseIndex];

    // A new compressor works with an Attack of 1 ms and a Release of 50 ms, and its knobs read
    // those times.
    struct Start { MidiParam* param; float plain; juce::String text; };

    for (const auto& s : { Start { attack, 1.0f, "1 ms" }, Start { release, 50.0f, "50 ms" } })
    {
        // The tolerance grows with the value: 50 ms may be off by 0.005 ms.
        EXPECT_NEAR (s.param->getPlainValue(), s.plain, s.plain * 1.0e-4f) << s.param->getName (20);
        EXPECT_EQ (NameAndValueLabel::formatValue (s.param), s.text) << s.param->getName (20);
    }

    struct Case { MidiParam* param; float plain; juce::String text; };
    // The cases cover each form of the text: 0.01 ms reads in microseconds, values such as 0.25
    // and 0.5 keep two decimals, and 1500 ms turns into 1.5 s.
    const Case cases[] =
    {
        { attack,  0.01f,   "10 " + micro + "s" },
        { attack,  0.25f,   "0.25 ms" },
        { attack,  1.0f,    "1 ms" },
        { attack,  15.0f,   "15 ms" },
        { attack,  400.0f,  "400 ms" },
        { release, 0.5f,    "0.50 ms" },
        { release, 100.0f,  "100 ms" },
        { release, 350.0f,  "350 ms" },
        { release, 1500.0f, "1.5 s" },
        { release, 5000.0f, "5 s" },
    };

    for (const auto& c : cases)
    {
        c.param->setPlainValue (c.plain);
        // Checks that the value survives the parameter's range before its text is compared, so a
        // rounding error there isn't mistaken for a formatting one.
        EXPECT_NEAR (c.param->getPlainValue(), c.plain, c.plain * 1.0e-3f) << c.param->getName (20);
        EXPECT_EQ (NameAndValueLabel::formatValue (c.param), c.text) << c.param->getName (20) << " " << c.plain;
    }
}
