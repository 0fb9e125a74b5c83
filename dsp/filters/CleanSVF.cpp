#include "dsp/filters/CleanSVF.h"
#include "core/dsp/ProcessorFeatures.h"

#include "core/dsp/RenderCaches.h"
#include "dsp/filters/FilterMath.h"
#include "dsp/filters/LinearSVF.h"

#include <complex>
#include <typeinfo>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
 #define MORVEL_CLEAN_SVF_SSE2 1
#else
 #define MORVEL_CLEAN_SVF_SSE2 0
#endif

namespace
{
    /** The cascade itself, not a circuit built on it that may replace its per-sample operations. */
    bool isPlainCascadeType (const FilterTopology& f) noexcept
    {
        return typeid (f) == typeid (CleanSVF) || typeid (f) == typeid (LinearSVF);
    }

   #if MORVEL_CLEAN_SVF_SSE2
    //==============================================================================
    /** Two cascaded sections of both channels in the four lanes of one register, in the order
        left first, right first, left second, right second.

        The second sections run pairLag samples behind the first and take the first sections'
        output of pairLag steps earlier as input, so the four lanes of a step never wait for each
        other within the step. Each lane does the scalar section's operations in its order (no
        fused or reordered arithmetic), so every sample and state is the scalar path's, bit for bit.
        A lag of two rather than one keeps the hand-over from the first to the second sections
        (through the output mix) off the per-sample recursion of the states.
    */
    struct SectionPairLanes
    {
        __m128 z1, z2;
        __m128 low, band, high, amount, flag;
    };

    /** A step's frequency terms: lanes 0 and 1 those of the first sections' sample, lanes 2 and 3
        those of the second sections' sample.
    */
    struct SectionPairTerms
    {
        __m128 g, k, norm;
    };

    constexpr int pairLag = 2;

    inline __m128 laneValues (float a, float b, float c, float d) noexcept    { return _mm_setr_ps (a, b, c, d); }

    template <typename Mix>
    SectionPairLanes packSectionPair (const Mix& left1, const Mix& right1, const Mix& left2, const Mix& right2,
                                      const float (&z1)[4], const float (&z2)[4], float flagLeft, float flagRight) noexcept
    {
        return { _mm_loadu_ps (z1), _mm_loadu_ps (z2),
                 laneValues (left1.low, right1.low, left2.low, right2.low),
                 laneValues (left1.band, right1.band, left2.band, right2.band),
                 laneValues (left1.high, right1.high, left2.high, right2.high),
                 laneValues (left1.amount, right1.amount, left2.amount, right2.amount),
                 laneValues (flagLeft, flagRight, flagLeft, flagRight) };
    }

    inline void unpackSectionPair (const SectionPairLanes& lanes, float (&z1)[4], float (&z2)[4]) noexcept
    {
        _mm_storeu_ps (z1, lanes.z1);
        _mm_storeu_ps (z2, lanes.z2);
    }

