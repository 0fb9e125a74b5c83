#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cmath>

/** Sixteen step probabilities drawn by a step editor and rolled by an effect at every step.

    Each step triggers with its probability (0 .. 1); currentStep is the step that plays (-1 when
    none does). The two colours are the step display's.

    Threads: the editor writes steps and reads currentStep on the message thread while the audio
    thread reads steps and writes currentStep; every value is an atomic. random is the audio
    thread's alone.
*/
struct ChanceSequence
{
    static constexpr int numSteps = 16;

    ChanceSequence (juce::Colour primary, juce::Colour secondary)
        : primaryColour (primary), secondaryColour (secondary) {}

    /** The probability of step k, 0 for a step outside the sequence. */
    float getStep (int k) const noexcept
    {
        return k >= 0 && k < numSteps ? steps[(size_t) k].load (std::memory_order_relaxed) : 0.0f;
    }

    /** Sets the probability of step k, kept within 0 .. 1; steps outside the sequence are ignored. */
    void setStep (int k, float probability) noexcept
    {
        if (k >= 0 && k < numSteps)
            steps[(size_t) k].store (std::isfinite (probability) ? juce::jlimit (0.0f, 1.0f, probability) : 0.0f,
                                     std::memory_order_relaxed);
    }

    /** Writes the probabilities as "prob0" .. "prob15". */
    void saveTo (juce::ValueTree& state) const
    {
        for (int k = 0; k < numSteps; ++k)
            state.setProperty (propertyName (k), (double) getStep (k), nullptr);
    }

    /** Reads "prob0" .. "prob15"; a missing step reads as 0. */
    void loadFrom (const juce::ValueTree& state)
    {
        for (int k = 0; k < numSteps; ++k)
            setStep (k, (float) state.getProperty (propertyName (k), 0.0f));
    }

    static juce::Identifier propertyName (int k)                { return "prob" + juce::String (k); }

    juce::Colour primaryColour, secondaryColour;
    std::array<std::atomic<float>, numSteps> steps {};
    juce::Random random { juce::Time::currentTimeMillis() % 1000 };
    std::atomic<int> currentStep { -1 };
};
