#pragma once

#include <cstdint>

/** A premultiplied ARGB pixel laid over another on plain 32-bit words, two channels at a time, as
    juce::PixelARGB::blend works it out: the same bits, in a form the compiler vectorises.
*/
namespace PixelOver
{
    /** top laid on under, each channel top + (under * (256 - top's alpha)) / 256 held at 255. */
    inline std::uint32_t over (std::uint32_t under, std::uint32_t top) noexcept
    {
        const auto keep = 256u - (top >> 24);
        const auto hold = [] (std::uint32_t x) { return (x | (0x01000100u - ((x >> 8) & 0x00ff00ffu))) & 0x00ff00ffu; };
        const auto redBlue = (top & 0x00ff00ffu) + ((((under & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
        const auto alphaGreen = ((top >> 8) & 0x00ff00ffu) + (((((under >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
        return hold (redBlue) | (hold (alphaGreen) << 8);
    }

    /** top, its channels first scaled by coverage / 256, laid on under, as
        juce::PixelARGB::blend (top, coverage) does it.
    */
    inline std::uint32_t over (std::uint32_t under, std::uint32_t top, std::uint32_t coverage) noexcept
    {
        const auto redBlue = (((top & 0x00ff00ffu) * coverage) >> 8) & 0x00ff00ffu;
        const auto alphaGreen = ((((top >> 8) & 0x00ff00ffu) * coverage) >> 8) & 0x00ff00ffu;
        return over (under, redBlue | (alphaGreen << 8));
    }
}