    /** The first two values of each channel's array in the lanes' order: left[0], right[0],
        left[1], right[1].
    */
    inline __m128 firstPairLanes (const float* left, const float* right) noexcept
    {
        return _mm_unpacklo_ps (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (left))),
                                _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (right))));
    }

    /** firstPairLanes the other way: the lanes back into the first two values of each array. */
    inline void storeFirstPairLanes (__m128 lanes, float* left, float* right) noexcept
    {
        const auto byChannel = _mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (3, 1, 2, 0));     // left[0], left[1], right[0], right[1]
        _mm_storel_pi (reinterpret_cast<__m64*> (left), byChannel);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right), byChannel);
    }

    /** One step of the four lanes: CleanSVF::stepSection's arithmetic, lane by lane. Where
        `keep` is set, a lane's states stay as they were (a lane with no sample at this step).
    */
    template <bool masked>
    inline __m128 stepSectionPair (SectionPairLanes& lanes, __m128 x, const SectionPairTerms& t, __m128 keep, float leak) noexcept
    {
        const auto two = _mm_set1_ps (2.0f);
        const auto z1 = lanes.z1, z2 = lanes.z2;

        const auto hp = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, z2), _mm_mul_ps (t.k, z1)), t.norm);
        const auto bp = _mm_add_ps (_mm_mul_ps (hp, t.g), z1);
        const auto newZ1 = _mm_sub_ps (_mm_mul_ps (two, bp), z1);
        const auto lp = _mm_add_ps (_mm_mul_ps (bp, t.g), z2);
        const auto newZ2 = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (two, lp), z2), _mm_set1_ps (leak));

        if constexpr (masked)
        {
            lanes.z1 = _mm_or_ps (_mm_and_ps (keep, z1), _mm_andnot_ps (keep, newZ1));
            lanes.z2 = _mm_or_ps (_mm_and_ps (keep, z2), _mm_andnot_ps (keep, newZ2));
        }
        else
        {
            lanes.z1 = newZ1;
            lanes.z2 = newZ2;
        }

        const auto y = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (lanes.low, lp), _mm_mul_ps (lanes.flag, x)),
                                               _mm_mul_ps (lanes.band, bp)),
                                   _mm_mul_ps (lanes.high, hp));
        return _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (y, x), lanes.amount));
    }

    /** The steps of filterSectionPair, inlined into each encoding of it. */
    template <typename TermsAt>
    [[gnu::always_inline]] inline void filterSectionPairSteps (SectionPairLanes& lanesInOut, float* left, float* right, int start, int end,
                                                               float leak, TermsAt&& termsAt) noexcept
    {
        // A copy of the lanes that the samples' stores cannot reach, so it stays in registers.
        auto lanes = lanesInOut;
        const auto length = end - start;
        const auto steps = length + pairLag;
        const auto keepFirst = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
        const auto keepSecond = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
        const auto keepAll = _mm_castsi128_ps (_mm_set1_epi32 (-1));

        // The first sections' outputs of the last pairLag steps, oldest first, in lanes 0 and 1.
        __m128 handOver[pairLag];

        for (auto& h : handOver)
            h = _mm_setzero_ps();

        const auto firstInput = [left, right] (int n)
        {
            return _mm_unpacklo_ps (_mm_load_ss (left + n), _mm_load_ss (right + n));
        };

        const auto finish = [&handOver, left, right] (__m128 out, int m, bool secondActive)
        {
            if (secondActive)
            {
                _mm_store_ss (left + m, _mm_movehl_ps (out, out));
                _mm_store_ss (right + m, _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
            }

            for (int i = 0; i + 1 < pairLag; ++i)
                handOver[i] = handOver[i + 1];

            handOver[pairLag - 1] = out;
        };

        // A step at the edges: the first sections past the end or the second ones before the
        // start have no sample and keep their states.
        const auto edgeStep = [&] (int j)
        {
            const auto firstActive = j < length, secondActive = j >= pairLag;
            const auto n = start + j, m = n - pairLag;
            const auto keep = firstActive ? (secondActive ? _mm_setzero_ps() : keepSecond)
                                          : (secondActive ? keepFirst : keepAll);
            const auto x = _mm_movelh_ps (firstActive ? firstInput (n) : _mm_setzero_ps(), handOver[0]);
            const auto idle = start;      // any sample inside the stretch serves a lane with none
            const auto terms = termsAt (firstActive ? n : (secondActive ? m : idle), secondActive ? m : (firstActive ? n : idle));
            finish (stepSectionPair<true> (lanes, x, terms, keep, leak), m, secondActive);
        };

        auto j = 0;

        for (; j < pairLag; ++j)
            edgeStep (j);

        for (; j < length; ++j)
        {
            const auto n = start + j;
            const auto x = _mm_movelh_ps (firstInput (n), handOver[0]);
            finish (stepSectionPair<false> (lanes, x, termsAt (n, n - pairLag), _mm_setzero_ps(), leak), n - pairLag, true);
        }

        for (; j < steps; ++j)
            edgeStep (j);

        // Only the states move: the weights are as they came.
        lanesInOut.z1 = lanes.z1;
        lanesInOut.z2 = lanes.z2;
    }

   #if (defined (__GNUC__) || defined (__clang__)) && (defined (__x86_64__) || defined (__i386__))
    /** The same steps in the VEX encoding: three-operand forms with no copies between the
        operations, the same operations in the same order, so the same bits. Never FMA.
    */
    template <typename TermsAt>
    __attribute__ ((target ("avx"))) void filterSectionPairWithAvx (SectionPairLanes& lanes, float* left, float* right, int start, int end,
                                                                    float leak, TermsAt&& termsAt) noexcept
    {
        filterSectionPairSteps (lanes, left, right, start, end, leak, termsAt);
    }

   #else
    template <typename TermsAt>
    void filterSectionPairWithAvx (SectionPairLanes& lanes, float* left, float* right, int start, int end, float leak, TermsAt&& termsAt) noexcept
    {
        filterSectionPairSteps (lanes, left, right, start, end, leak, termsAt);
    }
   #endif

    /** Filters samples start..end-1 of both channels through the two sections in place.
        termsAt (n, m) gives the terms of the first sections at sample n (lanes 0, 1) and of the
        second sections at sample m (lanes 2, 3).
    */
    template <typename TermsAt>
    void filterSectionPair (SectionPairLanes& lanes, float* left, float* right, int start, int end, float leak,
                            TermsAt&& termsAt) noexcept
    {
        if (ProcessorFeatures::hasAvx)
            filterSectionPairWithAvx (lanes, left, right, start, end, leak, termsAt);
        else
            filterSectionPairSteps (lanes, left, right, start, end, leak, termsAt);
    }
   #endif
}

CleanSVF::CleanSVF() : CleanSVF (DisplayReference::ownCutoff) {}

CleanSVF::CleanSVF (DisplayReference reference)
    : tables (FilterTables::get()),
      displayReference (reference)
{
    knobs[2] = { "Spread", 0.0f, 100.0f, 0.0f, -1.0f, "%",
                 "Spread\nStereo filter spread. Higher values create a wider stereo image by offsetting the cutoff between left and right channels." };
    knobs[3] = { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
                 "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." };
    shelfKnobs[1] = { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
                      "Boost/Cut\nShelving boost or cut at the cutoff frequency." };
    shelfKnobs[2] = { "Spread", 0.0f, 100.0f, 0.0f, -1.0f, "%",
                      "Spread\nStereo filter spread for the shelving filter." };
}

