#pragma once

/** The coefficients of one topology-preserving state-variable filter section.

    `g` is the prewarped integrator gain tan (pi fc / fs), with fc kept within 20 Hz .. 0.45 fs;
    `R` is the damping 1 / (2 Q), with Q never below 0.05. `gain` is a linear gain kept for owners
    that want one (the sections themselves do not apply it).

    Threads: a plain value; whoever owns it updates it (the crossovers do so on the audio thread,
    which allocates nothing here).
*/
struct SvfCoefficients
{
    double sampleRate = 44100.0;
    float g = 0.0f;
    float R = 0.7071f;
    float gain = 1.0f;

    /** Computes g, R and gain for a cutoff in Hz, a Q and a gain in dB; returns the new gain. */
    float update (float freq, float q, float gainDb) noexcept;

    /** The cutoff a request of freq Hz ends at: within 20 Hz .. 0.45 fs (20 Hz when fs is tiny). */
    float clampFrequency (float freq) const noexcept;

    /** Q of a Butterworth section; two of them in series make a Linkwitz-Riley fourth order. */
    static constexpr float butterworthQ = 0.70710677f;
};
