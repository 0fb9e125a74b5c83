/*
 * Filters the signal with pairs of state-variable filters, one tuned to the cutoff (A) and one to
 * the cutoff's reflection about a center point on the mel scale (B). Both filters of a section
 * receive the same input, and their weighted outputs plus a direct term form the section's output,
 * which feeds the next section. The mode sets the weights, the structure step sets section count,
 * gain and damping, and the frequency step combines these into the per-section coefficients that
 * the audio path and the response curve read. The structure step therefore has to run before the
 * frequency step.
 */
#include "dsp/filters/MirrorSVF.h"

#include "dsp/filters/FilterMath.h"

#include <complex>

MirrorSVF::MirrorSVF()
    : tables (FilterTables::get())
{
    knobs[2] = { "Center", 25.0f, 75.0f, 50.0f, -1.0f, "%",
                 "Mirror Center\nShifts the spectral mirror point. Lower values move it toward the bass, higher values toward the treble." };
    knobs[3] = { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
                 "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." };
    shelfKnobs[1] = { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
                      "Boost/Cut\nShelving boost or cut at the cutoff frequency." };
    shelfKnobs[2] = { "Center", 25.0f, 75.0f, 50.0f, -1.0f, "%",
                      "Mirror Center\nShifts the spectral mirror point for the shelving filter." };

    // The range ends must exist before setFilterMode, which goes on to compute the mirror
    // frequency from them.
    updateRange();
    setFilterMode (filterMode);
}

void MirrorSVF::rateChanged()
{
    // The upper range end follows the rate, so it is renewed before the coefficients that depend
    // on it; the states are cleared last because they belong to the old tuning.
    updateRange();
    setFilterMode (filterMode);
    reset();
}

void MirrorSVF::reset()
{
    stateA1.fill (0.0);
    stateA2.fill (0.0);
    stateB1.fill (0.0);
    stateB2.fill (0.0);
}

float MirrorSVF::getSectionAmount (int section) const noexcept
{
    return stageAmount[(size_t) juce::jlimit (0, maxStages - 1, section)];
}

// Gives A and B their output weights, mostly as opposites: in high-pass mode A passes the highs
// above the cutoff and B the lows below the mirror. Symmetric modes give both the same weights.
void MirrorSVF::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    weightsA.fill (0.0);
    weightsB.fill (0.0);

    // Assigns rather than adds; a weight that is not listed keeps the 0 from the fills above.
    const auto set = [] (auto& weights, std::initializer_list<MixWeight> which, double value = 1.0)
    {
        for (auto w : which)
            weights[(size_t) w] = value;
    };

    switch (mode)
    {
        case FilterModes::highPass:   set (weightsA, { highPassWeight }); set (weightsB, { lowPassWeight }); break;
        case FilterModes::bandPass:   set (weightsA, { bandPassWeight }); set (weightsB, { bandPassWeight }); break;
        case FilterModes::notch:
        case FilterModes::lpNotchHp:  set (weightsA, { lowPassWeight, highPassWeight }); set (weightsB, { lowPassWeight, highPassWeight }); break;
        case FilterModes::lowShelf:   set (weightsA, { directWeight, lowShelfWeight }); set (weightsB, { directWeight, highShelfWeight }); break;
        case FilterModes::highShelf:  set (weightsA, { directWeight, highShelfWeight }); set (weightsB, { directWeight, lowShelfWeight }); break;
        case FilterModes::peak:       set (weightsA, { directWeight, peakWeight }); set (weightsB, { directWeight, peakWeight }); break;
        case FilterModes::lsPeakHs:   set (weightsA, { directWeight, lowShelfWeight, peakWeight, highShelfWeight });
                                      set (weightsB, { directWeight, lowShelfWeight, peakWeight, highShelfWeight }); break;
        case FilterModes::lpBpHp:
            for (auto* weights : { &weightsA, &weightsB })
            {
                set (*weights, { lowPassWeight, highPassWeight }, 0.5);
                set (*weights, { bandPassWeight });
            }
            break;
        default:                      set (weightsA, { lowPassWeight }); set (weightsB, { highPassWeight }); break;
    }

    // The mode changes how the second knob is read, so everything is recomputed now.
    updateCoefficients();
}

