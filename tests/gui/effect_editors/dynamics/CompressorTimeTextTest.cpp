#include "effects/processors/dynamics/CompressorProcessor.h"
#include "gui/controls/NameAndValueLabel.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String micro (juce::CharPointer_UTF8 ("\xc2\xb5"));
}

TEST (CompressorTimeText, AttackAndReleaseKnobsReadTheirTimes)
{
    CompressorProcessor compressor;
    auto* attack = compressor.params[CompressorProcessor::attackIndex];
    auto* release = compressor.params[CompressorProcessor::releaseIndex];

    // A new compressor's Attack is its range's start: the value 1 ms is given before the skew,
    // and the skew keeps the normalised position. Its knob reads that value, 10 microseconds.
    EXPECT_NEAR (attack->getPlainValue(), 0.01f, 1.0e-4f);
    EXPECT_EQ (NameAndValueLabel::formatValue (attack), "10 " + micro + "s");

    struct Case { MidiParam* param; float plain; juce::String text; };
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
        EXPECT_NEAR (c.param->getPlainValue(), c.plain, c.plain * 1.0e-3f) << c.param->getName (20);
        EXPECT_EQ (NameAndValueLabel::formatValue (c.param), c.text) << c.param->getName (20) << " " << c.plain;
    }
}
