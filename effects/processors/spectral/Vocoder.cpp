/*
 * Shifts pitch by collecting input in hops, moving the bins of each overlapping frame and adding
 * the resynthesised frames together. processInternal fills the newest quarter of a channel's input
 * frame while playing the hop finished before; once a hop is full, processHop transforms the
 * frame, calls shiftSpectrum and leaves the next hop to play. Phases and the overlap sum persist
 * in ChannelState between hops, so a channel's hops must run in order and without gaps.
 * Preparation sizes all of this and must come before any processing.
 */
#include "effects/processors/spectral/Vocoder.h"

#include <cmath>
#include <cstring>

namespace
{
    /** Overlap-add of periodic Hann windows at a quarter hop sums their squares to 1.5. */
    constexpr float synthesisGain = 0.6666667f;

    /** Bins quieter than this are dropped and restart their phase history. */
    constexpr float silentBin = 0.00001f;

    constexpr double twoPiRadians = 6.2831855;

    /** d wrapped into -pi .. pi. */
    double wrapPhase (double d) noexcept
    {
        // Subtracts the nearest whole number of turns: 4 rad is 0.64 turns, which rounds to 1,
        // leaving about -2.28.
        return d - twoPiRadians * std::floor (d / twoPiRadians + 0.5);
    }

    template <typename Value>
    void resizeAndClear (juce::Array<Value>& array, int size)
    {
        array.clearQuick();
        array.insertMultiple (0, Value {}, size);
    }

    template <typename Value>
    void clear (juce::Array<Value>& array) noexcept
    {
        // Keeps the array's size and storage, so it can run on the audio thread, unlike
        // resizeAndClear.
        std::fill (array.begin(), array.end(), Value {});
    }
}

//==============================================================================
void Vocoder::ChannelState::prepare (int n)
{
    for (auto* array : { &inFrame, &windowedFrame, &outFrame, &analysisMagnitude, &analysisPhase, &lastPhase,
                         &analysisFrequency, &synthesisMagnitude, &synthesisFrequency, &phaseSum, &accumulator })
        resizeAndClear (*array, n);

    resizeAndClear (spectrum, n);
    resizeAndClear (outSpectrum, n);
    resizeAndClear (outputHop, n / 4);
}

//==============================================================================
Vocoder::Vocoder()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    processorTypeId = typeId;
    analysisTap.loadDefaultPresetOnPrepare = false;

    params.add (new MidiParam ("Mix", &mixParam));

    for (const auto* name : { "Pitch Shift", "Pitch Shift 2" })
    {
        auto* shift = params.add (new MidiParam (name, juce::NormalisableRange<float> (-24.0f, 24.0f)));
        shift->setUnits ("semis");
        // The default is a share of the range: 0.5 is the middle of -24 to 24, which is no shift.
        shift->setDefaultValue (0.5f, true);
        shift->setPlainValue (0.0f);
    }
}

Vocoder::~Vocoder() = default;

//==============================================================================
void Vocoder::prepareToProcess (double sampleRate, int maximumBlockSize)
{
    analysisTap.prepareToPlay (sampleRate, maximumBlockSize);
    analysisTap.setFFTSize (frameSize);

    // The sizes below follow what the engine reports, so the channel arrays and the window match
    // its transform.
    fftSize = analysisTap.getFFTSize();
    hopSize = fftSize / 4;
    hopCounter = 0;

    for (auto& channel : channels)
        channel.prepare (fftSize);

    // Scaling this copy leaves the engine's own window unscaled for the analysis in processHop.
    synthesisWindow = analysisTap.getWindow();
    juce::FloatVectorOperations::multiply (synthesisWindow.getRawDataPointer(), synthesisGain, fftSize);

    // An input hop becomes the oldest quarter of the frame three hops later and plays during the
    // hop after that: four hops, or one frame.
    setLatencySamples (fftSize);
}

//==============================================================================
void Vocoder::processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    // Without a hop size the loop below would take pieces of zero samples and never end.
    if (hopSize == 0)
        return;

    for (int i = 0; i < n;)
    {
        // A piece stops at the block's end or the hop's end, whichever is nearer, so the counter
        // meets hopSize exactly. With a hop of 512, a block of 600 is cut into 512 and 88; the
        // next one starts with 424.
        const auto k = juce::jmin (n - i, hopSize - hopCounter);

        // Each hop's input goes in as the previous hop's output comes out.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& channel = channels[c];
            auto* io = buffer.getWritePointer (c, i);
            // The input has to be saved first, because the next copy overwrites the same samples
            // in the buffer.
            std::memcpy (channel.inFrame.getRawDataPointer() + fftSize - hopSize + hopCounter, io, sizeof (float) * (size_t) k);
            std::memcpy (io, channel.outputHop.getRawDataPointer() + hopCounter, sizeof (float) * (size_t) k);
        }

        hopCounter += k;
        i += k;

        if (hopCounter == hopSize)
        {
            const auto ratio = ratioForSemitones (params[pitchShiftIndex]->getPlainValue());

            for (int c = 0; c < numChannels; ++c)
                processHop (channels[c], analysisTap, synthesisWindow.getRawDataPointer(), ratio);

            hopCounter = 0;
        }
    }
}

float Vocoder::ratioForSemitones (float semitones) noexcept
{
    // 12 semitones give 2 and -24 give 0.25.
    return (float) std::pow (2.0, (double) semitones / 12.0);
}

