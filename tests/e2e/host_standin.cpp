// Stands in for ArchiCAD in the end-to-end tests: a main window with the host's
// window tree (toolbar, docked palettes, a frame holding the view tabs, the
// quick-options bar and the "DGUserItemClass" canvas), a canvas that paints a
// known pattern, and a report of every window's handle and screen rectangle.
// Command line, report format and pattern: README.md in this folder.

#include "host_window_tree.h"

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using host_tree::Role;
using host_tree::ROLES;
using host_tree::tree;

struct Options {
    std::wstring title = L"Untitled - Floor Plan";
    int x = 40;
    int y = 30;
    int width = 1400;
    int height = 900;
    bool minimized = false;
    std::wstring report;     // empty: no report
    std::wstring hang_file;  // empty: never hangs
    bool animate = false;    // the canvas pattern moves on at every tick
    bool noise = false;      // the canvas shows noise, which no PNG compresses
};

constexpr UINT_PTR HANG_TIMER = 1;
constexpr UINT HANG_POLL_MS = 100;
constexpr UINT_PTR ANIMATION_TIMER = 2;
constexpr UINT ANIMATION_TICK_MS = 250;

Options options;

// Written to a side file and moved into place, so a reader never sees half of it.
void write_report() {
    if (options.report.empty() || !tree().built) return;
    const std::wstring partial = options.report + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) return;
    for (int role = 0; role < ROLES; ++role) {
        RECT r = {};
        GetWindowRect(tree().windows[role], &r);
        std::fprintf(
            file, "%s %llu %ld %ld %ld %ld\n", host_tree::role_name(Role(role)),
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(tree().windows[role])),
            r.left, r.top, r.right, r.bottom);
    }
    std::fclose(file);
    MoveFileExW(partial.c_str(), options.report.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// A request to hang: the file holds a number of seconds. The stand-in then takes no
// message for that long, as a CAD program does in a long regeneration.
void hang_if_asked() {
    FILE* file = _wfopen(options.hang_file.c_str(), L"rb");
    if (file == nullptr) return;
    int seconds = 0;
    const bool read = std::fscanf(file, "%d", &seconds) == 1;
    std::fclose(file);
    DeleteFileW(options.hang_file.c_str());
    if (read && seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000);
}

// What the stand-in adds to the tree's own handling of the main window's messages.
void on_main_message(UINT message, WPARAM wp) {
    switch (message) {
        case WM_SIZE:
        case WM_MOVE:
            write_report();
            break;
        case WM_TIMER:
            if (wp == HANG_TIMER) hang_if_asked();
            if (wp == ANIMATION_TIMER) {
                ++tree().frame;
                InvalidateRect(tree().windows[host_tree::CANVAS], nullptr, FALSE);
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            break;
    }
}

bool parse_pair(const wchar_t* text, int& a, int& b) {
    return std::swscanf(text, L"%d,%d", &a, &b) == 2;
}

bool parse(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == L"--minimized") {
            options.minimized = true;
        } else if (arg == L"--title" && has_value) {
            options.title = argv[++i];
        } else if (arg == L"--pos" && has_value) {
            if (!parse_pair(argv[++i], options.x, options.y)) return false;
        } else if (arg == L"--size" && has_value) {
            if (!parse_pair(argv[++i], options.width, options.height)) return false;
        } else if (arg == L"--out" && has_value) {
            options.report = argv[++i];
        } else if (arg == L"--animate") {
            options.animate = true;
        } else if (arg == L"--noise") {
            options.noise = true;
        } else if (arg == L"--hang-file" && has_value) {
            options.hang_file = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Window rectangles in physical pixels, as the program under test sees them.
    SetProcessDPIAware();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool understood = argv != nullptr && parse(argc, argv);
    LocalFree(argv);
    if (!understood) return 2;
    tree().noise = options.noise;
    tree().on_main_message = on_main_message;
    if (!host_tree::build(instance, options.title, options.x, options.y, options.width,
                          options.height))
        return 1;
    host_tree::show(options.minimized);
    write_report();
    if (!options.hang_file.empty())
        SetTimer(tree().windows[host_tree::MAIN], HANG_TIMER, HANG_POLL_MS, nullptr);
    if (options.animate)
        SetTimer(tree().windows[host_tree::MAIN], ANIMATION_TIMER, ANIMATION_TICK_MS, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
