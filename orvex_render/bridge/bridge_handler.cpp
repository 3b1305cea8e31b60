/*
 * Turns a parsed request head into a reply without touching a socket. A head that did not parse is
 * refused first, then admission decides, and only then does the method pick a route. GET routes
 * answer from a reading of the slot, while a recapture is only announced by do_POST and carried
 * out by the separate call to recapture().
 */
#include "orvex_render/bridge/bridge_handler.h"

#include <utility>

#include "orvex_render/bridge/admission.h"

namespace orvex {
namespace detail {
namespace {

// Meant for incomplete heads only: whatever is not named here, complete included, becomes 400.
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
    // substr stops at the end of a shorter target, so "/st" simply fails to match.
    return target.substr(0, route.size()) == route;
}

}  // namespace

Bridge::Bridge(CaptureSlot& slot, RecaptureOperation recapture, std::uint16_t port,
               std::vector<std::string> allowed_origins)
    : slot_{slot},
      recapture_{std::move(recapture)},
      port_{port},
      allowed_origins_{std::move(allowed_origins)} {}

Reply Bridge::answer(const HeadParse& request) const {
    if (request.status != HeadStatus::complete)
        return {refusal_answer(refusal_status(request.status)), {}};
    const RequestHead& head = request.head;
    // Runs before the method is looked at, so a preflight from an origin that is not allowed gets
    // 403 without CORS headers.
    const std::optional<std::string> allow_origin = admit(head, port_, allowed_origins_);
    if (!allow_origin) return {refusal_answer(403), {}};
    if (head.method == "OPTIONS") return {do_OPTIONS(head, *allow_origin), {}};
    if (head.method == "GET") return {do_GET(head, *allow_origin), {}};
    if (head.method == "POST") return do_POST(head, *allow_origin);
    return {refusal_answer(501), {}};
}

Answer Bridge::do_OPTIONS(const RequestHead&, std::string_view allow_origin) const {
    return options_answer(allow_origin);
}

Answer Bridge::do_GET(const RequestHead& request, std::string_view allow_origin) const {
    if (starts_with(request.target, "/capture")) return capture_answer(slot_.read(), allow_origin);
    if (starts_with(request.target, "/status")) return status_answer(slot_.read(), allow_origin);
    return not_found_answer();
}

Reply Bridge::do_POST(const RequestHead& request, std::string_view allow_origin) const {
    if (!starts_with(request.target, "/recapture")) return {not_found_answer(), {}};
    // The empty answer together with an origin marks a recapture as due; the origin is copied
    // because the view's string ends with answer().
    return {{}, std::string{allow_origin}};
}

std::string Bridge::recapture() {
    const RecaptureResult result = recapture_();
    // The reason counts only when nothing was stored.
    return result.stored ? recapture_success_body() : recapture_failure_body(result.reason);
}

}  // namespace detail
}  // namespace orvex
