/*
 * Loads the X libraries at run time, opens a display connection and turns calls into requests on
 * it. That connection pointer is the shared state: it stays null when setup fails, and the sending
 * methods check it first. Each request is followed by a sync, so the server has processed it on
 * return, though the receiving window may not have handled the event yet.
 */
#include "support/FakeInput.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// Only the types come from the headers: the functions are looked up in the libraries at run time.
struct FakeInput::Impl
{
    juce::DynamicLibrary x11, xtst;
    Display* display = nullptr;

    template <typename Function>
    Function get (juce::DynamicLibrary& library, const char* name)
    {
        return (Function) library.getFunction (name);
    }

    Impl()
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
             || ! x11.open ("libX11.so.6") || ! xtst.open ("libXtst.so.6"))
            return;

        if (auto open = get<Display* (*) (const char*)> (x11, "XOpenDisplay"))
            display = open (nullptr);

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        // Without the extension the connection is closed again, which makes isOpen() false.
        if (display != nullptr
             && ! get<Bool (*) (Display*, int*, int*, int*, int*)> (xtst, "XTestQueryExtension") (display, &eventBase, &errorBase, &major, &minor))
            close();
    }

    // Runs before the library members are destroyed, so XCloseDisplay can still be looked up.
    ~Impl()     { close(); }

    void close()
    {
        if (display != nullptr)
            get<int (*) (Display*)> (x11, "XCloseDisplay") (display);

        display = nullptr;
    }

    void sync()
    {
        // Sends the buffered requests and waits for the server to process them; False keeps events
        // already queued.
        get<int (*) (Display*, Bool)> (x11, "XSync") (display, False);
    }

    void button (bool down)
    {
        get<int (*) (Display*, unsigned int, Bool, unsigned long)> (xtst, "XTestFakeButtonEvent") (display, 1, down ? True : False, CurrentTime);
    }

    void key (char character, bool down)
    {
        // Looks the character up as a keysym name, which letters and digits are themselves. The
        // keycode names a physical key, so no Shift is pressed for a capital.
        const auto sym = get<KeySym (*) (const char*)> (x11, "XStringToKeysym") (juce::String::charToString (character).toRawUTF8());
        const auto code = get<KeyCode (*) (Display*, KeySym)> (x11, "XKeysymToKeycode") (display, sym);
        get<int (*) (Display*, unsigned int, Bool, unsigned long)> (xtst, "XTestFakeKeyEvent") (display, code, down ? True : False, CurrentTime);
    }
};

FakeInput::FakeInput() : impl (std::make_unique<Impl>()) {}
FakeInput::~FakeInput() = default;

bool FakeInput::isOpen() const noexcept
{
    return impl->display != nullptr;
}

void FakeInput::moveTo (juce::Point<int> p)
{
    if (! isOpen())
        return;

    // Screen -1 means the one the pointer is on.
    impl->get<int (*) (Display*, int, int, int, unsigned long)> (impl->xtst, "XTestFakeMotionEvent") (impl->display, -1, p.x, p.y, CurrentTime);
    impl->sync();
}

juce::Point<int> FakeInput::moveOffTheWindows()
{
    // The bottom right of a rectangle lies just outside it: a 1920 by 1080 display at the origin
    // gives (1919, 1079).
    const auto corner = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getBottomRight() - juce::Point<int> (1, 1);
    moveTo (corner);
    return corner;
}

void FakeInput::click (juce::Point<int> p)
{
    if (! isOpen())
        return;

    // Button events carry no position, so the pointer has to arrive first.
    moveTo (p);
    impl->button (true);
    impl->button (false);
    impl->sync();
}

void FakeInput::setButtonDown (bool down)
{
    if (! isOpen())
        return;

    impl->button (down);
    impl->sync();
}

void FakeInput::setKeyDown (char character, bool down)
{
    if (! isOpen())
        return;

    impl->key (character, down);
    impl->sync();
}

void FakeInput::typeKey (char character)
{
    setKeyDown (character, true);
    setKeyDown (character, false);
}

void FakeInput::setMinimisedState (juce::uint64 window, bool minimised)
{
    if (! isOpen())
        return;

    const auto atom = impl->get<Atom (*) (Display*, const char*, Bool)> (impl->x11, "XInternAtom") (impl->display, "WM_STATE", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits. The second
    // element is the icon window, here none.
    const long state[2] = { minimised ? IconicState : NormalState, 0 };
    impl->get<int (*) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int)> (impl->x11, "XChangeProperty")
        (impl->display, (Window) window, atom, atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
    impl->sync();
}

void FakeInput::focus (juce::uint64 window)
{
    if (! isOpen())
        return;

    // If the window stops being viewable, the focus passes to its parent.
    impl->get<int (*) (Display*, Window, int, Time)> (impl->x11, "XSetInputFocus") (impl->display, (Window) window, RevertToParent, CurrentTime);
    impl->sync();
}
