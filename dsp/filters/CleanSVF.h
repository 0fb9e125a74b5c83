#pragma once

#include "dsp/filters/FilterTopology.h"
#include "dsp/filters/FilterTables.h"

/** A linear filter of up to eight cascaded trapezoidal state-variable sections.

    "Slope" sets the number of sections at 12 dB per octave each, fractionally (a partial last
    section blends its input and output); the sections get Butterworth damping for the chosen
    count so the cascade stays maximally flat, and the resonance is shared among them. "Spread"
    detunes the left and right instances in opposite directions. In the shelf modes the second
    knob is the boost in dB; in the peak mode the slope sets the peak's quality instead.

    Cutoff and resonance follow at once; the section structure (count, spread, boost, weights)
    follows at a control rate of one update per 64 setParameters calls. A mode change takes effect
    at once.

    With moving knobs, processStereoRun replays the knobs as setParameters would, records the
    frequency term of each sample, and filters each stretch of steady structure section by section
    with both channels in one loop; while the two instances would compute the same coefficients
    (no spread) they are computed once for both. With two sections in stereo (the common 24 dB
    case), the four section instances run in the lanes of one SIMD register, the second sections
    a little behind the first, each lane with the scalar arithmetic. A run whose knobs are set at
    its first sample at most is filtered as a steady block once they are set. The samples are
    those of the per-sample path.
*/
class CleanSVF : public FilterTopology
{
public:
    CleanSVF();

    void reset() override;
    float processSample (float input) noexcept override;
    void processBlock (float* samples, int numSamples) noexcept override;
    void processStereoBlock (FilterTopology* rightCircuit, float* left, float* rightSamples, int numSamples) noexcept override;
    void processStereoRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                           int numSamples, const KnobRun& knobs) noexcept override;
    void processStereoHeldRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                               int numSamples, const std::array<float, 4>& heldKnobs, bool setAtStart) noexcept override;
    void setParameters (float cutoff, float resonance, float spread, float slope) noexcept override;
    void setParametersAgain (const std::array<float, 4>& values) noexcept override;
    void setPairParametersAgain (FilterTopology& rightCircuit, const std::array<float, 4>& values) noexcept override;
    void updateCoefficients() noexcept override;
    void updateSecondaryCoefficients() noexcept override;
    void restartControlCounter() noexcept override;
    float getMagnitudeForFrequency (float frequency, float sampleRate) const override;
    void setFilterMode (int mode) noexcept override;

    //==============================================================================
    /** Butterworth quality of a section before the resonance scale. */
    float getStageQ (int section) const noexcept        { return stageQ[(size_t) juce::jlimit (0, maxStages - 1, section)]; }
    /** How much of a section is applied, 0..1. */
    float getStageAmount (int section) const noexcept   { return stageAmount[(size_t) juce::jlimit (0, maxStages - 1, section)]; }
    /** The quality a section runs with (resonance, boost and peak quality included). */
    float getEffectiveStageQ (int section) const noexcept;
    int getActiveStages() const noexcept                { return activeStages; }
    float getPeakQ() const noexcept                     { return peakQ; }
    /** The cutoff this instance runs at, after spread and the limit below Nyquist. */
    float getEffectiveCutoff() const noexcept;
    /** A section's two integrator states (first, second). */
    std::pair<float, float> getSectionState (int section) const noexcept
    {
        const auto i = (size_t) juce::jlimit (0, maxStages - 1, section);
        return { s1[i], s2[i] };
    }

protected:
    void rateChanged() override;

    /** Which cutoff the display draws: this instance's own (spread included) or the knob's. */
    enum class DisplayReference { ownCutoff, knobCutoff };

    explicit CleanSVF (DisplayReference reference);

