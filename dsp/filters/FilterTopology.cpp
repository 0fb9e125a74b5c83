/*
 * Supplies the behaviour that filter circuits share: block and stereo loops built on the virtual
 * processSample, mode-to-weight tables and the default knob descriptions. A circuit has to provide
 * processSample, setParameters, updateCoefficients, reset and rateChanged; the loops here serve as
 * the plain reference that a faster override must match sample for sample. Rate and mode changes
 * are stored first and then passed on to the circuit's own hooks, which read the stored values.
 */
#include "dsp/filters/FilterTopology.h"

// The knob sets are copied into the instance, so a circuit can alter its own descriptors without
// touching the shared standard ones.
FilterTopology::FilterTopology() noexcept
    : knobs (standardKnobs()),
      shelfKnobs (standardShelfKnobs())
{
}

void FilterTopology::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0.0);

    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;

    // Runs even when the rate was refused or has not changed, so each prepare brings the circuit's
    // coefficients and state up to date.
    rateChanged();
}

void FilterTopology::processBlock (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

void FilterTopology::processStereoBlock (FilterTopology* rightCircuit, float* left, float* rightSamples, int numSamples) noexcept
{
    processBlock (left, numSamples);

    // Both the circuit and the buffer are needed; with either one missing, the right channel is
    // left untouched.
    if (rightCircuit != nullptr && rightSamples != nullptr)
        rightCircuit->processBlock (rightSamples, numSamples);
}

void FilterTopology::processStereoRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                       int numSamples, const KnobRun& run) noexcept
{
    const auto stereo = rightCircuit != nullptr && rightSamples != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The knob arrays are read only at marked samples, but setAt itself is read at every
        // sample and must cover the whole run.
        if (run.setAt[i] != 0)
        {
            const auto c = run.values[0][i], r = run.values[1][i], d = run.values[2][i], s = run.values[3][i];
            setParameters (c, r, d, s);

            // Both circuits get their knobs before either one filters this sample, which is the
            // order that overrides sharing coefficients have to reproduce.
            if (stereo)
                rightCircuit->setParameters (c, r, d, s);
        }

        left[i] = processSample (left[i]);

        if (stereo)
            rightSamples[i] = rightCircuit->processSample (rightSamples[i]);
    }
}

void FilterTopology::processStereoHeldRun (FilterTopology* rightCircuit, float* left, float* rightSamples,
                                           int numSamples, const std::array<float, 4>& heldKnobs, bool setAtStart) noexcept
{
    const auto stereo = rightCircuit != nullptr && rightSamples != nullptr;

    // An empty run has no first sample, so it leaves the knobs alone, just as processStereoRun
    // does when its loop never starts.
    if (setAtStart && numSamples > 0)
    {
        setParameters (heldKnobs[0], heldKnobs[1], heldKnobs[2], heldKnobs[3]);

        if (stereo)
            rightCircuit->setParameters (heldKnobs[0], heldKnobs[1], heldKnobs[2], heldKnobs[3]);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = processSample (left[i]);

        if (stereo)
            rightSamples[i] = rightCircuit->processSample (rightSamples[i]);
    }
}

void FilterTopology::setFilterMode (int mode) noexcept
{
    // Stored before the update because updateCoefficients works from the stored mode. The value is
    // not range-checked here.
    filterMode = mode;
    updateCoefficients();
}

// Takes the mode as an argument instead of reading filterMode, so a caller can ask about a mode
// the circuit is not in. The reference points into this instance and must not outlive it.
const ParamDescriptor& FilterTopology::getKnobDescriptor (int knob, int mode) const noexcept
{
    return FilterModes::isShelfMode (mode) ? getShelfKnob (knob) : getNormalKnob (knob);
}

void FilterTopology::applyStandardModeTable (int mode) noexcept
{
    // Each case writes only the weights it needs, so the old ones must go first; otherwise a
    // change from peak to low-pass would keep the direct signal in the mix.
    mixWeights.fill (0.0);

    switch (mode)
    {
        case FilterModes::highPass:   mixWeights[highPassWeight] = 1.0; break;
        case FilterModes::bandPass:   mixWeights[bandPassWeight] = 1.0; break;
        case FilterModes::notch:      mixWeights[lowPassWeight] = 1.0; mixWeights[highPassWeight] = 1.0; break;
        // Shelf and peak modes add their output to the unfiltered input, hence the direct weight
        // of 1.
        case FilterModes::lowShelf:   mixWeights[directWeight] = 1.0; mixWeights[lowShelfWeight] = 1.0; break;
        case FilterModes::highShelf:  mixWeights[directWeight] = 1.0; mixWeights[highShelfWeight] = 1.0; break;
        case FilterModes::peak:       mixWeights[directWeight] = 1.0; mixWeights[peakWeight] = 1.0; break;
        // Low-pass also catches every mode without a case here, including 9 to 11.
        default:                      mixWeights[lowPassWeight] = 1.0; break;
    }
}

void FilterTopology::applyCascadeModeTable (int mode) noexcept
{
    // Settles modes 1 to 7. For 9 to 11 it leaves the low-pass fallback, which the whole-array
    // assignments below replace.
    applyStandardModeTable (mode);

    switch (mode)
    {
        // The entries follow the MixWeight order: direct, low-pass, band-pass, high-pass, low
        // shelf, peak, high shelf. Reordering that enum would silently change these three mixes.
        case FilterModes::lpBpHp:     mixWeights = { 0.0, 0.5, 1.0, 0.5, 0.0, 0.0, 0.0 }; break;
        case FilterModes::lpNotchHp:  mixWeights = { 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0 }; break;
        case FilterModes::lsPeakHs:   mixWeights = { 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0 }; break;
        default:                      break;
    }
}

//==============================================================================
const std::array<ParamDescriptor, 4>& FilterTopology::standardKnobs() noexcept
{
    // Fields are label, minimum, maximum, default, centre value, units and help. Cutoff therefore
    // has 2000 Hz at mid-travel, while the -1 of Drive and Slope makes them linear.
    static const std::array<ParamDescriptor, 4> set {{
        { "Cutoff", 20.0f, 20000.0f, 1000.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the center frequency of the filter. Lower values sound darker, higher values brighter." },
        { "Res", 0.01f, 10.0f, 0.707f, 2.0f, "",
          "Resonance\nEmphasizes frequencies around the cutoff. Higher values create a more pronounced peak that can self-oscillate." },
        { "Drive", 0.0f, 100.0f, 0.0f, -1.0f, "%",
          "Drive\nAdds saturation and harmonic distortion to the filter output. Higher values increase warmth and grit." },
        { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
          "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation beyond the cutoff frequency." }
    }};
    return set;
}

const std::array<ParamDescriptor, 4>& FilterTopology::standardShelfKnobs() noexcept
{
    // Boost's centre value of 0 is a real one, 0 dB in the middle of -24..24, and not the -1 that
    // marks a linear knob.
    static const std::array<ParamDescriptor, 4> set {{
        { "Cutoff", 20.0f, 20000.0f, 1000.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the center frequency of the shelving filter." },
        { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
          "Boost/Cut\nShelving boost or cut at the cutoff frequency. Positive values amplify, negative values attenuate." },
        { "Shape", 0.0f, 100.0f, 0.0f, -1.0f, "%",
          "Shape\nAdjusts the contour of the shelving curve. Higher values create a steeper transition around the cutoff." },
        { "Slope", 12.0f, 96.0f, 12.0f, -1.0f, "dB",
          "Slope\nControls the steepness of the shelving filter roll-off." }
    }};
    return set;
}
