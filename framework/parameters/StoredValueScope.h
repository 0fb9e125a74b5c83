#pragma once

/** Marks, on the thread that applies a state, the span in which a parameter takes its stored value.

    A processor's reactions to its own parameters hear a stored value through the same
    notification as an edit. Rules that edits keep between parameters (a band at least so wide)
    leave a stored value as it was saved: what the processor accepted and played when the state
    was saved is what it plays when the state comes back, and what it saves again.

    Threads: the mark belongs to the calling thread (a host's thread, the load/save thread and the
    audio thread each have their own); it is set and read without locks or allocation.
*/
class StoredValueScope
{
public:
    StoredValueScope() noexcept                     { ++depth; }
    ~StoredValueScope() noexcept                    { --depth; }

    StoredValueScope (const StoredValueScope&) = delete;
    StoredValueScope& operator= (const StoredValueScope&) = delete;

    /** True while the calling thread applies a stored value to a parameter. */
    static bool isApplyingStoredValue() noexcept    { return depth > 0; }

private:
    static inline thread_local int depth = 0;
};
