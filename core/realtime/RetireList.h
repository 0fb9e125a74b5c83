#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

/** Base of objects that a real-time thread hands over to be destroyed elsewhere.

    The link lives inside the object, so retiring one never allocates.
*/
class Retirable
{
public:
    virtual ~Retirable() = default;

private:
    friend class RetireList;
    Retirable* nextRetired = nullptr;
};

//==============================================================================
/** Destroys, on the message thread, what the audio thread has stopped using.

    Any thread may call retire() (lock-free, allocation-free); the list is emptied every 100 ms on
    the message thread (one poll for every list of the process, RetireListTimer), where the
    destructors and frees run, and when the list itself is destroyed.
    A thread only retires what no real-time thread can still reach.
*/
class RetireList
{
public:
    RetireList();
    ~RetireList();

    /** Takes ownership of the object; it is destroyed later on the message thread. */
    void retire (Retirable* object) noexcept;

    template <typename Object>
    void retire (std::unique_ptr<Object> object) noexcept    { retire (static_cast<Retirable*> (object.release())); }

    /** Destroys everything retired so far. Call on the message thread (or when no one retires). */
    void freeRetired();

    bool isEmpty() const noexcept                             { return head.load() == nullptr; }

private:
    std::atomic<Retirable*> head { nullptr };

    JUCE_DECLARE_NON_COPYABLE (RetireList)
};

//==============================================================================
/** Deleter that retires instead of deleting, so dropping the pointer on the audio thread is safe. */
struct RetireDeleter
{
    RetireList* list = nullptr;

    void operator() (Retirable* object) const noexcept
    {
        if (list != nullptr)
            list->retire (object);
        else
            delete object;
    }
};

/** An owning pointer whose object goes to a retire list when the pointer lets go of it. */
template <typename Object>
using RetiringPtr = std::unique_ptr<Object, RetireDeleter>;
