/*
 * Divides a stereo signal into four bands one sample at a time, weights them and writes their sum
 * back in place. At the start of a block updateTargets turns parameter values into smoother
 * targets; the coefficients are then set once, or before every sample if a crossover frequency is
 * moving. Left and right share coefficients and gains but keep separate filter state, selected by
 * the channel number passed to the sections. prepareToProcess must come first, since it gives the
 * smoothers their ramp lengths and the filters their sample rate. The finished block is then shown
 * to the spectrum tap.
 */
#include "effects/processors/eq/MultiBandEQProcessor.h"

#include "framework/processor/ProcessorPanels.h"

#include "framework/parameters/SharedValueRanges.h"

#include <cmath>

namespace
{
    float dbToGain (float dB) noexcept
    {
        return std::pow (10.0f, dB / 20.0f);
    }

    MidiParam* makeNamedBandGain (const juce::String& name)
    {
        auto* p = new MidiParam (name, juce::NormalisableRange<float> (-80.0f, 6.0f));
        p->setUnits ("dB");
        p->setSkewForCentre (0.0);
        p->setDefaultValue (0.0f, false);
        p->setPlainValue (0.0f);
        return p;
    }

    // The shared spectrum range is a starting point; bounds and skew are set on top of it, and the
    // value goes in last so that it is placed on the finished range.
    MidiParam* makeCrossover (const juce::String& name, float hertz)
    {
        auto range = spectrumRange();
        auto* p = new MidiParam (name, range);
        p->setRange (20.0f, 20000.0f);
        p->setUnits ("Hz");
        p->setSkew (0.3);
        p->setPlainValue (hertz);
        return p;
    }
}

//==============================================================================
MultiBandEQProcessor::MultiBandEQProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    loadDefaultPresetOnPrepare = false;
    fftTap.loadDefaultPresetOnPrepare = false;

    // The order of these calls has to match ParameterIndex, and the four gains must stay
    // consecutive because the code reaches them as lowIndex + b.
    params.add (new MidiParam ("Mix", &mixParam));
    params.add (makeNamedBandGain ("Low"));
    params.add (makeNamedBandGain ("Mid"));
    params.add (makeNamedBandGain ("Mid Hi"));
    params.add (makeNamedBandGain ("Hi"));
    params.add (makeCrossover ("Freq Lo", initialFreqLo));
    params.add (makeCrossover ("Freq Hi", initialFreqHi));

    for (auto& g : gains)
        g.setCurrentAndTargetValue (0.0f);

    // A multiplicative smoother cannot start from or head for zero, so 1 stands in until
    // prepareToProcess loads the real frequencies.
    freqLo.setCurrentAndTargetValue (1.0f);
    freqHi.setCurrentAndTargetValue (1.0f);

    registerParameters();
}

MultiBandEQProcessor::~MultiBandEQProcessor() = default;

//==============================================================================
float MultiBandEQProcessor::getCurrentBandGain (int band) const noexcept
{
    // An index outside 0 to 3 gives the nearest band's gain.
    return gains[(size_t) juce::jlimit (0, 3, band)].getCurrentValue();
}

float MultiBandEQProcessor::bandGainTarget (int parameterIndex) const noexcept
{
    // The bottom of the range is not a mute: -80 dB gives 0.0001, so the band still contributes.
    // The top, 6 dB, gives about 1.995.
    return dbToGain (params[parameterIndex]->getPlainValue());
}

//==============================================================================
void MultiBandEQProcessor::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, maximumBlockSize);

    // 960 steps at 48000 Hz.
    const auto steps = (int) std::floor (sampleRate * rampSeconds);

    for (size_t b = 0; b < gains.size(); ++b)
    {
        // reset sets the ramp length, and the next call puts the gain straight on its parameter
        // value, so playback starts at the set level without a fade.
        gains[b].reset (steps);
        gains[b].setCurrentAndTargetValue (bandGainTarget (lowIndex + (int) b));
    }

    freqLo.reset (steps);
    freqHi.reset (steps);
    freqLo.setCurrentAndTargetValue (params[freqLoIndex]->getPlainValue());
    freqHi.setCurrentAndTargetValue (params[freqHiIndex]->getPlainValue());

    // The rate has to be stored before setCrossovers runs, because that method copies section 0's
    // coefficients, rate included, to the other sections.
    for (auto& s : sections)   { s.coefficients.sampleRate = sampleRate; s.reset(); }
    for (auto& s : allPasses)  { s.coefficients.sampleRate = sampleRate; s.reset(); }

    if (getSampleRate() > 0.0)
        setCrossovers (freqLo.getCurrentValue(), freqHi.getCurrentValue());

    fftTap.prepareToPlay (sampleRate, maximumBlockSize);
}

