#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "orvex_render/base/console.h"
#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

// A console window takes UTF-16 through WriteConsoleW whatever its code page, so the
// code page is never touched: the user's window keeps its own after the program ends.
class ConsoleWindow final : public Console {
public:
    explicit ConsoleWindow(HANDLE handle) : handle_{handle} {}

    void line(std::string_view utf8) override {
        try {
            std::u16string text = to_utf16(utf8);
            text += u"\r\n";
            const std::lock_guard lock{mutex_};
            const auto* rest = reinterpret_cast<const wchar_t*>(text.data());
            std::size_t left = text.size();
            while (left > 0) {
                // Older consoles refuse a single write much above 32 K characters.
                const auto asked = static_cast<DWORD>(std::min<std::size_t>(left, 16 * 1024));
                DWORD written = 0;
                if (WriteConsoleW(handle_, rest, asked, &written, nullptr) == 0 || written == 0)
                    return;
                rest += written;
                left -= written;
            }
        } catch (...) {
            // No memory for the UTF-16 form: the line is lost, the program goes on.
        }
    }

private:
    std::mutex mutex_;
    HANDLE handle_;
};

// A pipe or a file receives the UTF-8 bytes with CR LF, unchanged. A process started
// without the stream gets a console that drops everything.
std::unique_ptr<Console> prepared(DWORD which, std::FILE* stream) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return std::make_unique<StreamConsole>(nullptr, "\r\n");
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) return std::make_unique<ConsoleWindow>(handle);
    const int descriptor = _fileno(stream);
    if (descriptor < 0) return std::make_unique<StreamConsole>(nullptr, "\r\n");
    // A refusal is harmless: the stream is then used as it is.
    _setmode(descriptor, _O_BINARY);
    return std::make_unique<StreamConsole>(stream, "\r\n");
}

}  // namespace

Console& standard_output() {
    static const std::unique_ptr<Console> console = prepared(STD_OUTPUT_HANDLE, stdout);
    return *console;
}

Console& standard_error() {
    static const std::unique_ptr<Console> console = prepared(STD_ERROR_HANDLE, stderr);
    return *console;
}

}  // namespace orvex
