// The settings file's bytes as the render address sees them. The address must be the
// file's text, less a leading byte-order mark, with its line endings made LF and only
// the listed white space taken off both ends, and nothing at all when the bytes are
// not strict UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/json_string_decoder.h"
#include "fuzz/property.h"
#include "orvex_render/base/utf16_text.h"
#include "orvex_render/launcher/settings.h"

namespace orvex::fuzz {
namespace {

bool is_white_space(char32_t c) {
    static constexpr char32_t listed[] = {
        0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
        0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
        0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return std::find(std::begin(listed), std::end(listed), c) != std::end(listed);
}

bool all_white_space(std::string_view utf8) {
    const std::u16string units = to_utf16(utf8);
    return std::all_of(units.begin(), units.end(), [](char16_t u) { return is_white_space(u); });
}

// Every listed white space lies in the Basic Multilingual Plane, so one UTF-16 unit
// at an end tells.
bool trimmed(std::string_view utf8) {
    const std::u16string units = to_utf16(utf8);
    return units.empty() || (!is_white_space(units.front()) && !is_white_space(units.back()));
}

std::string with_lf_endings(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

}  // namespace
}  // namespace orvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvex;
    using namespace orvex::fuzz;
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    const std::optional<std::string> read = render_address_from_bytes(std::string{bytes});
    if (!is_valid_utf8(bytes)) {
        require(!read, "bytes that are not UTF-8 give no address");
        return 0;
    }
    require(read.has_value(), "UTF-8 bytes give an address");
    const std::string& address = *read;
    std::string_view content = bytes;
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    const std::string text = with_lf_endings(content);
    const std::size_t at = text.find(address);
    require(at != std::string::npos, "the address is a piece of the text");
    require(all_white_space(std::string_view{text}.substr(0, at)) &&
                all_white_space(std::string_view{text}.substr(at + address.size())),
            "only white space is taken off the text");
    require(trimmed(address), "no white space is left at either end");
    require(address.find('\r') == std::string::npos, "every line ending is LF");
    // An address that begins with U+FEFF itself loses it when read again.
    if (!address.starts_with("\xEF\xBB\xBF"))
        require(render_address_from_bytes(address) == address, "an address reads as itself");
    return 0;
}
