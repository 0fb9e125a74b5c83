#pragma once

/** What the processor the program runs on offers beyond the build's baseline, for the loops that
    are compiled a second time for wider lanes (always to the same bits as the baseline loop).

    Looked up once when the program loads, so no audio thread is ever the first to ask: read the
    values at call time, never from another static initialiser.
*/
struct ProcessorFeatures
{
    static const bool hasAvx;       // 256-bit float lanes (VEX encoding)
    static const bool hasAvx2;      // 256-bit integer lanes as well
};
