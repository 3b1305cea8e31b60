/*
 * Checks the Host headers first, then the Origin header, and hands back the value for the answer's
 * CORS lines or nothing for a refusal.
 */
#include "orvex_render/bridge/admission.h"

#include <algorithm>
#include <string_view>

#include "orvex_render/base/ascii_case.h"
#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/origin.h"

namespace orvex {
namespace {

bool names_bridge(std::string_view host, std::uint16_t port) {
    // The port is compared as text and must be present: with port 8080, "localhost" and
    // "localhost:08080" both fail.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(port))
        return false;
    const std::string_view name = host.substr(0, colon);
    return name == "127.0.0.1" || equal_ignoring_ascii_case(name, "localhost");
}

}  // namespace

std::optional<std::string> admit(const RequestHead& head, std::uint16_t port,
                                 std::span<const std::string> allowed_origins) {
    for (const std::string_view host : field_values(head, "Host"))
        if (!names_bridge(host, port)) return std::nullopt;

    const std::vector<std::string_view> origins = field_values(head, "Origin");
    if (origins.empty()) return std::string{ANY_ORIGIN};
    if (origins.size() > 1) return std::nullopt;
    // The form origin_of returns is what gets looked up and returned, not the raw header. The
    // comparison is exact, so allowed_origins must hold that same form.
    std::optional<std::string> origin = origin_of(origins.front());
    if (!origin ||
        std::find(allowed_origins.begin(), allowed_origins.end(), *origin) == allowed_origins.end())
        return std::nullopt;
    return origin;
}

}  // namespace orvex
