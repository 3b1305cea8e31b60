#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "orvex_render/launcher/console.h"

namespace orvex::testing {

// Keeps every line, for tests that check what the user would read.
class RecordingConsole final : public Console {
public:
    void line(std::string_view utf8) override {
        const std::lock_guard lock{mutex};
        lines.emplace_back(utf8);
    }
    std::vector<std::string> snapshot() const {
        const std::lock_guard lock{mutex};
        return lines;
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace orvex::testing
