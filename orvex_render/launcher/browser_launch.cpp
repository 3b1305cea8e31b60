#include "orvex_render/launcher/browser_launch.h"

#include "orvex_render/base/utf16_text.h"

namespace orvex {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool open_in_browser(WindowSystem& ws, std::string_view url) noexcept {
    if (!starts_with_ignoring_case(url, "http://") && !starts_with_ignoring_case(url, "https://"))
        return false;
    try {
        // ShellExecute reports success as a value above 32.
        return ws.ShellExecuteW(u"open", to_utf16(url)) > 32;
    } catch (...) {
        return false;
    }
}

}  // namespace orvex
