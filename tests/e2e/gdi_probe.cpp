// Runs many captures of the real host window and compares the process's GDI
// object count with its count before them, so a device context or bitmap left
// behind on any path shows. Prints:
//   gdi <before> -> <after> after <n> captures (<succeeded> with a picture)
// Exit status 0 when the count came back, 1 when it grew, 77 when the platform
// does not count GDI objects (GetGuiResources gives 0), 2 without a host.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvex_render/base/console.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/win32_window_system.h"

namespace {

// Discovery and the capture print a line each time; only the figures matter here.
class Silent final : public orvex::Console {
public:
    void line(std::string_view) override {}
};

DWORD gdi_objects() {
    return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
}

}  // namespace

int main(int argc, char** argv) {
    const int captures = argc > 1 ? std::atoi(argv[1]) : 200;
    Silent quiet;
    orvex::WindowSystem& ws = orvex::win32_window_system();
    // The first capture loads what GDI keeps for the process's lifetime.
    if (!orvex::capture_archicad(ws, quiet).picture) {
        std::puts("no host window to capture");
        return 2;
    }
    const DWORD before = gdi_objects();
    if (before == 0) {
        std::puts("skipped: this platform does not count GDI objects (GetGuiResources gives 0)");
        return 77;
    }
    int pictures = 0;
    for (int i = 0; i < captures; ++i)
        if (orvex::capture_archicad(ws, quiet).picture) ++pictures;
    const DWORD after = gdi_objects();
    std::printf("gdi %lu -> %lu after %d captures (%d with a picture)\n", before, after, captures,
                pictures);
    return after <= before ? 0 : 1;
}
