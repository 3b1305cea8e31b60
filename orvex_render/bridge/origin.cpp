/*
 * Reduces http and https URLs to a canonical scheme, host and port string, so that two addresses
 * of one origin come out as equal text. origin_of does the parsing and gives std::nullopt for what
 * it cannot reduce. parse_origin_list runs it over each entry of a list, and bridge_origins puts
 * the render address's own origin ahead of the configured ones. No state is kept between calls.
 */
#include "orvex_render/bridge/origin.h"

#include <algorithm>
#include <cstdint>

#include "orvex_render/base/ascii_case.h"

namespace orvex {
namespace {

bool is_alpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Neither '%' nor a byte from 0x80 on passes, so percent-encoded and non-ASCII hosts are refused.
bool is_host_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// "[" hex digits, colons and dots "]": an IPv6 literal, possibly with an IPv4 tail.
bool is_ipv6_literal(std::string_view host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
    const std::string_view inner = host.substr(1, host.size() - 2);
    return std::all_of(inner.begin(), inner.end(),
                       [](char c) { return is_hex(c) || c == ':' || c == '.'; });
}

// The port in decimal, or std::nullopt when it is not a number up to 65535.
// Leading zeros are allowed, as browsers read the port as a number.
std::optional<std::uint32_t> parse_port(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
    std::uint32_t port = 0;
    for (const char c : text) {
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so port is at most 65535 before the next multiplication and
        // cannot wrap: "65536" goes from 6553 to 65536 and is refused.
        if (port > 65535) return std::nullopt;
    }
    return port;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string scheme = to_ascii_lower(url.substr(0, colon));
    std::uint32_t default_port = 0;
    if (scheme == "http") {
        default_port = 80;
    } else if (scheme == "https") {
        default_port = 443;
    } else {
        return std::nullopt;
    }
    if (url.substr(colon + 1, 2) != "//") return std::nullopt;

    // Browsers end the authority of http and https URLs at a backslash too.
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/\\?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    if (authority.empty()) return std::nullopt;
    std::size_t host_end = authority.find(':');
    // The colons inside brackets belong to the address, so the host ends just after ']':
    // "[::1]:8080" splits into "[::1]" and ":8080".
    if (authority.front() == '[') {
        host_end = authority.find(']');
        if (host_end == std::string_view::npos) return std::nullopt;
        ++host_end;
    }
    const std::string_view host = authority.substr(0, host_end);
    if (!is_ipv6_literal(host) && !std::all_of(host.begin(), host.end(), is_host_char))
        return std::nullopt;
    // all_of holds for an empty range, so an authority such as ":80" gets past the character check
    // and is stopped here.
    if (host.empty()) return std::nullopt;

    // What follows the host is nothing, or a colon and a port that may be empty.
    std::uint32_t port = default_port;
    const std::string_view rest = authority.substr(host.size());
    if (!rest.empty()) {
        if (rest.front() != ':') return std::nullopt;
        if (rest.size() > 1) {
            const std::optional<std::uint32_t> parsed = parse_port(rest.substr(1));
            if (!parsed) return std::nullopt;
            port = *parsed;
        }
    }
    std::string origin = scheme + "://" + to_ascii_lower(host);
    if (port != default_port) origin.append(":").append(std::to_string(port));
    return origin;
}

std::vector<std::string> parse_origin_list(std::string_view list) {
    std::vector<std::string> origins;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = trim_spaces(list.substr(0, comma));
        if (std::optional<std::string> origin = origin_of(entry))
            origins.push_back(std::move(*origin));
        // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever on the
        // last entry.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return origins;
}

std::vector<std::string> bridge_origins(std::string_view render_address) {
    std::vector<std::string> origins = parse_origin_list(ORVEX_EXTRA_ORIGINS);
    // When the render address has no origin, the list holds the configured origins alone.
    if (std::optional<std::string> own = origin_of(render_address))
        origins.insert(origins.begin(), std::move(*own));
    return origins;
}

}  // namespace orvex
