#pragma once
// Who holds the bridge's port when it cannot be had: a running OrvexRender shows
// itself by its own answer to GET /status.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace orvex {

// Whether `answer` is whole and has the head the bridge gives GET /status without an
// Origin header, with a status body ({"ready":true|false,"ts":<whole seconds>}).
bool is_bridge_status_answer(std::string_view answer);

// Whether a running OrvexRender answers on 127.0.0.1:port, asked GET /status; waits at
// most `timeout`, so a listener that says nothing costs no more.
bool orvex_answers_on(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace orvex
