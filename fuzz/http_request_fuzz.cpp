// The request-head parser against arbitrary bytes. Besides not failing, it must keep
// to its limits, give a verdict that more bytes never change, and read a complete
// head exactly as written. The admission of a complete head, with the origins it
// names, comes along: it is the next thing that reads what a client sent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "orvex_render/bridge/admission.h"
#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/bridge_port.h"
#include "orvex_render/bridge/http_request.h"
#include "orvex_render/bridge/origin.h"

namespace orvex::fuzz {
namespace {

constexpr unsigned char EXPAND = 0xFF;

// Lines as long as the limits are far beyond what the fuzzer's inputs reach by
// mutation alone, so an input whose first byte is EXPAND spells them: EXPAND and a
// byte d stand for a run of 'x' a few bytes either side of a limit.
std::string expand(std::string_view data) {
    if (data.empty() || static_cast<unsigned char>(data[0]) != EXPAND) return std::string{data};
    std::string out;
    for (std::size_t i = 1; i < data.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) != EXPAND || i + 1 == data.size()) {
            out += data[i];
            continue;
        }
        const auto d = static_cast<unsigned char>(data[++i]);
        const std::size_t limit = (d & 8) != 0 ? MAX_FIELD_LINE : MAX_REQUEST_LINE;
        out.append(limit - 4 + (d & 7), 'x');
    }
    return out;
}

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// What the bytes hold, line by line, counted without the parser's help.
struct Shape {
    std::size_t request_line = 0;   // bytes, without the ending
    std::size_t field_lines = 0;    // ended header lines before the blank line
    std::size_t longest_field = 0;  // among those and the unended one
    bool has_unended = false;       // bytes after the last line ending, before a blank line
    std::string_view unended;
    bool ends_in_blank_line = false;
    std::size_t head_bytes = 0;  // up to the blank line's end, or all when there is none
};

Shape shape_of(std::string_view bytes) {
    Shape shape;
    shape.head_bytes = bytes.size();
    std::size_t lf = bytes.find('\n');
    shape.request_line = without_cr(bytes.substr(0, lf)).size();
    if (lf == std::string_view::npos) return shape;
    for (std::size_t at = lf + 1;;) {
        lf = bytes.find('\n', at);
        if (lf == std::string_view::npos) {
            shape.unended = bytes.substr(at);
            shape.has_unended = !shape.unended.empty();
            shape.longest_field = std::max(shape.longest_field, without_cr(shape.unended).size());
            return shape;
        }
        const std::string_view line = without_cr(bytes.substr(at, lf - at));
        if (line.empty()) {
            shape.ends_in_blank_line = true;
            shape.head_bytes = lf + 1;
            return shape;
        }
        ++shape.field_lines;
        shape.longest_field = std::max(shape.longest_field, line.size());
        at = lf + 1;
    }
}

bool in(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || in(c, extra);
    });
}

bool has_byte_below(std::string_view text, unsigned char bound, bool tab_allowed) {
    return std::any_of(text.begin(), text.end(), [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < bound && !(tab_allowed && c == '\t')) || byte == 0x7F;
    });
}

bool same_head(const RequestHead& a, const RequestHead& b) {
    return a.method == b.method && a.target == b.target && a.version == b.version &&
           std::equal(a.headers.begin(), a.headers.end(), b.headers.begin(), b.headers.end(),
                      [](const HeaderField& x, const HeaderField& y) {
                          return x.name == y.name && x.value == y.value;
                      });
}

bool same_verdict(const HeadParse& a, const HeadParse& b) {
    return a.status == b.status && (a.status != HeadStatus::complete || same_head(a.head, b.head));
}

// No blank after the colon: a field line that was at its limit stays within it.
std::string written(const RequestHead& head, std::string_view ending) {
    std::string text = head.method + " " + head.target + " " + head.version + std::string{ending};
    for (const HeaderField& field : head.headers)
        text += field.name + ":" + field.value + std::string{ending};
    return text + std::string{ending};
}

void check_complete_head(const RequestHead& head, const Shape& shape) {
    require(is_token(head.method), "the method is a token");
    require(!head.target.empty() && !has_byte_below(head.target, 0x21, false),
            "the target has no blank and no control");
    require(head.version.size() == 8 && head.version.starts_with("HTTP/") &&
                head.version[6] == '.' && in(head.version[5], "0123456789") &&
                in(head.version[7], "0123456789"),
            "the version is HTTP/d.d");
    require(head.headers.size() == shape.field_lines && shape.ends_in_blank_line,
            "every header line up to the blank line is a field");
    require(shape.field_lines <= MAX_FIELD_LINES, "no more fields than the limit");
    require(shape.head_bytes <= MAX_HEAD_BYTES, "no complete head is over the bound in all");
    require(shape.request_line <= MAX_REQUEST_LINE && shape.longest_field <= MAX_FIELD_LINE,
            "no line of a complete head is over its limit");
    for (const HeaderField& field : head.headers) {
        require(is_token(field.name), "a field name is a token");
        require(!has_byte_below(field.value, 0x20, true), "a field value has no control but tab");
        require(field.value.empty() ||
                    (!in(field.value.front(), " \t") && !in(field.value.back(), " \t")),
                "a field value has no blank at either end");
        const std::vector<std::string_view> values = field_values(head, field.name);
        require(std::any_of(values.begin(), values.end(),
                            [&](std::string_view v) { return v.data() == field.value.data(); }),
                "field_values finds every field by its own name");
    }
    for (const std::string_view ending : {"\r\n", "\n"}) {
        const HeadParse again = parse_request_head(written(head, ending));
        require(again.status == HeadStatus::complete && same_head(again.head, head),
                "a head written out again reads back the same");
    }
}

