/*
 * Talks to the X server over a connection held from construction to destruction. Both key() and
 * pixel() use it without checking it, so callers must see ok() return true first.
 */
#include "bench/xprobe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillo::bench {

XProbe::XProbe() : FDisplay(XOpenDisplay(nullptr)) {}

XProbe::~XProbe() {
    if (FDisplay)
        XCloseDisplay(static_cast<Display*>(FDisplay));
}

void XProbe::key(unsigned long window, const char* keysym) {
    auto* display = static_cast<Display*>(FDisplay);
    XKeyEvent event{};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = 0;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
    event.state = 0;
    event.type = KeyPress;
    // Only the type differs between the two sends, so one filled-in event serves for both.
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    // Nothing here waits for a reply, so without the flush the events could stay in Xlib's output
    // buffer.
    XFlush(display);
}

bool XProbe::pixel(unsigned long window, int x, int y, std::uint32_t& rgb) {
    auto* display = static_cast<Display*>(FDisplay);
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    // Drops anything above the low 24 bits: 0xFF102030 becomes 0x102030.
    rgb = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return true;
}

} // namespace quillo::bench
