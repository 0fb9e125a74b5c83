/*
 * Tests a frame-based pitch shifter by the spectrum and level of what it puts out. Shifter
 * prepares the processor, and its run() sends a copy of the input through processInternal() in
 * blocks of chosen sizes; sines() supplies the input, and spectrumOf() with loudestBin() finds
 * where a tone landed. One test skips the processor and calls shiftSpectrum() on a small
 * hand-filled channel. Measurements of settled sound leave out the start of the output, as the
 * latency is a whole frame.
 */
#include "effects/processors/spectral/Vocoder.h"

#include "effects/processors/AnalysisTestSupport.h"
#include "framework/processor/ProcessorFactory.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace VocoderTestFile
{
namespace
{
    constexpr double rate = 44100.0;
    constexpr int n = Vocoder::frameSize;

    /** A prepared pitch shifter driven through processInternal on the test's audio thread. */
    struct Shifter
    {
        explicit Shifter (int block = 512)
        {
            processor.loadDefaultPresetOnPrepare = false;
            processor.registerParameters();
            processor.prepareToPlay (rate, block);
        }

        void setShift (float semitones)                          { processor.params[Vocoder::pitchShiftIndex]->setPlainValue (semitones); }

        /** The input run through in blocks of the given sizes (cycled). */
        juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, std::vector<int> blockSizes)
        {
            juce::AudioBuffer<float> output (input);
            juce::MidiBuffer midi;

            // The lambda works on locals by reference, so the run has to be complete before output
            // is returned.
            runOnAudioThread ([&]
            {
                size_t next = 0;

                for (int start = 0; start < input.getNumSamples();)
                {
                    const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
                    // The channel count follows the buffer, which lets the same helper run mono
                    // and four-channel input.
                    juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
                    processor.processInternal (view, midi);
                    start += length;
                }
            });

            return output;
        }

        Vocoder processor;
    };

    // A tone at this frequency completes a whole number of periods in one frame (20 periods for
    // bin 20), so its spectrum peaks at that bin.
    double binFrequency (double bin)                             { return bin * rate / n; }

    juce::AudioBuffer<float> sines (int samples, double left, double right, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        fillSines (buffer, 0, rate, left, right, 0.5f);
        return buffer;
    }

    /** The magnitude spectrum (bins 0 .. N/2) of the last N samples of a channel, Hann-windowed. */
    std::vector<float> spectrumOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));
        // The frequency-only transform needs twice the frame length as working space, although
        // only the first n values are filled.
        std::vector<float> work (2 * (size_t) n);
        std::vector<float> window ((size_t) n);
        FFTProcessor::fillHannWindow (window.data(), n);

        // The last n samples are the most settled part of the output. The buffer must hold at
        // least n, or the index would start below zero.
        for (int i = 0; i < n; ++i)
            work[(size_t) i] = buffer.getSample (channel, buffer.getNumSamples() - n + i) * window[(size_t) i];

        fft.performFrequencyOnlyForwardTransform (work.data());
        return { work.begin(), work.begin() + n / 2 + 1 };
    }

    int loudestBin (const std::vector<float>& spectrum)
    {
        return (int) std::distance (spectrum.begin(), std::max_element (spectrum.begin(), spectrum.end()));
    }
}

//==============================================================================
TEST (Vocoder, ParametersAndFactory)
{
    const std::unique_ptr<InternalPlugin> p (ProcessorFactory::create (Vocoder::typeId));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Vocoder");

    ASSERT_EQ (p->params.size(), 3);
    EXPECT_EQ (p->params[0]->getValueObject(), p->mixParam.getValueObject());

    // No shift sits at the middle of the range, so the knob reaches equally far up and down.
    for (const auto index : { 1, 2 })
    {
        EXPECT_FLOAT_EQ (p->params[index]->getPlainValue(), 0.0f);
        EXPECT_FLOAT_EQ (p->params[index]->getValue(), 0.5f);
        EXPECT_EQ (p->params[index]->getLabel(), "semis");
    }

    EXPECT_EQ (p->params[1]->getName (100), "Pitch Shift");
    EXPECT_EQ (p->params[2]->getName (100), "Pitch Shift 2");
}

TEST (Vocoder, NoShiftDelaysTheInputByTheReportedLatencyAtAnyBlockSize)
{
    const auto input = sines (6 * n, 440.0, 1250.0);

    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 1 }, std::vector<int> { 2 }, std::vector<int> { 441 },
                                std::vector<int> { 100, 37, 4096, 1 } })
    {
        // Prepared for the first size in the list only: the last case prepares for 100 and then
        // receives blocks of up to 4096.
        Shifter s (blocks[0]);
        const auto latency = s.processor.getLatencySamples();
        EXPECT_EQ (latency, n);

        const auto out = s.run (input, blocks);
        auto worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = latency + n; i < input.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (out.getSample (c, i) - input.getSample (c, i - latency)));

        EXPECT_LT (worst, 1e-4f) << "blocks of " << blocks[0];
    }
}

