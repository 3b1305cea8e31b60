#pragma once
// A desktop in memory: windows with their descendants, processes, pixels, device
// contexts and bitmaps. It answers the seam like Win32 does (same failure values),
// records every call, can fail any call on demand and keeps a ledger of every GDI
// object and snapshot handle, so each test can also check that nothing leaked.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvex_render/desktop/window_system.h"

namespace orvex::testing {

// One pixel as Win32 delivers it: blue, green, red, fourth byte.
struct Bgra {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Bgra&) const = default;
};
static_assert(sizeof(Bgra) == 4, "GetDIBits copies pixels byte for byte");

struct WindowSetup {
    std::u16string title{};
    std::u16string cls{};
    Rect rect{};
    bool visible = true;
    bool minimized = false;
    std::uint32_t pid = 100;
    std::uint32_t tid = 200;
    Hwnd parent{};  // Hwnd{}: a top-level window
    Bgra fill{};    // what the window paints where it has no picture
};

struct Call {
    std::string name;
    std::vector<std::int64_t> args;  // handles and numbers, in the order of the call
};

class FakeWindowSystem final : public WindowSystem {
public:
    FakeWindowSystem();

    // Building the desktop. Windows enumerate in the order they were added;
    // a later child is painted over an earlier one.
    Hwnd add_window(const WindowSetup& setup);
    void add_process(std::uint32_t pid, std::u16string exe_name);
    void set_foreground(Hwnd window) { foreground_ = window; }
    void set_current_thread(std::uint32_t tid) { current_thread_ = tid; }
    void set_visible(Hwnd window, bool visible);
    void set_rect(Hwnd window, Rect rect);
    void remove_window(Hwnd window);  // and its descendants
    // The window's own picture, window-relative, row by row; the rest is its fill.
    void paint(Hwnd window, const std::function<Bgra(int x, int y)>& pixel);
    // PrintWindow "succeeds" but the window's area stays black (GPU content missed):
    // always, or only when an ancestor is printed (the whole-window capture).
    void set_prints_black(Hwnd window, bool black = true);
    void set_black_when_ancestor_printed(Hwnd window, bool black = true);
    // The window's thread takes no message: SendMessageTimeoutW times out on it.
    void set_hung(Hwnd window, bool hung = true);
    // Sleep really sleeps (for tests where threads race); recorded either way.
    bool sleep_for_real = false;
    // What BitBlt from the screen DC reads at a screen point; black by default.
    void set_screen(std::function<Bgra(int x, int y)> pixel) { screen_ = std::move(pixel); }

    // DPI: std::nullopt makes the function missing.
    std::optional<int> dpi_context_result = 1;
    std::optional<long> dpi_awareness_result = 0;
    std::intptr_t shell_execute_result = 42;
    std::vector<std::string> unresolved;

    // Makes the next call of that name (or every one) give its failure value.
    void fail_next(const std::string& call, int times = 1);
    void fail_always(const std::string& call);
    // The nth call of that name from now (1: the next) throws std::bad_alloc, as an
    // allocation failing in the program's own code at that moment would.
    void throw_at(const std::string& call, int nth = 1);
    void clear_failures();

    // What was called.
    std::vector<Call> calls() const;
    std::vector<std::string> call_names() const;
    void clear_calls();
    int count(const std::string& call) const;
    std::vector<std::uint32_t> sleeps() const;
    std::vector<std::u16string> opened_urls() const;

    // The ledger: GDI objects (DCs, bitmaps) and snapshot handles still alive.
    int live_gdi_objects() const;
    int live_handles() const;
    std::string ledger() const;

    Hwnd foreground() const { return foreground_; }
    bool is_minimized(Hwnd window) const;

