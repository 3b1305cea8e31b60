#pragma once
// The head of an HTTP request (request line and header block), read from the bytes
// a connection has delivered so far. A pure function: no socket, no state, so it
// is tested and fuzzed on its own. A body is never read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/bridge/bridge_limits.h"

namespace orvex {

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
    fields_too_large,  // 431: a header line too long, too many of them, or too much in all
};

struct HeadParse {
    HeadStatus status = HeadStatus::incomplete;
    RequestHead head;  // filled only when complete
};

// How far the lines of a head that is still arriving have been taken, so that each
// line is looked at once however the bytes come in.
struct HeadProgress {
    bool request_line_taken = false;
    std::size_t next_line = 0;  // where the first line not yet taken starts
    RequestHead head;           // what the lines taken so far gave
};

// Lines end with CR LF or a bare LF; bytes after the blank line that ends the head
// are not looked at.
HeadParse parse_request_head(std::string_view bytes);
// The same verdict, going on from progress: bytes are all those delivered so far,
// the ones an earlier call saw and any since. Once the verdict is other than
// incomplete, progress is spent.
HeadParse continue_request_head(HeadProgress& progress, std::string_view bytes);

// Values of every header line with that name, compared without letter case.
std::vector<std::string_view> field_values(const RequestHead& head, std::string_view name);

}  // namespace orvex
