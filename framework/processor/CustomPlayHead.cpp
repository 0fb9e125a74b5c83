/*
 * Runs the transport as steps over one published position. advance and syncFromHost each hand a
 * change to step, which copies the last publication, lays a pending tempo over the copy, applies
 * the change and publishes the result with its timing derived afresh. Readers lay the same pending
 * tempo over their own copy, so a requested tempo shows before a step has carried it. The static
 * helpers turn positions and tempi into beats, bar lengths and cycle rates.
 */
#include "framework/processor/CustomPlayHead.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace
{
    juce::AudioPlayHead::PositionInfo initialPosition()
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 0.0, 0.0 });
        info.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (30));
        info.setTimeInSeconds (0.0);
        info.setPpqPositionOfLastBarStart (0.0);
        info.setPpqPosition (0.0);
        info.setEditOriginTime (0.0);
        info.setBpm (120.0);
        info.setTimeInSamples (0);
        info.setBarCount (0);
        info.setHostTimeNs (0);
        info.setIsPlaying (true);
        info.setIsRecording (false);
        info.setIsLooping (false);
        return info;
    }

    constexpr double defaultBpm = 120.0;

    /** A tempo a transport can run at: 0, negative or missing tempi count as the default. */
    double usableBpm (const juce::Optional<double>& bpm)
    {
        // The finite test keeps an infinite tempo from making the running position infinite.
        return bpm.hasValue() && *bpm > 0.0 && std::isfinite (*bpm) ? *bpm : defaultBpm;
    }

    /** The start of the bar that holds ppq, bars being counted from position 0. */
    double barStartFor (double ppq, double barLength)
    {
        // Floor also suits positions before 0: with bars of 4 quarter notes, 9.5 gives 8 and -1
        // gives -4. A bar length of 0 returns ppq itself instead of dividing by it.
        return barLength > 0.0 ? std::floor (ppq / barLength) * barLength : ppq;
    }
}

CustomPlayHead::CustomPlayHead()
    : published (publicationOf (initialPosition()))
{
    // getTiming reads the leading part of the publication as a Timing, so timing must stay the
    // first member.
    static_assert (std::is_standard_layout_v<Published> && offsetof (Published, timing) == 0,
                   "the timing leads the published words");
}

// The constructor and step both publish through here, which keeps the timing in agreement with its
// position.
CustomPlayHead::Published CustomPlayHead::publicationOf (const PositionInfo& position) noexcept
{
    Published p;
    p.position = position;

    if (const auto bpm = position.getBpm())
    {
        p.timing.hasBpm = true;
        p.timing.bpm = *bpm;
    }

    if (const auto signature = position.getTimeSignature())
    {
        p.timing.hasTimeSignature = true;
        p.timing.numerator = signature->numerator;
    }

    p.timing.barLengthInQuarterNotes = getBarLengthInQuarterNotes (position);
    p.timing.ppqPosition = position.getPpqPosition().orFallback (0.0);
    return p;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    auto position = published.read().position;

    if (const auto bpm = requestedBpm.load(); bpm > 0.0)
        position.setBpm (bpm);

    return position;
}

CustomPlayHead::Timing CustomPlayHead::getTiming() const noexcept
{
    auto timing = published.readLeading<Timing>();

    if (const auto bpm = requestedBpm.load(); bpm > 0.0)
    {
        timing.hasBpm = true;
        timing.bpm = bpm;
    }

    return timing;
}

void CustomPlayHead::setBpm (float bpm)
{
    // 0 in requestedBpm means that nothing is pending, so a tempo of 0 must not be stored as a
    // request.
    if (std::isfinite (bpm) && bpm > 0.0f)
        requestedBpm.store (bpm);
}

template <typename Change>
void CustomPlayHead::step (Change&& change)
{
    auto position = published.read().position;
    auto bpmRequest = requestedBpm.load();

    // The request goes in before the change runs, so advance already moves at the new tempo.
    if (bpmRequest > 0.0)
        position.setBpm (bpmRequest);

    change (position);

    // The request is consumed only once a step has carried it; a newer request stays pending.
    if (published.tryWrite (publicationOf (position)) && bpmRequest > 0.0)
        requestedBpm.compare_exchange_strong (bpmRequest, 0.0);
}

