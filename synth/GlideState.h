#pragma once

/** The glide window the synthesiser keeps between notes: how long ago (in ms) the last note
    started, advanced by the processor once per block.

    Threads: audio thread only.
*/
struct GlideState
{
    /** Advances the window by one block. */
    void advance (double milliseconds) noexcept       { msSinceLastNote += milliseconds; }

    /** A note started now. */
    void restart() noexcept                           { msSinceLastNote = 0.0; }

    double msSinceLastNote = 0.0;
};
