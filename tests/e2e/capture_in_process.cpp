// Builds the host's window tree in this process and runs the program's own capture
// against it on a worker thread, as the bridge and the watcher do, case by case.
// Under Wine, PrintWindow of another process's window is black, so only here do the
// full-window crop and the canvas child meet the real window system.
//
//   capture_in_process.exe FOLDER
//
// Prints, one a line, first
//   dpi <the main window's> <the screen's LOGPIXELSX> awareness <the thread's>
//   gdi counted by <source>      or: gdi uncounted
// then for each case
//   case <name>
//   line <text>                  each line the capture printed
//   printed <role>...            the windows PrintWindow asked the host to print
//   main|canvas <l> <t> <r> <b>  their rectangles once the capture is over
//   picture <w> <h>              written to FOLDER\<name>.ppm (binary PPM); or reason <text>
//   screen <w> <h>               for a covered canvas: what the screen shows there,
//                                written to FOLDER\<name>_screen.ppm
//   gdi <before> <after>         the process's GDI objects around the capture, or
//                                gdi uncounted
// and last "end". Exit status 0 when every case ran, 1 when the host could not be built.

#include "gdi_ledger.h"
#include "host_window_tree.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "orvex_render/capture/capture_strategy.h"
#include "orvex_render/capture/screen_grab.h"
#include "orvex_render/desktop/win32_window_system.h"
#include "orvex_render/launcher/startup.h"
#include "tests/support/recording_console.h"

namespace {

using host_tree::Printing;
using host_tree::tree;

struct Case {
    const char* name;
    Printing printing;
    bool covered;    // another window lies over part of the canvas
    bool minimized;  // the host is minimised when the capture starts
};

const Case CASES[] = {
    {"crop", Printing::WHOLE, false, false},
    {"whole_blank", Printing::WHOLE_BLANK, false, false},
    {"canvas_blank", Printing::CANVAS_BLANK, false, false},
    {"nothing_prints", Printing::NOTHING, false, false},
    {"covered_crop", Printing::WHOLE, true, false},
    {"covered_child", Printing::WHOLE_BLANK, true, false},
    {"minimized", Printing::WHOLE, false, true},
};

constexpr wchar_t COVER_CLASS[] = L"OrvexCover";
constexpr COLORREF COVER_COLOUR = RGB(255, 0, 255);

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void pump_for(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    }
}

// The host's thread keeps answering messages meanwhile: PrintWindow, the restore and
// the activation all wait on it.
orvex::CaptureOutcome capture_on_worker(orvex::Console& out) {
    orvex::CaptureOutcome outcome;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        outcome = orvex::capture_archicad(orvex::win32_window_system(), out);
        done = true;
    });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    }
    worker.join();
    pump();
    return outcome;
}

void print_rect(const char* name, HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    std::printf("%s %ld %ld %ld %ld\n", name, r.left, r.top, r.right, r.bottom);
}

void write_ppm(const std::string& path, const orvex::Picture& picture) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), file);
    std::fclose(file);
}

// A window of its own over the middle of the canvas, above every other.
HWND cover_canvas(HINSTANCE instance) {
    WNDCLASSEXW cls = {};
    if (!GetClassInfoExW(instance, COVER_CLASS, &cls)) {
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = instance;
        cls.hbrBackground = CreateSolidBrush(COVER_COLOUR);
        cls.lpszClassName = COVER_CLASS;
        RegisterClassExW(&cls);
    }
    RECT canvas;
    GetWindowRect(tree().windows[host_tree::CANVAS], &canvas);
    const int width = canvas.right - canvas.left, height = canvas.bottom - canvas.top;
    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, COVER_CLASS, L"Cover", WS_POPUP,
                                 canvas.left + width / 4, canvas.top + height / 4, width / 2,
                                 height / 2, nullptr, nullptr, instance, nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    return cover;
}

void run_case(HINSTANCE instance, const Case& c, const std::string& folder) {
    tree().printing = c.printing;
    HWND main = tree().windows[host_tree::MAIN];
    HWND cover = c.covered ? cover_canvas(instance) : nullptr;
    if (c.minimized) ShowWindow(main, SW_MINIMIZE);
    pump_for(300);

    tree().print_requests.clear();
    orvex::testing::RecordingConsole console;
    const std::optional<unsigned long> before = gdi_ledger::objects();
    orvex::CaptureOutcome outcome = capture_on_worker(console);
    const std::optional<unsigned long> after = gdi_ledger::objects();
    pump_for(200);

    std::printf("case %s\n", c.name);
    for (const std::string& line : console.lines()) std::printf("line %s\n", line.c_str());
    std::printf("printed");
    for (host_tree::Role role : tree().print_requests)
        std::printf(" %s", host_tree::role_name(role));
    std::printf("\n");
    print_rect("main", main);
    print_rect("canvas", tree().windows[host_tree::CANVAS]);
    if (outcome.picture) {
        std::printf("picture %d %d\n", outcome.picture->width, outcome.picture->height);
        write_ppm(folder + "\\" + c.name + ".ppm", *outcome.picture);
    } else {
        std::printf("reason %s\n", outcome.reason.c_str());
    }
    if (cover != nullptr) {
        RECT r = {};
        GetWindowRect(tree().windows[host_tree::CANVAS], &r);
        const orvex::ScreenGrab screen = orvex::grab_screen(
            orvex::win32_window_system(), orvex::Rect{r.left, r.top, r.right, r.bottom});
        if (screen.picture) {
            std::printf("screen %d %d\n", screen.picture->width, screen.picture->height);
            write_ppm(folder + "\\" + c.name + "_screen.ppm", *screen.picture);
        }
        DestroyWindow(cover);
    }
    if (before && after) {
        std::printf("gdi %lu %lu\n", *before, *after);
    } else {
        std::printf("gdi uncounted\n");
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::puts("usage: capture_in_process.exe FOLDER");
        return 2;
    }
    const std::string folder = argv[1];
    // As the program starts: all geometry in physical pixels.
    orvex::_make_dpi_aware(orvex::win32_window_system());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    tree().dpi = static_cast<int>(GetDpiForSystem());
    if (!host_tree::build(instance, L"Villa - ARCHICAD 27", 60, 40, 1300, 850)) {
        std::puts("the host's windows could not be built");
        return 1;
    }
    host_tree::show(false);
    pump_for(300);

    HDC screen = GetDC(nullptr);
    std::printf(
        "dpi %u %d awareness %d\n", GetDpiForWindow(tree().windows[host_tree::MAIN]),
        GetDeviceCaps(screen, LOGPIXELSX),
        static_cast<int>(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext())));
    ReleaseDC(nullptr, screen);
    if (gdi_ledger::objects()) {
        std::printf("gdi counted by %s\n", gdi_ledger::source());
    } else {
        std::printf("gdi uncounted\n");
    }

    // The first capture loads what GDI keeps for the process's lifetime.
    orvex::testing::RecordingConsole warm_up;
    capture_on_worker(warm_up);
    for (const Case& c : CASES) run_case(instance, c, folder);
    std::puts("end");
    return 0;
}
