#include "dsp/filters/SaturatedSVF.h"

#include "dsp/filters/FastTanh.h"
#include "dsp/filters/FilterMath.h"

SaturatedSVF::SaturatedSVF() : SaturatedSVF (juce::Random().nextInt64()) {}

SaturatedSVF::SaturatedSVF (juce::int64 toleranceSeed)
    : tables (FilterTables::get())
{
    knobs[2] = { "Drive", 0.0f, 100.0f, 25.0f, 50.0f, "%",
                 "Drive\nAdds analog-style saturation with randomized component tolerances for a rich, organic character." };
    shelfKnobs[2] = { "Drive", 0.0f, 100.0f, 25.0f, -1.0f, "%",
                      "Drive\nAdds analog-style saturation to the shelving filter." };
    knobs[3] = CascadeLayout::slopeKnob();
    shelfKnobs[1] = CascadeLayout::boostKnob();

    drawTolerances (toleranceSeed);
    setFilterMode (filterMode);
}

void SaturatedSVF::drawTolerances (juce::int64 seed) noexcept
{
    juce::Random random (seed);

    for (auto& t : tolerance)
        t = 1.0f + (2.0f * random.nextFloat() - 1.0f) * 0.015f;
}

//==============================================================================
void SaturatedSVF::rateChanged()
{
    setFilterMode (filterMode);     // rebuilds the structure and coefficients at the new rate
    reset();
}

void SaturatedSVF::reset()
{
    s1.fill (0.0);
    s2.fill (0.0);
}

void SaturatedSVF::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyStandardModeTable (mode);      // 9, 10 and 11 run as low-pass

    // The mode changes how the knobs are read (boost, peak quality, section count): the
    // structure is rebuilt now, so the change is heard at once even with steady knobs.
    updateSecondaryCoefficients();
    updateCoefficients();
}

void SaturatedSVF::restartControlCounter() noexcept
{
    controlCounter = 0;
}

//==============================================================================
void SaturatedSVF::setParameters (float newCutoff, float newResonance, float drive, float slope) noexcept
{
    cutoff = newCutoff;
    resonance = newResonance;
    slopeKnob = slope;

    const auto newDriveGain = juce::jlimit (1.0, 20.0, (double) drive * 0.1 + 1.0);

    if (newDriveGain != driveGain)
    {
        driveGain = newDriveGain;
        invDrive = 1.0 / driveGain;
    }

    if (controlCounter == 0)
        updateSecondaryCoefficients();

    updateCoefficients();

    if (++controlCounter >= controlInterval)
        controlCounter = 0;
}

void SaturatedSVF::updateSecondaryCoefficients() noexcept
{
    layout.readKnobs (slopeKnob, resonance, filterMode);
    layout.build (tables);
    boostedPeakQ = layout.boostedPeakQ();

    // Sections beyond the count fade out over a few ticks, so they start near rest if re-enabled.
    for (auto i = (size_t) layout.activeStages; i < (size_t) maxStages; ++i)
    {
        s1[i] *= 0.5;
        s2[i] *= 0.5;
    }

    // The resonance knob maps to -3..27 dB, a quality of 0.1..20 whose n-th root each of the n
    // sections takes.
    const auto q = (std::pow (10.0f, (resonance * 0.1f * 30.0f - 3.0f) * 0.05f) - 0.1f) * 0.05025f;
    const auto column = q < 0.0f ? 0 : juce::jlimit (0, FilterTables::qRootColumns - 1, (int) (juce::jmin (q, 1.0f) * 255.0f + 0.5f));
    const auto root = tables.qRoot (juce::jlimit (0, maxStages - 1, layout.wholeStages - 1), column);
    const auto shelf = FilterModes::isShelfMode (filterMode);
    const auto gain = layout.sectionGain();

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        stageQ[i] = shelf ? layout.butterworthQ[i] : layout.butterworthQ[i] * root;
        stageAux[i] = gain;
    }

    updateSectionWeights();
}

void SaturatedSVF::updateSectionWeights() noexcept
{
    const auto boost = (double) stageAux[0] - 1.0;

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        lowWeight[i] = boost * mixWeights[lowShelfWeight] + mixWeights[lowPassWeight];
        bandWeight[i] = boost * mixWeights[peakWeight] + mixWeights[bandPassWeight];
        highWeight[i] = boost * mixWeights[highShelfWeight] + mixWeights[highPassWeight];
        scaledBandWeight[i] = 2.0 * (double) stageR[i] * bandWeight[i];
    }
}

