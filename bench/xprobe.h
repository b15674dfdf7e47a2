#pragma once

// A second X connection for the benchmarks, apart from Qt's: it sends key presses to a window as
// the keyboard would and reads back single pixels of what the X server shows. Kept in a file of
// its own because Xlib's macros (None, KeyPress, Bool ...) collide with Qt's names.
#include <cstdint>

namespace quillo::bench {

class XProbe {
public:
    XProbe(); // opens $DISPLAY; ok() tells whether it could
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool ok() const { return FDisplay != nullptr; }
    // A press and a release of the key with this X keysym name ("1", "End", "Down").
    void key(unsigned long window, const char* keysym);
    // The colour (0xRRGGBB) the server shows at x,y of the window; false when it cannot be read.
    bool pixel(unsigned long window, int x, int y, std::uint32_t& rgb);

private:
    void* FDisplay = nullptr;
};

} // namespace quillo::bench
