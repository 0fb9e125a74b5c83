/*
 * Finds windows of other processes by walking the X server's window tree, copies their pixels off
 * the screen, and poses as a desktop's settings manager to announce a scale. Impl holds the
 * library, the connection and the window that owns the announced settings. Both window queries
 * start at Impl::findWindow, which gives 0 without a display, and they go no further on 0. An
 * announcement stays up after the call, until the next one or the destructor runs
 * dropSettingsOwner.
 */
#include "support/X11Screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Only the types come from the headers: every function is looked up in libX11 at run time.
struct X11Screen::Impl
{
    juce::DynamicLibrary library;
    Display* display = nullptr;
    Window settingsOwner = 0;

    // The cast switches off the compiler's checking, so the type given at each call must match the
    // libX11 function's C signature exactly. The result is null when the library has no such name.
    template <typename Function>
    Function get (const char* name)
    {
        return (Function) library.getFunction (name);
    }

    Impl()
    {
        // Returning early leaves display null, which is the one sign the rest of the class has
        // that nothing can be asked.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! library.open ("libX11.so.6"))
            return;

        // A null name makes Xlib take the server from DISPLAY, which was checked above.
        if (auto open = get<Display* (*) (const char*)> ("XOpenDisplay"))
            display = open (nullptr);
    }

    // The body runs before the members are destroyed, so libX11 is still loaded while the
    // connection is closed through it.
    ~Impl()
    {
        if (display == nullptr)
            return;

        dropSettingsOwner();

        if (auto close = get<int (*) (Display*)> ("XCloseDisplay"))
            close (display);
    }

    // Withdraws the announcement. Destroying the window also makes the server give up the
    // selection it owned, so programs started later find no settings manager. Harmless to call
    // when nothing was announced; a non-zero settingsOwner implies an open display.
    void dropSettingsOwner()
    {
        if (settingsOwner == 0)
            return;

        get<int (*) (Display*, Window)> ("XDestroyWindow") (display, settingsOwner);
        get<int (*) (Display*, Window, Atom)> ("XDeleteProperty")
            (display, get<Window (*) (Display*)> ("XDefaultRootWindow") (display),
             get<Atom (*) (Display*, const char*, Bool)> ("XInternAtom") (display, "_NET_WORKAREA", False));
        // Requests are only queued by Xlib: the sync makes sure the server has carried out the
        // removal before going on.
        get<int (*) (Display*, Bool)> ("XSync") (display, False);
        settingsOwner = 0;
    }

    juce::String titleOf (Window w)
    {
        // The raw WM_NAME, whatever its encoding's type (JUCE writes UTF-8 text).
        XTextProperty property {};
        juce::String title;

        // A window without a name fails here and gives an empty title. The text is copied into the
        // String before Xlib's buffer is freed.
        if (get<Status (*) (Display*, Window, XTextProperty*)> ("XGetWMName") (display, w, &property) != 0 && property.value != nullptr)
        {
            title = juce::String::fromUTF8 ((const char*) property.value, (int) property.nitems);
            get<int (*) (void*)> ("XFree") (property.value);
        }

        return title;
    }

    /** The process id a window's maker gave it (_NET_WM_PID), or 0. */
    pid_t ownerOf (Window w)
    {
        const auto intern = get<Atom (*) (Display*, const char*, Bool)> ("XInternAtom");
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t owner = 0;

        // Asks for one 32-bit item from offset 0 and leaves the property in place (the first
        // False).
        if (get<int (*) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*, unsigned char**)>
                ("XGetWindowProperty") (display, w, intern (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                        &type, &format, &count, &after, &data) == Success
            && data != nullptr)
        {
            // Xlib hands out 32-bit items as an array of long, even where a long has 64 bits, so
            // the value has to be read through unsigned long. A property of another type, format
            // or length counts as no owner.
            if (type == XA_CARDINAL && format == 32 && count == 1)
                owner = (pid_t) *reinterpret_cast<const unsigned long*> (data);

            get<int (*) (void*)> ("XFree") (data);
        }

        return owner;
    }

    bool getAttributes (Window w, XWindowAttributes& attributes)
    {
        return get<Status (*) (Display*, Window, XWindowAttributes*)> ("XGetWindowAttributes") (display, w, &attributes) != 0;
    }

