#pragma once

#include "core/realtime/RetireList.h"

/** What the synthesiser's note handling is set up for: poly or mono, MPE zone or legacy
    channels, and the legacy pitch-bend range. Built whole on the thread that changes one of them
    (a state load, the poly or MPE switch) and handed to the audio thread through a mailbox, which
    applies it at the start of a block; the last one sent wins.
*/
struct VoiceSetup final : public Retirable
{
    bool poly = true;
    bool mpe = false;
    int bendRange = 2;      // semitones, 0..96
};
