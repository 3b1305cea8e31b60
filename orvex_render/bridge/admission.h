#pragma once
// Which requests the bridge serves at all. A page on another site may send requests
// to 127.0.0.1 from the user's browser, directly or through a name that it re-points
// at the loopback address; the Host and Origin headers give both away.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "orvex_render/bridge/http_request.h"

namespace orvex {

// Served when every Host header names this bridge (127.0.0.1:port or localhost:port,
// in any letter case) and the request carries no Origin header or exactly one that
// names an allowed origin. The result is what Access-Control-Allow-Origin then says:
// ANY_ORIGIN without an Origin header, else the request's origin.
// std::nullopt: refused with 403.
std::optional<std::string> admit(const RequestHead& head, std::uint16_t port,
                                 std::span<const std::string> allowed_origins);

}  // namespace orvex