//==============================================================================
void MirrorSVF::setParameters (float newCutoff, float newKnob2, float newCenter, float slope) noexcept
{
    // Each section stands for 12 dB, so a slope of 30 gives 2.5 sections.
    const auto newStages = slope / 12.0f;
    const auto clampedCenter = juce::jlimit (0.0f, 1.0f, newCenter / 100.0f);
    // The comparisons need the old members, so they come before the assignments. A structure
    // change also forces the frequency step, since that step uses the gain and damping computed by
    // the structure step.
    const auto structureChanged = ! structureValid || newKnob2 != knob2 || newStages != stages;
    const auto frequencyChanged = structureChanged || newCutoff != cutoff || clampedCenter != center;

    cutoff = newCutoff;
    knob2 = newKnob2;
    center = clampedCenter;
    stages = newStages;

    // Only what moved is recomputed: under cutoff modulation that is the mirror (two mel
    // conversions, read from the shared tables) and the sections' frequency coefficients.
    if (structureChanged)
        updateStructure();

    if (frequencyChanged)
        updateFrequencies();
}

// Decides how strongly the filter outputs and the direct signal enter each section. The correction
// matters most when the cutoff is close to the center point, where A and B overlap and their
// effects add up.
MirrorSVF::OutputMix MirrorSVF::chooseOutputMix (const Positions& positions, double shelfGain) const noexcept
{
    OutputMix result;

    if (filterMode == FilterModes::notch || filterMode == FilterModes::lpNotchHp)
    {
        // The resonance sets the notch depth.
        result.input = 1.0;
        // Resonance 0 gives a scale of 0 and thus no notch; resonance 10 gives 1 - 10^-1.2, about
        // 0.937.
        result.scale = 1.0 - std::pow (10.0, -0.12 * (double) resonance);
        result.subtractNotch = true;
        return result;
    }

    result.input = juce::jmax (flagA(), flagB());
    // 1 when the cutoff sits on the center point, falling linearly to 0 at a distance of 400 on
    // the mel scale; a distance of 100 gives 0.75.
    const auto proximity = juce::jmax (1.0 - std::abs ((double) positions.cutoff - (double) positions.mirror) / 400.0, 0.0);

    if (filterMode == FilterModes::peak)
    {
        // Two coinciding peaks would double the effect, so each is halved there; far apart, both
        // keep full strength.
        result.scale = 1.0 / (proximity + 1.0);
    }
    else if ((filterMode == FilterModes::lowShelf || filterMode == FilterModes::highShelf || filterMode == FilterModes::lsPeakHs)
             && shelfGain > 1.0)
    {
        // Boosts only. With a section gain of 2, h is about 2.414, so the scale falls to about
        // 0.83 when both filters coincide and returns to 1 as they separate.
        const auto h = (shelfGain - 1.0) * juce::MathConstants<double>::sqrt2 + 1.0;
        result.scale = (shelfGain / (h > 0.0 ? h : 1.0) - 1.0) * proximity + 1.0;
    }

    return result;
}

bool MirrorSVF::resonanceScalesQuality (int mode) const noexcept
{
    // In peak mode the slope sets the quality, so resonance must not scale it as well.
    return mode != FilterModes::peak;
}

void MirrorSVF::updateCoefficients() noexcept
{
    updateStructure();
    updateFrequencies();
}

void MirrorSVF::updateRange() noexcept
{
    // The usable range's ends on the mel scale depend on the sample rate alone.
    rangeBottom = tables.spectrumPosition (20.0f);
    // The same 0.49 limit bounds the cutoff and the mirror in updateFrequencies; the two have to
    // stay equal for positions and frequencies to agree.
    rangeTop = tables.spectrumPosition (0.49f * (float) sampleRate);
}

