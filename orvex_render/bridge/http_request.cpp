#include "orvex_render/bridge/http_request.h"

#include <algorithm>
#include <optional>

#include "orvex_render/base/ascii_case.h"

namespace orvex {
namespace {

bool is_tchar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view{"!#$%&'*+-.^_`|~"}.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_tchar);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Visible ASCII and anything from 0x80 on; no blank, no control, no DEL.
bool is_target_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

bool is_field_value_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 0x20 && byte != 0x7F);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

enum class LineStatus { complete, incomplete, too_long, bare_cr };

struct Line {
    LineStatus status = LineStatus::incomplete;
    std::string_view text;  // without its line ending
    std::size_t next = 0;   // where the following line starts
};

// A line that has not ended yet is too long as soon as its bytes, less a CR that
// may still turn out to be its ending, exceed the limit.
Line next_line(std::string_view bytes, std::size_t from, std::size_t limit) {
    const std::size_t lf = bytes.find('\n', from);
    if (lf == std::string_view::npos) {
        std::string_view rest = bytes.substr(from);
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        return {rest.size() > limit ? LineStatus::too_long : LineStatus::incomplete, {}, 0};
    }
    std::string_view text = bytes.substr(from, lf - from);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.size() > limit) return {LineStatus::too_long, {}, 0};
    if (text.find('\r') != std::string_view::npos) return {LineStatus::bare_cr, {}, 0};
    return {LineStatus::complete, text, lf + 1};
}

bool is_http_version(std::string_view text) {
    return text.size() == 8 && text.substr(0, 5) == "HTTP/" && is_digit(text[5]) &&
           text[6] == '.' && is_digit(text[7]);
}

// method SP request-target SP HTTP-version, with exactly one blank between.
std::optional<RequestHead> parse_request_line(std::string_view line) {
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!is_token(method) || target.empty() ||
        !std::all_of(target.begin(), target.end(), is_target_char) || !is_http_version(version))
        return std::nullopt;
    RequestHead head;
    head.method = method;
    head.target = target;
    head.version = version;
    return head;
}

// name ":" OWS value OWS. A blank before the colon and a folded line (one that
// starts with a blank) are refused, as RFC 9112 lets a server do.
std::optional<HeaderField> parse_field_line(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!is_token(name) || !std::all_of(value.begin(), value.end(), is_field_value_char))
        return std::nullopt;
    return HeaderField{std::string{name}, std::string{value}};
}

HeadParse verdict(HeadStatus status) {
    return {status, {}};
}

HeadStatus line_failure(LineStatus status, HeadStatus too_long) {
    if (status == LineStatus::too_long) return too_long;
    if (status == LineStatus::bare_cr) return HeadStatus::bad_request;
    return HeadStatus::incomplete;
}

}  // namespace

HeadParse parse_request_head(std::string_view bytes) {
    HeadProgress progress;
    return continue_request_head(progress, bytes);
}

HeadParse continue_request_head(HeadProgress& progress, std::string_view bytes) {
    // A line that does not end within the bound makes the head too large, whatever
    // that line's own limit.
    const auto beyond_bound = [&bytes](const Line& line) {
        return line.status == LineStatus::complete ? line.next > MAX_HEAD_BYTES
                                                   : bytes.size() > MAX_HEAD_BYTES;
    };
    if (!progress.request_line_taken) {
        const Line request_line = next_line(bytes, 0, MAX_REQUEST_LINE);
        if (request_line.status != LineStatus::complete)
            return verdict(line_failure(request_line.status, HeadStatus::uri_too_long));
        std::optional<RequestHead> head = parse_request_line(request_line.text);
        if (!head) return verdict(HeadStatus::bad_request);
        progress.head = std::move(*head);
        progress.request_line_taken = true;
        progress.next_line = request_line.next;
    }

    RequestHead& head = progress.head;
    for (std::size_t& at = progress.next_line;;) {
        // Past the last header line allowed, only the blank line may begin.
        if (head.headers.size() == MAX_FIELD_LINES && at < bytes.size() && bytes[at] != '\r' &&
            bytes[at] != '\n')
            return verdict(HeadStatus::fields_too_large);
        const Line line = next_line(bytes, at, MAX_FIELD_LINE);
        if (line.status == LineStatus::too_long || line.status == LineStatus::bare_cr)
            return verdict(line_failure(line.status, HeadStatus::fields_too_large));
        if (beyond_bound(line)) return verdict(HeadStatus::fields_too_large);
        if (line.status != LineStatus::complete) return verdict(HeadStatus::incomplete);
        if (line.text.empty()) return {HeadStatus::complete, std::move(head)};
        std::optional<HeaderField> field = parse_field_line(line.text);
        if (!field) return verdict(HeadStatus::bad_request);
        head.headers.push_back(std::move(*field));
        at = line.next;
    }
}

std::vector<std::string_view> field_values(const RequestHead& head, std::string_view name) {
    std::vector<std::string_view> values;
    for (const HeaderField& field : head.headers)
        if (equal_ignoring_ascii_case(field.name, name)) values.push_back(field.value);
    return values;
}

}  // namespace orvex
