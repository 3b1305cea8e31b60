#include "orvex_render/capture/capture_strategy.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "orvex_render/capture/pane_locator.h"
#include "orvex_render/capture/pixel_capture.h"
#include "orvex_render/capture/screen_grab.h"
#include "orvex_render/capture/size_text.h"
#include "orvex_render/desktop/message_probe.h"

namespace orvex {
namespace {

constexpr std::uint32_t RESTORE_PAUSE_MS = 500;   // the restored window paints itself
constexpr std::uint32_t ACTIVATE_PAUSE_MS = 600;  // the window comes to the front first
constexpr std::int64_t MIN_CROP_SIDE = 100;       // a crop box wider and higher than this is used

// The size the whole window is captured at.
struct CaptureSize {
    int width = 0;
    int height = 0;
};

// The message's tail, e.g. "(600x500 px)".
std::string in_pixels(std::int64_t width, std::int64_t height) {
    // Appended in place: GCC's -Wrestrict misreads "(" + text at -O3.
    std::string text = "(";
    text += size_text(width, height);
    text += " px)";
    return text;
}

CaptureOutcome success(Console& out, const std::string& message, Picture picture) {
    out.line(message);
    return {std::move(picture), {}};
}

CaptureOutcome whole_window(Console& out, Picture picture, CaptureSize size) {
    return success(out,
                   "Orvex: captured full ArchiCAD window " + in_pixels(size.width, size.height),
                   std::move(picture));
}

// Strategy 1; std::nullopt sends the capture on to the next one.
std::optional<CaptureOutcome> full_window_crop(WindowSystem& ws, Console& out,
                                               const HostWindow& host,
                                               const std::optional<PaneResult>& pane,
                                               CaptureSize size) {
    std::optional<MeasuredPicture> whole =
        _capture_hwnd_pw(ws, host._hWnd, size.width, size.height);
    if (!whole || _looks_blank(*whole)) return std::nullopt;
    if (!pane) return whole_window(out, std::move(whole->picture), size);

    // The box keeps the pane's full width and height from its clamped corner, so a
    // pane that starts left of or above the window still gives a box that wide.
    const Rect& pane_rect = pane->rect;
    const std::int64_t crop_left =
        std::max<std::int64_t>(0, std::int64_t{pane_rect.left} - host.left);
    const std::int64_t crop_top = std::max<std::int64_t>(0, std::int64_t{pane_rect.top} - host.top);
    const std::int64_t crop_right = std::min<std::int64_t>(
        size.width, crop_left + (std::int64_t{pane_rect.right} - pane_rect.left));
    const std::int64_t crop_bottom = std::min<std::int64_t>(
        size.height, crop_top + (std::int64_t{pane_rect.bottom} - pane_rect.top));
    const std::int64_t crop_width = crop_right - crop_left;
    const std::int64_t crop_height = crop_bottom - crop_top;
    if (crop_width <= MIN_CROP_SIDE || crop_height <= MIN_CROP_SIDE)
        return whole_window(out, std::move(whole->picture), size);

    // Cut out in the whole picture's own buffer: the whole picture is not kept.
    MeasuredPicture cropped = measured_crop(
        std::move(whole->picture), static_cast<int>(crop_left), static_cast<int>(crop_top),
        static_cast<int>(crop_right), static_cast<int>(crop_bottom));
    // A blank canvas in a picture that is not blank: the GPU content did not come
    // over, and the whole window would show the user nothing of their view either.
    if (_looks_blank(cropped)) return std::nullopt;
    return success(
        out,
        "Orvex: captured clean canvas via full-window crop " + in_pixels(crop_width, crop_height),
        std::move(cropped.picture));
}

// Strategy 2; std::nullopt sends the capture on to the screen grab.
std::optional<CaptureOutcome> canvas_child(WindowSystem& ws, Console& out, const PaneResult& pane) {
    const std::int64_t child_width = std::int64_t{pane.rect.right} - pane.rect.left;
    const std::int64_t child_height = std::int64_t{pane.rect.bottom} - pane.rect.top;
    std::optional<MeasuredPicture> child = _capture_hwnd_pw(
        ws, pane.window, static_cast<int>(child_width), static_cast<int>(child_height));
    if (!child || _looks_blank(*child)) return std::nullopt;
    return success(out,
                   "Orvex: captured canvas child directly " + in_pixels(child_width, child_height),
                   std::move(child->picture));
}

// Strategy 3: what the screen shows, once the window is in front.
CaptureOutcome screen_grab_fallback(WindowSystem& ws, Console& out, const HostWindow& host,
                                    const std::optional<PaneResult>& pane, bool answering) {
    out.line("Orvex: PrintWindow failed \xE2\x80\x94 falling back to screen grab.");
    if (answering) {
        host.activate(ws);
        ws.Sleep(ACTIVATE_PAUSE_MS);
    }
    // The rectangles of the search and of the record, even if the activation moved
    // the window: nothing is read again.
    const Rect area = pane ? pane->rect : Rect{host.left, host.top, host.right, host.bottom};
    ScreenGrab grab = grab_screen(ws, area);
    if (!grab.picture) return {std::nullopt, "grab_failed: " + grab.error};
    return {std::move(grab.picture), {}};
}

}  // namespace

CaptureOutcome capture_host(WindowSystem& ws, Console& out, const HostWindow& host) {
    // A hung host would freeze this thread, and the bridge's requests behind it, at
    // the first call that waits on the host's thread: only the screen is read then.
    const bool answering = answers_messages(ws, host._hWnd);
    if (host.isMinimized && answering) {
        ws.ShowWindow(host._hWnd, SHOW_RESTORE);
        ws.Sleep(RESTORE_PAUSE_MS);
    }
    const std::optional<PaneResult> pane = _find_doc_pane(ws, host);
    // Each side that is not positive falls back on its own.
    const CaptureSize size{host.width > 0 ? host.width : PLACEHOLDER_WIDTH,
                           host.height > 0 ? host.height : PLACEHOLDER_HEIGHT};

    if (answering) {
        if (auto outcome = full_window_crop(ws, out, host, pane, size)) return std::move(*outcome);
        if (pane) {
            if (auto outcome = canvas_child(ws, out, *pane)) return std::move(*outcome);
        }
    }
    return screen_grab_fallback(ws, out, host, pane, answering);
}

}  // namespace orvex