void SaturatedSVF::updateCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;

    const auto rate = (float) sampleRate;
    const auto g = FilterMath::warp (juce::jlimit (20.0f, 0.49f * rate, cutoff) / rate);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto q = filterMode == FilterModes::peak ? boostedPeakQ : stageQ[i];
        stageG[i] = g * tolerance[i];
        stageR[i] = juce::jmax (0.5f / q, 0.01f);
        stageK[i] = 2.0 * (double) stageR[i] + (double) stageG[i];
        stageGOverDrive[i] = (double) stageG[i] * invDrive;
        stageKG[i] = stageK[i] * (double) stageG[i];
        stageLinearNorm[i] = 1.0 / (1.0 + stageKG[i]);
        scaledBandWeight[i] = 2.0 * (double) stageR[i] * bandWeight[i];
    }
}

float SaturatedSVF::getStageQ (int section) const noexcept
{
    return 0.5f / stageR[(size_t) juce::jlimit (0, maxStages - 1, section)];
}

//==============================================================================
double SaturatedSVF::processSection (size_t i, double v) noexcept
{
    const auto d = driveGain;
    const auto k = stageK[i];
    const auto z1 = s1[i], z2 = s2[i];
    const auto drivenInput = v - z2;

    // bp = s1 + (G / d) tanh (d (v - s2 - k bp)): saturated at once when the drive is deep,
    // otherwise at most four bounded Newton steps from the solution with the tanh taken as
    // linear (exact for small signals, so most samples converge in one or two steps).
    auto bp = z1;
    const auto start = d * (drivenInput - k * z1);

    if (std::abs (start) > 6.0)
    {
        bp = z1 + (start > 0.0 ? stageGOverDrive[i] : -stageGOverDrive[i]);
    }
    else
    {
        const auto g = (double) stageG[i];
        const auto estimate = (z1 + g * drivenInput) * stageLinearNorm[i];
        bp = estimate;

        for (int step = 0; step < 4; ++step)
        {
            // With tanh = p / q (q > 0): f = F / q and the slope -1 - kG max (1 - tanh^2, 0.001)
            // = -S / q^2, so the step f / slope is -F q / S: one divide. S >= q^2, never near 0.
            const auto [p, q] = FilterMath::fastTanhFraction (d * (drivenInput - k * bp));
            const auto qq = q * q;
            const auto f = stageGOverDrive[i] * p + (z1 - bp) * q;
            const auto slope = qq + stageKG[i] * juce::jmax (qq - p * p, 0.001 * qq);
            const auto change = juce::jlimit (-0.5, 0.5, -f * q / slope);
            bp -= change;

            if (std::abs (change) < convergedStep)
                break;
        }

        if (! std::isfinite (bp))
            bp = z1;
    }

    const auto g = (double) stageG[i];
    const auto lp = bp * g + z2;
    const auto hp = drivenInput - k * bp;

    // States are soft-limited near +-3.
    s1[i] = 3.0 * (double) FilterMath::softClip ((float) ((2.0 * bp - z1) / 3.0)) * stateLeak;
    s2[i] = 3.0 * (double) FilterMath::softClip ((float) ((2.0 * lp - z2) / 3.0)) * stateLeak;

    const auto y = mixWeights[directWeight] * v + lowWeight[i] * lp + scaledBandWeight[i] * bp + highWeight[i] * hp;
    const auto amount = (double) layout.amount[i];
    return y * amount + (1.0 - amount) * v;
}

float SaturatedSVF::processSample (float input) noexcept
{
    auto v = (double) input;

    for (size_t i = 0; i < (size_t) layout.activeStages; ++i)
        v = processSection (i, v);

    // Checked after the conversion: a value beyond the float range is not finite either.
    if (const auto out = (float) v; std::isfinite (out))
        return out;

    // A non-finite value would stay in the soft-limited states for good: start again from rest.
    reset();
    return 0.0f;
}

//==============================================================================
float SaturatedSVF::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto t = [rate] (float f, float limit) { return (double) FilterMath::warp (juce::jlimit (20.0f, limit, f) / rate); };
    const auto tf = t (frequency, 0.499f * rate);
    const auto knob = t (cutoff, 0.49f * rate);
    double product = 1.0;

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto amount = (double) layout.amount[i];

        if (amount < 0.001)
            continue;

        product *= CascadeLayout::sectionMagnitude (tf / (knob * tolerance[i]), stageR[i], mixWeights[directWeight],
                                                    lowWeight[i], scaledBandWeight[i], highWeight[i], amount);
    }

    return std::isfinite (product) ? (float) product : 0.0f;
}
