// Stands in for ArchiCAD in the end-to-end tests: a main window with the host's
// window tree (toolbar, docked palettes, a frame holding the view tabs, the
// quick-options bar and the "DGUserItemClass" canvas), a canvas that paints a
// known pattern, and a report of every window's handle and screen rectangle.
// Command line, report format and pattern: README.md in this folder.

// <windows.h> must come before the other Win32 headers.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

enum Role { MAIN, TOOLBAR, PALETTE_LEFT, PALETTE_RIGHT, FRAME, TABS, OPTIONS, CANVAS, ROLES };

struct RoleInfo {
    const char* name;  // in the report
    const wchar_t* cls;
    COLORREF fill;  // what the window paints, except the canvas
};

const RoleInfo ROLE_INFO[ROLES] = {
    {"main", L"OrvexStandinMain", RGB(64, 64, 64)},
    {"toolbar", L"OrvexStandinToolbar", RGB(192, 192, 192)},
    {"palette_left", L"OrvexStandinPalette", RGB(200, 210, 220)},
    {"palette_right", L"OrvexStandinPalette", RGB(220, 210, 200)},
    {"frame", L"OrvexStandinFrame", RGB(96, 96, 96)},
    {"tabs", L"OrvexStandinTabs", RGB(232, 232, 232)},
    {"options", L"OrvexStandinOptions", RGB(212, 212, 212)},
    {"canvas", L"DGUserItemClass", RGB(0, 0, 0)},
};

constexpr int TOOLBAR_HEIGHT = 48;
constexpr int TABS_HEIGHT = 28;
constexpr int OPTIONS_HEIGHT = 30;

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
HWND windows[ROLES] = {};
int frame = 0;  // of the animation; 0 without it
bool built = false;

Role role_of(HWND window) {
    return static_cast<Role>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The noise's pixel at (x, y), 0xRRGGBB: the same at every paint of a frame, so that
// consecutive captures of a still canvas are equal.
std::uint32_t noise_at(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(frame) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFFu;
}

// The canvas pattern, relative to the canvas's own top-left pixel.
void paint_pattern(HDC dc, int width, int height) {
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = (x * 7 + frame * 16) & 255, g = (y * 5) & 255,
                                b = (x ^ y) & 255;
            pixels[static_cast<std::size_t>(y) * width + x] =
                options.noise ? noise_at(x, y) : r << 16 | g << 8 | b;
        }
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Device-independent bits go to the screen unchanged, so every pixel is exact.
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info,
                      DIB_RGB_COLORS);
}

void paint_client(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    const Role role = role_of(window);
    if (role == CANVAS) {
        paint_pattern(dc, client.right, client.bottom);
        return;
    }
    HBRUSH brush = CreateSolidBrush(ROLE_INFO[role].fill);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
}

// WM_PRINT as PrintWindow sends it: the window with its children at their
// places, which the default handler leaves out.
void print_window(HWND window, HDC dc, LPARAM flags) {
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(window)) return;
    RECT outer;
    GetWindowRect(window, &outer);
    if (flags & PRF_NONCLIENT) DefWindowProcW(window, WM_PRINT, (WPARAM)dc, PRF_NONCLIENT);
    POINT saved;
    if (flags & PRF_CLIENT) {
        POINT client = {0, 0};
        ClientToScreen(window, &client);
        OffsetViewportOrgEx(dc, client.x - outer.left, client.y - outer.top, &saved);
        paint_client(window, dc);
        SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
    }
    if (!(flags & PRF_CHILDREN)) return;
    HWND first = GetWindow(window, GW_CHILD);
    // Bottom of the z-order first, so that upper siblings end on top.
    for (HWND child = first ? GetWindow(first, GW_HWNDLAST) : nullptr; child != nullptr;
         child = GetWindow(child, GW_HWNDPREV)) {
        if (!IsWindowVisible(child)) continue;
        RECT r;
        GetWindowRect(child, &r);
        OffsetViewportOrgEx(dc, r.left - outer.left, r.top - outer.top, &saved);
        SendMessageW(child, WM_PRINT, (WPARAM)dc, flags | PRF_NONCLIENT);
        SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
    }
}

