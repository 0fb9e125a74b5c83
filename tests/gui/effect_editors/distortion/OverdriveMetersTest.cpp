#include "effects/processors/distortion/OverdriveProcessor.h"
#include "gui/ScopedStyleSheet.h"
#include "gui/effect_editors/distortion/OverdriveUI.h"

#include <gtest/gtest.h>

TEST (OverdriveUI, BothMetersEndAtMinusEightyDecibels)
{
    const ScopedStyleSheet sheet;
    OverdriveProcessor overdrive;
    std::unique_ptr<OverdriveUI> ui (dynamic_cast<OverdriveUI*> (overdrive.createProcessorUI()));
    ASSERT_NE (ui, nullptr);

    // Levels (dB) against their place on the meter: quieter than -80 dB shows nothing, the
    // rest is spread from -80 dB up to the meter's top.
    for (auto* meter : { &ui->driveMeter, &ui->postMeter })
    {
        const auto top = meter->getDisplayRange().getEnd();
        EXPECT_FLOAT_EQ (meter->getDisplayRange().getStart(), -80.0f) << meter->getName();

        for (auto dB : { -100.0f, -90.0f, -80.0f, -40.0f, 0.0f })
            EXPECT_NEAR (meter->levelToProportion (juce::Decibels::decibelsToGain (dB, -200.0f)),
                         juce::jlimit (0.0f, 1.0f, (dB + 80.0f) / (top + 80.0f)), 1.0e-4f) << meter->getName() << " " << dB;
    }
}