    // Searches depth first below parent and stops at the first match. The recursion matters
    // because a window manager may put a program's window inside a frame of its own, so it need
    // not be a direct child of the root. A window that does not match, mapped or not, still has
    // its children searched. An owner of 0 accepts every process.
    Window findWindow (Window parent, const juce::String& title, pid_t owner)
    {
        Window root = 0, parentOut = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (get<Status (*) (Display*, Window, Window*, Window*, Window**, unsigned int*)> ("XQueryTree")
                (display, parent, &root, &parentOut, &children, &count) == 0)
            return 0;

        Window found = 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            // Windows of other processes come and go meanwhile: a vanished one fails its queries.
            XWindowAttributes attributes {};

            if (! getAttributes (children[i], attributes))
                continue;

            if (attributes.map_state == IsViewable && titleOf (children[i]) == title
                 && (owner == 0 || ownerOf (children[i]) == owner))
                found = children[i];
            else
                found = findWindow (children[i], title, owner);
        }

        // The child list belongs to the caller of XQueryTree; it is freed only after the loop,
        // which still reads it.
        if (children != nullptr)
            get<int (*) (void*)> ("XFree") (children);

        return found;
    }

    Window findWindow (const juce::String& title, pid_t owner)
    {
        if (display == nullptr)
            return 0;

        return findWindow (get<Window (*) (Display*)> ("XDefaultRootWindow") (display), title, owner);
    }
};

//==============================================================================
X11Screen::X11Screen() : impl (std::make_unique<Impl>()) {}
X11Screen::~X11Screen() = default;

bool X11Screen::isOpen() const noexcept
{
    return impl->display != nullptr;
}

juce::Rectangle<int> X11Screen::findWindowBounds (const juce::String& title, pid_t owner)
{
    const auto w = impl->findWindow (title, owner);

    if (w == 0)
        return {};

    XWindowAttributes a {};

    if (! impl->getAttributes (w, a))
        return {};   // gone since it was found

    // The position is relative to the window's parent, as X reports it, which is the screen only
    // for a direct child of the root; captureWindow translates to the root instead.
    return { a.x, a.y, a.width, a.height };
}

juce::Image X11Screen::captureWindow (const juce::String& title, pid_t owner)
{
    const auto w = impl->findWindow (title, owner);

    if (w == 0)
        return {};

    // Taken from the screen, so a window larger than the screen gives its visible part.
    const auto root = impl->get<Window (*) (Display*)> ("XDefaultRootWindow") (impl->display);
    XWindowAttributes screen {}, size {};
    int left = 0, top = 0;
    Window child = 0;

    // The window may be gone since it was found: every query says whether it answered.
    if (! impl->getAttributes (root, screen)
        || ! impl->get<Bool (*) (Display*, Window, Window, int, int, int*, int*, Window*)> ("XTranslateCoordinates")
                 (impl->display, w, root, 0, 0, &left, &top, &child)
        || ! impl->getAttributes (w, size))
        return {};

    // XGetImage fails for a rectangle that reaches outside the root, so the window is cut to the
    // screen first. A window at x = -20 that is 300 wide gives x = 0 and a width of 280.
    const auto area = juce::Rectangle<int> (left, top, size.width, size.height)
                          .getIntersection ({ 0, 0, screen.width, screen.height });

    if (area.isEmpty())
        return {};

    // Read from the root, so whatever covers the window on the screen is in the picture too.
    auto* x = impl->get<XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int)> ("XGetImage")
                  (impl->display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (x == nullptr)
        return {};

    // Serves only to hold the size of the cut area for the loops below; it is not asked from the
    // server.
    XWindowAttributes a {};
    a.width = area.getWidth();
    a.height = area.getHeight();
    // Left uncleared, as the loops set every pixel.
    juce::Image picture (juce::Image::RGB, a.width, a.height, false);
    // Scales one colour channel to 0..255 whatever its width in the pixel. With a mask of 0xf800
    // the shift is 11 and the largest value 31, so a field of 16 gives 255 * 16 / 31, rounded to
    // 132; an 8-bit channel comes out unchanged.
    const auto channel = [] (unsigned long pixel, unsigned long mask) -> juce::uint8
    {
        // Without this the search for the lowest set bit below would have nothing to stop at.
        if (mask == 0)
            return 0;

        auto shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto bits = (double) (mask >> shift);
        return (juce::uint8) juce::roundToInt (255.0 * (double) ((pixel & mask) >> shift) / bits);
    };

    for (int j = 0; j < a.height; ++j)
    {
        for (int i = 0; i < a.width; ++i)
        {
            // XGetPixel and XDestroyImage are macros that call through the image's own function
            // pointers, so they need no lookup in libX11.
            const auto pixel = XGetPixel (x, i, j);
            picture.setPixelAt (i, j, juce::Colour (channel (pixel, x->red_mask), channel (pixel, x->green_mask),
                                                    channel (pixel, x->blue_mask)));
        }
    }

    XDestroyImage (x);
    return picture;
}

