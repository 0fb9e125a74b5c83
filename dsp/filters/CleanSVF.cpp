#include "dsp/filters/CleanSVF.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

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
float CleanSVF::processSample (float x) noexcept
{
    const auto flag = (float) mixWeights[directWeight];

    for (size_t i = 0; i < (size_t) activeStages; ++i)
    {
        const auto g = stageCoefG[i];
        const auto hp = (x - s2[i] - stageK[i] * s1[i]) * stageNorm[i];
        const auto bp = hp * g + s1[i];
        s1[i] = 2.0f * bp - s1[i];
        const auto lp = bp * g + s2[i];
        s2[i] = (2.0f * lp - s2[i]) * stateLeak;

        const auto y = stageLowWeight[i] * lp + flag * x + stageScaledBandWeight[i] * bp + stageHighWeight[i] * hp;
        x = x + (y - x) * stageAmount[i];
    }

    return x;
}

void CleanSVF::processBlock (float* samples, int numSamples) noexcept
{
    // Section by section over the whole run: each section's coefficients and state stay in
    // registers, and every sample sees the same arithmetic as processSample.
    const auto flag = (float) mixWeights[directWeight];

    for (size_t i = 0; i < (size_t) activeStages; ++i)
        FilterMath::runSection ({ stageCoefG[i], stageK[i], stageNorm[i], stageAmount[i],
                                  stageLowWeight[i], flag, stageScaledBandWeight[i], stageHighWeight[i] },
                                samples, numSamples, s1[i], s2[i], stateLeak);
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
