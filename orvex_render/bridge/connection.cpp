/*
 * Tells a serving loop what a connection waits for in its phase, and moves its bytes without
 * blocking. c.sent carries the progress of an answer from one call of send_on to the next.
 */
#include "orvex_render/bridge/connection.h"

#include <cstdint>
#include <system_error>

namespace orvex {

std::optional<Connection::Clock::time_point> Connection::due() const {
    switch (phase) {
        case Phase::reading_head:
            return head_due;
        case Phase::sending:
            return answer_due;
        case Phase::closing:
            return close_due;
        default:
            return std::nullopt;
    }
}

std::optional<bool> Connection::waits_to_send() const {
    switch (phase) {
        case Phase::reading_head:
        case Phase::closing:
            return false;
        case Phase::sending:
            return true;
        default:
            return std::nullopt;
    }
}

bool send_on(Connection& c) {
    const Answer& answer = c.answer;
    const auto text =
        std::span{reinterpret_cast<const std::uint8_t*>(answer.text.data()), answer.text.size()};
    const std::size_t png_size = answer.png ? answer.png->size() : 0;
    while (c.sent < text.size() + png_size) {
        // sent counts through the text and the PNG as one stream: with 200 bytes of text and sent
        // at 250, the rest starts at PNG byte 50.
        const std::span<const std::uint8_t> rest =
            c.sent < text.size() ? text.subspan(c.sent)
                                 : std::span{*answer.png}.subspan(c.sent - text.size());
        const std::size_t took = c.socket.send_available(rest);
        if (took == 0) return false;
        c.sent += took;
    }
    return true;
}

bool read_away(Connection& c, std::span<char> scratch) {
    try {
        const std::optional<std::size_t> got = c.socket.receive_available(scratch);
        // No value means nothing has arrived yet, so the connection stays; zero bytes is the
        // client's end of stream.
        return !got || *got > 0;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace orvex
