#pragma once
// The head of an HTTP request (request line and header block), read from the bytes
// a connection has delivered so far. A pure function: no socket, no state, so it
// is tested and fuzzed on its own. A body is never read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Longest request line and header line, without the line ending, and most header
// lines, that a head may have.
inline constexpr std::size_t MAX_REQUEST_LINE = 65536;
inline constexpr std::size_t MAX_FIELD_LINE = 65536;
inline constexpr std::size_t MAX_FIELD_LINES = 100;

struct HeaderField {
    std::string name;   // as sent
    std::string value;  // without the blanks around it
};

struct RequestHead {
    std::string method;
    std::string target;                // exactly as sent: path and query, undecoded
    std::string version;               // "HTTP/" digit "." digit
    std::vector<HeaderField> headers;  // in the order sent
};

enum class HeadStatus {
    complete,
    incomplete,        // no verdict yet: wait for more bytes
    bad_request,       // 400: request line or header line malformed
    uri_too_long,      // 414: request line longer than MAX_REQUEST_LINE
    fields_too_large,  // 431: a header line too long, or too many of them
};

struct HeadParse {
    HeadStatus status = HeadStatus::incomplete;
    RequestHead head;  // filled only when complete
};

// Lines end with CR LF or a bare LF; bytes after the blank line that ends the head
// are not looked at.
HeadParse parse_request_head(std::string_view bytes);

// Values of every header line with that name, compared without letter case.
std::vector<std::string_view> field_values(const RequestHead& head, std::string_view name);

}  // namespace orvex