void place(Role role, int x, int y, int width, int height) {
    MoveWindow(windows[role], x, y, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

void lay_out() {
    RECT main;
    GetClientRect(windows[MAIN], &main);
    const int cw = main.right, ch = main.bottom;
    const int side = cw * 3 / 20;
    place(TOOLBAR, 0, 0, cw, TOOLBAR_HEIGHT);
    place(PALETTE_LEFT, 0, TOOLBAR_HEIGHT, side, ch - TOOLBAR_HEIGHT);
    place(PALETTE_RIGHT, cw - side, TOOLBAR_HEIGHT, side, ch - TOOLBAR_HEIGHT);
    place(FRAME, side, TOOLBAR_HEIGHT, cw - 2 * side, ch - TOOLBAR_HEIGHT);
    RECT frame;
    GetClientRect(windows[FRAME], &frame);
    const int fw = frame.right, fh = frame.bottom;
    place(TABS, 0, 0, fw, TABS_HEIGHT);
    place(CANVAS, 0, TABS_HEIGHT, fw, fh - TABS_HEIGHT - OPTIONS_HEIGHT);
    place(OPTIONS, 0, fh - OPTIONS_HEIGHT, fw, OPTIONS_HEIGHT);
}

// Written to a side file and moved into place, so a reader never sees half of it.
void write_report() {
    if (options.report.empty() || !built) return;
    const std::wstring partial = options.report + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) return;
    for (int role = 0; role < ROLES; ++role) {
        RECT r = {};
        GetWindowRect(windows[role], &r);
        std::fprintf(
            file, "%s %llu %ld %ld %ld %ld\n", ROLE_INFO[role].name,
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(windows[role])),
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

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            paint_client(window, dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            paint_client(window, reinterpret_cast<HDC>(wp));
            return 0;
        case WM_PRINT:
            print_window(window, reinterpret_cast<HDC>(wp), lp);
            return 0;
        case WM_SIZE:
            if (role_of(window) == MAIN && built && wp != SIZE_MINIMIZED) lay_out();
            if (role_of(window) == MAIN) write_report();
            return 0;
        case WM_MOVE:
            if (role_of(window) == MAIN) write_report();
            return 0;
        case WM_TIMER:
            if (wp == HANG_TIMER) hang_if_asked();
            if (wp == ANIMATION_TIMER) {
                ++frame;
                InvalidateRect(windows[CANVAS], nullptr, FALSE);
            }
            return 0;
        case WM_DESTROY:
            if (role_of(window) == MAIN) PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wp, lp);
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

bool register_classes(HINSTANCE instance) {
    for (const RoleInfo& info : ROLE_INFO) {
        WNDCLASSEXW cls = {};
        if (GetClassInfoExW(instance, info.cls, &cls)) continue;
        cls.cbSize = sizeof(cls);
        cls.lpfnWndProc = window_proc;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        cls.lpszClassName = info.cls;
        if (RegisterClassExW(&cls) == 0) return false;
    }
    return true;
}

HWND create_child(HINSTANCE instance, Role role, Role parent) {
    // No border: the canvas's window rectangle is exactly its painted area.
    return CreateWindowExW(0, ROLE_INFO[role].cls, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                           windows[parent], nullptr, instance,
                           reinterpret_cast<void*>(static_cast<LONG_PTR>(role)));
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
    if (!register_classes(instance)) return 1;

    windows[MAIN] = CreateWindowExW(0, ROLE_INFO[MAIN].cls, options.title.c_str(),
                                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, options.x, options.y,
                                    options.width, options.height, nullptr, nullptr, instance,
                                    reinterpret_cast<void*>(static_cast<LONG_PTR>(MAIN)));
    if (windows[MAIN] == nullptr) return 1;
    for (Role role : {TOOLBAR, PALETTE_LEFT, PALETTE_RIGHT, FRAME}) {
        windows[role] = create_child(instance, role, MAIN);
    }
    for (Role role : {TABS, CANVAS, OPTIONS}) windows[role] = create_child(instance, role, FRAME);
    for (HWND window : windows) {
        if (window == nullptr) return 1;
    }
    built = true;
    lay_out();
    if (options.minimized) {
        ShowWindow(windows[MAIN], SW_SHOWMINNOACTIVE);
    } else {
        ShowWindow(windows[MAIN], SW_SHOWNORMAL);
        UpdateWindow(windows[MAIN]);
        SetForegroundWindow(windows[MAIN]);
        // Children would paint only once the message loop runs: paint them all now, so
        // that a screen grab made as soon as the report exists sees every window drawn.
        RedrawWindow(windows[MAIN], nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    write_report();
    if (!options.hang_file.empty()) SetTimer(windows[MAIN], HANG_TIMER, HANG_POLL_MS, nullptr);
    if (options.animate) SetTimer(windows[MAIN], ANIMATION_TIMER, ANIMATION_TICK_MS, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