//==============================================================================
void MultiBandEQProcessor::setCrossovers (float f1, float f2) noexcept
{
    // For the initial 200 and 8000 Hz the middle crossover is their geometric mean, about 1265 Hz.
    const auto x = crossoversFor (f1, f2);

    // Three coefficient sets serve all eleven sections: one tangent per crossover.
    auto centre = sections[0].coefficients, lo = centre, hi = centre;
    // lo and hi began as copies of section 0's set, so they already hold the sample rate that
    // update works with.
    centre.update (x.centre, SvfCoefficients::butterworthQ, 0.0f);
    lo.update (x.lo, SvfCoefficients::butterworthQ, 0.0f);
    hi.update (x.hi, SvfCoefficients::butterworthQ, 0.0f);

    for (int i = 0; i < 3; ++i)
    {
        // Within each group of three, the first section makes the split, the second repeats the
        // low-pass and the third repeats the high-pass. Only coefficients are replaced here; the
        // filter state carries on, which lets a glide change them between samples.
        sections[(size_t) i].coefficients = centre;
        sections[(size_t) i + 3].coefficients = lo;
        sections[(size_t) i + 6].coefficients = hi;
    }

    allPasses[0].coefficients = hi;
    allPasses[1].coefficients = lo;
}

void MultiBandEQProcessor::updateTargets() noexcept
{
    for (size_t b = 0; b < gains.size(); ++b)
    {
        const auto target = bandGainTarget (lowIndex + (int) b);

        // The comparison is with the smoother's target, not its current value, so a ramp under way
        // continues undisturbed until the parameter moves again.
        if (! juce::approximatelyEqual (target, gains[b].getTargetValue()))
            gains[b].setTargetValue (target);
    }

    // The 20 Hz lower bound of both parameters keeps these targets above zero, as multiplicative
    // smoothing requires.
    for (auto [smoother, index] : { std::pair { &freqLo, (int) freqLoIndex }, std::pair { &freqHi, (int) freqHiIndex } })
    {
        const auto target = params[index]->getPlainValue();

        if (! juce::approximatelyEqual (target, smoother->getTargetValue()))
            smoother->setTargetValue (target);
    }
}

void MultiBandEQProcessor::processSample (int c, float* samples, int i, const std::array<float, 4>& g) noexcept
{
    const auto x = samples[i];

    // One section yields both halves of the split. Passing each half through a second Butterworth
    // section of the same kind makes it fourth-order, 6 dB down at the crossover, and the two
    // halves then add up in phase.
    const auto split = sections[0].process (c, x);
    const auto below = allPasses[0].allPass (c, sections[1].process (c, split.lp).lp);
    const auto above = allPasses[1].allPass (c, sections[2].process (c, split.hp).hp);

    const auto lowSplit = sections[3].process (c, below);
    const auto low = sections[4].process (c, lowSplit.lp).lp;
    const auto mid = sections[5].process (c, lowSplit.hp).hp;

    const auto highSplit = sections[6].process (c, above);
    const auto midHigh = sections[7].process (c, highSplit.lp).lp;
    const auto high = sections[8].process (c, highSplit.hp).hp;

    samples[i] = g[0] * low + g[1] * mid + g[2] * midHigh + g[3] * high;
}

void MultiBandEQProcessor::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // This return also leaves the smoothers where they are and the tap without data.
    if (buffer.getNumChannels() < 2)
        return;

    updateTargets();

    const auto n = buffer.getNumSamples();
    // Decided once per block, after the new targets are in. If a glide ends mid-block, the
    // per-sample updates go on to the end of the block with the final frequencies.
    const auto gliding = freqLo.isSmoothing() || freqHi.isSmoothing();

    if (! gliding)
        setCrossovers (freqLo.getCurrentValue(), freqHi.getCurrentValue());

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < n; ++i)
    {
        if (gliding)
        {
            // Both smoothers step together even when only one is moving, as setCrossovers takes
            // the pair.
            const auto f1 = freqLo.getNextValue();
            const auto f2 = freqHi.getNextValue();
            setCrossovers (f1, f2);
        }

        // Drawn once per sample and used for both channels; drawing inside processSample would
        // advance the ramps twice as fast.
        const std::array<float, 4> g { gains[0].getNextValue(), gains[1].getNextValue(),
                                       gains[2].getNextValue(), gains[3].getNextValue() };

        processSample (0, left, i, g);
        processSample (1, right, i, g);
    }

    // The tap only reads the block: its own frame (fades, strips) must not touch our output.
    fftTap.processInternal (buffer, midi);
}

juce::Component* MultiBandEQProcessor::createProcessorUI()
{
    return createMultiBandEQPanel (*this);
}
