#pragma once

#include "gui/graphs/FFTGraphView.h"
#include "gui/look/SyncRepaintComponent.h"

/** A spectrum display around one FFTGraphView of an analysis tap: a translucent dark area with
    the view's latest picture. It repaints with the display refresh only when the view published
    a new picture, so a tap without audio costs no repaints.

    Threads: message thread; the view renders on its own thread.
*/
class FFTScope : public SyncRepaintComponent
{
public:
    explicit FFTScope (FFTProcessor* tap);
    ~FFTScope() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool hasNewFrame() override;

    FFTGraphView view;

private:
    int shownPublishCount = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTScope)
};
