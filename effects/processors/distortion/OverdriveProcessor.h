#pragma once

#include "effects/processors/distortion/OversampledShaper.h"
#include "effects/processors/dynamics/CompressorProcessor.h"
#include "effects/processors/eq/MultiBandEQProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>

/** The distortion effect: the frame's input strip ("Drive"), a soft saturator ("Fatten"), four
    Chebyshev harmonic generators at four times the rate ("Dist B".."Dist E", in parallel with the
    saturated signal), a 5 Hz high-pass, an embedded four-band EQ and an embedded compressor, then
    the frame's output strip ("Post Gain"). Created switched off.

    Threads: processInternal on the audio thread; every buffer and oversampler is sized in prepare
    and longer host blocks are processed in chunks, so nothing allocates there.
*/
class OverdriveProcessor final : public InternalPlugin
{
public:
    OverdriveProcessor();
    ~OverdriveProcessor() override;

    static constexpr int typeId = 18;
    static constexpr int numShapers = 4;
    static constexpr float driveDefaultAfterLoad = 0.8064516f;

    enum ParameterIndex
    {
        enableIndex, mixIndex, driveIndex, fattenIndex, distBIndex, distCIndex, distDIndex, distEIndex,
        loIndex, midIndex, midHiIndex, hiIndex, thresholdIndex, ratioIndex, attackIndex, releaseIndex,
        postGainIndex
    };

    const juce::String getName() const override              { return "Overdrive 5"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void loadExtraState (juce::ValueTree tree) override;
    void saveExtraState (juce::ValueTree tree) override;
    juce::Component* createProcessorUI() override;

    /** The editor window, in olive colours. */
    juce::AudioProcessorEditor* createEditor() override;

    /** The saturator: (k + 1) x / (k |x| + 1). */
    static float fatten (float x, float k) noexcept          { return (k + 1.0f) * x / (k * std::abs (x) + 1.0f); }

    const juce::SmoothedValue<float>& getDistAmount (int shaper) const noexcept { return distAmount[(size_t) shaper]; }

    CompressorProcessor compressor;
    MultiBandEQProcessor eq;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;
    void applyFatten (int n) noexcept;
    void addHarmonics (int n) noexcept;

    std::array<OversampledShaper, numShapers> shapers;
    std::array<juce::SmoothedValue<float>, numShapers> distAmount;
    juce::SmoothedValue<float> fattenAmount;
    juce::AudioBuffer<float> shaperInput, harmonics, work;
    std::array<juce::IIRFilter, 2> dcFilters;
    int maxBlock = 0;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &compressor, &eq } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverdriveProcessor)
};
