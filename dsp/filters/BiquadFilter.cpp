/*
 * A cascade of identical second-order sections gives low-, high- and band-pass, notch, shelf and
 * peak responses. Setters only store knob values and raise a dirty flag; the next sample or block
 * then turns them into one normalised coefficient set, which the sections share while each keeps
 * its own two state values. The response curve runs the same design for the rate it is given, so
 * drawing it touches neither the running coefficients nor the state.
 */
#include "dsp/filters/BiquadFilter.h"

#include <complex>

BiquadFilter::BiquadFilter()
{
    knobs = {{
        { "Freq", 20.0f, 20000.0f, 1000.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the center frequency of the filter. Lower values sound darker, higher values brighter." },
        { "Q", 0.01f, 10.0f, 0.707f, 2.0f, "",
          "Q Factor\nControls the sharpness of the filter resonance. Higher Q creates a more pronounced peak at the cutoff." },
        { "Gain", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
          "Gain\nAdjusts the output level of the filter. Positive values boost, negative values cut." },
        { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
          "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation." }
    }};

    // Boost and Q swap places against the set above. setParameters() stores the knobs by position,
    // so design() has to pick them by mode; reorder one and the other must follow.
    shelfKnobs = {{
        { "Freq", 20.0f, 20000.0f, 1000.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the center frequency of the shelving filter." },
        { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
          "Boost/Cut\nShelving boost or cut at the cutoff frequency." },
        { "Q", 0.01f, 10.0f, 0.707f, 2.0f, "",
          "Q Factor\nControls the sharpness of the shelving resonance." },
        { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
          "Slope\nControls the steepness of the shelving filter roll-off." }
    }};
}

void BiquadFilter::rateChanged()
{
    // The stored coefficients belong to the old rate, so they are designed again before the next
    // sample, and the state built up with them is dropped.
    coefficientsDirty = true;
    reset();
}

void BiquadFilter::reset()
{
    for (auto& section : state)
        section.fill (0.0);
}

void BiquadFilter::setParameters (float frequency, float knob2, float knob3, float slope) noexcept
{
    // The state is left alone, so a knob move during playback does not cut off the ringing.
    cutoff = frequency;
    secondKnob = knob2;
    thirdKnob = knob3;
    // The slope argument is taken as a number of sections and may be fractional.
    stageCount = slope < 1.0f ? 1.0f : juce::jmin (slope, (float) maxStages);
    coefficientsDirty = true;
}

void BiquadFilter::updateCoefficients() noexcept
{
    // Lowered even when there is no rate yet: the coefficients then stay as they were, and
    // rateChanged() raises the flag again.
    coefficientsDirty = false;

    if (sampleRate > 0.0)
        coefficients = design (sampleRate);
}

int BiquadFilter::getNumActiveSections() const noexcept
{
    // A fractional count rounds up: 2.5 runs three sections.
    return juce::jlimit (0, (int) maxStages, (int) std::ceil (stageCount));
}

//==============================================================================
BiquadFilter::SectionCoefficients BiquadFilter::design (double rate) const noexcept
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<double>;

    // Kept below half the rate, where the designs stop being valid: at 48 kHz the ceiling is 23040
    // Hz.
    const auto f = cutoff < 20.0f ? 20.0 : juce::jmin ((double) cutoff, 0.48 * rate);
    const auto shelf = FilterModes::isShelfMode (filterMode);
    const auto sections = (double) juce::jmax (stageCount, 1.0f);

    // Each knob is read as its descriptor in the active set says, and Q never reaches zero.
    const auto q = juce::jmax (0.01, (double) (shelf ? thirdKnob : secondKnob));
    const auto boostDb = shelf ? juce::jlimit (-24.0, 24.0, (double) secondKnob) : 0.0;
    auto makeupDb = shelf ? 0.0 : juce::jlimit (-24.0, 24.0, (double) thirdKnob);
    // The boost in dB is split evenly, since the sections multiply: 12 dB over two sections is 6
    // dB each, a factor of about 1.995.
    const auto boostFactor = std::pow (10.0, boostDb / (20.0 * sections));

    std::array<double, 6> c;

    switch (filterMode)
    {
        case FilterModes::highPass:   c = Designs::makeHighPass (rate, f, q); break;
        case FilterModes::bandPass:   c = Designs::makeBandPass (rate, f, q); break;
        case FilterModes::notch:      c = Designs::makeNotch (rate, f, q); break;
        case FilterModes::lowShelf:   c = Designs::makeLowShelf (rate, f, q, boostFactor); break;
        case FilterModes::highShelf:  c = Designs::makeHighShelf (rate, f, q, boostFactor); break;
        case FilterModes::peak:       c = Designs::makePeakFilter (rate, f, q, boostFactor); break;
        // Low-pass also catches unknown modes, so c is always filled.
        default:                      c = Designs::makeLowPass (rate, f, q); break;
    }

    auto gain = 1.0;

    if (filterMode == FilterModes::lowPass || filterMode == FilterModes::highPass)
    {
        // The resonant peak of the whole cascade and the makeup share a +24 dB limit.
        const auto resonanceDb = q > 0.707 ? 20.0 * std::log10 (q) * (double) stageCount : 0.0;

        // With Q 2 and two sections the resonance counts as about 12 dB, so a makeup of 24 dB
        // drops to about 12. A resonance above 24 dB turns the makeup negative: Q 10 with two
        // sections gives 40 dB, hence -16.
        if (resonanceDb + makeupDb > 24.0)
            makeupDb = 24.0 - resonanceDb;

        gain = std::pow (10.0, makeupDb / (20.0 * sections));
    }
    else if (filterMode == FilterModes::bandPass || filterMode == FilterModes::notch)
    {
        gain = std::pow (10.0, makeupDb / (20.0 * sections));
    }

    // JUCE orders the array b0, b1, b2, a0, a1, a2. Dividing by a0 lets the sections leave it out,
    // and the gain scales only the numerator, so the poles stay put.
    const auto a0 = c[3];
    return { gain * c[0] / a0, gain * c[1] / a0, gain * c[2] / a0, c[4] / a0, c[5] / a0 };
}

//==============================================================================
float BiquadFilter::processSample (float input) noexcept
{
    if (coefficientsDirty)
        updateCoefficients();

    const auto [b0, b1, b2, a1, a2] = coefficients;
    auto x = (double) input;

    for (int i = 0; i < getNumActiveSections(); ++i)
    {
        auto& z = state[(size_t) i];
        // Transposed direct form II: y needs the old z[0], and z[0] the old z[1], so these three
        // lines must keep their order.
        const auto y = b0 * x + z[0];
        z[0] = b1 * x - a1 * y + z[1];
        z[1] = b2 * x - a2 * y;
        x = y;
    }

    return (float) x;
}

void BiquadFilter::processBlock (float* samples, int numSamples) noexcept
{
    if (coefficientsDirty)
        updateCoefficients();

    // Read once, so the whole block runs on one design and one section count.
    const auto [b0, b1, b2, a1, a2] = coefficients;
    const auto numSections = getNumActiveSections();

    // Widened once per sample as processSample does; the cascade runs section by section.
    for (int n = 0; n < numSamples; ++n)
    {
        auto x = (double) samples[n];

        for (int i = 0; i < numSections; ++i)
        {
            auto& z = state[(size_t) i];
            const auto y = b0 * x + z[0];
            z[0] = b1 * x - a1 * y + z[1];
            z[1] = b2 * x - a2 * y;
            x = y;
        }

        samples[n] = (float) x;
    }
}

float BiquadFilter::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    if (frequency <= 0.0f)
        return filterMode == FilterModes::lowPass || filterMode == FilterModes::lowShelf ? 1.0f : 0.0f;

    // The transfer function of one section is evaluated on the unit circle, at z^-1 = e^(-jw); its
    // magnitude is then raised to the number of sections.
    const auto [b0, b1, b2, a1, a2] = design ((double) rate);
    const auto w = juce::MathConstants<double>::twoPi * (double) frequency / (double) rate;
    const auto z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    const auto m = std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));

    // A fractional count blends two neighbouring powers: 2.5 gives half of m^2 plus half of m^3,
    // and a whole count leaves just m^p.
    const auto p = (int) stageCount;
    const auto fraction = (double) stageCount - p;
    return (float) (std::pow (m, juce::jmin (p + 1, 9)) * fraction + std::pow (m, p) * (1.0 - fraction));
}
