#pragma once

#include "core/dsp/ThreeBandCrossover.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>

/** The multiband compressor: a three-band crossover (fourth-order Linkwitz-Riley pairs at the
    crossover's "Freq Lo" and "Freq Hi") splits the signal, each band runs through its own
    compressor's whole processing frame, each band is blended with its own dry band by its "Mix",
    and the bands are summed again.

    Bands with a shorter look-ahead are delayed to the longest one, and each dry band to its
    compressor's look-ahead, so the bands stay in phase and the processor reports the longest
    look-ahead as its latency. With no band compressing, the output is the crossover's all-pass
    sum: flat in level.

    The parameters are mirrors of the band compressors' controls (the three mixes are the band
    compressors' own "Mix"); the crossover contributes its frequencies only, which are saved with
    the processor's state ("crossoverLo" and "crossoverHi", in Hz) and are no host parameters.

    Threads: processInternal on the audio thread; every buffer is sized in prepare and longer host
    blocks are processed in chunks, so nothing allocates there.
*/
class MBandCompressorProcessor final : public InternalPlugin
{
public:
    MBandCompressorProcessor();
    ~MBandCompressorProcessor() override;

    static constexpr int typeId = 3;
    static constexpr int numBands = 3;

    enum Band { low, mid, high };
    enum BandControl { threshold, ratio, attack, release, lookahead, gain, knee, numBandControls };
    enum ParameterIndex { loMixIndex, midMixIndex, hiMixIndex, firstBandControlIndex };

    /** The index of a band's control in this processor's parameter array. */
    static constexpr int controlIndex (Band band, BandControl control) noexcept
    {
        return firstBandControlIndex + (int) band * numBandControls + (int) control;
    }

    //==============================================================================
    const juce::String getName() const override              { return "Multiband Compressor"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void saveExtraState (juce::ValueTree tree) override;
    void loadExtraState (juce::ValueTree tree) override;

    /** The panel: mix and ratio knobs and the band bars. */
    juce::Component* createProcessorUI() override;

    CompressorProcessor& getBand (Band band) noexcept;

    //==============================================================================
    CompressorProcessor hiBand, midBand, loBand;
    MultiBandEQProcessor crossover;

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using FrequencySmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;

    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void splitIntoBands (const juce::AudioBuffer<float>& buffer, int n) noexcept;
    void compressBand (int band, juce::MidiBuffer& midi, int n, int longestLookahead) noexcept;
    int bandLookahead (int band) noexcept;
    void updateLatency();

    ThreeBandCrossover splitter;
    FrequencySmoother freqLo, freqHi;
    std::array<LinearSmoother, numBands> mixes;

    /** Per band: its signal, its dry signal's ring (for the mix) and its output's ring (to line the
        bands up). */
    std::array<juce::AudioBuffer<float>, numBands> bandBuffers, dryRings, alignRings;
    juce::AudioBuffer<float> delayed;
    int ringPos = 0, maxBlock = 0, maxLookahead = 0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &hiBand, &midBand, &loBand, &crossover } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorProcessor)
};
