#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

/** A fingerprint of samples' exact bits (FNV-1a, -0 counted as +0), for tests that pin an output
    bit for bit to the one recorded from a reference implementation.
*/
inline std::uint64_t sampleFingerprint (const std::vector<float>& samples)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (auto x : samples)
    {
        x += 0.0f;
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));

        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }

    return hash;
}
