#include "orvex_render/desktop/discovery.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/base/ascii_case.h"
#include "orvex_render/desktop/discovery_diagnostics.h"
#include "orvex_render/desktop/first_largest.h"
#include "orvex_render/desktop/window_lister.h"

namespace orvex {
namespace {

constexpr int MIN_TITLE_UNITS = 3;
constexpr std::int32_t MAIN_WINDOW_MIN_SIDE = 300;  // each side must exceed it

class ProcessSnapshot {
public:
    explicit ProcessSnapshot(WindowSystem& ws)
        : ws_{ws}, handle_{ws.CreateToolhelp32Snapshot(SNAPSHOT_PROCESSES, 0)} {}
    ~ProcessSnapshot() {
        if (valid()) ws_.CloseHandle(handle_);
    }
    ProcessSnapshot(const ProcessSnapshot&) = delete;
    ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE && handle_ != Handle{}; }
    Handle get() const { return handle_; }

private:
    WindowSystem& ws_;
    Handle handle_;
};

bool is_host_executable(const ProcessEntry& entry) {
    const auto* end = std::find(std::begin(entry.szExeFile), std::end(entry.szExeFile), u'\0');
    const std::u16string name = ascii_lower(std::u16string_view(entry.szExeFile, end));
    return name.find(u"archicad") != std::u16string::npos ||
           name.find(u"graphisoft") != std::u16string::npos;
}

bool says_archicad(const std::u16string& title) {
    return ascii_upper(title).find(u"ARCHICAD") != std::u16string::npos;
}

bool is_wide(const Rect& rect) {
    return rect.width() > MAIN_WINDOW_MIN_SIDE && rect.height() > MAIN_WINDOW_MIN_SIDE;
}

bool owned_by(const ListedWindow& listed, const std::set<std::uint32_t>& pids) {
    return pids.count(listed.process_id) != 0;
}

HostWindow host_record(const ListedWindow& listed) {
    const Rect& r = listed.rect;
    HostWindow host{listed.window, listed.title, r.left, r.top, r.right, r.bottom};
    host.isMinimized = listed.minimized;
    return host;
}

std::int64_t listed_area(const ListedWindow& listed) {
    return std::int64_t{listed.rect.width()} * listed.rect.height();
}

// A minimised window reports a tiny parked rectangle; it will be restored before
// the capture, so it competes at the placeholder's size.
std::int64_t restored_area(const ListedWindow& listed) {
    if (listed.minimized) return std::int64_t{PLACEHOLDER_WIDTH} * PLACEHOLDER_HEIGHT;
    return listed_area(listed);
}

// The second pass reads only titles of a few units at least.
bool title_read(const ListedWindow& listed) {
    return listed.title_length >= MIN_TITLE_UNITS;
}

// The first pass, over the window listing. A browser page or a document about
// ArchiCAD carries the name in its title too, so while a host process runs only
// its own windows count; without one, any window with the name does.
std::optional<HostWindow> first_pass(WindowSystem& ws, const std::set<std::uint32_t>& host_pids) {
    const WindowListing listing = list_windows(ws);
    if (!listing.complete) return std::nullopt;
    const ListedWindow* chosen =
        first_largest(listing.windows, listed_area, [&](const ListedWindow& listed) {
            return says_archicad(listed.title) && is_wide(listed.rect) &&
                   (host_pids.empty() || owned_by(listed, host_pids));
        });
    if (chosen == nullptr) return std::nullopt;
    return host_record(*chosen);
}

}  // namespace

std::set<std::uint32_t> _get_archicad_pids(WindowSystem& ws) noexcept {
    try {
        std::set<std::uint32_t> pids;
        const ProcessSnapshot snapshot{ws};
        if (!snapshot.valid()) return {};
        ProcessEntry entry;
        for (int filled = ws.Process32FirstW(snapshot.get(), &entry); filled != 0;
             filled = ws.Process32NextW(snapshot.get(), &entry)) {
            if (is_host_executable(entry)) pids.insert(entry.th32ProcessID);
        }
        return pids;
    } catch (...) {
        return {};
    }
}

std::optional<HostWindow> _find_archicad_winapi(WindowSystem& ws, Console& out,
                                                const std::set<std::uint32_t>& host_pids) noexcept {
    try {
        // What the enumeration gave before a failure still counts.
        const WindowListing listing = list_windows(ws);
        const ListedWindow* chosen =
            first_largest(listing.windows, restored_area, [&](const ListedWindow& listed) {
                if (!title_read(listed)) return false;
                // The title changes with the project and the view; the process does not.
                const bool match =
                    host_pids.empty() ? says_archicad(listed.title) : owned_by(listed, host_pids);
                return match && (listed.minimized || is_wide(listed.rect));
            });
        if (chosen == nullptr) {
            std::vector<std::u16string> titles;
            for (const ListedWindow& listed : listing.windows)
                if (title_read(listed)) titles.push_back(listed.title);
            _print_discovery_diagnostics(out, titles);
            return std::nullopt;
        }
        HostWindow found = host_record(*chosen);
        if (found.isMinimized) {
            found.width = PLACEHOLDER_WIDTH;
            found.height = PLACEHOLDER_HEIGHT;
        }
        return found;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<HostWindow> find_archicad_window(WindowSystem& ws, Console& out) noexcept {
    const std::set<std::uint32_t> host_pids = _get_archicad_pids(ws);
    try {
        if (std::optional<HostWindow> found = first_pass(ws, host_pids)) return found;
    } catch (...) {
        // An abandoned first pass leaves the answer to the second.
    }
    return _find_archicad_winapi(ws, out, host_pids);
}

}  // namespace orvex