//==============================================================================
void CleanSVF::rateChanged()
{
    floatSampleRate = (float) sampleRate;
    invSampleRate = 1.0f / floatSampleRate;
    maxCutoff = 0.49f * floatSampleRate;
    setFilterMode (filterMode);
    reset();
}

void CleanSVF::reset()
{
    s1.fill (0.0f);
    s2.fill (0.0f);
}

void CleanSVF::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyCascadeModeTable (mode);

    // The mode changes how the knobs are read (boost, peak quality, section count), so the whole
    // structure is rebuilt now rather than at the next control tick: the change is heard at once.
    deriveControlValues();
    updateSecondaryCoefficients();
    updateCoefficients();
}

//==============================================================================
void CleanSVF::setParameters (float newCutoff, float newResonance, float newSpread, float newSlope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    spreadKnob = newSpread;
    slopeKnob = newSlope;

    const auto structureChanged = spreadKnob != tickedSpread || slopeKnob != tickedSlope
                             || (FilterModes::isShelfMode (filterMode) && resonance != tickedResonance);

    if (controlCounter == 0 && structureChanged)
    {
        deriveControlValues();
        updateSecondaryCoefficients();
        updateCoefficients();
    }
    else
    {
        // A tick with the structure's knobs unchanged would rebuild the same structure.
        if (controlCounter == 0)
            fadeInactiveSections();

        if (resonance != appliedResonance)
            updateDamping();

        updateFrequency();
    }

    countControlCall();
}

void CleanSVF::setParametersAgain (const std::array<float, 4>& values) noexcept
{
    // The damping and the frequency terms were worked out from these knobs when they were set
    // (nothing else moves them), so away from a control tick only the count moves. A circuit
    // built on the cascade, or the render with its caches off, makes the whole call.
    if (controlCounter != 0 && isPlainCascade() && RenderCaches::areEnabled())
        countControlCall();
    else
        setParameters (values[0], values[1], values[2], values[3]);
}

void CleanSVF::countControlCall() noexcept
{
    if (++controlCounter >= controlInterval)
        controlCounter = 0;
}

void CleanSVF::deriveControlValues() noexcept
{
    tickedSpread = spreadKnob;
    tickedSlope = slopeKnob;
    tickedResonance = resonance;

    spread = spreadKnob * 0.01f;
    stages = slopeKnob * 0.0833333f;
    shelfGainDb = 0.0f;

    if (FilterModes::isShelfMode (filterMode))
    {
        shelfGainDb = resonance;

        if (filterMode == FilterModes::peak)
        {
            // Slope 12..96 dB sets the peak's quality 0.707..10; below 12 dB it stays at 0.707
            // rather than turning negative.
            peakQ = (juce::jlimit (1.0f, 8.0f, stages) - 1.0f) / 7.0f * 9.293f + 0.707f;
            stages = 1.0f;
        }
        else
        {
            // A steeper shelf uses fewer, stronger sections.
            stages = (1.0f - stages / 8.0f) * 7.0f + 1.0f;
        }
    }
}

void CleanSVF::updateSecondaryCoefficients() noexcept
{
    // The count is bounded by the cascade's length, so a slope above 96 dB reads no row past the table.
    const auto a = juce::jlimit (0.001f, (float) maxStages, stages);
    invStages = 1.0f / a;
    const auto n = (int) a;
    const auto frac = a - (float) n;
    const auto upper = juce::jmin (n + 1, maxStages);

    activeStages = frac > 0.001f ? upper : juce::jmax (n, 1);
    fadeInactiveSections();

    spreadFactor = std::exp2 ((channel * 2.0f - 1.0f) * spread * 0.5f);

    const auto gain = std::pow (10.0f, shelfGainDb * 0.05f * invStages);
    const auto d = gain - 1.0f;

    const auto lowPass = (float) mixWeights[lowPassWeight], bandPass = (float) mixWeights[bandPassWeight];
    const auto highPass = (float) mixWeights[highPassWeight], lowShelf = (float) mixWeights[lowShelfWeight];
    const auto peak = (float) mixWeights[peakWeight], highShelf = (float) mixWeights[highShelfWeight];

    for (int i = 0; i < maxStages; ++i)
    {
        const auto k = (size_t) i;
        stageGain[k] = gain;
        stageAmount[k] = juce::jlimit (0.0f, 1.0f, a - (float) i);
        stageQ[k] = i < n ? (1.0f - frac) * tables.butterworthQ (n, i) + frac * tables.butterworthQ (upper, i)
                          : tables.butterworthQ (upper, i);
        stageLowWeight[k] = d * lowShelf + lowPass;
        stageBandWeight[k] = d * peak + bandPass;
        stageHighWeight[k] = d * highShelf + highPass;
    }
}

