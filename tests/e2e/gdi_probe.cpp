// Runs many captures of the real host window and compares the process's GDI
// object count with its count before them, so a device context or bitmap left
// behind on any path shows. Prints:
//   gdi <before> -> <after> after <n> captures (<succeeded> with a picture), counted by <source>
// Exit status 0 when the count came back, 1 when it grew, 77 when the platform
// does not count GDI objects, 2 without a host.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "gdi_ledger.h"
#include "orvex_render/base/console.h"
#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/desktop/win32_window_system.h"

namespace {

// Discovery and the capture print a line each time; only the figures matter here.
class Silent final : public orvex::Console {
public:
    void line(std::string_view) override {}
};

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
    const std::optional<unsigned long> before = gdi_ledger::objects();
    if (!before) {
        std::puts("skipped: this platform does not count GDI objects");
        return 77;
    }
    int pictures = 0;
    for (int i = 0; i < captures; ++i)
        if (orvex::capture_archicad(ws, quiet).picture) ++pictures;
    const unsigned long after = gdi_ledger::objects().value_or(~0ul);
    std::printf("gdi %lu -> %lu after %d captures (%d with a picture), counted by %s\n", *before,
                after, captures, pictures, gdi_ledger::source());
    return after <= *before ? 0 : 1;
}
