#pragma once

#include <atomic>
#include <type_traits>

/** Stores value in target unless target already holds it; true when it stored (the value moved).

    For settings written again and again with the same value (a voice's, every block): an equal
    value costs a plain load instead of the locked exchange. Of two threads storing the same new
    value, only one is told it moved. order applies to the exchange.
*/
template <typename T>
bool exchangeIfDifferent (std::atomic<T>& target, std::type_identity_t<T> value,
                          std::memory_order order = std::memory_order_seq_cst) noexcept
{
    return target.load (std::memory_order_relaxed) != value && target.exchange (value, order) != value;
}
