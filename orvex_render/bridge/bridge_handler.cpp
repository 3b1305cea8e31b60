#include "orvex_render/bridge/bridge_handler.h"

#include <optional>
#include <utility>

#include "orvex_render/bridge/admission.h"
#include "orvex_render/desktop/host_window.h"

namespace orvex {
namespace detail {
namespace {

int refusal_status(HeadStatus status) {
    switch (status) {
        case HeadStatus::uri_too_long:
            return 414;
        case HeadStatus::fields_too_large:
            return 431;
        default:
            return 400;
    }
}

// Targets are matched as sent, by their start: "/status?x" and "/statusbar" are /status.
bool starts_with(std::string_view target, std::string_view route) {
    return target.substr(0, route.size()) == route;
}

// After a recapture the window that had the foreground gets it back, once the
// capture's own window changes have settled.
constexpr std::uint32_t FOREGROUND_RETURN_PAUSE_MS = 100;

}  // namespace

Bridge::Bridge(CaptureSlot& slot, WindowSystem& ws, std::function<CaptureOutcome()> capture,
               std::uint16_t port, std::vector<std::string> allowed_origins)
    : slot_{slot},
      ws_{ws},
      capture_{std::move(capture)},
      port_{port},
      allowed_origins_{std::move(allowed_origins)} {}

Answer Bridge::answer(const HeadParse& request) {
    if (request.status != HeadStatus::complete)
        return refusal_answer(refusal_status(request.status));
    const RequestHead& head = request.head;
    const std::optional<std::string> allow_origin = admit(head, port_, allowed_origins_);
    if (!allow_origin) return refusal_answer(403);
    if (head.method == "OPTIONS") return do_OPTIONS(head, *allow_origin);
    if (head.method == "GET") return do_GET(head, *allow_origin);
    if (head.method == "POST") return do_POST(head, *allow_origin);
    return refusal_answer(501);
}

Answer Bridge::do_OPTIONS(const RequestHead&, std::string_view allow_origin) {
    return options_answer(allow_origin);
}

Answer Bridge::do_GET(const RequestHead& request, std::string_view allow_origin) {
    if (starts_with(request.target, "/capture")) return capture_answer(slot_.read(), allow_origin);
    if (starts_with(request.target, "/status")) return status_answer(slot_.read(), allow_origin);
    return not_found_answer();
}

Answer Bridge::do_POST(const RequestHead& request, std::string_view allow_origin) {
    if (!starts_with(request.target, "/recapture")) return not_found_answer();
    return recapture_answer(recapture(), allow_origin);
}

std::string Bridge::recapture() {
    const Hwnd previous = ws_.GetForegroundWindow();
    const CaptureOutcome outcome = capture_();
    if (!outcome.picture) return recapture_failure_body(outcome.reason);
    slot_.store(*outcome.picture);
    ws_.Sleep(FOREGROUND_RETURN_PAUSE_MS);
    _force_foreground(ws_, previous);
    return recapture_success_body();
}

}  // namespace detail
}  // namespace orvex
