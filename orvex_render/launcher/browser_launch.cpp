#include "orvex_render/launcher/browser_launch.h"

#include <cstdio>
#include <optional>
#include <string>

#include "orvex_render/base/ascii_case.h"
#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

struct ControlCharacter {
    char32_t code_point;
    std::size_t at;  // byte offset in the address
};

// The first C0 or C1 control or DEL. The text is UTF-8, so a C1 control is the two
// bytes C2 80 to C2 9F.
std::optional<ControlCharacter> first_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) return ControlCharacter{byte, at};
        if (byte == 0xC2 && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= 0x80 && next <= 0x9F) return ControlCharacter{next, at};
        }
    }
    return std::nullopt;
}

std::string code_point_name(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Why the address may not be handed to the shell, as the rest of a sentence that
// names it; std::nullopt when it may.
std::optional<std::string> refusal(std::string_view address, std::string_view url) {
    if (address.size() > RENDER_ADDRESS_MAX_BYTES)
        return " is " + std::to_string(address.size()) + " bytes long, more than the " +
               std::to_string(RENDER_ADDRESS_MAX_BYTES) + " a browser is sure to take";
    if (const std::optional<ControlCharacter> control = first_control(url))
        return " holds the control character " + code_point_name(control->code_point) +
               " at byte " + std::to_string(control->at + 1);
    if (!starts_with_ignoring_ascii_case(url, "http://") &&
        !starts_with_ignoring_ascii_case(url, "https://"))
        return ", \"" + std::string{address} + "\", is not an http:// or https:// address";
    return std::nullopt;
}

}  // namespace

bool open_in_browser(WindowSystem& ws, Console& err, const RenderAddress& render,
                     std::string_view url) noexcept {
    try {
        const std::string whose =
            render.from_file ? "the address in render_url.txt" : "the built-in address";
        if (const std::optional<std::string> why = refusal(render.address, url)) {
            err.line("Orvex: " + whose + *why + "; the browser is not opened.");
            return false;
        }
        // ShellExecute reports success as a value above 32.
        const std::intptr_t result = ws.ShellExecuteW(u"open", to_utf16(url));
        if (result > 32) return true;
        err.line("Orvex: the system could not open the browser at " + whose +
                 " (ShellExecuteW returned " + std::to_string(result) +
                 "); open this address yourself: " + std::string{url});
    } catch (...) {
        // Out of memory for the message or the UTF-16 form: the launch is given up.
    }
    return false;
}

}  // namespace orvex
