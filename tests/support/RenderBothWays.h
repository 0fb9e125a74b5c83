#pragma once

#include "core/dsp/RenderCaches.h"

#include <utility>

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
