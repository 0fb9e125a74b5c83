#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

#if defined (__SSE2__) || defined (_M_X64)
 #include <xmmintrin.h>
#endif

/** Turns denormals off for a scope unless they already are, as for a processor nested in
    another's block or a voice the synthesiser renders inside its own: setting and restoring the
    status register costs more than the rest of an empty block's set-up. Audio thread.
*/
class NoDenormalsUnlessOff
{
public:
    NoDenormalsUnlessOff() noexcept
    {
       #if defined (__SSE2__) || defined (_M_X64)
        constexpr unsigned int flushToZeroAndDenormalsAreZero = (1u << 15) | (1u << 6);

        if ((_mm_getcsr() & flushToZeroAndDenormalsAreZero) == flushToZeroAndDenormalsAreZero)
            return;
       #endif

        guard.emplace();
    }

private:
    std::optional<juce::ScopedNoDenormals> guard;
};
