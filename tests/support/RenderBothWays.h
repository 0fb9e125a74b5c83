#pragma once

#include "core/dsp/RenderCaches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

/** What render() gives with the render caches on, then what it gives with them off
    (RenderCaches), for tests that compare the two bit for bit.
*/
template <typename Render>
auto renderWithAndWithoutCaches (Render&& render)
{
    decltype (render()) cached, plain;

    {
        const RenderCaches::ScopedSetting on (true);
        cached = render();
    }

    {
        const RenderCaches::ScopedSetting off (false);
        plain = render();
    }

    return std::make_pair (std::move (cached), std::move (plain));
}

/** The first sample where a and b differ (as bits), or -1; where the shorter one ends when
    they differ in length.
*/
inline int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;

    return a.size() == b.size() ? -1 : (int) std::min (a.size(), b.size());
}

/** The render with the caches against the plain one, to the bit: the first sample that differs
    fails the test, with both values.
*/
inline void expectPlaysAsThePlainRender (const std::vector<float>& cached, const std::vector<float>& plain, const std::string& what)
{
    const auto at = firstDifference (cached, plain);
    EXPECT_EQ (at, -1) << what << ": sample " << at << " is " << (at >= 0 && (size_t) at < cached.size() ? cached[(size_t) at] : 0.0f)
                       << " with the caches, " << (at >= 0 && (size_t) at < plain.size() ? plain[(size_t) at] : 0.0f) << " without";
}