//==============================================================================
void CustomPlayHead::advance (int numSamples, float sampleRate)
{
    step ([numSamples, sampleRate] (PositionInfo& position)
    {
        position.setIsPlaying (true);

        const auto samples = position.getTimeInSamples().orFallback (0) + numSamples;
        position.setTimeInSamples (samples);

        const auto startPpq = position.getPpqPosition().orFallback (0.0);

        const auto bpm = usableBpm (position.getBpm());
        position.setBpm (bpm);

        // At 120 BPM and 48000 Hz, 480 samples add 120 / 60 / 48000 * 480 = 0.02 quarter notes.
        // Without a sample rate the position holds, though the sample count still grows.
        const auto ppq = sampleRate > 0.0f ? startPpq + bpm / 60.0 / (double) sampleRate * numSamples
                                           : startPpq;
        position.setPpqPosition (ppq);

        const auto barStart = position.getPpqPositionOfLastBarStart().orFallback (0.0);

        const auto barLength = getBarLengthInQuarterNotes (position);

        // The comparison is strict: in 4/4 from bar start 0, a position of exactly 4 keeps the old
        // start until the next step goes beyond it.
        if (ppq - barStart > barLength)
            position.setPpqPositionOfLastBarStart (barStartFor (ppq, barLength));

        if (sampleRate > 0.0f)
            position.setTimeInSeconds ((double) samples / (double) sampleRate);
    });
}

void CustomPlayHead::syncFromHost (juce::AudioPlayHead* host)
{
    if (host == nullptr)
        return;

    const auto hostPosition = host->getPosition();

    if (! hostPosition.hasValue())
        return;

    step ([&hostPosition] (PositionInfo& position)
    {
        if (const auto signature = hostPosition->getTimeSignature())
            position.setTimeSignature (signature);

        // A host without a tempo keeps the transport's own; a tempo of 0 or below counts as 120.
        const auto hostBpm = hostPosition->getBpm();
        // A usable host tempo replaces a requested one that step has just put into the position.
        position.setBpm (usableBpm (hostBpm.hasValue() ? hostBpm : position.getBpm()));

        position.setIsPlaying (hostPosition->getIsPlaying());
        position.setIsRecording (hostPosition->getIsRecording());
        position.setIsLooping (hostPosition->getIsLooping());

        // Without a host position the transport stays where the last step left it.
        position.setPpqPosition (hostPosition->getPpqPosition().orFallback (position.getPpqPosition().orFallback (0.0)));

        position.setPpqPositionOfLastBarStart (hostPosition->getPpqPositionOfLastBarStart().orFallback (0.0));

        // These three are copied even when the host leaves them out, which clears the old value;
        // advance then counts samples from 0 again.
        position.setFrameRate (hostPosition->getFrameRate());
        position.setTimeInSeconds (hostPosition->getTimeInSeconds());
        position.setTimeInSamples (hostPosition->getTimeInSamples());
    });
}

//==============================================================================
int CustomPlayHead::getTimeSignatureNumerator (const CustomPlayHead& playHead)
{
    // The dereference relies on getPosition above, which returns a value on every call.
    if (const auto signature = playHead.getPosition()->getTimeSignature())
        return signature->numerator;

    return 4;
}

int CustomPlayHead::getBeatInBar (const CustomPlayHead& playHead)
{
    const auto position = *playHead.getPosition();
    const auto signature = position.getTimeSignature().orFallback (TimeSignature { 4, 4 });

    // A numerator of 0 would divide by zero in the remainder below.
    if (signature.numerator <= 0)
        return 1;

    const auto denominator = signature.denominator > 0 ? signature.denominator : 4;
    const auto beatsFromStart = (juce::int64) std::floor (position.getPpqPosition().orFallback (0.0)
                                                          * denominator / 4.0);

    // Adding the numerator brings negative remainders back into range: in 4/4, beat count -1 gives
    // 3 and so beat 4. In 6/8, position 3.5 is beat count 7, which gives beat 2.
    return (int) (((beatsFromStart % signature.numerator) + signature.numerator) % signature.numerator) + 1;
}

double CustomPlayHead::getBarLengthInQuarterNotes (const PositionInfo& position)
{
    const auto signature = position.getTimeSignature().orFallback (TimeSignature { 4, 4 });
    const auto denominator = signature.denominator > 0 ? signature.denominator : 4;
    // Multiplying by 4.0 first keeps the division out of integers: 7/8 gives 3.5.
    return signature.numerator * 4.0 / denominator;
}

double CustomPlayHead::measuresToHz (double measures, double bpm, double barLengthInQuarterNotes) noexcept
{
    bpm = bpm > 0.0 ? bpm : 120.0;
    barLengthInQuarterNotes = barLengthInQuarterNotes > 0.0 ? barLengthInQuarterNotes : 4.0;
    // The lower bound also rules out dividing by 0. At 120 BPM in 4/4, one bar gives 0.5 Hz and a
    // quarter of a bar 2 Hz.
    measures = juce::jmax (measures, 1.0 / 256.0);
    return bpm / (barLengthInQuarterNotes * 60.0) / measures;
}
