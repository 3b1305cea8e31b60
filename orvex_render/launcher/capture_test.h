#pragma once
// The capture-test mode: the pane report and one capture, written beside the
// executable for tuning when the picture is wrong.

#include <filesystem>
#include <string>
#include <vector>

#include "orvex_render/base/console.h"
#include "orvex_render/capture/pane_locator.h"
#include "orvex_render/desktop/host_window.h"
#include "orvex_render/desktop/window_system.h"

namespace orvex {

// The report's lines, without line ends; UTF-16 because titles may hold anything.
std::vector<std::u16string> pane_report(const HostWindow& host,
                                        const std::vector<PaneDiagEntry>& entries);

// 0 when the test picture was written, 1 without a host window or a picture.
int run_capture_test(WindowSystem& ws, Console& out, const std::filesystem::path& folder);

}  // namespace orvex
