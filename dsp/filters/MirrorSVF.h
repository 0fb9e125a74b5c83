#pragma once

#include "dsp/filters/FilterTables.h"
#include "dsp/filters/FilterTopology.h"

/** A cascade of up to eight sections, each a pair of state-variable filters on the same input:
    filter A at the cutoff and filter B at the cutoff mirrored about a point of the mel-scaled
    spectrum (the "Center" knob, 25..75 % of the range). Each mode pairs its response at the
    cutoff with the complementary one at the mirror: a low-pass with a high-pass, a low shelf
    with a high shelf. This circuit sums the two.

    Knobs: cutoff, resonance (in the shelf set: boost in dB), center and slope, as in CleanSVF
    otherwise (Butterworth sections, fractional count; a partial section applies a fractional
    power of its gain). In the notch modes the resonance sets the notch depth. Double-precision
    state; the coefficients follow every setParameters call (what depends only on the cutoff and
    center is all that a cutoff sweep recomputes). A non-finite sample resets the circuit and
    gives 0.
*/
class MirrorSVF : public FilterTopology
{
public:
    MirrorSVF();

    void reset() override;
    float processSample (float input) noexcept override;
    void setParameters (float cutoff, float knob2, float center, float slope) noexcept override;
    void updateCoefficients() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    float getMirrorFrequency() const noexcept       { return mirrorFrequency; }
    float getCutoffFrequency() const noexcept       { return cutoffFrequency; }
    float getOutputScale() const noexcept           { return (float) mix.scale; }
    /** The share of filter A in the output (1 for the summing circuit). */
    float getBalanceA() const noexcept              { return (float) mix.balanceA; }
    float getSectionAmount (int section) const noexcept;
    int getActiveSections() const noexcept          { return activeSections; }

protected:
    void rateChanged() override;

    /** How the two filters of a section are combined. */
    struct OutputMix
    {
        double scale = 1.0;             // applied to the filters' sum
        double input = 0.0;             // weight of the section's input added after the scale
        double balanceA = 1.0, balanceB = 1.0;
        bool subtractNotch = false;     // the notch modes take the input out of the pair's sum
    };

    /** Positions on the mel scale (0..1) of the bottom and top of the usable range, the cutoff
        and the mirror point.
    */
    struct Positions { float bottom, top, cutoff, mirror; };

    virtual OutputMix chooseOutputMix (const Positions& positions, double shelfGain) const noexcept;
    virtual bool resonanceScalesQuality (int mode) const noexcept;

    /** The flag ("direct") weight of filter A and of filter B. */
    double flagA() const noexcept   { return weightsA[directWeight]; }
    double flagB() const noexcept   { return weightsB[directWeight]; }

    float resonance = 0.707f;

private:
    static constexpr double stateLeak = 0.999999;

    void updateRange() noexcept;
    void updateStructure() noexcept;
    void updateFrequencies() noexcept;

    struct Section
    {
        double kA = 0.0, normA = 1.0, kB = 0.0, normB = 1.0;
        double lowA = 0.0, bandA = 0.0, highA = 0.0, lowB = 0.0, bandB = 0.0, highB = 0.0;
        double direct = 0.0, amount = 0.0;
    };

    const FilterTables& tables;
    std::array<double, maxStages> stateA1 {}, stateA2 {}, stateB1 {}, stateB2 {};
    std::array<double, numMixWeights> weightsA {}, weightsB {};
    std::array<Section, maxStages> sections {};
    std::array<float, maxStages> stageAmount {};
    double gA = 0.0, gB = 0.0;
    OutputMix mix;
    int activeSections = 1;

    float cutoff = 1000.0f;
    float knob2 = 0.707f;
    float shelfGainDb = 0.0f;
    float center = 0.5f;
    float stages = 1.0f;
    float peakQ = 0.707f;
    float cutoffFrequency = 1000.0f, mirrorFrequency = 1000.0f;
    float rangeBottom = 0.0f, rangeTop = 1.0f;
    double gain = 1.0;
    bool structureValid = false;
};
