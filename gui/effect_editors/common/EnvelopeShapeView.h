#pragma once

#include "framework/parameters/MidiParam.h"
#include "gui/look/ColorShiftingComponent.h"

#include <array>

/** The shape of an attack-decay-sustain-release envelope drawn from its four parameters.

    A minimal stand-in for the full envelope editor panel: it shows the envelope and follows its
    parameters (a 100 ms timer that repaints only when a value moved) but offers no handles.

    Threads: message thread only.
*/
class EnvelopeShapeView : public ColorShiftingComponent,
                          private juce::Timer
{
public:
    EnvelopeShapeView (MidiParam* attack, MidiParam* decay, MidiParam* sustain, MidiParam* release);
    ~EnvelopeShapeView() override;

    void paint (juce::Graphics&) override;

    /** The envelope's outline in a w x h box from normalised attack, decay, sustain and release. */
    static juce::Path buildPath (std::array<float, 4> values, float w, float h);

private:
    void timerCallback() override;
    std::array<float, 4> readValues() const;

    std::array<juce::WeakReference<MidiParam>, 4> params;
    std::array<float, 4> painted { -1.0f, -1.0f, -1.0f, -1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeShapeView)
};
