#pragma once
// The one door to the window system. Every method mirrors one Win32 call (always
// the W form) with the same arguments and the same failure values; the Win32 side
// forwards, the fake desktop of the tests models. No <windows.h> here, no logic.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

enum class Hwnd : std::uintptr_t {};     // Hwnd{} is "no window"
enum class Hdc : std::uintptr_t {};      // Hdc{} is "no device context"
enum class Hgdiobj : std::uintptr_t {};  // a bitmap, or whatever SelectObject hands back
enum class Handle : std::uintptr_t {};   // a kernel handle (the process snapshot)

inline constexpr Handle INVALID_HANDLE{~std::uintptr_t{0}};

// Values the program passes; named apart from the <windows.h> macros they equal.
inline constexpr int SHOW_RESTORE = 9;                          // SW_RESTORE
inline constexpr unsigned PRINT_RENDER_FULL_CONTENT = 2;        // PW_RENDERFULLCONTENT
inline constexpr std::uint32_t SNAPSHOT_PROCESSES = 2;          // TH32CS_SNAPPROCESS
inline constexpr unsigned DIB_RGB = 0;                          // DIB_RGB_COLORS
inline constexpr std::uint32_t BITMAP_RGB = 0;                  // BI_RGB
inline constexpr std::uint32_t COPY_WITH_LAYERED = 0x40CC0020;  // SRCCOPY | CAPTUREBLT
inline constexpr std::uint32_t MESSAGE_NULL = 0;                // WM_NULL
inline constexpr std::uint32_t SEND_BLOCK_ABORT_IF_HUNG = 0x3;  // SMTO_BLOCK | SMTO_ABORTIFHUNG
inline constexpr std::intptr_t DPI_CONTEXT_PER_MONITOR_V2 = -4;
inline constexpr int PROCESS_PER_MONITOR_AWARE = 2;

// Screen rectangle as GetWindowRect gives it: frame included, physical pixels.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// Same layout as PROCESSENTRY32W.
struct ProcessEntry {
    std::uint32_t dwSize = sizeof(ProcessEntry);
    std::uint32_t cntUsage = 0;
    std::uint32_t th32ProcessID = 0;
    std::uintptr_t th32DefaultHeapID = 0;
    std::uint32_t th32ModuleID = 0;
    std::uint32_t cntThreads = 0;
    std::uint32_t th32ParentProcessID = 0;
    std::int32_t pcPriClassBase = 0;
    std::uint32_t dwFlags = 0;
    char16_t szExeFile[260] = {};
};

// Same layout as BITMAPINFOHEADER.
struct BitmapInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// Called once per window; return false to stop the enumeration.
using WindowCallback = std::function<bool(Hwnd)>;

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // DPI calls are resolved at run time: std::nullopt means the function (or, for
    // SetProcessDpiAwareness, shcore itself) does not exist on this system.
    virtual std::optional<int> SetProcessDpiAwarenessContext(std::intptr_t context) = 0;
    virtual std::optional<long> SetProcessDpiAwareness(int awareness) = 0;
    virtual int SetProcessDPIAware() = 0;

    virtual Hwnd GetForegroundWindow() = 0;
    // Thread that created the window, 0 on failure; *process_id when not null.
    virtual std::uint32_t GetWindowThreadProcessId(Hwnd window, std::uint32_t* process_id) = 0;
    virtual std::uint32_t GetCurrentThreadId() = 0;
    virtual int AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, int do_attach) = 0;
    virtual int ShowWindow(Hwnd window, int command) = 0;
    virtual int SetForegroundWindow(Hwnd window) = 0;
    virtual int BringWindowToTop(Hwnd window) = 0;
    // Non-zero when the window's thread took the message within the time-out.
    virtual std::intptr_t SendMessageTimeoutW(Hwnd window, std::uint32_t message,
                                              std::uintptr_t wparam, std::intptr_t lparam,
                                              std::uint32_t flags, std::uint32_t timeout_ms) = 0;

    virtual int EnumWindows(const WindowCallback& callback) = 0;
    virtual int EnumChildWindows(Hwnd parent, const WindowCallback& callback) = 0;
    virtual int IsWindowVisible(Hwnd window) = 0;
    virtual int IsIconic(Hwnd window) = 0;
    virtual int GetWindowTextLengthW(Hwnd window) = 0;
    virtual int GetWindowTextW(Hwnd window, char16_t* buffer, int max_count) = 0;
    virtual int GetClassNameW(Hwnd window, char16_t* buffer, int max_count) = 0;
    virtual int GetWindowRect(Hwnd window, Rect* rect) = 0;

    virtual Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t process_id) = 0;
    virtual int Process32FirstW(Handle snapshot, ProcessEntry* entry) = 0;
    virtual int Process32NextW(Handle snapshot, ProcessEntry* entry) = 0;
    virtual int CloseHandle(Handle handle) = 0;

    virtual Hdc GetWindowDC(Hwnd window) = 0;
    virtual Hdc GetDC(Hwnd window) = 0;  // Hwnd{}: the whole virtual screen
    virtual int ReleaseDC(Hwnd window, Hdc dc) = 0;
    virtual Hdc CreateCompatibleDC(Hdc dc) = 0;
    virtual Hgdiobj CreateCompatibleBitmap(Hdc dc, int width, int height) = 0;
    virtual Hgdiobj SelectObject(Hdc dc, Hgdiobj object) = 0;
    virtual int DeleteObject(Hgdiobj object) = 0;
    virtual int DeleteDC(Hdc dc) = 0;
    virtual int PrintWindow(Hwnd window, Hdc dc, unsigned flags) = 0;
    virtual int BitBlt(Hdc dest, int x, int y, int width, int height, Hdc src, int src_x, int src_y,
                       std::uint32_t rop) = 0;
    virtual int GetDIBits(Hdc dc, Hgdiobj bitmap, unsigned start, unsigned lines, void* bits,
                          BitmapInfoHeader* header, unsigned usage) = 0;
    virtual std::uint32_t GetLastError() = 0;

    // The default-browser launcher: ShellExecuteW(nullptr, operation, file, ...,
    // SW_SHOWNORMAL). Greater than 32 on success.
    virtual std::intptr_t ShellExecuteW(const std::u16string& operation,
                                        const std::u16string& file) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;

    // Names of the window-system entry points this build relies on that do not
    // resolve here; empty when all of them do.
    virtual std::vector<std::string> unresolved_entry_points() = 0;
};

}  // namespace orvex