bool X11Screen::announceWindowScale (int scale)
{
    auto* d = impl->display;

    if (d == nullptr)
        return false;

    // Takes down an earlier announcement first, or its window would be left behind when
    // settingsOwner is overwritten.
    impl->dropSettingsOwner();

    const auto intern = impl->get<Atom (*) (Display*, const char*, Bool)> ("XInternAtom");
    const auto root = impl->get<Window (*) (Display*)> ("XDefaultRootWindow") (d);
    // A 1 x 1 window that is never mapped: it exists to own the selection and carry the settings
    // property.
    impl->settingsOwner = impl->get<Window (*) (Display*, Window, int, int, unsigned int, unsigned int, unsigned int, unsigned long, unsigned long)>
                              ("XCreateSimpleWindow") (d, root, -10, -10, 1, 1, 0, 0, 0);

    // The settings as a desktop's settings manager publishes them: little-endian, one integer.
    juce::MemoryOutputStream data;
    const juce::String name ("Gdk/WindowScalingFactor");
    data.writeByte (0);                                     // LSBFirst
    data.writeByte (0); data.writeByte (0); data.writeByte (0);
    data.writeInt (1);                                      // serial
    data.writeInt (1);                                      // one setting
    data.writeByte (0);                                     // an integer
    data.writeByte (0);
    // The length is that of the name alone, without the padding that follows it.
    data.writeShort ((short) name.length());
    data.write (name.toRawUTF8(), (size_t) name.length());

    // Fills the name up to a multiple of four bytes: it has 23 characters, so one zero is added. A
    // length that is already a multiple gives 0 through the outer remainder, not 4.
    for (auto pad = (4 - name.length() % 4) % 4; pad > 0; --pad)
        data.writeByte (0);

    data.writeInt (1);                                      // last change
    data.writeInt (scale);

    const auto settings = intern (d, "_XSETTINGS_SETTINGS", False);
    impl->get<int (*) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int)> ("XChangeProperty")
        (d, impl->settingsOwner, settings, settings, 8, PropModeReplace, (const unsigned char*) data.getData(), (int) data.getDataSize());
    // A program reads per-monitor scales only from a desktop that announces its work area.
    XWindowAttributes screen {};
    impl->get<Status (*) (Display*, Window, XWindowAttributes*)> ("XGetWindowAttributes") (d, root, &screen);
    // Format 32 properties are passed to Xlib as an array of long, so the element type must stay
    // long; the 4 in the call below counts items, not bytes.
    const long workArea[] { 0, 0, screen.width, screen.height };
    impl->get<int (*) (Display*, Window, Atom, Atom, int, int, const unsigned char*, int)> ("XChangeProperty")
        (d, root, intern (d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) workArea, 4);

    // Claimed only after both properties are written, so a program that finds the owner also finds
    // the settings.
    impl->get<int (*) (Display*, Atom, Window, Time)> ("XSetSelectionOwner") (d, intern (d, "_XSETTINGS_S0", False), impl->settingsOwner, CurrentTime);
    impl->get<int (*) (Display*, Bool)> ("XSync") (d, False);

    // Asks the server who owns the selection now, since the claim itself does not report whether
    // it was granted.
    return impl->get<Window (*) (Display*, Atom)> ("XGetSelectionOwner") (d, intern (d, "_XSETTINGS_S0", False)) == impl->settingsOwner;
}
