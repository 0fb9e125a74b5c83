#pragma once

#include <functional>
#include <utility>

// What a test hands a processor before each of a run of blocks, as a function of the block's
// number: nothing (a Change made with {}) at every block but those the schedule names.

/** change at block `changed` only. */
template <typename Change>
std::function<Change (int)> atBlock (int changed, Change change)
{
    return [=] (int b) { return b == changed ? change : Change {}; };
}

/** change at every block from `first` on. */
template <typename Change>
std::function<Change (int)> fromBlock (int first, Change change)
{
    return [=] (int b) { return b >= first ? change : Change {}; };
}

/** A Change whose `change` member (a call the test makes on what it drives) is fn. */
template <typename Change, typename Fn>
Change changing (Fn&& fn)
{
    Change c;
    c.change = std::forward<Fn> (fn);
    return c;
}
