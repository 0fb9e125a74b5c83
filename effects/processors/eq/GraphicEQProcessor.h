#pragma once

#include <atomic>

#include "core/realtime/MessageThread.h"
#include "core/realtime/SingleSlotMailbox.h"
#include "effects/processors/analysis/FFTProcessor.h"
#include "framework/processor/EmbeddedProcessors.h"

#include <array>
#include <functional>
#include <vector>

/** The graphic equaliser: a parallel bank of N adjacent bands, each a high-pass at its lower
    crossover followed by a low-pass at its upper one (second-order JUCE IIR sections sharing the
    "Q" parameter), scaled by its own gain and summed. The crossovers are spread evenly on the mel
    spectrum range, and kept below 0.45 x the sample rate. Band gains ramp over 10 ms (the
    highest band steps); a band muted at both ends of a block costs nothing and its filters rest.
    A spectrum tap follows the output.

    Threads:
    - updateCoefficients builds a whole table of coefficient sets off the audio thread (in prepare,
      or on the message thread after "Q" changed, through an AsyncUpdater) and hands it over in a
      single-slot mailbox; the audio thread installs it at block start. Replaced tables are retired
      to the message thread, so the audio thread never frees a coefficient set.
    - processInternal runs on the audio thread, allocates nothing and processes at most two
      channels (a mono block processes one).
*/
class GraphicEQProcessor : public InternalPlugin
{
public:
    explicit GraphicEQProcessor (int numBands = defaultNumBands);
    ~GraphicEQProcessor() override;

    static constexpr int typeId = 42;
    static constexpr int defaultNumBands = 31;
    static constexpr double rampSeconds = 0.01;
    static constexpr float maxCrossoverRatio = 0.45f;
    static constexpr float muteDb = -100.0f;

    enum ParameterIndex { mixIndex, qIndex, firstBandIndex };

    /** Band i's frequency: the spectrum range at (i + 1) / numBands (the last band is at 20 kHz). */
    static float bandFrequency (int band, int numBands) noexcept;

    /** The crossover above band k (k < numBands - 1) at a sample rate: bandFrequency, below 0.45 fs. */
    static float crossoverFrequency (int k, int numBands, double sampleRate) noexcept;

    //==============================================================================
    const juce::String getName() const override              { return "Graphic Equalizer"; }
    void prepareToProcess (double sampleRate, int maximumBlockSize) override;
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::Component* createProcessorUI() override;

    /** Rebuilds every crossover's coefficients from "Q" and the prepared rate and sends them to the
        audio thread; it also snaps the band gains to their targets there. Not the audio thread.
    */
    void updateCoefficients();

    int getNumBands() const noexcept                         { return numBands; }

    /** Band b's gain reached at the end of the last block (linear). */
    float getCurrentBandGain (int band) const noexcept;

    /** Whether band b's filters ran in the last block. */
    bool didBandRun (int band) const noexcept;

    FFTProcessor fftTap;

protected:
    void parameterValueChanged (int parameterIndex, float newValue) override;

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Filter = juce::dsp::IIR::Filter<float>;

    /** One coefficient set per crossover for each side, built together and handed over as one. */
    struct CoefficientTable : Retirable
    {
        std::vector<Coefficients::Ptr> lowPass, highPass;
    };

    struct Band
    {
        std::array<Filter, 2> lowPass, highPass;
        bool hasLowPass = false, hasHighPass = false;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;
        bool ran = false;
    };

    /** Runs the coefficient rebuild on the message thread after "Q" moved. A move made on the
        message thread posts at once; one made on the audio thread (automation, a mapped
        controller) only raises a flag that a message-thread timer picks up, so the audio thread
        never posts.
    */
    struct Rebuilder : juce::AsyncUpdater, juce::Timer
    {
        Rebuilder()                                          { startTimer (30); }
        ~Rebuilder() override                                { stopTimer(); cancelPendingUpdate(); }

        void request()
        {
            if (MessageThread::isCurrent())
                triggerAsyncUpdate();
            else
                pending.store (true, std::memory_order_release);
        }

        std::function<void()> callback;
        std::atomic<bool> pending { false };

        void handleAsyncUpdate() override                    { if (callback) callback(); }
        void timerCallback() override                        { if (pending.exchange (false, std::memory_order_acq_rel)) handleAsyncUpdate(); }
    };

    void installPendingCoefficients() noexcept;
    void processChunk (float* const* channels, int numChannels, int n) noexcept;
    float bandGainTarget (int band) const noexcept;

    const int numBands;
    int sampleRateInt = 0;
    int rampSteps = 0;
    std::vector<Band> bands;
    juce::AudioBuffer<float> sumBuffer, bandBuffer;

    RetireList retireList;
    SingleSlotMailbox<CoefficientTable> mailbox { retireList };
    RetiringPtr<CoefficientTable> installed { nullptr, RetireDeleter { &retireList } };
    Rebuilder rebuilder;

    /** Last: the jobs of the processors it names stop before any of them goes. */
    EmbeddedProcessors embedded { *this, { &fftTap } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQProcessor)
};
