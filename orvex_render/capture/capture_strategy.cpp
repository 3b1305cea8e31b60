#include "orvex_render/capture/capture_strategy.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "orvex_render/capture/pane_locator.h"
#include "orvex_render/capture/pixel_capture.h"
#include "orvex_render/capture/screen_grab.h"
#include "orvex_render/desktop/message_probe.h"

namespace orvex {
namespace {

constexpr std::uint32_t RESTORE_PAUSE_MS = 500;   // the restored window paints itself
constexpr std::uint32_t ACTIVATE_PAUSE_MS = 600;  // the window comes to the front first
constexpr int FALLBACK_WIDTH = 1920;
constexpr int FALLBACK_HEIGHT = 1080;
constexpr std::int64_t MIN_CROP_SIDE = 100;  // a crop box wider and higher than this is used

// The message's tail, e.g. "(600x500 px)".
std::string size_text(std::int64_t width, std::int64_t height) {
    std::string text = std::to_string(width);
    text += 'x';
    text += std::to_string(height);
    return "(" + text + " px)";
}

CaptureOutcome success(Console& out, const std::string& message, Picture picture) {
    out.line(message);
    return {std::move(picture), {}};
}

CaptureOutcome whole_window(Console& out, Picture picture, int ww, int wh) {
    return success(out, "Orvex: captured full ArchiCAD window " + size_text(ww, wh),
                   std::move(picture));
}

// Strategy 1; std::nullopt sends the capture on to the next one.
std::optional<CaptureOutcome> full_window_crop(WindowSystem& ws, Console& out,
                                               const HostWindow& host,
                                               const std::optional<PaneResult>& pane, int ww,
                                               int wh) {
    std::optional<MeasuredPicture> whole = _capture_hwnd_pw(ws, host._hWnd, ww, wh);
    if (!whole || _looks_blank(*whole)) return std::nullopt;
    if (!pane) return whole_window(out, std::move(whole->picture), ww, wh);

    // The box keeps the pane's full width and height from its clamped corner, so a
    // pane that starts left of or above the window still gives a box that wide.
    const Rect& s = pane->rect;
    const std::int64_t cl = std::max<std::int64_t>(0, std::int64_t{s.left} - host.left);
    const std::int64_t ct = std::max<std::int64_t>(0, std::int64_t{s.top} - host.top);
    const std::int64_t cr = std::min<std::int64_t>(ww, cl + (std::int64_t{s.right} - s.left));
    const std::int64_t cb = std::min<std::int64_t>(wh, ct + (std::int64_t{s.bottom} - s.top));
    if (cr - cl <= MIN_CROP_SIDE || cb - ct <= MIN_CROP_SIDE)
        return whole_window(out, std::move(whole->picture), ww, wh);

    // Cut out in the whole picture's own buffer: the whole picture is not kept.
    MeasuredPicture cropped =
        measured_crop(std::move(whole->picture), static_cast<int>(cl), static_cast<int>(ct),
                      static_cast<int>(cr), static_cast<int>(cb));
    // A blank canvas in a picture that is not blank: the GPU content did not come
    // over, and the whole window would show the user nothing of their view either.
    if (_looks_blank(cropped)) return std::nullopt;
    return success(
        out, "Orvex: captured clean canvas via full-window crop " + size_text(cr - cl, cb - ct),
        std::move(cropped.picture));
}

// Strategy 2; std::nullopt sends the capture on to the screen grab.
std::optional<CaptureOutcome> canvas_child(WindowSystem& ws, Console& out, const PaneResult& pane) {
    const std::int64_t cw = std::int64_t{pane.rect.right} - pane.rect.left;
    const std::int64_t ch = std::int64_t{pane.rect.bottom} - pane.rect.top;
    std::optional<MeasuredPicture> child =
        _capture_hwnd_pw(ws, pane.handle, static_cast<int>(cw), static_cast<int>(ch));
    if (!child || _looks_blank(*child)) return std::nullopt;
    return success(out, "Orvex: captured canvas child directly " + size_text(cw, ch),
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
    const int ww = host.width > 0 ? host.width : FALLBACK_WIDTH;
    const int wh = host.height > 0 ? host.height : FALLBACK_HEIGHT;

    if (answering) {
        if (auto outcome = full_window_crop(ws, out, host, pane, ww, wh))
            return std::move(*outcome);
        if (pane) {
            if (auto outcome = canvas_child(ws, out, *pane)) return std::move(*outcome);
        }
    }
    return screen_grab_fallback(ws, out, host, pane, answering);
}

}  // namespace orvex
