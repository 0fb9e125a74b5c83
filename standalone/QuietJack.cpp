/*
 * Loads the JACK client library if it is installed and hands its two message setters a function
 * that does nothing.
 */
#include "standalone/QuietJack.h"

#include <dlfcn.h>

namespace
{
    using MessageFunction = void (*) (const char*);
    using SetMessageFunction = void (*) (MessageFunction);

    void dropMessage (const char*) {}

    bool setThrough (void* library, const char* setterName)
    {
        if (auto* setter = reinterpret_cast<SetMessageFunction> (::dlsym (library, setterName)))
        {
            setter (dropMessage);
            return true;
        }

        return false;
    }
}

bool QuietJack::silenceLibraryMessages()
{
    // Kept loaded for the life of the process: the device scan opens the same library.
    static void* const library = []
    {
        // Runs once per process; a failed load is remembered too, and later calls return false.
        auto* handle = ::dlopen ("libjack.so.0", RTLD_LAZY);
        return handle != nullptr ? handle : ::dlopen ("libjack.so", RTLD_LAZY);
    }();

    if (library == nullptr)
        return false;

    const auto errors = setThrough (library, "jack_set_error_function");
    // Called before the results are combined, so a missing error setter does not skip this one.
    const auto information = setThrough (library, "jack_set_info_function");
    return errors && information;
}
