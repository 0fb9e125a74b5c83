#pragma once

/** Keeps the JACK client library from printing while the audio devices are scanned.

    The device scan asks the JACK library for a server without starting one; when none runs, the
    library writes its connection errors ("Cannot connect to server socket ...") to the standard
    error, although the ALSA devices serve and nothing is wrong. This points the library's error
    and information messages at a function that drops them. The library is the one the device
    scan loads later (the same shared object), and when it is not installed nothing happens.

    Call before the audio device manager is created. Message thread.
*/
class QuietJack
{
public:
    /** True when the JACK library was found and its messages are now dropped. */
    static bool silenceLibraryMessages();
};
