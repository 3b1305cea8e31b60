// Runs host discovery once against the real desktop and prints what it found:
//   found <hwnd> '<title>' <left> <top> <right> <bottom> <width>x<height> minimized=<0|1>
// or "none" (after the discovery diagnostics). The handle is decimal.

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "orvex_render/base/console.h"
#include "orvex_render/base/utf16_text.h"
#include "orvex_render/desktop/discovery.h"
#include "orvex_render/desktop/win32_window_system.h"

int main() {
    // The console writes its own CR LF; text mode would double the CR.
    _setmode(_fileno(stdout), _O_BINARY);
    orvex::StreamConsole out{stdout, "\r\n"};
    const auto host = orvex::find_archicad_window(orvex::win32_window_system(), out);
    if (!host) {
        out.line("none");
        return 0;
    }
    out.line("found " + std::to_string(static_cast<std::uintptr_t>(host->_hWnd)) + " '" +
             orvex::to_utf8(host->title) + "' " + std::to_string(host->left) + " " +
             std::to_string(host->top) + " " + std::to_string(host->right) + " " +
             std::to_string(host->bottom) + " " + std::to_string(host->width) + "x" +
             std::to_string(host->height) + " minimized=" + (host->isMinimized ? "1" : "0"));
    return 0;
}
