/*
 * Binds four knobs to their processor parameters and lays them out side by side below the title.
 */
#include "gui/effect_editors/vorlane/VorlaneControlPanel.h"

#include "effects/processors/vorlane/VorlaneAP.h"

VorlaneControlPanel::VorlaneControlPanel (VorlaneAP& p)
    : VorlaneFloatingPanel ("Controls"),
      drive (p.params[VorlaneAP::driveIndex]), attack (p.params[VorlaneAP::attackIndex]),
      release (p.params[VorlaneAP::releaseIndex]), smooth (p.params[VorlaneAP::smoothIndex])
{
    for (auto* k : { &drive, &attack, &release, &smooth })
        addAndMakeVisible (k);

    setBounds (10, 10, 200, 75);
}

VorlaneControlPanel::~VorlaneControlPanel() = default;

void VorlaneControlPanel::resized()
{
    const auto q = getWidth() / 4;
    auto k = 0;

    // At the initial 200 by 75, columns are 50 px wide, so the knobs start at 4, 54, 104 and 154,
    // each 42 wide and 51 high.
    for (auto* knob : { &drive, &attack, &release, &smooth })
        knob->setBounds (k++ * q + 4, 20, q - 8, getHeight() - 24);
}
