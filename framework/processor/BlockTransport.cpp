#include "framework/processor/BlockTransport.h"

BlockTransport::Values BlockTransport::read (const CustomPlayHead& playHead) noexcept
{
    Values v;
    const auto position = playHead.getPosition();

    if (! position.hasValue())
        return v;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
        v.tempo = *bpm;

    v.hasPosition = true;

    if (const auto signature = position->getTimeSignature())
    {
        v.hasTimeSignature = true;
        v.beatsPerBar = signature->numerator;
    }

    v.barLengthInQuarterNotes = CustomPlayHead::getBarLengthInQuarterNotes (*position);
    v.ppqPosition = position->getPpqPosition().orFallback (0.0);
    return v;
}

void BlockTransport::open (const CustomPlayHead& playHead) noexcept
{
    values = read (playHead);
    source = &playHead;
}
