#pragma once
// A console that keeps its lines, for tests; lines may come from several threads.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/base/console.h"

namespace orvex::testing {

class RecordingConsole final : public Console {
public:
    void line(std::string_view utf8) override {
        const std::lock_guard lock{mutex_};
        lines_.emplace_back(utf8);
    }
    std::vector<std::string> lines() const {
        const std::lock_guard lock{mutex_};
        return lines_;
    }
    void clear() {
        const std::lock_guard lock{mutex_};
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace orvex::testing
