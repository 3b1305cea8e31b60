/*
 * Limits repeated failure lines by keeping an entry for each recent distinct line, with its
 * period's start and a count of repeats. report, catch_up and finish all take the time from the
 * caller, which can use next_due to know when to call again.
 */
#include "orvex_render/bridge/failure_lines.h"

#include <algorithm>

namespace orvex {

void FailureLines::report(const std::string& line, Clock::time_point now) {
    // Ended periods are settled first, so this failure is not counted into one that is already
    // over.
    catch_up(now);
    const auto known = std::find_if(kinds_.begin(), kinds_.end(),
                                    [&line](const Kind& kind) { return kind.line == line; });
    if (known != kinds_.end()) {
        ++known->held;
        return;
    }
    if (kinds_.size() == KINDS_KEPT) {
        ++kinds_.back().held;
        return;
    }
    err_.line(line);
    kinds_.push_back({line, now, 0});
}

void FailureLines::write_count(Kind& kind, Clock::time_point now) {
    // Rounded up and at least 1: 10200 ms reads as 11 s, and a count written at once by finish as
    // 1 s.
    const auto seconds =
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(now - kind.since).count());
    err_.line(kind.line + " (and " + std::to_string(kind.held) + " more like it in " +
              std::to_string(seconds) + " s)");
    kind.held = 0;
    kind.since = now;
}

void FailureLines::catch_up(Clock::time_point now) {
    for (Kind& kind : kinds_)
        if (now >= kind.since + period_ && kind.held > 0) write_count(kind, now);
    // A kind quiet for a whole period starts afresh with its next failure.
    std::erase_if(kinds_,
                  [&](const Kind& kind) { return kind.held == 0 && now >= kind.since + period_; });
}

std::optional<FailureLines::Clock::time_point> FailureLines::next_due() const {
    std::optional<Clock::time_point> soonest;
    // Kinds with nothing held count too, as catch_up drops them at that time.
    for (const Kind& kind : kinds_)
        if (!soonest || kind.since + period_ < *soonest) soonest = kind.since + period_;
    return soonest;
}

void FailureLines::finish(Clock::time_point now) {
    for (Kind& kind : kinds_)
        if (kind.held > 0) write_count(kind, now);
    kinds_.clear();
}

}  // namespace orvex
