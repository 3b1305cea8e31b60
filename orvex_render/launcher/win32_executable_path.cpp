#include <windows.h>

#include <string>

#include "orvex_render/launcher/executable_path.h"

namespace orvex {

std::filesystem::path executable_path() {
    // A path beyond MAX_PATH is cut off silently, so grow until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace orvex