void CleanSVF::fadeInactiveSections() noexcept
{
    // Sections beyond the count fade out over a few ticks, so they start near rest if re-enabled.
    for (size_t i = (size_t) activeStages; i < (size_t) maxStages; ++i)
    {
        s1[i] *= 0.5f;
        s2[i] *= 0.5f;
    }
}

void CleanSVF::restartControlCounter() noexcept
{
    controlCounter = 0;
    tickedSlope = -1.0f;     // the next call rebuilds the structure whatever the knobs
}

void CleanSVF::updateCoefficients() noexcept
{
    updateDamping();

    // All sections, so that sections switched on at the next tick start from valid coefficients.
    const auto g = warpedFrequency (cutoff * spreadFactor, floatSampleRate, maxCutoff);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        stageCoefG[i] = g;
        stageK[i] = 2.0f * stageDamping[i] + g;
        stageNorm[i] = 1.0f / (stageK[i] * g + 1.0f);
    }

    termsWorkedOutFrom = frequencyInputs();
    termsKept = true;
}

CleanSVF::FrequencyInputs CleanSVF::frequencyInputs() const noexcept
{
    return { cutoff, spreadFactor, floatSampleRate, maxCutoff, activeStages, dampingCount };
}

void CleanSVF::updateDamping() noexcept
{
    appliedResonance = resonance;
    ++dampingCount;

    const auto shelf = FilterModes::isShelfMode (filterMode);
    const auto r = shelf ? 1.0f
                         : std::pow (10.0f, ((resonance * 0.1f * 27.0f - 3.0f) / 20.0f + 0.150515f) * invStages);
    const auto boostedPeakQ = peakQ * std::pow (10.0f, shelfGainDb / 40.0f);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto q = filterMode == FilterModes::peak ? boostedPeakQ : r * stageQ[i];
        const auto damping = juce::jmax (0.5f / q, 0.01f);
        stageDamping[i] = damping;
        stageScaledBandWeight[i] = 2.0f * damping * stageBandWeight[i];
    }
}

void CleanSVF::updateFrequency() noexcept
{
    // Knobs set again at the values the terms came from (a voice's filter at rest, every block)
    // keep them (with the render caches off they are worked out again).
    const auto inputs = frequencyInputs();

    if (termsKept && inputs == termsWorkedOutFrom && RenderCaches::areEnabled())
        return;

    const auto g = warpedFrequency (cutoff * spreadFactor, floatSampleRate, maxCutoff);

    for (size_t i = 0; i < (size_t) activeStages; ++i)
    {
        stageCoefG[i] = g;
        stageK[i] = 2.0f * stageDamping[i] + g;
        stageNorm[i] = 1.0f / (stageK[i] * g + 1.0f);
    }

    termsWorkedOutFrom = inputs;
    termsKept = true;
}

float CleanSVF::warpedFrequency (float frequency, float rate, float limit) const noexcept
{
    return FilterMath::warp (juce::jlimit (20.0f, limit, frequency) / rate);
}

//==============================================================================
inline float CleanSVF::stepSection (float& z1, float& z2, float x, float g, float k, float norm, float flag,
                                    const SectionMix& mix) noexcept
{
    const auto hp = (x - z2 - k * z1) * norm;
    const auto bp = hp * g + z1;
    z1 = 2.0f * bp - z1;
    const auto lp = bp * g + z2;
    z2 = (2.0f * lp - z2) * stateLeak;

    const auto y = mix.low * lp + flag * x + mix.band * bp + mix.high * hp;
    return x + (y - x) * mix.amount;
}

inline CleanSVF::SectionMix CleanSVF::sectionMix (size_t i) const noexcept
{
    return { stageLowWeight[i], stageScaledBandWeight[i], stageHighWeight[i], stageAmount[i] };
}

inline float CleanSVF::processSection (size_t i, float x, float flag) noexcept
{
    return stepSection (s1[i], s2[i], x, stageCoefG[i], stageK[i], stageNorm[i], flag, sectionMix (i));
}

float CleanSVF::processSample (float x) noexcept
{
    const auto flag = (float) mixWeights[directWeight];

    for (size_t i = 0; i < (size_t) activeStages; ++i)
        x = processSection (i, x, flag);

    return x;
}

void CleanSVF::processBlock (float* samples, int numSamples) noexcept
{
    // Section by section over the whole run: each section's coefficients and state stay in
    // registers, and every sample sees the same arithmetic as processSample.
    const auto flag = (float) mixWeights[directWeight];

    for (size_t i = 0; i < (size_t) activeStages; ++i)
    {
        const auto g = stageCoefG[i], k = stageK[i], norm = stageNorm[i];
        const auto mix = sectionMix (i);
        auto z1 = s1[i], z2 = s2[i];

        for (int n = 0; n < numSamples; ++n)
            samples[n] = stepSection (z1, z2, samples[n], g, k, norm, flag, mix);

        s1[i] = z1;
        s2[i] = z2;
    }
}

bool CleanSVF::isPlainCascade() noexcept
{
    // The type does not change: asked once, not at every block.
    if (cascadeKind == CascadeKind::notAskedYet)
        cascadeKind = isPlainCascadeType (*this) ? CascadeKind::plain : CascadeKind::derived;

    return cascadeKind == CascadeKind::plain;
}

