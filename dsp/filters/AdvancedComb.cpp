#include "dsp/filters/AdvancedComb.h"

#include "dsp/filters/FilterMath.h"

AdvancedComb::AdvancedComb()
{
    knobs = {{
        standardKnobs()[0],
        { "Tone", 0.0f, 100.0f, 66.0f, -1.0f, "%",
          "Tone\nControls the tonal character of the comb filter. Higher values brighten the metallic resonance." },
        { "Shape", 0.01f, 10.0f, 1.0f, 2.0f, "",
          "Shape\nAdjusts the feedback structure of the comb. Higher values create more complex, ring-modulated textures." },
        { "Tuning", 0.0f, 10.0f, 1.0f, -1.0f, "",
          "Tuning\nFine-tunes the pitch of the comb resonators. Useful for dialing in specific harmonic relationships." }
    }};

    shelfKnobs = {{
        standardShelfKnobs()[0],
        { "Tone", 0.0f, 100.0f, 66.0f, -1.0f, "%",
          "Tone\nControls the tonal character of the comb filter in shelf mode." },
        { "Boost", -24.0f, 24.0f, 0.0f, 0.0f, "dB",
          "Boost/Cut\nShelving boost or cut at the cutoff frequency." },
        { "Tuning", 0.0f, 10.0f, 1.0f, -1.0f, "",
          "Tuning\nFine-tunes the pitch of the comb resonators." }
    }};

    applyStandardModeTable (filterMode);
    setParameters (knobs[0].defaultValue, knobs[1].defaultValue, knobs[2].defaultValue, knobs[3].defaultValue);
}

void AdvancedComb::rateChanged()
{
    loop.prepare (sampleRate);
    clearLoopFilter();
    setParameters (lastKnobs[0], lastKnobs[1], lastKnobs[2], lastKnobs[3]);
}

void AdvancedComb::reset()
{
    loop.reset();
    clearLoopFilter();
}

void AdvancedComb::clearLoopFilter() noexcept
{
    svfState1 = 0.0;
    svfState2 = 0.0;
}

void AdvancedComb::setFilterMode (int mode) noexcept
{
    filterMode = mode;
    applyStandardModeTable (mode);

    // The third knob means shape or boost depending on the mode, so it is read again now.
    setParameters (lastKnobs[0], lastKnobs[1], lastKnobs[2], lastKnobs[3]);
}

void AdvancedComb::setTargetPitch (float frequencyHz) noexcept
{
    if (loop.setPitch (frequencyHz))
        clearLoopFilter();
}

float AdvancedComb::pitchForTuning (float tuning) noexcept
{
    const auto note = juce::jlimit (0.0f, 10.0f, tuning) / 10.0f * 84.0f + 24.0f;
    return 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
}

//==============================================================================
void AdvancedComb::setParameters (float cutoff, float tone, float shapeOrBoost, float tuning) noexcept
{
    lastKnobs = { cutoff, tone, shapeOrBoost, tuning };

    const auto rate = (float) sampleRate;
    const auto f = cutoff < 20.0f ? 20.0f : juce::jmin (cutoff, 0.48f * rate);
    const auto shelf = FilterModes::isShelfMode (filterMode);

    // In the shelf modes the third knob is the boost alone; the loop keeps the default shape's
    // damping, so 0 dB is neither undamped nor unstable.
    const auto shape = shelf ? defaultShape : juce::jlimit (0.01f, 10.0f, shapeOrBoost);
    stageAux[0] = shelf ? (shapeOrBoost > -100.0f ? std::pow (10.0f, 0.05f * shapeOrBoost) : 0.0f) : 1.0f;
    svfK = 1.0f / shape;

    svfG = FilterMath::warp (f / rate);
    delayCompensation = (2.0f / shape) / (juce::MathConstants<float>::twoPi * f / rate);
    const auto t = juce::jlimit (0.0f, 100.0f, tone) * 0.01f;
    feedback = t * t * t * 0.99f;

    setTargetPitch (pitchForTuning (tuning));

    // A bound on the loop filter's gain at any frequency: the resonant peak of its low-pass
    // (which bounds the band- and high-pass too) for each output the mode mixes in, the shelves'
    // outputs scaled by their boost or cut. The low- and high-pass of the notch sum to at most 1.
    // The loop then never grows.
    const auto resonantPeak = svfK < juce::MathConstants<float>::sqrt2 ? 1.0f / (svfK * std::sqrt (1.0f - 0.25f * svfK * svfK)) : 1.0f;
    const auto passWeights = mixWeights[lowPassWeight] + mixWeights[bandPassWeight] + mixWeights[highPassWeight];
    const auto shelfWeights = mixWeights[lowShelfWeight] + mixWeights[peakWeight] + mixWeights[highShelfWeight];
    const auto peakGain = filterMode == FilterModes::notch
                        ? 1.0f
                        : (float) mixWeights[directWeight]
                            + ((float) passWeights + std::abs (stageAux[0] - 1.0f) * (float) shelfWeights) * resonantPeak;
    effectiveFeedback = juce::jmin (0.99f / juce::jmax (peakGain, 1.0f), feedback);
}

