#include "orvex_render/desktop/discovery.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvex_render/base/ascii_case.h"
#include "orvex_render/desktop/discovery_diagnostics.h"
#include "orvex_render/desktop/window_lister.h"

namespace orvex {
namespace {

constexpr int MIN_TITLE_UNITS = 3;
constexpr std::int32_t MIN_SIDE = 300;  // each side must exceed it
constexpr std::int32_t PLACEHOLDER_WIDTH = 1920;
constexpr std::int32_t PLACEHOLDER_HEIGHT = 1080;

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

bool owned_by(WindowSystem& ws, Hwnd window, const std::set<std::uint32_t>& pids) {
    std::uint32_t pid = 0;
    ws.GetWindowThreadProcessId(window, &pid);
    return pids.count(pid) != 0;
}

std::int64_t area(const HostWindow& w) {
    return std::int64_t{w.width} * w.height;
}

// The largest by width times height; the earliest wins a tie.
std::optional<HostWindow> largest(std::vector<HostWindow>& candidates) {
    if (candidates.empty()) return std::nullopt;
    auto best = candidates.begin();
    for (auto it = candidates.begin(); it != candidates.end(); ++it)
        if (area(*it) > area(*best)) best = it;
    return std::move(*best);
}

// The first pass, over the window listing. A browser page or a document about
// ArchiCAD carries the name in its title too, so while a host process runs only
// its own windows count; without one, any window with the name does.
std::optional<HostWindow> first_pass(WindowSystem& ws, const std::set<std::uint32_t>& host_pids) {
    std::optional<std::vector<HostWindow>> listed = list_windows(ws);
    if (!listed) return std::nullopt;
    std::vector<HostWindow> candidates;
    for (HostWindow& window : *listed) {
        const bool wide = window.width > MIN_SIDE && window.height > MIN_SIDE;
        if (!says_archicad(window.title) || !wide) continue;
        if (!host_pids.empty() && !owned_by(ws, window._hWnd, host_pids)) continue;
        candidates.push_back(std::move(window));
    }
    return largest(candidates);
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
        std::vector<HostWindow> candidates;
        std::vector<std::u16string> titles;
        ws.EnumWindows([&](Hwnd window) {
            if (ws.IsWindowVisible(window) == 0) return true;
            const int length = ws.GetWindowTextLengthW(window);
            if (length < MIN_TITLE_UNITS) return true;
            const std::u16string& title = titles.emplace_back(read_window_text(ws, window, length));
            // The title changes with the project and the view; the process does not.
            const bool match =
                host_pids.empty() ? says_archicad(title) : owned_by(ws, window, host_pids);
            if (!match) return true;
            const bool minimized = ws.IsIconic(window) != 0;
            const Rect rect = read_window_rect(ws, window);
            if (!minimized && !(rect.width() > MIN_SIDE && rect.height() > MIN_SIDE)) return true;
            HostWindow& found = candidates.emplace_back(window, title, rect.left, rect.top,
                                                        rect.right, rect.bottom);
            found.isMinimized = minimized;
            if (minimized) {
                // A minimised window reports a tiny parked rectangle; it will be
                // restored before the capture, so it competes at a full-screen size.
                found.width = PLACEHOLDER_WIDTH;
                found.height = PLACEHOLDER_HEIGHT;
            }
            return true;
        });
        if (candidates.empty()) {
            _print_discovery_diagnostics(out, titles);
            return std::nullopt;
        }
        return largest(candidates);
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