TEST (Vocoder, OctaveUpMovesBin20ToBin40)
{
    Shifter s;
    s.setShift (12.0f);
    const auto out = s.run (sines (8 * n, binFrequency (20), binFrequency (20)), { 512 });
    const auto spectrum = spectrumOf (out, 0);

    EXPECT_EQ (loudestBin (spectrum), 40);
    // The tone has to move, not be doubled: less than a hundredth of the new peak may remain at
    // the old bin.
    EXPECT_LT (spectrum[20], 0.01f * spectrum[40]);
}

TEST (Vocoder, OctaveUpDropsWhatLandsAboveNyquist)
{
    Shifter s;
    s.setShift (12.0f);
    // Doubling bin n / 4 + 40 gives n / 2 + 80, beyond the Nyquist bin n / 2, so the tone must
    // vanish and not fold back.
    const auto input = sines (8 * n, binFrequency (n / 4 + 40), binFrequency (n / 4 + 100));
    const auto out = s.run (input, { 512 });

    // The second half of the output, well past the latency, has to be more than 60 dB below the
    // input.
    EXPECT_LT (out.getRMSLevel (0, 4 * n, 4 * n), 1e-3f * input.getRMSLevel (0, 0, 4 * n));
}

TEST (Vocoder, OctaveDownMovesBinsHalfway)
{
    Vocoder::ChannelState channel;
    channel.prepare (64);
    // The magnitudes 1, 2 and 3 differ so that a bin landing in the wrong place shows. Bin 12 is
    // left out because it would share target 6 with bin 11.
    channel.spectrum.set (10, { 1.0f, 0.0f });
    channel.spectrum.set (11, { 0.0f, 2.0f });
    channel.spectrum.set (13, { 3.0f, 0.0f });

    Vocoder::shiftSpectrum (channel, 64, 0.5f);

    // floor (k / 2 + 0.5): 10 -> 5, 11 -> 6, 13 -> 7.
    EXPECT_FLOAT_EQ (channel.synthesisMagnitude[5], 1.0f);
    EXPECT_FLOAT_EQ (channel.synthesisMagnitude[6], 2.0f);
    EXPECT_FLOAT_EQ (channel.synthesisMagnitude[7], 3.0f);
    EXPECT_FLOAT_EQ (std::abs (channel.outSpectrum[6]), 2.0f);
    // The upper half mirrors the lower as its conjugate, here bin 58 against bin 6, which is what
    // makes the inverse transform real.
    EXPECT_EQ (channel.outSpectrum[64 - 6], std::conj (channel.outSpectrum[6]));
}

TEST (Vocoder, SecondPitchShiftChangesNothing)
{
    const auto input = sines (4 * n, 700.0, 300.0);
    Shifter a, b;
    a.setShift (5.0f);
    b.setShift (5.0f);
    b.processor.params[Vocoder::pitchShift2Index]->setPlainValue (-17.0f);

    const auto outA = a.run (input, { 512 });
    const auto outB = b.run (input, { 512 });

    // Compared byte for byte over the full length, so not even a rounding difference from the
    // second parameter is accepted.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (outA.getReadPointer (c), outB.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);
}

TEST (Vocoder, ChannelsBeyondTheSecondAreSilencedAndMonoStaysMono)
{
    Shifter four;
    four.setShift (3.0f);
    auto input = sines (3 * n, 500.0, 900.0, 4);
    // The extra channels are given real signal, so that silence at the output shows they were
    // cleared and not just empty from the start.
    input.copyFrom (2, 0, input, 0, 0, input.getNumSamples());
    input.copyFrom (3, 0, input, 1, 0, input.getNumSamples());

    const auto out = four.run (input, { 512 });
    EXPECT_EQ (out.getMagnitude (2, 0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (out.getMagnitude (3, 0, out.getNumSamples()), 0.0f);
    // Measured from 2 * n on, one frame after the latency has passed. A sine of amplitude 0.5 has
    // an RMS of about 0.35, so 0.1 leaves room for loss in the shift.
    EXPECT_GT (out.getRMSLevel (1, 2 * n, n), 0.1f);

    Shifter mono;
    mono.setShift (3.0f);
    const auto monoOut = mono.run (sines (3 * n, 500.0, 0.0, 1), { 512 });
    EXPECT_EQ (monoOut.getNumChannels(), 1);
    EXPECT_GT (monoOut.getRMSLevel (0, 2 * n, n), 0.1f);
}

TEST (Vocoder, SteadyStateBlocksAllocateNothing)
{
    Shifter s (256);
    s.setShift (-7.0f);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;

    allocations = allocationsOnAudioThread ([&]
    {
        fillSines (block, 0, rate, 440.0, 660.0);
        s.processor.processBlock (block, midi);
    }, [&]
    {
        for (int i = 0; i < 40; ++i)
        {
            // Starts where the previous block ended, sample 256 for the first pass, so the sines
            // run on without a jump.
            fillSines (block, 256 * (i + 1), rate, 440.0, 660.0);
            s.processor.processBlock (block, midi);
        }
    });

    EXPECT_EQ (allocations, 0u);
}

} // namespace VocoderTestFile
