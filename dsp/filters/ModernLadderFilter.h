#pragma once

#include "dsp/filters/LadderFilter.h"

/** "Fat Ladder" (in the EQ: "Modern Ladder"): the ladder of LadderFilter with drive gain 1..20,
    loop gain 0..3, a Newton solver that iterates (up to 16 steps) until the loop converges, and
    the output raised by 1 + k to make up the level the feedback takes away.
*/
class ModernLadderFilter : public LadderFilter
{
public:
    ModernLadderFilter() : LadderFilter (Variant { 19.0f, 3.0, 2147483647.0, true, true }) {}
};
