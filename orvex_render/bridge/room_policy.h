#pragma once
// Whom the bridge closes when it has more connections than it may hold, or no
// descriptor for one that waits. Never one whose answer is going out, whose head is
// whole or whose request is being served: only answered ones reading away, then
// heads still arriving, those that have sent least for their time first. A client
// sending an ordinary request at an ordinary pace thus keeps its place beside
// hundreds of sockets that have each sent a byte.

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "orvex_render/bridge/connection.h"

namespace orvex {

// The index of the one to close; std::nullopt when every one must stay. With
// only_silent, only answered ones and heads of which nothing has arrived are
// closed: for a newcomer not yet known, nobody that has shown progress goes. A head
// taken in at `now` is not silent yet, only unread: it has had no wait in which its
// bytes could show.
std::optional<std::size_t> whom_to_close(std::span<const Connection> connections,
                                         Connection::Clock::time_point now, bool only_silent);

}  // namespace orvex