//==============================================================================
void Vocoder::processHop (ChannelState& channel, FFTProcessor& engine, const float* window, float ratio) noexcept
{
    const auto n = channel.inFrame.size();
    const auto hop = n / 4;
    auto* input = channel.inFrame.getRawDataPointer();

    // The windowed copy goes to its own array because the raw samples are needed again by the
    // following frames.
    juce::FloatVectorOperations::multiply (channel.windowedFrame.getRawDataPointer(), input,
                                           engine.getWindow().getRawDataPointer(), n);
    engine.performForwardFFT (channel.windowedFrame.getRawDataPointer(), channel.spectrum, false);
    // The ranges overlap, hence memmove. The last hop keeps old samples until processInternal
    // writes new input over them.
    std::memmove (input, input + hop, sizeof (float) * (size_t) (n - hop));

    shiftSpectrum (channel, n, ratio);

    auto* frame = channel.outFrame.getRawDataPointer();
    engine.performInverseFFT (frame, channel.outSpectrum);
    juce::FloatVectorOperations::multiply (frame, window, n);

    auto* accumulator = channel.accumulator.getRawDataPointer();
    juce::FloatVectorOperations::add (accumulator, frame, n);

    // The oldest hop is complete: it plays during the next hop.
    std::memcpy (channel.outputHop.getRawDataPointer(), accumulator, sizeof (float) * (size_t) hop);
    std::memmove (accumulator, accumulator + hop, sizeof (float) * (size_t) (n - hop));
    // The next frame's newest quarter must be added onto silence, not onto a leftover of this sum.
    juce::FloatVectorOperations::clear (accumulator + n - hop, hop);
}

void Vocoder::shiftSpectrum (ChannelState& ch, int n, float ratio) noexcept
{
    const auto hop = n / 4;
    const auto half = n / 2;
    // The phase a tone at the centre of bin 1 gains per hop; bin k gains k times this. With a
    // quarter hop it is pi / 2.
    const auto omega = twoPiRadians / (double) n * (double) hop;
    const auto unshifted = std::abs (ratio - 1.0f) < 0.001f;

    // Magnitudes are summed into their target bins below, and bins that receive nothing, Nyquist
    // among them, must stay zero in the output.
    clear (ch.synthesisMagnitude);
    clear (ch.synthesisFrequency);
    clear (ch.outSpectrum);

    const auto* spectrum = ch.spectrum.getRawDataPointer();
    auto* out = ch.outSpectrum.getRawDataPointer();
    auto* magnitude = ch.analysisMagnitude.getRawDataPointer();
    auto* phases = ch.analysisPhase.getRawDataPointer();
    auto* frequencies = ch.analysisFrequency.getRawDataPointer();
    auto* lastPhase = ch.lastPhase.getRawDataPointer();
    auto* synthesisMagnitude = ch.synthesisMagnitude.getRawDataPointer();
    auto* synthesisFrequency = ch.synthesisFrequency.getRawDataPointer();
    auto* phaseSum = ch.phaseSum.getRawDataPointer();

    // Analysis: magnitude, phase and true frequency (in bins) of every bin below Nyquist.
    for (int k = 0; k < half; ++k)
    {
        const auto m = std::abs (spectrum[k]);

        if (m < silentBin)
        {
            magnitude[k] = phases[k] = lastPhase[k] = 0.0f;
            frequencies[k] = (float) k;
            continue;
        }

        const auto phase = std::arg (spectrum[k]);
        // What remains after removing the bin centre's expected advance tells how far the tone
        // lies from that centre. At a quarter hop, a deviation of pi / 4 is half a bin, so bin 10
        // reads 10.5; the wrap limits the estimate to two bins either way.
        const auto deviation = wrapPhase ((double) phase - (double) lastPhase[k] - (double) k * omega);
        const auto frequency = (float) ((double) k + deviation * (double) n / (double) hop / twoPiRadians);

        magnitude[k] = m;
        phases[k] = phase;
        frequencies[k] = frequency;
        lastPhase[k] = phase;

        if (unshifted)
        {
            synthesisMagnitude[k] = m;
            synthesisFrequency[k] = frequency;
            // Keeping the input phase here lets a later shift continue from it.
            phaseSum[k] = phase;
            out[k] = spectrum[k];

            // The mirrored conjugate makes the inverse transform real. Bin 0 has no mirror: n - 0
            // would lie past the end.
            if (k > 0)
                out[n - k] = std::conj (spectrum[k]);

            continue;
        }

        // Downward shifts can merge bins: at ratio 0.5, bins 9 and 10 both land on 5, where their
        // magnitudes add up and the later bin's frequency stands. Upward shifts leave gaps, and
        // targets from Nyquist up are not synthesised.
        const auto j = (int) std::floor ((float) k * ratio + 0.5f);

        if (j >= 0 && j < n)
        {
            synthesisMagnitude[j] += m;

            if (synthesisMagnitude[j] < silentBin)
                phaseSum[j] = 0.0f;

            synthesisFrequency[j] = frequency * ratio;
        }
    }

    if (unshifted)
        return;

    // Synthesis: each occupied bin below Nyquist advances its phase for its moved frequency.
    for (int k = 0; k < half; ++k)
    {
        const auto m = synthesisMagnitude[k];

        if (m == 0.0f)
            continue;

        // A tone at 10.5 bins shifted by 1.5 sits in bin 15 with frequency 15.75 and gains 24.74
        // rad per hop, about -0.39 once wrapped. Wrapping also keeps the stored sum small, so the
        // float does not lose precision over time.
        const auto theta = (float) wrapPhase ((double) phaseSum[k] + omega * (double) synthesisFrequency[k]);
        out[k] = std::polar (m, theta);

        if (k > 0)
            out[n - k] = std::conj (out[k]);

        phaseSum[k] = theta;
    }
}
