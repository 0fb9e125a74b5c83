/*
 * Turns a play head position, with fallbacks for whatever it lacks, into a bar length in samples
 * and a phase.
 */
#include "effects/processors/common/TransportBar.h"

#include "framework/processor/CustomPlayHead.h"

#include <cmath>

TransportBar TransportBar::of (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, double sampleRate) noexcept
{
    TransportBar bar;
    juce::AudioPlayHead::PositionInfo info;

    if (position.hasValue())
        info = *position;

    auto bpm = info.getBpm().orFallback (120.0);

    // Written as a negated comparison so that NaN also falls back to 120.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        bpm = 120.0;

    auto signature = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature { 4, 4 });
    signature.numerator = juce::jlimit (2, 20, signature.numerator);
    juce::AudioPlayHead::PositionInfo shape;
    shape.setTimeSignature (signature);

    // The shape carries only the limited signature, so the bar length follows the clamped
    // numerator. 4/4 at 120 BPM and 44100 Hz gives 0.5 s * 4 * 44100 = 88200 samples.
    const auto quarters = CustomPlayHead::getBarLengthInQuarterNotes (shape);
    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    // Limited before the conversion: a tempo near 0 gives bars no int can hold.
    bar.samplesPerBar = (int) juce::jlimit (1.0, 1.0e9, 60.0 / bpm * quarters * rate);
    bar.isPlaying = info.getIsPlaying();

    const auto ppq = info.getPpqPosition().orFallback (0.0);

    if (quarters > 0.0 && std::isfinite (ppq))
    {
        // A PPQ of 5 in 4/4 gives 1 / 4 = 0.25. A negative PPQ gives a negative remainder, which
        // the next line turns into 0.
        const auto phase = std::fmod (ppq, quarters) / quarters;
        bar.phase = phase > 0.0 && phase < 1.0 ? phase : 0.0;
    }

    return bar;
}

TransportBar TransportBar::read (juce::AudioPlayHead* head, const juce::AudioPlayHead& fallback, double sampleRate)
{
    return of (head != nullptr ? head->getPosition() : fallback.getPosition(), sampleRate);
}
