#include "orvex_render/base/console.h"

namespace orvex {

void StreamConsole::line(std::string_view utf8) {
    if (stream_ == nullptr) return;
    const std::lock_guard lock{mutex_};
    // A closed or broken stream makes these fail; a message never does.
    std::fwrite(utf8.data(), 1, utf8.size(), stream_);
    std::fwrite(end_.data(), 1, end_.size(), stream_);
    std::fflush(stream_);
}

}  // namespace orvex
