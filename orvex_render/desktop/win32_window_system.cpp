/*
 * Carries the window-system interface over to Win32. Handles travel as integer enums, turned into
 * Win32 handles by h and back by wrap, while structures and UTF-16 buffers are passed by
 * reinterpreting the caller's own pointer, which works only while the static_asserts hold.
 * Enumerations go through trampoline, which calls the caller's callback for each window. Two DPI
 * calls are looked up by resolve at run time, and the same helper checks the list of required
 * entry points. The one shared object holds no data of its own.
 */
#include "orvex_render/desktop/win32_window_system.h"

// <windows.h> must come before the other Win32 headers.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <array>

namespace orvex {
namespace {

// The process calls write straight into a ProcessEntry, so its size must match. The two offsets
// below also pin the fields around the pointer-sized member, where padding could shift them.
static_assert(sizeof(ProcessEntry) == sizeof(PROCESSENTRY32W));
static_assert(offsetof(ProcessEntry, th32ProcessID) == offsetof(PROCESSENTRY32W, th32ProcessID));
static_assert(offsetof(ProcessEntry, szExeFile) == offsetof(PROCESSENTRY32W, szExeFile));
static_assert(sizeof(BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(Rect) == sizeof(RECT));
// True on Windows, where wchar_t is 16 bits; the w helpers depend on it to pass text without
// converting or copying it.
static_assert(sizeof(char16_t) == sizeof(wchar_t));

// One h per enum type: the argument's type picks the Win32 handle type, so passing an Hdc where a
// window is expected does not compile.
HWND h(Hwnd w) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w));
}
HDC h(Hdc d) {
    return reinterpret_cast<HDC>(static_cast<std::uintptr_t>(d));
}
HGDIOBJ h(Hgdiobj o) {
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(o));
}
HANDLE h(Handle o) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(o));
}
// A null handle becomes the zero value, so a failed call reaches the caller as Hwnd{}, and
// likewise for the two overloads below.
Hwnd wrap(HWND w) {
    return Hwnd{reinterpret_cast<std::uintptr_t>(w)};
}
Hdc wrap(HDC d) {
    return Hdc{reinterpret_cast<std::uintptr_t>(d)};
}
Hgdiobj wrap(HGDIOBJ o) {
    return Hgdiobj{reinterpret_cast<std::uintptr_t>(o)};
}
// Needs its own name because HANDLE and HGDIOBJ are both void*, so a wrap overload for it would
// clash with the one above.
Handle wrap_handle(HANDLE o) {
    return Handle{reinterpret_cast<std::uintptr_t>(o)};
}
wchar_t* w(char16_t* text) {
    return reinterpret_cast<wchar_t*>(text);
}
const wchar_t* w(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// No exception may cross into the window system: a throwing callback ends the walk.
BOOL CALLBACK trampoline(HWND window, LPARAM context) {
    try {
        // The context is the address of the caller's WindowCallback, which outlives the walk
        // because the enumeration returns only after its last visit.
        return (*reinterpret_cast<const WindowCallback*>(context))(wrap(window)) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

// Gives null when either the module or the export is absent. A module already in the process is
// used as it is; one loaded here is never freed, so the returned pointer stays valid.
template <typename Fn>
Fn resolve(const wchar_t* module, const char* name) {
    HMODULE lib = GetModuleHandleW(module);
    if (lib == nullptr) lib = LoadLibraryW(module);
    if (lib == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

class Win32WindowSystem final : public WindowSystem {
public:
    std::optional<int> SetProcessDpiAwarenessContext(std::intptr_t context) override {
        using Fn = BOOL(WINAPI*)(HANDLE);
        // Looked up by name because a direct import of a function the system lacks would keep the
        // whole program from starting.
        const auto fn = resolve<Fn>(L"user32.dll", "SetProcessDpiAwarenessContext");
        if (fn == nullptr) return std::nullopt;
        // Zero here means the function exists and refused, which differs from the nullopt above.
        return fn(reinterpret_cast<HANDLE>(context));
    }
    std::optional<long> SetProcessDpiAwareness(int awareness) override {
        using Fn = HRESULT(WINAPI*)(int);
        const auto fn = resolve<Fn>(L"shcore.dll", "SetProcessDpiAwareness");
        if (fn == nullptr) return std::nullopt;
        // This is an HRESULT, not a BOOL: 0 is success and a negative value is failure.
        return fn(awareness);
    }
    int SetProcessDPIAware() override { return ::SetProcessDPIAware(); }

    Hwnd GetForegroundWindow() override { return wrap(::GetForegroundWindow()); }
    std::uint32_t GetWindowThreadProcessId(Hwnd window, std::uint32_t* process_id) override {
        // DWORD and std::uint32_t are distinct types of the same size, so the id goes through a
        // local; starting it at 0 leaves the caller a 0 when the call fails.
        DWORD pid = 0;
        const DWORD tid = ::GetWindowThreadProcessId(h(window), process_id ? &pid : nullptr);
        if (process_id != nullptr) *process_id = pid;
        return tid;
    }
    std::uint32_t GetCurrentThreadId() override { return ::GetCurrentThreadId(); }
    int AttachThreadInput(std::uint32_t attach, std::uint32_t to, int do_attach) override {
        return ::AttachThreadInput(attach, to, do_attach);
    }
    int ShowWindow(Hwnd window, int command) override { return ::ShowWindow(h(window), command); }
    int SetForegroundWindow(Hwnd window) override { return ::SetForegroundWindow(h(window)); }
    int BringWindowToTop(Hwnd window) override { return ::BringWindowToTop(h(window)); }
    std::intptr_t SendMessageTimeoutW(Hwnd window, std::uint32_t message, std::uintptr_t wparam,
                                      std::intptr_t lparam, std::uint32_t flags,
                                      std::uint32_t timeout_ms) override {
        // Receives the window's own reply, which is dropped; the return value alone says whether
        // the message got through.
        DWORD_PTR result = 0;
        return ::SendMessageTimeoutW(h(window), message, wparam, lparam, flags, timeout_ms,
                                     &result);
    }

    int EnumWindows(const WindowCallback& callback) override {
        // A callback that returns false or throws also makes this return 0, so only a caller whose
        // callback does neither can read 0 as a failed enumeration.
        return ::EnumWindows(trampoline, reinterpret_cast<LPARAM>(&callback));
    }
    int EnumChildWindows(Hwnd parent, const WindowCallback& callback) override {
        // Win32 gives this return value no meaning, so unlike the one above it cannot be used to
        // detect failure.
        return ::EnumChildWindows(h(parent), trampoline, reinterpret_cast<LPARAM>(&callback));
    }
    int IsWindowVisible(Hwnd window) override { return ::IsWindowVisible(h(window)); }
    int IsIconic(Hwnd window) override { return ::IsIconic(h(window)); }
    int GetWindowTextLengthW(Hwnd window) override { return ::GetWindowTextLengthW(h(window)); }
    int GetWindowTextW(Hwnd window, char16_t* buffer, int max_count) override {
        // The count includes the terminating NUL: a buffer of 6 units takes at most 5 units of
        // text.
        return ::GetWindowTextW(h(window), w(buffer), max_count);
    }
    int GetClassNameW(Hwnd window, char16_t* buffer, int max_count) override {
        return ::GetClassNameW(h(window), w(buffer), max_count);
    }
    int GetWindowRect(Hwnd window, Rect* rect) override {
        return ::GetWindowRect(h(window), reinterpret_cast<RECT*>(rect));
    }

    Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t process_id) override {
        const HANDLE snap = ::CreateToolhelp32Snapshot(flags, process_id);
        // This call reports failure with INVALID_HANDLE_VALUE rather than null, so a check against
        // Handle{} would miss it.
        return snap == INVALID_HANDLE_VALUE ? INVALID_HANDLE : wrap_handle(snap);
    }
    int Process32FirstW(Handle snapshot, ProcessEntry* entry) override {
        // Win32 refuses an entry whose dwSize is wrong; the default initialiser of ProcessEntry
        // sets it, and the size assert above makes it the right number.
        return ::Process32FirstW(h(snapshot), reinterpret_cast<PROCESSENTRY32W*>(entry));
    }
    int Process32NextW(Handle snapshot, ProcessEntry* entry) override {
        return ::Process32NextW(h(snapshot), reinterpret_cast<PROCESSENTRY32W*>(entry));
    }
    int CloseHandle(Handle handle) override { return ::CloseHandle(h(handle)); }

    Hdc GetWindowDC(Hwnd window) override { return wrap(::GetWindowDC(h(window))); }
    Hdc GetDC(Hwnd window) override { return wrap(::GetDC(h(window))); }
    // Pairs with GetWindowDC and GetDC and needs the same window; a context from
    // CreateCompatibleDC goes to DeleteDC instead.
    int ReleaseDC(Hwnd window, Hdc dc) override { return ::ReleaseDC(h(window), h(dc)); }
    Hdc CreateCompatibleDC(Hdc dc) override { return wrap(::CreateCompatibleDC(h(dc))); }
    Hgdiobj CreateCompatibleBitmap(Hdc dc, int width, int height) override {
        return wrap(static_cast<HGDIOBJ>(::CreateCompatibleBitmap(h(dc), width, height)));
    }
    Hgdiobj SelectObject(Hdc dc, Hgdiobj object) override {
        // Returns the object that was selected before. Callers need to keep it and select it back,
        // since a bitmap cannot be deleted while a context still holds it.
        return wrap(::SelectObject(h(dc), h(object)));
    }
    int DeleteObject(Hgdiobj object) override { return ::DeleteObject(h(object)); }
    int DeleteDC(Hdc dc) override { return ::DeleteDC(h(dc)); }
    int PrintWindow(Hwnd window, Hdc dc, unsigned flags) override {
        return ::PrintWindow(h(window), h(dc), flags);
    }
    int BitBlt(Hdc dest, int x, int y, int width, int height, Hdc src, int src_x, int src_y,
               std::uint32_t rop) override {
        return ::BitBlt(h(dest), x, y, width, height, h(src), src_x, src_y, rop);
    }
    int GetDIBits(Hdc dc, Hgdiobj bitmap, unsigned start, unsigned lines, void* bits,
                  BitmapInfoHeader* header, unsigned usage) override {
        // A BITMAPINFO has colour entries after its header, and the caller supplies the header
        // alone. The format asked for must therefore be one without a colour table, such as
        // uncompressed 32-bit; at 8 bits or fewer the call would write past the header.
        return ::GetDIBits(h(dc), static_cast<HBITMAP>(h(bitmap)), start, lines, bits,
                           reinterpret_cast<BITMAPINFO*>(header), usage);
    }
    // The value belongs to the calling thread and later calls may overwrite it, so read it
    // straight after the failure.
    std::uint32_t GetLastError() override { return ::GetLastError(); }

    std::intptr_t ShellExecuteW(const std::u16string& operation,
                                const std::u16string& file) override {
        return reinterpret_cast<std::intptr_t>(::ShellExecuteW(
            nullptr, w(operation.c_str()), w(file.c_str()), nullptr, nullptr, SW_SHOWNORMAL));
    }
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

    std::vector<std::string> unresolved_entry_points() override {
        // The DPI functions are left out, so their absence is not reported. The array size must
        // follow the rows: with a row too few, the last pair would hold null pointers and the loop
        // would look them up.
        static constexpr std::array<std::pair<const wchar_t*, const char*>, 32> needed{{
            {L"user32.dll", "GetForegroundWindow"},
            {L"user32.dll", "GetWindowThreadProcessId"},
            {L"user32.dll", "AttachThreadInput"},
            {L"user32.dll", "ShowWindow"},
            {L"user32.dll", "SetForegroundWindow"},
            {L"user32.dll", "BringWindowToTop"},
            {L"user32.dll", "SendMessageTimeoutW"},
            {L"user32.dll", "EnumWindows"},
            {L"user32.dll", "EnumChildWindows"},
            {L"user32.dll", "IsWindowVisible"},
            {L"user32.dll", "IsIconic"},
            {L"user32.dll", "GetWindowTextLengthW"},
            {L"user32.dll", "GetWindowTextW"},
            {L"user32.dll", "GetClassNameW"},
            {L"user32.dll", "GetWindowRect"},
            {L"user32.dll", "GetWindowDC"},
            {L"user32.dll", "GetDC"},
            {L"user32.dll", "ReleaseDC"},
            {L"user32.dll", "PrintWindow"},
            {L"gdi32.dll", "CreateCompatibleDC"},
            {L"gdi32.dll", "CreateCompatibleBitmap"},
            {L"gdi32.dll", "SelectObject"},
            {L"gdi32.dll", "DeleteObject"},
            {L"gdi32.dll", "DeleteDC"},
            {L"gdi32.dll", "BitBlt"},
            {L"gdi32.dll", "GetDIBits"},
            {L"kernel32.dll", "CreateToolhelp32Snapshot"},
            {L"kernel32.dll", "Process32FirstW"},
            {L"kernel32.dll", "Process32NextW"},
            {L"kernel32.dll", "CloseHandle"},
            {L"kernel32.dll", "GetCurrentThreadId"},
            {L"shell32.dll", "ShellExecuteW"},
        }};
        std::vector<std::string> missing;
        for (const auto& [module, name] : needed)
            if (resolve<FARPROC>(module, name) == nullptr) missing.emplace_back(name);
        return missing;
    }
};

}  // namespace

// Built on the first call and kept until the process exits, so the reference can be stored freely.
WindowSystem& win32_window_system() {
    static Win32WindowSystem instance;
    return instance;
}

}  // namespace orvex
