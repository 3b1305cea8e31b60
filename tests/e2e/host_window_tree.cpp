/*
 * Builds a main window with toolbar, palettes, frame and canvas as child windows, paints them and
 * answers print requests in a chosen way. The state is shared through tree(): the handles, the
 * DPI, the animation frame, the printing mode and a hook for the main window's messages. One
 * window procedure serves every window and finds its role in the window's user data. Painting on
 * screen and printing meet in paint_client. build() comes first and show() after it; the DPI must
 * be set before build(), which lays the windows out.
 */
#include "host_window_tree.h"

#include <cstdint>

namespace host_tree {
namespace {

struct RoleInfo {
    const char* name;  // in the stand-in's report
    const wchar_t* cls;
    COLORREF fill;  // what the window paints, except the canvas
};

// Indexed by Role, so the rows must keep the order of that enum. The two palettes share a class,
// so a window's role cannot be told from its class name.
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

// At 96 DPI.
constexpr int TOOLBAR_HEIGHT = 48;
constexpr int TABS_HEIGHT = 28;
constexpr int OPTIONS_HEIGHT = 30;

// How deep inside a print the window being printed lies: 0 for the window that
// PrintWindow asked for.
int print_depth = 0;

// Valid once WM_NCCREATE has stored the role; until then the user data is 0.
Role role_of(HWND window) {
    return static_cast<Role>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// MulDiv rounds to the nearest pixel: 30 at 120 DPI is 37.5 and gives 38.
int scaled(int pixels_at_96) {
    return MulDiv(pixels_at_96, tree().dpi, 96);
}

// The noise's pixel at (x, y), 0xRRGGBB: the same at every paint of a frame, so that
// consecutive captures of a still canvas are equal.
std::uint32_t noise_at(int x, int y) {
    // Unsigned arithmetic wraps, so large coordinates are harmless. The frame number takes part,
    // so the noise changes when the animation moves on.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(tree().frame) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFFu;
}

// The canvas pattern, relative to the canvas's own top-left pixel.
void paint_pattern(HDC dc, int width, int height) {
    // The canvas has no area before the first layout or in a very small main window.
    if (width <= 0 || height <= 0) return;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At (40, 60) in frame 0, red is 280 & 255 = 24, green 300 & 255 = 44 and blue 40 ^ 60
            // = 20. Each frame adds 16 to red, so the pattern repeats after 16 frames.
            const std::uint32_t r = (x * 7 + tree().frame * 16) & 255, g = (y * 5) & 255,
                                b = (x ^ y) & 255;
            pixels[static_cast<std::size_t>(y) * width + x] =
                tree().noise ? noise_at(x, y) : r << 16 | g << 8 | b;
        }
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, rows need no padding and the vector can be passed as it is.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Device-independent bits go to the screen unchanged, so every pixel is exact.
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info,
                      DIB_RGB_COLORS);
}

void fill(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    // A brush left behind would raise the process's GDI object count, which the capture tests
    // compare before and after.
    DeleteObject(brush);
}

// CANVAS_BLANK blackens the canvas only when it is printed as part of a parent. On screen, or when
// PrintWindow asks for the canvas itself, the depth is 0 and the pattern appears.
void paint_client(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    const Role role = role_of(window);
    if (role != CANVAS) {
        fill(dc, client, ROLE_INFO[role].fill);
    } else if (print_depth > 0 && tree().printing == Printing::CANVAS_BLANK) {
        fill(dc, client, RGB(0, 0, 0));  // what did not come over from the GPU
    } else {
        paint_pattern(dc, client.right, client.bottom);
    }
}

// WM_PRINT as PrintWindow sends it: the window with its children at their
// places, which the default handler leaves out.
void print_window(HWND window, HDC dc, LPARAM flags) {
    if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(window)) return;
    RECT outer;
    GetWindowRect(window, &outer);
    // Only a print of the main window itself comes out blank, and it returns before any child is
    // drawn. The canvas asked for directly still prints its pattern.
    if (print_depth == 0 && role_of(window) == MAIN && tree().printing == Printing::WHOLE_BLANK) {
        fill(dc, RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top}, RGB(0, 0, 0));
        return;
    }
    // Calls the default handler directly: sending WM_PRINT again would come back to answer_print.
    // With this one flag it draws the frame and leaves client and children to the code below.
    if (flags & PRF_NONCLIENT) DefWindowProcW(window, WM_PRINT, (WPARAM)dc, PRF_NONCLIENT);
    POINT saved;
    if (flags & PRF_CLIENT) {
        POINT client = {0, 0};
        ClientToScreen(window, &client);
        // Moves the origin from the window's corner to its client area's. With the window at (60,
        // 40) and the client area at (68, 71), the shift is (8, 31).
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
        // Both rectangles are in screen coordinates, so their difference is the child's place in
        // this window. The shift adds to those of the outer windows, which puts grandchildren in
        // the right place too.
        OffsetViewportOrgEx(dc, r.left - outer.left, r.top - outer.top, &saved);
        // The child belongs to this thread, so SendMessageW runs its window procedure before
        // returning, and the raised depth holds for exactly that child and its descendants.
        ++print_depth;
        SendMessageW(child, WM_PRINT, (WPARAM)dc, flags | PRF_NONCLIENT);
        --print_depth;
        SetViewportOrgEx(dc, saved.x, saved.y, nullptr);
    }
}

// Records the request before looking at the mode, so a print that is refused is recorded too.
// Children printed along with their parent are not requests of their own. Under NOTHING the device
// context is left untouched.
void answer_print(HWND window, HDC dc, LPARAM flags) {
    if (print_depth == 0) tree().print_requests.push_back(role_of(window));
    if (tree().printing != Printing::NOTHING) print_window(window, dc, flags);
}