// Asked at every held block: inlined into its callers.
[[gnu::always_inline]] inline CleanSVF* CleanSVF::plainTwin (FilterTopology* rightCircuit) noexcept
{
    // The other channel's instance is of this circuit's type, which a pointer comparison of the
    // type names confirms; only another type needs the full test.
    if (rightCircuit == nullptr || ! isPlainCascade())
        return nullptr;

    if (typeid (*rightCircuit) != typeid (*this) && ! isPlainCascadeType (*rightCircuit))
        return nullptr;

    return static_cast<CleanSVF*> (rightCircuit);
}

void CleanSVF::setPairParametersAgain (FilterTopology& rightCircuit, const std::array<float, 4>& values) noexcept
{
    // Twins of the plain cascade away from their control ticks only count the call, as each one's
    // setParametersAgain would; otherwise each makes its own call.
    if (auto* twin = plainTwin (&rightCircuit);
        twin != nullptr && controlCounter != 0 && twin->controlCounter != 0 && RenderCaches::areEnabled())
    {
        countControlCall();
        twin->countControlCall();
        return;
    }

    setParametersAgain (values);
    rightCircuit.setParametersAgain (values);
}

void CleanSVF::processStereoBlock (FilterTopology* rightCircuit, float* left, float* rightSamples, int numSamples) noexcept
{
    auto* twin = rightSamples != nullptr ? plainTwin (rightCircuit) : nullptr;

    if (twin == nullptr || twin->activeStages != activeStages)
    {
        FilterTopology::processStereoBlock (rightCircuit, left, rightSamples, numSamples);
        return;
    }

    filterStereoBlock (twin, left, rightSamples, numSamples);
}

void CleanSVF::filterStereoBlock (CleanSVF* twin, float* left, float* rightSamples, int numSamples) noexcept
{
    // Both channels section by section in one loop: two independent recursions interleave, and
    // each channel sees the arithmetic of processBlock.
    const auto flagL = (float) mixWeights[directWeight];
    const auto flagR = (float) twin->mixWeights[directWeight];

   #if MORVEL_CLEAN_SVF_SSE2
    if (activeStages == 2)
    {
        // The four section instances in the lanes of one register, with the arithmetic of the
        // loop below; each lane's values are its section's first two of either channel.
        SectionPairLanes lanes { firstPairLanes (s1.data(), twin->s1.data()), firstPairLanes (s2.data(), twin->s2.data()),
                                 firstPairLanes (stageLowWeight.data(), twin->stageLowWeight.data()),
                                 firstPairLanes (stageScaledBandWeight.data(), twin->stageScaledBandWeight.data()),
                                 firstPairLanes (stageHighWeight.data(), twin->stageHighWeight.data()),
                                 firstPairLanes (stageAmount.data(), twin->stageAmount.data()),
                                 laneValues (flagL, flagR, flagL, flagR) };
        const SectionPairTerms terms { firstPairLanes (stageCoefG.data(), twin->stageCoefG.data()),
                                       firstPairLanes (stageK.data(), twin->stageK.data()),
                                       firstPairLanes (stageNorm.data(), twin->stageNorm.data()) };

        filterSectionPair (lanes, left, rightSamples, 0, numSamples, stateLeak, [terms] (int, int) { return terms; });

        storeFirstPairLanes (lanes.z1, s1.data(), twin->s1.data());
        storeFirstPairLanes (lanes.z2, s2.data(), twin->s2.data());
        return;
    }
   #endif

    for (size_t i = 0; i < (size_t) activeStages; ++i)
    {
        const auto gL = stageCoefG[i], kL = stageK[i], normL = stageNorm[i];
        const auto gR = twin->stageCoefG[i], kR = twin->stageK[i], normR = twin->stageNorm[i];
        const auto mixL = sectionMix (i), mixR = twin->sectionMix (i);
        auto z1L = s1[i], z2L = s2[i];
        auto z1R = twin->s1[i], z2R = twin->s2[i];

        for (int n = 0; n < numSamples; ++n)
        {
            left[n] = stepSection (z1L, z2L, left[n], gL, kL, normL, flagL, mixL);
            rightSamples[n] = stepSection (z1R, z2R, rightSamples[n], gR, kR, normR, flagR, mixR);
        }

        s1[i] = z1L;
        s2[i] = z2L;
        twin->s1[i] = z1R;
        twin->s2[i] = z2R;
    }
}

//==============================================================================
void CleanSVF::processStereoRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                 int numSamples, const KnobRun& run) noexcept
{
    const auto stereo = rightCircuit != nullptr && rightSamples != nullptr;

    if (! isPlainCascade() || (stereo && plainTwin (rightCircuit) == nullptr))
    {
        FilterTopology::processStereoRun (rightCircuit, left, rightSamples, numSamples, run);
        return;
    }

    // A run whose knobs are set at its first sample at most (a voice's knobs held over its block)
    // filters as a steady block once they are set: every sample's terms would be the first's.
    // With the render caches off the run path filters it.
    if (run.setAt != nullptr && numSamples > 0 && setOnlyAtStart (run.setAt, numSamples) && RenderCaches::areEnabled())
    {
        processStereoHeldRun (rightCircuit, left, rightSamples, numSamples,
                              { run.values[0][0], run.values[1][0], run.values[2][0], run.values[3][0] }, run.setAt[0] != 0);
        return;
    }

    if (stereo)
        processRun<true> (static_cast<CleanSVF*> (rightCircuit), left, rightSamples, numSamples, run);
    else
        processRun<false> (nullptr, left, nullptr, numSamples, run);
}