    // WindowSystem
    std::optional<int> SetProcessDpiAwarenessContext(std::intptr_t context) override;
    std::optional<long> SetProcessDpiAwareness(int awareness) override;
    int SetProcessDPIAware() override;
    Hwnd GetForegroundWindow() override;
    std::uint32_t GetWindowThreadProcessId(Hwnd window, std::uint32_t* process_id) override;
    std::uint32_t GetCurrentThreadId() override;
    int AttachThreadInput(std::uint32_t attach, std::uint32_t attach_to, int do_attach) override;
    int ShowWindow(Hwnd window, int command) override;
    int SetForegroundWindow(Hwnd window) override;
    int BringWindowToTop(Hwnd window) override;
    std::intptr_t SendMessageTimeoutW(Hwnd window, std::uint32_t message, std::uintptr_t wparam,
                                      std::intptr_t lparam, std::uint32_t flags,
                                      std::uint32_t timeout_ms) override;
    int EnumWindows(const WindowCallback& callback) override;
    int EnumChildWindows(Hwnd parent, const WindowCallback& callback) override;
    int IsWindowVisible(Hwnd window) override;
    int IsIconic(Hwnd window) override;
    int GetWindowTextLengthW(Hwnd window) override;
    int GetWindowTextW(Hwnd window, char16_t* buffer, int max_count) override;
    int GetClassNameW(Hwnd window, char16_t* buffer, int max_count) override;
    int GetWindowRect(Hwnd window, Rect* rect) override;
    Handle CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t process_id) override;
    int Process32FirstW(Handle snapshot, ProcessEntry* entry) override;
    int Process32NextW(Handle snapshot, ProcessEntry* entry) override;
    int CloseHandle(Handle handle) override;
    Hdc GetWindowDC(Hwnd window) override;
    Hdc GetDC(Hwnd window) override;
    int ReleaseDC(Hwnd window, Hdc dc) override;
    Hdc CreateCompatibleDC(Hdc dc) override;
    Hgdiobj CreateCompatibleBitmap(Hdc dc, int width, int height) override;
    Hgdiobj SelectObject(Hdc dc, Hgdiobj object) override;
    int DeleteObject(Hgdiobj object) override;
    int DeleteDC(Hdc dc) override;
    int PrintWindow(Hwnd window, Hdc dc, unsigned flags) override;
    int BitBlt(Hdc dest, int x, int y, int width, int height, Hdc src, int src_x, int src_y,
               std::uint32_t rop) override;
    int GetDIBits(Hdc dc, Hgdiobj bitmap, unsigned start, unsigned lines, void* bits,
                  BitmapInfoHeader* header, unsigned usage) override;
    std::uint32_t GetLastError() override;
    std::intptr_t ShellExecuteW(const std::u16string& operation,
                                const std::u16string& file) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::vector<std::string> unresolved_entry_points() override;

private:
    struct Window {
        WindowSetup setup;
        std::vector<Bgra> pixels;  // setup.rect-sized, or empty: fill only
        bool prints_black = false;
        bool black_under_ancestor = false;
        bool hung = false;
    };
    struct Dc {
        enum class Kind { window, screen, memory } kind;
        Hwnd window{};       // for window DCs
        Hgdiobj selected{};  // memory DCs: the bitmap now selected
        Hgdiobj stock{};     // memory DCs: the 1x1 bitmap they are born with
    };
    struct Bitmap {
        int width = 0, height = 0;
        std::vector<Bgra> pixels;
        bool stock = false;
        bool monochrome = false;  // made compatible with a memory DC: draws nothing
    };
    struct Snapshot {
        std::size_t next = 0;
    };

    // How every seam method opens: the lock, held for the method's body; the call
    // recorded (where a throw_at strikes); whether it is to give its failure value.
    struct Entered {
        std::lock_guard<std::recursive_mutex> lock;
        bool fails = false;
    };
    Entered enter(const char* name, std::vector<std::int64_t> args) {
        // Members are initialised in order: the lock is held before the call is recorded.
        return {std::lock_guard{mutex_}, record(name, std::move(args))};
    }
    // Records the call, throws where a throw_at strikes, and consumes a fail_next:
    // true when the call is to fail.
    bool record(const char* name, std::vector<std::int64_t> args);
    const Window* find(Hwnd window) const;
    Window* find(Hwnd window);
    bool effectively_visible(Hwnd window) const;
    void collect_descendants(Hwnd parent, std::vector<Hwnd>& out) const;
    void render(Hwnd window, Bitmap& into) const;
    // Fills the entry from the snapshot's next process (the common part of
    // Process32FirstW and Process32NextW, so each records and fails on its own).
    int next_process(Snapshot& snapshot, ProcessEntry* entry);
    std::uintptr_t next_id();

    mutable std::recursive_mutex mutex_;
    std::vector<std::pair<Hwnd, Window>> windows_;  // creation order
    std::vector<std::pair<std::uint32_t, std::u16string>> processes_;
    std::map<Hdc, Dc> dcs_;
    std::map<Hgdiobj, Bitmap> bitmaps_;
    std::map<Handle, Snapshot> snapshots_;
    std::map<std::string, int> fail_next_;
    std::set<std::string> fail_always_;
    std::map<std::string, int> throw_at_;
    std::vector<Call> calls_;
    std::vector<std::uint32_t> sleeps_;
    std::vector<std::u16string> urls_;
    std::function<Bgra(int, int)> screen_;
    Hwnd foreground_{};
    std::uint32_t current_thread_ = 1;
    std::uint32_t last_error_ = 0;
    std::uintptr_t next_id_ = 0x1000;
};

}  // namespace orvex::testing
