/*
 * Weights a mirrored filter pair by where the cutoff lies between the bottom and top positions.
 */
#include "dsp/filters/SkewedMirror.h"

MirrorSVF::OutputMix SkewedMirror::chooseOutputMix (const Positions& positions, double) const noexcept
{
    OutputMix result;
    const auto span = positions.top - positions.bottom;
    // A quarter of the way up gives A 0.75 and B 0.25; an empty span selects A alone.
    const auto balanceA = span > 0.0f ? juce::jlimit (0.0f, 1.0f, (positions.top - positions.cutoff) / span) : 1.0f;
    result.balanceA = balanceA;
    result.balanceB = 1.0 - balanceA;
    result.input = juce::jmax (flagA(), flagB());
    return result;
}

bool SkewedMirror::resonanceScalesQuality (int mode) const noexcept
{
    return ! FilterModes::isShelfMode (mode);
}