// Turns the slope and the second knob into section count, gain, damping and blend amounts. It
// doesn't depend on the cutoff or the center, so modulating those can skip it.
void MirrorSVF::updateStructure() noexcept
{
    structureValid = true;

    if (FilterModes::isShelfMode (filterMode))
    {
        resonance = 0.707f;
        shelfGainDb = knob2;
    }
    else
    {
        resonance = knob2;
        shelfGainDb = 0.0f;
    }

    // The whole part counts full sections and the fraction becomes one partial section: 2.5 runs
    // three sections, the third in part. Below 1, the single section is itself partial.
    const auto a = juce::jlimit (0.001f, (float) maxStages, stages);
    const auto n = (int) a;
    const auto frac = a - (float) n;
    const auto peakMode = filterMode == FilterModes::peak;
    const auto shelf = FilterModes::isShelfMode (filterMode);

    // A peak uses one section whose quality the slope sets.
    const auto sectionCount = peakMode ? 1.0f : a;
    const auto whole = peakMode ? 1 : n;
    const auto partial = peakMode ? 0.0f : frac;
    // Maps one to eight sections onto a quality of 0.707 to 10; a slope of 54 dB (4.5 sections)
    // gives about 5.35.
    peakQ = (juce::jlimit (1.0f, 8.0f, a) - 1.0f) / 7.0f * 9.293f + 0.707f;

    // The decibels are shared among the sections, so +12 dB over two sections is a factor of about
    // 1.995 (+6 dB) in each. Outside the shelf modes the gain is 1.
    gain = std::pow (10.0, (double) shelfGainDb / ((double) sectionCount * 20.0));
    // The exponent is divided by the section count, so the combined quality boost is the same at
    // every slope. The constant 0.150515 contributes a total factor of about the square root of 2.
    const auto r = resonanceScalesQuality (filterMode)
                 ? std::pow (10.0, ((double) resonance / 10.0 * 24.0 / 20.0 + 0.150515) / (double) sectionCount)
                 : 1.0;
    // Scales the quality by the square root of the peak gain, so that within one filter a boost
    // and an equal cut shape mirrored curves.
    const auto boostedPeakQ = (double) peakQ * std::pow (10.0, (double) shelfGainDb / 40.0);

    activeSections = juce::jlimit (1, maxStages, partial > 0.0f ? whole + 1 : whole);

    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto q = peakMode ? boostedPeakQ : (double) tables.interpolatedButterworthQ (sectionCount, (int) i) * r;
        // The floor of 0.05 caps the quality at 10, whatever resonance or boost ask for.
        stageR[i] = (float) juce::jmax (1.0 / (2.0 * q), 0.05);
        stageAux[i] = (float) gain;

        // A partial section contributes a fractional power of its gain (or of its quality).
        const auto k = shelf ? gain : q;
        // Chosen so that 1 + amount * (k - 1) equals k to the power of the fraction: k = 2 and 0.5
        // give 0.414, hence 1.414. Near k = 1 the quotient approaches 0 / 0, so its limit, the
        // fraction itself, is used.
        const auto amount = (int) i < whole ? 1.0
                          : (int) i == whole ? (std::abs (k - 1.0) > 0.001 ? (std::pow (k, (double) partial) - 1.0) / (k - 1.0)
                                                                            : (double) partial)
                          : 0.0;
        stageAmount[i] = (float) amount;
        sections[i].amount = amount;

        // Sections that stop sounding start from rest when they come back.
        if ((int) i >= activeSections)
            stateA1[i] = stateA2[i] = stateB1[i] = stateB2[i] = 0.0;
    }
}

void MirrorSVF::updateFrequencies() noexcept
{
    if (sampleRate <= 0.0)
        return;

    // The mirror: reflect the cutoff's mel position about the center point of the usable range.
    const auto rate = (float) sampleRate;
    const auto top = 0.49f * rate;
    const auto fc = juce::jlimit (20.0f, top, cutoff);
    Positions positions;
    positions.bottom = rangeBottom;
    positions.top = rangeTop;
    positions.cutoff = tables.spectrumPosition (fc);
    positions.mirror = positions.bottom + (positions.top - positions.bottom) * center;
    // Reflection in mel positions: with range ends 0 and 1000 and a center of 0.5, a cutoff at 300
    // is mirrored to 700.
    const auto fm = tables.spectrumFrequency (2.0f * positions.mirror - positions.cutoff);

    cutoffFrequency = fc;
    // With an off-middle center the reflection can fall outside the range, so it is limited again.
    mirrorFrequency = juce::jlimit (20.0f, top, fm);
    gA = (double) FilterMath::warp (fc / rate);
    gB = (double) FilterMath::warp (mirrorFrequency / rate);
    mix = chooseOutputMix (positions, gain);

    // Shelf and peak outputs are added to the direct signal with gain - 1, which gives exactly the
    // gain where the filter passes fully. In the other modes this is 0 and those terms vanish.
    const auto d = gain - 1.0;
    const auto& A = weightsA;
    const auto& B = weightsB;
    const auto scaleA = mix.scale * mix.balanceA, scaleB = mix.scale * mix.balanceB;
    // The low-pass weights of A and B together; taking them off the direct term offsets what both
    // filters add at low frequencies in the notch modes.
    const auto notch = mix.subtractNotch ? (d * A[lowShelfWeight] + A[lowPassWeight]) + (d * B[lowShelfWeight] + B[lowPassWeight]) : 0.0;

    // The sections that sound; the others are brought up to date when the structure brings
    // them back.
    for (size_t i = 0; i < (size_t) activeSections; ++i)
    {
        const auto twoR = 2.0 * (double) stageR[i];
        auto& s = sections[i];
        // These two values solve the filter's feedback loop without a sample of delay. They depend
        // on tuning and damping, so both must be current.
        s.kA = gA + twoR;
        s.normA = 1.0 / (gA * s.kA + 1.0);
        s.kB = gB + twoR;
        s.normB = 1.0 / (gB * s.kB + 1.0);

        s.lowA = (d * A[lowShelfWeight] + A[lowPassWeight]) * scaleA;
        // The raw band output peaks at 1 / twoR; multiplying by twoR brings the peak to the weight
        // itself.
        s.bandA = (d * A[peakWeight] + A[bandPassWeight]) * twoR * scaleA;
        s.highA = (d * A[highShelfWeight] + A[highPassWeight]) * scaleA;
        s.lowB = (d * B[lowShelfWeight] + B[lowPassWeight]) * scaleB;
        s.bandB = (d * B[peakWeight] + B[bandPassWeight]) * twoR * scaleB;
        s.highB = (d * B[highShelfWeight] + B[highPassWeight]) * scaleB;
        s.direct = mix.input - notch * mix.scale;
    }
}

