#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "orvex_render/base/console.h"
#include "orvex_render/base/console_window.h"
#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

// A console window takes UTF-16 through WriteConsoleW whatever its code page, so the
// code page is never touched: the user's window keeps its own after the program ends.
class WindowConsole final : public Console {
public:
    explicit WindowConsole(HANDLE handle) : handle_{handle} {}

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
    if (GetConsoleMode(handle, &mode) != 0) return std::make_unique<WindowConsole>(handle);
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

namespace {

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Shift, Ctrl, Alt and the lock keys alone are not "any key", as with cmd's pause.
bool is_modifier(WORD key) {
    switch (key) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return true;
        default:
            return false;
    }
}

class Win32ConsoleWindow final : public ConsoleWindow {
public:
    ConsoleWindowFacts facts() override {
        // The count is of every attached process, however few the list has room for.
        DWORD processes[2];
        return {.input_is_console = is_console(STD_INPUT_HANDLE),
                .output_is_console = is_console(STD_OUTPUT_HANDLE),
                .processes = GetConsoleProcessList(processes, 2)};
    }

    void wait_for_key() override {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(input, &mode) == 0) return;
        // Ctrl+C too is read as a key then, rather than ending the process untold.
        SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
        FlushConsoleInputBuffer(input);
        INPUT_RECORD record{};
        DWORD read = 0;
        while (ReadConsoleInputW(input, &record, 1, &read) != 0 && read == 1) {
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                !is_modifier(record.Event.KeyEvent.wVirtualKeyCode))
                break;
        }
        SetConsoleMode(input, mode);
    }
};

}  // namespace

ConsoleWindow& console_window() {
    static Win32ConsoleWindow window;
    return window;
}

}  // namespace orvex