void CleanSVF::processStereoHeldRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                     int numSamples, const std::array<float, 4>& heldKnobs, bool setAtStart) noexcept
{
    const auto stereo = rightCircuit != nullptr && rightSamples != nullptr;
    auto* twin = stereo ? plainTwin (rightCircuit) : nullptr;

    // A twin is found only for the plain cascade.
    if (stereo ? twin == nullptr : ! isPlainCascade())
    {
        FilterTopology::processStereoHeldRun (rightCircuit, left, rightSamples, numSamples, heldKnobs, setAtStart);
        return;
    }

    // Every sample's terms would be the first's: a steady block once the knobs are set.
    if (setAtStart && numSamples > 0)
        setKnobsAtRunStart (twin, heldKnobs);

    // The twin is known: the block's own look for it is not needed again.
    if (stereo && twin->activeStages == activeStages)
        filterStereoBlock (twin, left, rightSamples, numSamples);
    else if (stereo)
        FilterTopology::processStereoBlock (twin, left, rightSamples, numSamples);
    else
        processBlock (left, numSamples);
}

bool CleanSVF::setOnlyAtStart (const juce::uint8* setAt, int numSamples) noexcept
{
    juce::uint8 later = 0;

    for (int i = 1; i < numSamples; ++i)
        later |= setAt[i];

    return later == 0;
}

void CleanSVF::setKnobsAtRunStart (CleanSVF* twin, const std::array<float, 4>& heldKnobs) noexcept
{
    // What processRun does at a run's first sample: the frequency terms worked out (here at once,
    // there at the run's end), or the knobs set whole.
    const auto c = heldKnobs[0], r = heldKnobs[1], d = heldKnobs[2], s = heldKnobs[3];

    if (onlyFrequencyChanges (r, d, s) && (twin == nullptr || twin->onlyFrequencyChanges (r, d, s)))
    {
        storeKnobsAndCount (c, r, d, s);
        updateFrequency();

        if (twin != nullptr)
        {
            twin->storeKnobsAndCount (c, r, d, s);
            twin->updateFrequency();
        }
    }
    else
    {
        CleanSVF::setParameters (c, r, d, s);

        if (twin != nullptr)
            twin->CleanSVF::setParameters (c, r, d, s);
    }
}

bool CleanSVF::sharesCoefficientsWith (const CleanSVF& other) const noexcept
{
    return spreadFactor == other.spreadFactor && activeStages == other.activeStages
        && floatSampleRate == other.floatSampleRate && maxCutoff == other.maxCutoff
        && stageDamping == other.stageDamping;
}

bool CleanSVF::onlyFrequencyChanges (float newResonance, float newSpread, float newSlope) const noexcept
{
    // With the resonance as applied, setParameters only stores the knobs and recomputes the
    // frequency terms, away from a control tick and also at a tick that finds the structure's
    // knobs unchanged (which then only fades the sections beyond the count).
    if (newResonance != appliedResonance)
        return false;

    return controlCounter != 0
        || (newSpread == tickedSpread && newSlope == tickedSlope
            && ! (FilterModes::isShelfMode (filterMode) && newResonance != tickedResonance));
}

void CleanSVF::storeKnobsAndCount (float newCutoff, float newResonance, float newSpread, float newSlope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    spreadKnob = newSpread;
    slopeKnob = newSlope;

    if (controlCounter == 0)
        fadeInactiveSections();     // sections the run does not filter

    if (++controlCounter >= controlInterval)
        controlCounter = 0;
}

