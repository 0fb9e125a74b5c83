#include "dsp/filters/CombResonator.h"

#include "dsp/filters/FilterMath.h"

CombResonator::CombResonator()
{
    knobs = {{
        { "Cutoff", 20.0f, 20000.0f, 440.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the fundamental pitch of the comb resonator." },
        { "Res", 0.1f, 20.0f, 1.0f, 2.0f, "",
          "Resonance\nControls the feedback amount of the comb filter. Higher values create longer, more pronounced ringing." },
        { "Drive", 0.0f, 100.0f, 50.0f, -1.0f, "%",
          "Drive\nAdds saturation to the comb feedback path. Higher values warm up the resonance." },
        { "Brightness", 0.0f, 100.0f, 100.0f, -1.0f, "%",
          "Brightness\nFilters the high-frequency content of the comb feedback. Lower values darken the resonance." }
    }};

    shelfKnobs = {{
        { "Cutoff", 20.0f, 20000.0f, 440.0f, 2000.0f, "Hz",
          "Cutoff Frequency\nDetermines the fundamental pitch of the comb resonator." },
        { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
          "Boost/Cut\nShelving boost or cut at the cutoff frequency." },
        { "Shape", 0.0f, 100.0f, 50.0f, -1.0f, "%",
          "Shape\nAdjusts the contour of the shelving curve." },
        { "Brightness", 0.0f, 100.0f, 100.0f, -1.0f, "%",
          "Brightness\nFilters the high-frequency content of the comb feedback." }
    }};

    setParameters (knobs[0].defaultValue, knobs[1].defaultValue, knobs[2].defaultValue, knobs[3].defaultValue);
}

void CombResonator::rateChanged()
{
    loop.prepare (sampleRate);
    dampingState = 0.0f;

    // The damping corner depends on the rate.
    const auto brightness = brightnessKnob;
    brightnessKnob = -1.0f;
    setParameters (pitchKnob, resonanceKnob, driveKnob, brightness);
}

void CombResonator::reset()
{
    loop.reset();
    dampingState = 0.0f;
}

void CombResonator::setTargetPitch (float frequencyHz) noexcept
{
    if (loop.setPitch (frequencyHz))
        dampingState = 0.0f;

    updateDelayCompensation();
}

void CombResonator::updateDelayCompensation() noexcept
{
    // The damping low-pass delays the echo and the DC blocker advances it; both are taken off
    // the line at the pitch, so the loop rings at the pitch it was tuned to.
    const auto omega = juce::MathConstants<float>::twoPi * loop.getPitch() / (float) sampleRate;
    const auto leak = 1.0f - dampingCoefficient;
    const auto dampingPhase = std::atan2 (leak * std::sin (omega), 1.0f - leak * std::cos (omega));
    delayCompensation = dampingPhase / omega + loop.dcBlockerDelayAt (loop.getPitch());
}

void CombResonator::setParameters (float pitchHz, float resonance, float drive, float brightness) noexcept
{
    pitchKnob = pitchHz;
    resonanceKnob = resonance;
    feedback = (juce::jlimit (0.1f, 20.0f, resonance) - 0.1f) * 0.999f / 19.9f;

    // Both percentage knobs act over their whole travel: drive spans x0.1..x10 around unity at
    // 50 %, brightness three decades of damping corner. Their powers run only when they move.
    if (drive != driveKnob)
    {
        driveKnob = drive;
        inputGain = 0.1f * std::pow (100.0f, juce::jlimit (0.0f, 100.0f, drive) * 0.01f);
    }

    if (brightness != brightnessKnob)
    {
        brightnessKnob = brightness;
        const auto corner = 20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 100.0f, brightness) * 0.01f);
        dampingCutoff = juce::jlimit (20.0f, 0.45f * (float) sampleRate, corner);

        const auto omega = juce::MathConstants<float>::twoPi * dampingCutoff / (float) sampleRate;
        dampingCoefficient = omega / (omega + 1.0f);
    }

    setTargetPitch (pitchHz);
}

//==============================================================================
float CombResonator::processSample (float x) noexcept
{
    const auto a = loop.read (loop.getDelaySamples() - delayCompensation);

    dampingState += (a - dampingState) * dampingCoefficient;
    const auto d = loop.blockDC (dampingState);

    // The damped echo is what circulates, so the loop rings at the pitch and its overtones fade
    // faster the darker the brightness.
    const auto y = feedback * d + x * inputGain;
    loop.write (y);
    return FilterMath::softClip (y);
}

float CombResonator::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto twoPi = juce::MathConstants<double>::twoPi;
    const auto fb = (double) feedback;
    const auto combRoot = std::sqrt (fb * fb + 1.0 - 2.0 * fb * std::cos (twoPi * frequency * loop.getDelaySamples() / rate));
    const auto comb = combRoot > 1e-10 ? 1.0 / combRoot : 1.0;

    const auto r = (double) dampingCoefficient;
    const auto dampRoot = std::sqrt ((1.0 - r) * (1.0 - r) + 1.0 - 2.0 * (1.0 - r) * std::cos (twoPi * frequency / rate));
    const auto damp = dampRoot > 1e-10 ? r / dampRoot : 1.0;

    return (float) (damp * comb);
}
