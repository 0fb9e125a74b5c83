#pragma once

#include "gui/controls/TW_Slider.h"
#include "gui/effect_editors/vorlane/VorlaneFloatingPanel.h"

class VorlaneAP;

/** The curve dynamics' floating "Controls" panel: Drive, Attack, Release and Smooth in four
    equal columns.

    Threads: message thread only.
*/
class VorlaneControlPanel : public VorlaneFloatingPanel
{
public:
    explicit VorlaneControlPanel (VorlaneAP& processor);
    ~VorlaneControlPanel() override;

    void resized() override;

    TW_Slider drive, attack, release, smooth;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneControlPanel)
};