template <bool stereo>
void CleanSVF::processRun (CleanSVF* twin, float* left, float* right, int numSamples, const KnobRun& run) noexcept
{
    // The knobs are replayed sample by sample as setParameters would apply them, but where only
    // the cutoff moves, each sample's frequency term is recorded instead of written into the
    // sections; the sections then filter each stretch of steady structure stage by stage, with
    // their states in registers and both channels in one loop.
    float gains[2][runLength];
    auto shared = stereo && sharesCoefficientsWith (*twin);
    auto pending = false;

    for (int base = 0; base < numSamples; base += runLength)
    {
        const auto length = juce::jmin (runLength, numSamples - base);
        auto gLeft = stageCoefG[0];
        auto gRight = stereo ? twin->stageCoefG[0] : 0.0f;
        auto segmentStart = 0;

        for (int j = 0; j < length; ++j)
        {
            const auto i = base + j;

            if (run.setAt[i] != 0)
            {
                const auto c = run.values[0][i], r = run.values[1][i], d = run.values[2][i], s = run.values[3][i];

                if (onlyFrequencyChanges (r, d, s) && (! stereo || twin->onlyFrequencyChanges (r, d, s)))
                {
                    storeKnobsAndCount (c, r, d, s);
                    gLeft = warpedFrequency (cutoff * spreadFactor, floatSampleRate, maxCutoff);

                    if constexpr (stereo)
                    {
                        twin->storeKnobsAndCount (c, r, d, s);
                        gRight = shared ? gLeft : twin->warpedFrequency (twin->cutoff * twin->spreadFactor, twin->floatSampleRate, twin->maxCutoff);
                    }

                    pending = true;
                }
                else
                {
                    filterSegment<stereo> (twin, left + base, right + base, gains, segmentStart, j, shared);
                    segmentStart = j;

                    if (pending)
                    {
                        updateFrequency();

                        if constexpr (stereo)
                            twin->updateFrequency();

                        pending = false;
                    }

                    CleanSVF::setParameters (c, r, d, s);
                    gLeft = stageCoefG[0];

                    if constexpr (stereo)
                    {
                        twin->CleanSVF::setParameters (c, r, d, s);
                        gRight = twin->stageCoefG[0];
                        shared = sharesCoefficientsWith (*twin);
                    }
                }
            }

            gains[0][j] = gLeft;
            gains[1][j] = gRight;
        }

        filterSegment<stereo> (twin, left + base, right + base, gains, segmentStart, length, shared);

        if (pending)
        {
            updateFrequency();

            if constexpr (stereo)
                twin->updateFrequency();

            pending = false;
        }
    }
}

template <bool stereo>
void CleanSVF::filterSegment (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                              int start, int end, bool shared) noexcept
{
    if (end <= start)
        return;

    if (stereo && activeStages != twin->activeStages)
    {
        filterSegment<false> (nullptr, left, nullptr, gains, start, end, false);
        float twinGains[2][runLength];
        std::copy (gains[1] + start, gains[1] + end, twinGains[0] + start);
        twin->filterSegment<false> (nullptr, right, nullptr, twinGains, start, end, false);
        return;
    }

    // Up to four sections run sample by sample with all their states in registers; longer
    // cascades run section by section over the stretch, which keeps them there too.
    switch (activeStages)
    {
        case 1:  filterSections<1, stereo> (twin, left, right, gains, start, end, shared, 0); break;
        case 2:  filterSections<2, stereo> (twin, left, right, gains, start, end, shared, 0); break;
        case 3:  filterSections<3, stereo> (twin, left, right, gains, start, end, shared, 0); break;
        case 4:  filterSections<4, stereo> (twin, left, right, gains, start, end, shared, 0); break;
        default:
            for (int st = 0; st < activeStages; ++st)
                filterSections<1, stereo> (twin, left, right, gains, start, end, shared, st);
            break;
    }
}

template <int numStages, bool stereo>
void CleanSVF::filterSections (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                               int start, int end, bool shared, int firstStage) noexcept
{
    // Sample by sample through numStages sections from firstStage, whose states stay in locals:
    // the next sample's first section overlaps this sample's later ones, and the channels overlap.
    struct Section
    {
        float z1, z2;
        SectionMix mix;
        float k[runLength], norm[runLength];
    };

    // The sections' coefficient terms for the stretch have no recursion, so they vectorise.
    const auto prepareSections = [start, end, firstStage] (CleanSVF& f, Section (&sections)[numStages], const float* g, bool withTerms)
    {
        for (int st = 0; st < numStages; ++st)
        {
            auto& section = sections[st];
            const auto index = (size_t) (firstStage + st);
            const auto damping = f.stageDamping[index];

            if (withTerms)
            {
                for (int n = start; n < end; ++n)
                {
                    section.k[n] = 2.0f * damping + g[n];
                    section.norm[n] = 1.0f / (section.k[n] * g[n] + 1.0f);
                }
            }

            section.z1 = f.s1[index];
            section.z2 = f.s2[index];
            section.mix = f.sectionMix (index);
        }
    };

    const auto storeStates = [firstStage] (CleanSVF& f, const Section (&sections)[numStages])
    {
        for (int st = 0; st < numStages; ++st)
        {
            f.s1[(size_t) (firstStage + st)] = sections[st].z1;
            f.s2[(size_t) (firstStage + st)] = sections[st].z2;
        }
    };

   #if MORVEL_CLEAN_SVF_SSE2
    if constexpr (numStages == 2 && stereo)
    {
        filterSectionPairRun (twin, left, right, gains, start, end, shared, firstStage);
        return;
    }
   #endif

    Section leftSections[numStages], rightSections[numStages];
    prepareSections (*this, leftSections, gains[0], true);

    if constexpr (stereo)
        prepareSections (*twin, rightSections, gains[1], ! shared);     // shared: the left terms serve both

    const auto flagLeft = (float) mixWeights[directWeight];
    const auto flagRight = stereo ? (float) twin->mixWeights[directWeight] : 0.0f;

    for (int n = start; n < end; ++n)
    {
        auto x = left[n];
        const auto gLeft = gains[0][n];

        for (auto& sc : leftSections)
            x = stepSection (sc.z1, sc.z2, x, gLeft, sc.k[n], sc.norm[n], flagLeft, sc.mix);

        left[n] = x;

        if constexpr (stereo)
        {
            auto y = right[n];
            const auto gRight = gains[1][n];

            for (int st = 0; st < numStages; ++st)
            {
                auto& sc = rightSections[st];
                const auto& terms = shared ? leftSections[st] : sc;
                y = stepSection (sc.z1, sc.z2, y, gRight, terms.k[n], terms.norm[n], flagRight, sc.mix);
            }

            right[n] = y;
        }
    }

    storeStates (*this, leftSections);

    if constexpr (stereo)
        storeStates (*twin, rightSections);
}

