#pragma once

#include "dsp/filters/MirrorSVF.h"

/** The mirrored cascade that crossfades instead of summing: filter A alone with the cutoff at
    the bottom of the spectrum, filter B alone at the top, in proportion to the cutoff's place on
    the mel scale in between. The resonance scales the sections' quality in the pass and notch
    modes only.
*/
class SkewedMirror : public MirrorSVF
{
public:
    SkewedMirror() = default;

protected:
    OutputMix chooseOutputMix (const Positions& positions, double shelfGain) const noexcept override;
    bool resonanceScalesQuality (int mode) const noexcept override;
};
