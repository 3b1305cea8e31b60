#include "orvex_render/bridge/head_intake.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace orvex {
namespace {

// Whatever the bytes, a head has its verdict by then.
constexpr std::size_t HEAD_BYTES_FOR_A_VERDICT = MAX_HEAD_BYTES + 1;

}  // namespace

std::size_t HeadIntake::room(const Connection& c) const {
    if (c.request.status != HeadStatus::incomplete) return 0;
    const std::size_t held = c.received.size();
    const std::size_t own = limits_.head_bytes_own;
    if (c.large_head || (held >= own && large_heads_ < limits_.large_heads_at_once))
        return HEAD_BYTES_FOR_A_VERDICT - std::min(held, HEAD_BYTES_FOR_A_VERDICT);
    return held < own ? own - held : 0;
}

void HeadIntake::receive(Connection& c, std::span<char> scratch) {
    // What has arrived is taken in one go, as far as there is room: each wait on
    // all the sockets costs more than the reads it allows.
    while (c.request.status == HeadStatus::incomplete) {
        const std::size_t room_now = std::min(room(c), scratch.size());
        if (room_now == 0) return;
        const std::optional<std::size_t> got = c.socket.receive_available(scratch.first(room_now));
        if (!got) return;
        if (*got == 0) throw std::system_error(std::make_error_code(std::errc::connection_reset));
        c.received.append(scratch.data(), *got);
        c.heard += *got;
        if (!c.large_head && c.received.size() > limits_.head_bytes_own) {
            c.large_head = true;
            ++large_heads_;
        }
        c.request = continue_request_head(c.progress, c.received);
        if (*got < room_now) return;
    }
}

void HeadIntake::release(Connection& c) {
    if (c.large_head) --large_heads_;
    c.large_head = false;
    std::string{}.swap(c.received);
    c.progress = {};
}

}  // namespace orvex