#if MORVEL_CLEAN_SVF_SSE2
void CleanSVF::filterSectionPairRun (CleanSVF* twin, float* left, float* right, const float (&gains)[2][runLength],
                                     int start, int end, bool shared, int firstStage) noexcept
{
    // The four section instances in the lanes of one register, each step working out its lanes'
    // terms from their gains as filterSections does for its stretch (k = 2 damping + g, norm =
    // 1 / (k g + 1)): the same samples and states. Shared terms are the left sections': the
    // right lanes' k and norm then come from the left gains and dampings, while each lane's own
    // gain drives its step.
    const auto first = (size_t) firstStage, second = first + 1;
    const auto& termSource = shared ? *this : *twin;
    const auto twoDamping = laneValues (2.0f * stageDamping[first], 2.0f * termSource.stageDamping[first],
                                        2.0f * stageDamping[second], 2.0f * termSource.stageDamping[second]);
    const auto one = _mm_set1_ps (1.0f);

    // Both channels' gains side by side, so a step's four come in two loads.
    alignas (16) float pairedGains[2 * runLength];

    for (int n = start; n < end; ++n)
    {
        pairedGains[2 * n] = gains[0][n];
        pairedGains[2 * n + 1] = gains[1][n];
    }

    float z1[4] { s1[first], twin->s1[first], s1[second], twin->s1[second] };
    float z2[4] { s2[first], twin->s2[first], s2[second], twin->s2[second] };
    auto lanes = packSectionPair (sectionMix (first), twin->sectionMix (first), sectionMix (second), twin->sectionMix (second),
                                  z1, z2, (float) mixWeights[directWeight], (float) twin->mixWeights[directWeight]);

    const auto run = [&] (auto sharedTerms)
    {
        filterSectionPair (lanes, left, right, start, end, stateLeak, [&] (int n, int m)
        {
            const auto g = _mm_loadh_pi (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pairedGains + 2 * n))),
                                         reinterpret_cast<const __m64*> (pairedGains + 2 * m));
            const auto termGain = decltype (sharedTerms)::value ? _mm_shuffle_ps (g, g, _MM_SHUFFLE (2, 2, 0, 0)) : g;
            const auto k = _mm_add_ps (twoDamping, termGain);
            return SectionPairTerms { g, k, _mm_div_ps (one, _mm_add_ps (_mm_mul_ps (k, termGain), one)) };
        });
    };

    if (shared)
        run (std::true_type {});
    else
        run (std::false_type {});

    unpackSectionPair (lanes, z1, z2);
    s1[first] = z1[0]; twin->s1[first] = z1[1]; s1[second] = z1[2]; twin->s1[second] = z1[3];
    s2[first] = z2[0]; twin->s2[first] = z2[1]; s2[second] = z2[2]; twin->s2[second] = z2[3];
}
#endif

//==============================================================================
float CleanSVF::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto t = [rate] (float f, float limit) { return (double) FilterMath::warp (juce::jlimit (20.0f, limit, f) / rate); };

    const auto tf = t (frequency, 0.499f * rate);
    const auto knobReference = t (cutoff, 0.49f * rate);
    const auto flag = mixWeights[directWeight];

    double product = 1.0;

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto p = (double) stageAmount[i];

        if (p < 0.001)
            continue;

        const auto reference = displayReference == DisplayReference::ownCutoff ? (double) stageCoefG[i] : knobReference;
        const auto h = tf / reference;
        const auto r = 2.0 * (double) stageDamping[i];
        const std::complex<double> denominator (1.0 - h * h, r * h);

        if (std::abs (denominator) < 1e-10)
            return (float) product;

        // The section's output as the audio path mixes it: low-pass 1/D, band-pass jh/D (scaled
        // by 2R like the audio), high-pass -h^2/D, plus the direct input; a partial section
        // blends its input back in.
        const std::complex<double> numerator ((double) stageLowWeight[i] - (double) stageHighWeight[i] * h * h,
                                              (double) stageScaledBandWeight[i] * h);
        const auto section = flag + numerator / denominator;
        product *= std::abs (1.0 + p * (section - 1.0));
    }

    return (float) product;
}

float CleanSVF::getEffectiveStageQ (int section) const noexcept
{
    return 0.5f / stageDamping[(size_t) juce::jlimit (0, maxStages - 1, section)];
}

float CleanSVF::getEffectiveCutoff() const noexcept
{
    return juce::jlimit (20.0f, maxCutoff, cutoff * spreadFactor);
}
