#pragma once

#include "dsp/filters/CleanSVF.h"

/** The default circuit ("Clean" in the flow filter, "Modern" in the EQ): the cascade of CleanSVF
    whose response curve is drawn at the knob's cutoff, without the stereo spread, so one curve
    stands for both channels.
*/
class LinearSVF : public CleanSVF
{
public:
    LinearSVF() : CleanSVF (DisplayReference::knobCutoff) {}
};
