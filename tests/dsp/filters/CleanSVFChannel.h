#pragma once

#include "dsp/filters/CleanSVF.h"
#include "dsp/filters/LinearSVF.h"
#include "dsp/filters/FilterMeasurement.h"

#include <memory>

/** One channel (0 left, 1 right) of the Clean cascade, or of its linear variant, prepared at the
    measurement rate with its mode and knobs set at a control tick.
*/
inline std::unique_ptr<CleanSVF> makeCleanSVFChannel (bool linear, int mode, float channel, float resonance,
                                                      float spread, float slope)
{
    std::unique_ptr<CleanSVF> svf = linear ? std::make_unique<LinearSVF>() : std::make_unique<CleanSVF>();
    svf->setChannel (channel);
    FilterMeasurement::prepare (*svf);
    svf->setFilterMode (mode);
    svf->restartControlCounter();
    svf->setParameters (1500.0f, resonance, spread, slope);
    return svf;
}
