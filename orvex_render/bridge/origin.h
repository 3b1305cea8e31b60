#pragma once
// Web origins (scheme, host, port) in the form RFC 6454 serialises them, so an
// Origin header and the addresses the bridge trusts compare as plain text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// The origin of an http or https URL: "https://app.example", "http://127.0.0.1:8080".
// Scheme and host in lower case, the scheme's default port left out, user info
// dropped. std::nullopt when the URL has no such origin: another scheme, "null",
// no host, a bad port, or a host that is not plain ASCII (an internationalised
// host must be written in its xn-- form).
std::optional<std::string> origin_of(std::string_view url);

// The origins of a comma-separated list; blanks around entries are ignored and
// entries without an origin are left out.
std::vector<std::string> parse_origin_list(std::string_view list);

// The origins the bridge serves: that of the render address in force and those of
// the build setting ORVEX_EXTRA_ORIGINS.
std::vector<std::string> bridge_origins(std::string_view render_address);

}  // namespace orvex
