#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "orvex_render/base/console.h"

namespace orvex {
namespace {

// Lines leave as UTF-8 bytes with CR LF, written unchanged: the console is told
// to show UTF-8, and a redirected stream receives UTF-8. A process started
// without the stream gets a console that drops everything.
std::FILE* prepared(DWORD which, std::FILE* stream) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return nullptr;
    // Refusals are harmless: the stream is then used as it is.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(descriptor, _O_BINARY);
    return stream;
}

}  // namespace

// Never destroyed: a background thread may still write while the process exits.
Console& standard_output() {
    static auto& console = *new StreamConsole{prepared(STD_OUTPUT_HANDLE, stdout), "\r\n"};
    return console;
}

Console& standard_error() {
    static auto& console = *new StreamConsole{prepared(STD_ERROR_HANDLE, stderr), "\r\n"};
    return console;
}

}  // namespace orvex