private:
    static constexpr int controlInterval = 64;
    static constexpr float stateLeak = 0.999999f;

    static constexpr int runLength = 64;

    /** A section's output mix: low-pass, scaled band-pass and high-pass weights, and how much of
        the section applies.
    */
    struct SectionMix
    {
        float low, band, high, amount;
    };

    static float stepSection (float& z1, float& z2, float x, float g, float k, float norm, float flag,
                              const SectionMix& mix) noexcept;
    SectionMix sectionMix (size_t section) const noexcept;
    float processSection (size_t section, float x, float flag) noexcept;
    bool sharesCoefficientsWith (const CleanSVF& other) const noexcept;
    bool onlyFrequencyChanges (float newResonance, float newSpread, float newSlope) const noexcept;
    void storeKnobsAndCount (float cutoff, float resonance, float spread, float slope) noexcept;

    template <bool stereo>
    void processRun (CleanSVF* twin, float* left, float* right, int numSamples, const KnobRun& run) noexcept;

    static bool setOnlyAtStart (const juce::uint8* setAt, int numSamples) noexcept;
    void setKnobsAtRunStart (CleanSVF* twin, const std::array<float, 4>& heldKnobs) noexcept;

    /** Whether this instance is the cascade itself rather than a circuit built on it that may
        replace its per-sample operations; worked out at the first call.
    */
    bool isPlainCascade() noexcept;

    /** The other channel's instance when both are the plain cascade, else null. */
    CleanSVF* plainTwin (FilterTopology* rightCircuit) noexcept;

    /** processStereoBlock with the other channel's plain instance found, of the same section count. */
    void filterStereoBlock (CleanSVF* twin, float* left, float* rightSamples, int numSamples) noexcept;

    template <bool stereo>
    void filterSegment (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                        int start, int end, bool shared) noexcept;

    template <int numStages, bool stereo>
    void filterSections (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                         int start, int end, bool shared, int firstStage) noexcept;

    /** filterSections for two sections in stereo, the four section instances in SIMD lanes. */
    void filterSectionPairRun (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                               int start, int end, bool shared, int firstStage) noexcept;

    /** What the sections' frequency terms (stageCoefG, stageK, stageNorm of the active
        sections) were last worked out from; the count moves whenever the damping is worked out.
    */
    struct FrequencyInputs
    {
        float cutoff = 0.0f, spreadFactor = 0.0f, sampleRate = 0.0f, maxCutoff = 0.0f;
        int activeStages = 0;
        juce::uint32 dampingCount = 0;

        bool operator== (const FrequencyInputs&) const = default;
    };

    FrequencyInputs frequencyInputs() const noexcept;

    /** A setParameters call counted towards the next control tick. */
    void countControlCall() noexcept;

    void deriveControlValues() noexcept;
    void fadeInactiveSections() noexcept;
    void updateDamping() noexcept;
    void updateFrequency() noexcept;
    float warpedFrequency (float frequency, float rate, float limit) const noexcept;

    const FilterTables& tables;
    const DisplayReference displayReference;

    int controlCounter = 0;
    float spreadFactor = 1.0f;
    std::array<float, maxStages> stageQ { 0.707f };
    std::array<float, maxStages> stageBandWeight {};
    float invStages = 1.0f;
    int activeStages = 1;
    float floatSampleRate = (float) defaultSampleRate;     // the stored rate, as the coefficients use it
    float invSampleRate = 1.0f / (float) defaultSampleRate;
    float maxCutoff = 0.49f * (float) defaultSampleRate;
    std::array<float, maxStages> s1 {}, s2 {};

    float cutoff = 1000.0f;
    float resonance = 0.707f;
    float spreadKnob = 0.0f, slopeKnob = 12.0f;        // raw knobs 3 and 4, re-read on a mode change
    float stages = 1.0f;
    float spread = 0.0f;
    float shelfGainDb = 0.0f;
    float peakQ = 0.707f;
    float appliedResonance = -1.0f;                    // the resonance the damping was last computed for
    float tickedSpread = -1.0f, tickedSlope = -1.0f, tickedResonance = 0.0f;   // knobs the structure was built from

    std::array<float, maxStages> stageAmount {};
    std::array<float, maxStages> stageCoefG {};
    std::array<float, maxStages> stageGain { 1.0f };
    std::array<float, maxStages> stageDamping { 0.707f };
    std::array<float, maxStages> stageK {};
    std::array<float, maxStages> stageNorm { 1.0f };
    std::array<float, maxStages> stageLowWeight {}, stageScaledBandWeight {}, stageHighWeight {};

    juce::uint32 dampingCount = 0;              // moves with every working out of the damping
    enum class CascadeKind : juce::uint8 { notAskedYet, plain, derived };
    CascadeKind cascadeKind = CascadeKind::notAskedYet;
    FrequencyInputs termsWorkedOutFrom;         // the terms hold while these do
    bool termsKept = false;
};