//==============================================================================
float AdvancedComb::processSample (float x) noexcept
{
    // A sample that is not a number never enters the loop, where it would stay for good: the
    // circuit starts again and hands it on, so its owner silences the block from here.
    if (! std::isfinite (x))
    {
        reset();
        return x;
    }

    const auto a = (double) loop.read (juce::jmax (loop.getDelaySamples() - delayCompensation, 3.0f));

    const auto g = (double) svfG, k = (double) svfK;
    const auto hp = (a - svfState2 - (g + k) * svfState1) / ((g + k) * g + 1.0);
    const auto bp = g * hp + svfState1;
    svfState1 = (2.0 * bp - svfState1) * stateLeak;
    const auto lp = bp * g + svfState2;
    svfState2 = (2.0 * lp - svfState2) * stateLeak;

    if (! std::isfinite (svfState1) || std::abs (svfState1) > stateLimit)  svfState1 = 0.0;
    if (! std::isfinite (svfState2) || std::abs (svfState2) > stateLimit)  svfState2 = 0.0;

    const auto b = (double) stageAux[0] - 1.0;
    const auto y = mixWeights[lowPassWeight] * lp + mixWeights[directWeight] * a
                 + mixWeights[bandPassWeight] * bp + mixWeights[highPassWeight] * hp
                 + b * (mixWeights[lowShelfWeight] * lp + mixWeights[peakWeight] * bp + mixWeights[highShelfWeight] * hp);

    auto out = loop.blockDC ((float) juce::jlimit (-2.0, 2.0, y));

    if (! std::isfinite (out))
    {
        reset();
        out = 0.0f;
    }

    loop.write (FilterMath::softClip (x * inputGain + out * effectiveFeedback));
    return out;
}

float AdvancedComb::getMagnitudeForFrequency (float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;

    const auto fb = (double) feedback;
    const auto combRoot = std::sqrt (fb * fb + 1.0 - 2.0 * fb * std::cos (juce::MathConstants<double>::twoPi * frequency * loop.getDelaySamples() / rate));
    const auto comb = combRoot > 1e-10 ? 1.0 / combRoot : 1.0;

    const auto k = (double) svfK;
    const auto w = std::tan (juce::MathConstants<double>::pi * juce::jlimit (0.0, 0.4999, (double) frequency / rate)) / (double) svfG;
    const auto d = std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w * k) * (w * k));

    if (d < 1e-10)
        return (float) comb;

    const auto b = (double) stageAux[0] - 1.0;
    const auto lp = 1.0 / d, bp = w * k / d, hp = w * w / d;
    const auto filter = mixWeights[lowPassWeight] * lp + mixWeights[directWeight] + mixWeights[bandPassWeight] * bp
                      + mixWeights[highPassWeight] * hp
                      + b * (mixWeights[lowShelfWeight] * lp + mixWeights[peakWeight] * bp + mixWeights[highShelfWeight] * hp);

    return (float) std::abs (filter * comb);
}
