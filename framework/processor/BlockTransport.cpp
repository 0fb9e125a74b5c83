#include "framework/processor/BlockTransport.h"

BlockTransport::Values BlockTransport::read (const CustomPlayHead& playHead) noexcept
{
    // The play head always has a position; its timing holds all a voice reads of it.
    Values v;
    const auto timing = playHead.getTiming();

    if (timing.hasBpm && timing.bpm > 0.0)
        v.tempo = timing.bpm;

    v.hasPosition = true;

    if (timing.hasTimeSignature)
    {
        v.hasTimeSignature = true;
        v.beatsPerBar = timing.numerator;
    }

    v.barLengthInQuarterNotes = timing.barLengthInQuarterNotes;
    v.ppqPosition = timing.ppqPosition;
    return v;
}

void BlockTransport::open (const CustomPlayHead& playHead) noexcept
{
    values = read (playHead);
    source = &playHead;
}