// Negative sizes become 0: a client height of 40 under a toolbar of 48 would otherwise give the
// palettes a height of -8.
void place(Role role, int x, int y, int width, int height) {
    MoveWindow(tree().windows[role], x, y, width > 0 ? width : 0, height > 0 ? height : 0, TRUE);
}

// For the main window the hook runs on every message, after the tree's own handling and before the
// default handler. Messages left unhandled go on to DefWindowProcW.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    bool handled = true;
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            // The default handler must still answer this message, since a result of 0 would make
            // CreateWindowExW fail.
            handled = false;
            break;
        }
        case WM_ERASEBKGND:
            result = 1;  // WM_PAINT covers every pixel
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also validates the window; without it, WM_PAINT would keep coming.
            HDC dc = BeginPaint(window, &ps);
            paint_client(window, dc);
            EndPaint(window, &ps);
            break;
        }
        case WM_PRINTCLIENT:
            paint_client(window, reinterpret_cast<HDC>(wp));
            break;
        case WM_PRINT:
            answer_print(window, reinterpret_cast<HDC>(wp), lp);
            break;
        case WM_SIZE:
            // A WM_SIZE that comes before all the children exist must not lay them out. Minimising
            // is ignored so that the children keep their rectangles and do not shrink to nothing.
            if (role_of(window) == MAIN && tree().built && wp != SIZE_MINIMIZED) lay_out();
            break;
        case WM_MOVE:
        case WM_TIMER:
        case WM_DESTROY:
            break;
        default:
            handled = false;
    }
    if (role_of(window) == MAIN && tree().on_main_message != nullptr)
        tree().on_main_message(message, wp);
    return handled ? result : DefWindowProcW(window, message, wp, lp);
}

bool register_classes(HINSTANCE instance) {
    for (const RoleInfo& info : ROLE_INFO) {
        WNDCLASSEXW cls = {};
        // The palettes' class comes up twice in the table, and registering it again would fail.
        // This also lets build() run again in the same process.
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

// The parent must exist already. The child starts with no size, which lay_out() gives it, and its
// role travels as the creation parameter that WM_NCCREATE stores.
HWND create_child(HINSTANCE instance, Role role, Role parent) {
    // No border: the canvas's window rectangle is exactly its painted area.
    return CreateWindowExW(0, ROLE_INFO[role].cls, L"",
                           WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                           tree().windows[parent], nullptr, instance,
                           reinterpret_cast<void*>(static_cast<LONG_PTR>(role)));
}

}  // namespace

Tree& tree() {
    static Tree the_tree;
    return the_tree;
}

const char* role_name(Role role) {
    return ROLE_INFO[role].name;
}

bool build(HINSTANCE instance, const std::wstring& title, int x, int y, int width, int height) {
    if (!register_classes(instance)) return false;
    HWND* windows = tree().windows;
    windows[MAIN] = CreateWindowExW(
        0, ROLE_INFO[MAIN].cls, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width,
        height, nullptr, nullptr, instance, reinterpret_cast<void*>(static_cast<LONG_PTR>(MAIN)));
    if (windows[MAIN] == nullptr) return false;
    for (Role role : {TOOLBAR, PALETTE_LEFT, PALETTE_RIGHT, FRAME}) {
        windows[role] = create_child(instance, role, MAIN);
    }
    // These three lie inside the frame, so they can be created only after the loop above has made
    // it.
    for (Role role : {TABS, CANVAS, OPTIONS}) windows[role] = create_child(instance, role, FRAME);
    for (int role = 0; role < ROLES; ++role) {
        if (windows[role] == nullptr) return false;
    }
    // Set only when every handle is valid, because WM_SIZE handling relies on it.
    tree().built = true;
    lay_out();
    return true;
}

void show(bool minimized) {
    HWND main = tree().windows[MAIN];
    if (minimized) {
        ShowWindow(main, SW_SHOWMINNOACTIVE);
        // A minimised start takes neither the activation nor the immediate painting below.
        return;
    }
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    SetForegroundWindow(main);
    // Children would paint only once the message loop runs: paint them all now, so
    // that a screen grab made as soon as the window shows sees every window drawn.
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// For a client area of 1280 x 800 at 96 DPI, each palette is 192 wide and the frame 896 x 752. The
// canvas then starts 28 below the frame's top and is 752 - 28 - 30 = 694 high. The frame takes
// what the division for the palettes rounds off.
void lay_out() {
    RECT main;
    GetClientRect(tree().windows[MAIN], &main);
    const int cw = main.right, ch = main.bottom;
    const int side = cw * 3 / 20;
    const int toolbar = scaled(TOOLBAR_HEIGHT), tabs = scaled(TABS_HEIGHT),
              options = scaled(OPTIONS_HEIGHT);
    place(TOOLBAR, 0, 0, cw, toolbar);
    place(PALETTE_LEFT, 0, toolbar, side, ch - toolbar);
    place(PALETTE_RIGHT, cw - side, toolbar, side, ch - toolbar);
    place(FRAME, side, toolbar, cw - 2 * side, ch - toolbar);
    RECT frame;
    // Read only after the frame has been placed, since its children are measured from its new
    // size.
    GetClientRect(tree().windows[FRAME], &frame);
    const int fw = frame.right, fh = frame.bottom;
    place(TABS, 0, 0, fw, tabs);
    place(CANVAS, 0, tabs, fw, fh - tabs - options);
    place(OPTIONS, 0, fh - options, fw, options);
}

}  // namespace host_tree
