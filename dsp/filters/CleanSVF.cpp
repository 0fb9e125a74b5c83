#include "dsp/filters/CleanSVF.h"

#include "dsp/filters/FilterMath.h"
#include "dsp/filters/LinearSVF.h"

#include <complex>
#include <typeinfo>

namespace
{
    /** The cascade itself, not a circuit built on it that may replace its per-sample operations. */
    bool isPlainCascade (const FilterTopology& f) noexcept
    {
        return typeid (f) == typeid (CleanSVF) || typeid (f) == typeid (LinearSVF);
    }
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
void CleanSVF::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0);

    if (spec.sampleRate > 0.0)
    {
        sampleRate = (float) spec.sampleRate;
        invSampleRate = 1.0f / sampleRate;
        maxCutoff = 0.49f * sampleRate;
    }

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

    const auto structureMoved = spreadKnob != tickedSpread || slopeKnob != tickedSlope
                             || (FilterModes::isShelfMode (filterMode) && resonance != tickedResonance);

    if (controlCounter == 0 && structureMoved)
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
    const auto g = warpedFrequency (cutoff * spreadFactor, sampleRate, maxCutoff);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        stageCoefG[i] = g;
        stageK[i] = 2.0f * stageDamping[i] + g;
        stageNorm[i] = 1.0f / (stageK[i] * g + 1.0f);
    }
}

void CleanSVF::updateDamping() noexcept
{
    appliedResonance = resonance;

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
    const auto g = warpedFrequency (cutoff * spreadFactor, sampleRate, maxCutoff);

    for (size_t i = 0; i < (size_t) activeStages; ++i)
    {
        stageCoefG[i] = g;
        stageK[i] = 2.0f * stageDamping[i] + g;
        stageNorm[i] = 1.0f / (stageK[i] * g + 1.0f);
    }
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

void CleanSVF::processStereoBlock (FilterTopology* rightCircuit, float* left, float* rightSamples, int numSamples) noexcept
{
    auto* twin = rightSamples != nullptr && rightCircuit != nullptr && isPlainCascade (*this) && isPlainCascade (*rightCircuit)
                   ? static_cast<CleanSVF*> (rightCircuit) : nullptr;

    if (twin == nullptr || twin->activeStages != activeStages)
    {
        FilterTopology::processStereoBlock (rightCircuit, left, rightSamples, numSamples);
        return;
    }

    // Both channels section by section in one loop: two independent recursions interleave, and
    // each channel sees the arithmetic of processBlock.
    const auto flagL = (float) mixWeights[directWeight];
    const auto flagR = (float) twin->mixWeights[directWeight];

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

    if (! isPlainCascade (*this) || (stereo && ! isPlainCascade (*rightCircuit)))
    {
        FilterTopology::processStereoRun (rightCircuit, left, rightSamples, numSamples, run);
        return;
    }

    if (stereo)
        processRun<true> (static_cast<CleanSVF*> (rightCircuit), left, rightSamples, numSamples, run);
    else
        processRun<false> (nullptr, left, nullptr, numSamples, run);
}

bool CleanSVF::sharesCoefficientsWith (const CleanSVF& other) const noexcept
{
    return spreadFactor == other.spreadFactor && activeStages == other.activeStages
        && sampleRate == other.sampleRate && maxCutoff == other.maxCutoff
        && stageDamping == other.stageDamping;
}

bool CleanSVF::onlyFrequencyMoves (float newResonance) const noexcept
{
    // Away from a control tick and with the resonance as applied, setParameters only stores the
    // knobs and recomputes the frequency terms.
    return controlCounter != 0 && newResonance == appliedResonance;
}

void CleanSVF::storeKnobsAndCount (float newCutoff, float newResonance, float newSpread, float newSlope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    spreadKnob = newSpread;
    slopeKnob = newSlope;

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

                if (onlyFrequencyMoves (r) && (! stereo || twin->onlyFrequencyMoves (r)))
                {
                    storeKnobsAndCount (c, r, d, s);
                    gLeft = warpedFrequency (cutoff * spreadFactor, sampleRate, maxCutoff);

                    if constexpr (stereo)
                    {
                        twin->storeKnobsAndCount (c, r, d, s);
                        gRight = shared ? gLeft : twin->warpedFrequency (twin->cutoff * twin->spreadFactor, twin->sampleRate, twin->maxCutoff);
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
