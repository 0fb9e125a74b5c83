/*
 * Connects a curve source to its editor and knobs, and moves the play line from a timer. Each tick
 * reads the last sweep position from the curve and passes it on to the curve editor only if it
 * differs from the one shown.
 */
#include "gui/mod_editors/CurveModUI.h"

// The curve editor points into the source, which the base class keeps alive until after the
// members are destroyed.
CurveModUI::CurveModUI (CurveMod& source)
    : AutoModUI (source), curveMod (&source), editor (&source.curve),
      length (source.length), loopMode (source.loopModeParam), sync (source.syncParam), range (source.rangeParam)
{
    addAndMakeVisible (editor);

    length.textOnly = true;
    length.setTooltip ("Length: Adjust the duration of the curve sweep (bars/beats).");
    loopMode.setTooltip ("Loop: repeat the curve continuously, or play once (one-shot).");
    sync.setTooltip ("Sync: Lock the curve to host tempo.");
    range.setTooltip ("Mode: +/- for bipolar output, + for unipolar output.");

    for (auto* knob : { &length, &loopMode, &sync, &range })
        addAndMakeVisible (knob);

    startTimerHz (30);
}

CurveModUI::~CurveModUI()
{
    stopTimer();
}

void CurveModUI::followPlayPosition()
{
    // Read once, so the value compared, remembered and shown is the same even if the sweep moves
    // on meanwhile.
    const auto position = curveMod->curve.getLastPosition();

    if (position != shownPosition)
    {
        shownPosition = position;
        editor.showPlayPosition (position);
    }
}

void CurveModUI::paint (juce::Graphics&)
{
    shiftColoursFromParent();
}

void CurveModUI::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    editor.setBounds (juce::Rectangle<float> (4.0f, 0.0f, w - 8.0f, 0.6f * h).toNearestInt());

    if (w < 40.0f)
        return;

    // The knobs are sized by the height left under the curve. At 300 x 200 the curve ends at 120,
    // so t is 124 and d is 76: loopMode starts at x 148, and sync and range share the column at
    // 224, each 38 high.
    const auto t = (float) editor.getBottom() + 4.0f;
    const auto d = h - t;

    length.setBounds (juce::Rectangle<float> (0.0f, t, d, d).toNearestInt());
    loopMode.setBounds (juce::Rectangle<float> (w - 2.0f * d, t, d, d).toNearestInt());
    sync.setBounds (juce::Rectangle<float> (w - d, t, d, d / 2.0f).toNearestInt());
    range.setBounds (juce::Rectangle<float> (w - d, t + d / 2.0f, d, d / 2.0f).toNearestInt());
}
