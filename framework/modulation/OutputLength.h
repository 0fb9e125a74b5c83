#pragma once

#include "framework/modulation/AutoMod.h"

/** Makes a state's output exactly n values long (AutoMod::ModState::setOutputLength), with the
    common case, a block as long as the last one, settled here without a call. Audio thread.
*/
inline void fitOutputLength (AutoMod::ModState& state, int n) noexcept
{
    if ((int) state.output.size() != n)
        state.setOutputLength (n);
}
