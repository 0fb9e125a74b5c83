#pragma once

#include "framework/parameters/MidiParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** A step a TW_Slider's drags rest on: whole steps of its parameter's plain value (the
    oscillators' octave faders rest on whole octaves). Only a drag snaps: a value from a saved
    state, typed, chosen from the value menu, set by a host or by modulation stays as it is.
    The step is kept in the slider's properties, so any slider can be given one.

    Threads: message thread.
*/
struct SliderDragStep
{
    static inline const juce::Identifier property { "dragStep" };

    static void set (juce::Component& slider, float plainStep)     { slider.getProperties().set (property, plainStep); }
    static float of (const juce::Component& slider)                 { return (float) slider.getProperties().getWithDefault (property, 0.0f); }

    /** The parameter's host value nearest to v whose plain value is a whole number of steps. */
    static float snap (const MidiParam& p, float v, float plainStep)
    {
        if (! (plainStep > 0.0f))
            return v;

        const auto& range = p.getNormalisableRange();
        const auto plain = range.convertFrom0to1 (p.isOrientationInverted() ? 1.0f - v : v);
        const auto snapped = juce::jlimit (range.start, range.end, plainStep * std::round (plain / plainStep));
        return p.hostValueForPlain (snapped);
    }
};
