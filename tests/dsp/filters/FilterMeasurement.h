#pragma once

#include "dsp/filters/FilterTopology.h"

#include <complex>
#include <vector>

/** Measuring filter circuits the way a test bench would: the response of a linear circuit read
    from its impulse response (exact for any frequency, unlike a windowed sine), and the levels
    a sine comes out with.
*/
namespace FilterMeasurement
{
    constexpr double sampleRate = 44100.0;

    inline void prepare (FilterTopology& circuit, double rate = sampleRate)
    {
        circuit.prepare ({ rate, 512, 1 });
    }

    /** Runs a unit impulse through the circuit; the circuit is reset first. */
    inline std::vector<float> impulseResponse (FilterTopology& circuit, int length = 32768)
    {
        circuit.reset();
        std::vector<float> response ((size_t) length, 0.0f);
        response[0] = 1.0f;

        for (auto& sample : response)
            sample = circuit.processSample (sample);

        return response;
    }

    /** |H| at a frequency from an impulse response. */
    inline double magnitudeAt (const std::vector<float>& response, double frequency, double rate = sampleRate)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
        std::complex<double> sum;
        const auto step = std::polar (1.0, -w);
        std::complex<double> phasor (1.0, 0.0);

        for (auto h : response)
        {
            sum += (double) h * phasor;
            phasor *= step;
        }

        return std::abs (sum);
    }

    inline double toDb (double gain)    { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

    /** n frequencies spaced logarithmically from 20 Hz to 20 kHz. */
    inline std::vector<double> logFrequencies (int n = 60)
    {
        std::vector<double> frequencies;

        for (int i = 0; i < n; ++i)
            frequencies.push_back (20.0 * std::pow (1000.0, i / (double) (n - 1)));

        return frequencies;
    }

    /** The analog prototype's frequency for a digital frequency under the bilinear transform
        that maps the cutoff to itself.
    */
    inline double warpedRatio (double frequency, double cutoff, double rate = sampleRate)
    {
        const auto pi = juce::MathConstants<double>::pi;
        return std::tan (pi * frequency / rate) / std::tan (pi * cutoff / rate);
    }

    inline double rms (const float* samples, int n)
    {
        double sum = 0.0;

        for (int i = 0; i < n; ++i)
            sum += (double) samples[i] * samples[i];

        return std::sqrt (sum / std::max (n, 1));
    }

    /** Checks that a linear circuit's measured response (from its impulse response) matches what
        it reports for its display, in dB, wherever the response is above -60 dB.
    */
    inline void expectDisplayMatchesMeasurement (FilterTopology& circuit, double toleranceDb, int length = 32768)
    {
        const auto response = impulseResponse (circuit, length);

        for (const auto f : logFrequencies (40))
        {
            const auto shown = toDb (circuit.getMagnitudeForFrequency ((float) f, (float) sampleRate));

            if (shown > -60.0)
                EXPECT_NEAR (toDb (magnitudeAt (response, f)), shown, toleranceDb) << f << " Hz";
        }
    }

    /** The RMS of a sine of the given frequency after it has run through the circuit for a while. */
    inline double sineLevel (FilterTopology& circuit, double frequency, int settle = 8192, int measure = 4096)
    {
        std::vector<float> out ((size_t) (settle + measure));

        for (size_t n = 0; n < out.size(); ++n)
            out[n] = circuit.processSample ((float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) n / sampleRate));

        return rms (out.data() + settle, measure);
    }
}
