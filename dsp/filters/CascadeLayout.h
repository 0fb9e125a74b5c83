#pragma once

#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopology.h"

#include <complex>

//==============================================================================
/** The section structure of the saturated state-variable cascades: how many sections run, how
    much of each is applied, their Butterworth qualities, and what the slope and second knobs mean
    in the shelf and peak modes. Both saturated cascades rebuild it at their control ticks.

    A plain value type, owned by one circuit; real-time safe (no allocation, no library calls
    beyond std::pow in readKnobs).
*/
struct CascadeLayout
{
    static constexpr int maxSections = FilterTopology::maxStages;

    /** Reads the slope and the second knob as the mode's knob set says: the section count from
        the slope (12 dB per section); in the shelf modes the boost in dB, a peak quality from the
        slope in mode 7 (one section), and fewer, stronger sections for a steeper shelf in the
        other shelf modes.
    */
    void readKnobs (float slopeKnob, float secondKnob, int mode) noexcept;

    /** Derives the count, amounts and Butterworth qualities from the section count read last. */
    void build (const FilterTables& tables) noexcept;

    /** 10^(boost / (20 x sections)): the share of the boost each section applies. */
    float sectionGain() const noexcept;

    /** The boosted quality of the peak mode: a boost narrows the peak, a cut widens it. */
    float boostedPeakQ() const noexcept;

    /** The response of one section as the cascades mix it, for a warped frequency ratio h:
        direct input plus low-, band- (weight already scaled by 2R) and high-pass outputs, blended
        with the input by the section's amount.
    */
    static double sectionMagnitude (double h, double damping, double flag, double lowWeight,
                                    double scaledBandWeight, double highWeight, double amount) noexcept;

    /** The "Slope" knob and the shelf set's "Boost" knob of the clean cascade, which the
        saturated cascades share.
    */
    static ParamDescriptor slopeKnob() noexcept;
    static ParamDescriptor boostKnob() noexcept;

    float stages = 1.0f;                 ///< the fractional section count the knobs asked for
    float invStages = 1.0f;
    float shelfGainDb = 0.0f;
    float peakQ = 0.707f;
    int wholeStages = 1;                 ///< integer part of the count, at least 0
    int activeStages = 1;
    std::array<float, maxSections> amount {};
    std::array<float, maxSections> butterworthQ { 0.707f };
};