void check_admission(const RequestHead& head) {
    for (const HeaderField& field : head.headers) {
        const std::optional<std::string> origin = origin_of(field.value);
        if (origin) require(origin_of(*origin) == origin, "an origin is the origin of itself");
    }
    static const std::vector<std::string> allowed{"https://tavrel.example",
                                                  "http://127.0.0.1:8080"};
    const std::optional<std::string> admitted = admit(head, BRIDGE_PORT, allowed);
    if (!admitted) return;
    const std::vector<std::string_view> origins = field_values(head, "origin");
    require(origins.size() <= 1, "a request with two origins is refused");
    if (origins.empty())
        require(*admitted == ANY_ORIGIN, "a request without an origin is answered for any");
    else
        require(std::find(allowed.begin(), allowed.end(), *admitted) != allowed.end() &&
                    origin_of(origins.front()) == admitted,
                "an admitted origin is an allowed one, the request's own");
}

void check_limits(const HeadParse& parse, const Shape& shape) {
    require((parse.status == HeadStatus::uri_too_long) == (shape.request_line > MAX_REQUEST_LINE),
            "414 exactly when the request line is over its limit");
    // Past the last field allowed, an unended line that cannot be the blank line is
    // already one too many.
    const bool one_too_many =
        shape.field_lines > MAX_FIELD_LINES || (shape.field_lines == MAX_FIELD_LINES &&
                                                shape.has_unended && shape.unended.front() != '\r');
    const bool over =
        shape.longest_field > MAX_FIELD_LINE || one_too_many || shape.head_bytes > MAX_HEAD_BYTES;
    if (parse.status == HeadStatus::fields_too_large)
        require(over, "431 only for a header line over its limit, one too many, or too much");
    if (parse.status == HeadStatus::incomplete) {
        require(!shape.ends_in_blank_line, "no wait once the blank line is there");
        require(!over, "no wait for a head already over a limit");
    }
}

void check_more_bytes_change_nothing(std::string_view bytes, const HeadParse& parse) {
    if (parse.status == HeadStatus::incomplete) {
        require(
            parse_request_head(std::string{bytes} + "\r\n\r\n").status != HeadStatus::incomplete,
            "an ending and a blank line bring a verdict");
        return;
    }
    require(same_verdict(parse_request_head(std::string{bytes} + "X\r\n\r\nY"), parse),
            "a verdict stands whatever follows");
    // The bridge parses what has arrived so far, again and again: an early verdict must
    // be the one the whole head gets.
    std::vector<std::size_t> cuts{bytes.size() / 2, bytes.size() - 1};
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos && cuts.size() < 40;
         lf = bytes.find('\n', lf + 1))
        cuts.push_back(lf + 1);
    for (const std::size_t cut : cuts) {
        const HeadParse early = parse_request_head(bytes.substr(0, cut));
        if (early.status != HeadStatus::incomplete)
            require(same_verdict(early, parse), "an early verdict is the final one");
    }
    // And so it reads on from where it stood, each line once: the same verdict.
    std::sort(cuts.begin(), cuts.end());
    HeadProgress progress;
    HeadParse reading_on;
    for (const std::size_t cut : cuts) {
        reading_on = continue_request_head(progress, bytes.substr(0, cut));
        if (reading_on.status != HeadStatus::incomplete) break;
    }
    if (reading_on.status == HeadStatus::incomplete)
        reading_on = continue_request_head(progress, bytes);
    require(same_verdict(reading_on, parse), "reading on piece by piece gives the same verdict");
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvex;
    using namespace orvex::fuzz;
    const std::string bytes = expand({reinterpret_cast<const char*>(data), size});
    const HeadParse parse = parse_request_head(bytes);
    const Shape shape = shape_of(bytes);
    require(parse.status == HeadStatus::complete ||
                (parse.head.method.empty() && parse.head.headers.empty()),
            "only a complete head is filled");
    if (parse.status == HeadStatus::complete) {
        check_complete_head(parse.head, shape);
        check_admission(parse.head);
    }
    check_limits(parse, shape);
    if (!bytes.empty()) check_more_bytes_change_nothing(bytes, parse);
    return 0;
}