//==============================================================================
float MirrorSVF::processSample (float input) noexcept
{
    auto v = (double) input;

    for (size_t i = 0; i < (size_t) activeSections; ++i)
    {
        const auto& s = sections[i];

        // A and B start from the same input v, so v must stay untouched until both have run.
        const auto hpA = (v - stateA2[i] - s.kA * stateA1[i]) * s.normA;
        const auto bpA = hpA * gA + stateA1[i];
        stateA1[i] = 2.0 * bpA - stateA1[i];
        const auto lpA = bpA * gA + stateA2[i];
        stateA2[i] = (2.0 * lpA - stateA2[i]) * stateLeak;

        const auto hpB = (v - stateB2[i] - s.kB * stateB1[i]) * s.normB;
        const auto bpB = hpB * gB + stateB1[i];
        stateB1[i] = 2.0 * bpB - stateB1[i];
        const auto lpB = bpB * gB + stateB2[i];
        stateB2[i] = (2.0 * lpB - stateB2[i]) * stateLeak;

        const auto y = s.lowA * lpA + s.bandA * bpA + s.highA * hpA
                     + s.lowB * lpB + s.bandB * bpB + s.highB * hpB + s.direct * v;
        // An amount of 1 replaces the signal with the section's output; a partial section moves it
        // only part of the way.
        v += s.amount * (y - v);
    }

    if (std::isfinite (v))
        return (float) v;

    // Stored non-finite states would spoil all later samples, so the circuit restarts from rest
    // and this sample is silent.
    reset();
    return 0.0f;
}

float MirrorSVF::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    // Each section on the prototype's axis: A and B as the audio path weights them, plus the
    // direct term, blended with the section's input by its amount.
    const auto t = std::tan (juce::MathConstants<double>::pi * juce::jlimit (20.0, 0.499 * rate, (double) frequency) / rate);
    double product = 1.0;

    // Covers all possible sections; the idle ones have an amount of 0 and are skipped, so their
    // outdated coefficients don't matter.
    for (size_t i = 0; i < (size_t) maxStages; ++i)
    {
        const auto& s = sections[i];

        if (s.amount < 0.001)
            continue;

        const auto twoR = 2.0 * (double) stageR[i];
        const auto response = [twoR] (double h, double low, double band, double high)
        {
            const std::complex<double> denominator (1.0 - h * h, twoR * h);

            if (std::norm (denominator) <= 1e-10)
                return std::complex<double>();

            // With s = jh the high-pass term s^2 becomes -h^2, hence the minus sign, and the band
            // term is purely imaginary.
            return std::complex<double> (low - high * h * h, band * h) / denominator;
        };

        // Measures the frequency relative to each filter's own tuning, so 1 is the cutoff for A
        // and the mirror for B.
        const auto hA = t / gA, hB = t / gB;
        const auto section = response (hA, s.lowA, s.bandA, s.highA) + response (hB, s.lowB, s.bandB, s.highB) + s.direct;
        // The blend is done on complex values, as in the audio path; sections in series then
        // multiply their magnitudes.
        product *= std::abs (s.amount * section + (1.0 - s.amount));
    }

    return (float) product;
}
