#pragma once

#include "framework/parameters/MidiParam.h"

/** The colour a control shows for a parameter: the display colour at the end of its delegate
    chain (a parameter that hands its learning to another shows that one's colour).
*/
inline juce::Colour getParameterColour (const MidiParam& p)
{
    const MidiParam* q = &p;

    for (int depth = 0; depth < 8 && q->getDelegate() != nullptr && q->getDelegate() != q; ++depth)
        q = q->getDelegate();

    return q->displayColour;
}
