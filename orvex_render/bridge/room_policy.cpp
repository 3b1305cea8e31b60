#include "orvex_render/bridge/room_policy.h"

#include <algorithm>
#include <cstdint>

namespace orvex {
namespace {

using Clock = Connection::Clock;

// Every head is judged as if it had had a second at least, so that one just taken
// in does not outweigh an old one for the byte it sent at once.
constexpr std::chrono::microseconds SHORTEST_AGE = std::chrono::seconds{1};

bool may_close(const Connection& c, Clock::time_point now, bool only_silent) {
    if (c.phase == Phase::closing) return true;
    return c.phase == Phase::reading_head && c.request.status == HeadStatus::incomplete &&
           (!only_silent || (c.heard == 0 && c.taken_in < now));
}

std::int64_t age_us(const Connection& c, Clock::time_point now) {
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(now - c.taken_in),
                    SHORTEST_AGE)
        .count();
}

// a goes before b.
bool sooner(const Connection& a, const Connection& b, Clock::time_point now) {
    const bool a_answered = a.phase == Phase::closing;
    if (a_answered != (b.phase == Phase::closing)) return a_answered;
    if (a_answered) return a.close_due < b.close_due;
    // Fewer bytes per time, compared without division; ties (those that have sent
    // nothing) go oldest first, so a newcomer goes after those that have had longer.
    const auto a_rate = static_cast<std::int64_t>(a.heard) * age_us(b, now);
    const auto b_rate = static_cast<std::int64_t>(b.heard) * age_us(a, now);
    if (a_rate != b_rate) return a_rate < b_rate;
    return a.taken_in < b.taken_in;
}

}  // namespace

std::optional<std::size_t> whom_to_close(std::span<const Connection> connections,
                                         Clock::time_point now, bool only_silent) {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < connections.size(); ++i)
        if (may_close(connections[i], now, only_silent) &&
            (!chosen || sooner(connections[i], connections[*chosen], now)))
            chosen = i;
    return chosen;
}

}  // namespace orvex
