#pragma once

#include "core/dsp/BandSplitSection.h"
#include "core/dsp/CrossoverFrequencies.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>

/** The four-band crossover equaliser: a tree of three fourth-order Linkwitz-Riley crossovers
    (the middle one at the geometric mean of "Freq Lo" and "Freq Hi") splits the signal into
    low, mid, mid-high and high bands, each band is scaled by its own gain and the bands are
    summed again.

    Each branch of the first split also runs the all-pass of the other branch's crossover, so both
    branches carry the same phase and the four bands at 0 dB sum to an all-pass: flat in level.
    Crossover frequencies glide multiplicatively and band gains ramp linearly over 20 ms; while a
    crossover glides its coefficients are recomputed at every sample. A spectrum tap follows the
    output. Compressors and dynamics processors embed it as their band splitter.

    Threads: processInternal runs on the audio thread and neither allocates nor locks; parameters
    are read once per block. A buffer with fewer than two channels passes unchanged.
*/
class MultiBandEQProcessor : public InternalPlugin
{
public:
    MultiBandEQProcessor();
    ~MultiBandEQProcessor() override;

    static constexpr int typeId = 5;
    static constexpr int numSections = 9;
    static constexpr double rampSeconds = 0.02;

    enum ParameterIndex { mixIndex, lowIndex, midIndex, midHiIndex, hiIndex, freqLoIndex, freqHiIndex };

    /** "Freq Lo" and "Freq Hi" of a new instance, in Hz. */
    static constexpr float initialFreqLo = 200.0f, initialFreqHi = 8000.0f;

    /** The three crossover frequencies in Hz that parameter values f1 ("Freq Lo") and f2 ("Freq Hi")
        give (see CrossoverFrequencies).
    */
    using Crossovers = CrossoverFrequencies;

    static Crossovers crossoversFor (float f1, float f2) noexcept   { return CrossoverFrequencies::from (f1, f2); }

    //==============================================================================
    const juce::String getName() const override              { return "MultiBand EQ"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override;

    /** Section i: 0-2 at the centre, 3-5 at the lower, 6-8 at the upper crossover. */
    const BandSplitSection& getSection (int index) const noexcept   { return sections[(size_t) index]; }

    /** The linear band gains reached so far: 0 low, 1 mid, 2 mid-high, 3 high. */
    float getCurrentBandGain (int band) const noexcept;

    /** The lower and upper crossover frequencies reached so far (Hz, before clamping). */
    float getCurrentFreqLo() const noexcept                  { return freqLo.getCurrentValue(); }
    float getCurrentFreqHi() const noexcept                  { return freqHi.getCurrentValue(); }

    FFTProcessor fftTap;

private:
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using FrequencySmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    void setCrossovers (float f1, float f2) noexcept;
    void updateTargets() noexcept;
    float bandGainTarget (int parameterIndex) const noexcept;
    void processSample (int channel, float* samples, int i, const std::array<float, 4>& gains) noexcept;

    std::array<BandSplitSection, numSections> sections;

    /** The compensating all-passes: 0 at the upper crossover on the branch below the centre,
        1 at the lower crossover on the branch above it.
    */
    std::array<BandSplitSection, 2> allPasses;

    std::array<LinearSmoother, 4> gains;
    FrequencySmoother freqLo, freqHi;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &fftTap } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQProcessor)
};
