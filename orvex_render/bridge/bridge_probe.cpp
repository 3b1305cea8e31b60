/*
 * Recognises a running bridge by asking a port for its status and comparing what comes back with
 * an answer built here. The expected head is cut from status_answer's own text for an empty slot,
 * while the body, whose readiness and time vary, is checked by its shape alone.
 */
#include "orvex_render/bridge/bridge_probe.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/socket.h"

namespace orvex {
namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";
// Room for a status answer many times over; whatever sends more is not ours.
constexpr std::size_t ANSWER_LIMIT = 4096;

bool is_status_body(std::string_view body) {
    for (const std::string_view start : {"{\"ready\":true,\"ts\":", "{\"ready\":false,\"ts\":"}) {
        if (!body.starts_with(start) || !body.ends_with("}")) continue;
        // The start ends in a colon, so a body that also ends in a brace is longer and the length
        // cannot wrap below zero. For {"ready":true,"ts":12} it is 22 - 19 - 1 = 2, giving 12.
        const std::string_view ts = body.substr(start.size(), body.size() - start.size() - 1);
        return !ts.empty() &&
               std::all_of(ts.begin(), ts.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

}  // namespace

bool is_bridge_status_answer(std::string_view answer) {
    const SlotReading no_capture{std::make_shared<const std::vector<std::uint8_t>>(), 0};
    const std::string expected = status_answer(no_capture, ANY_ORIGIN).text;
    const std::string_view head =
        std::string_view{expected}.substr(0, expected.find(HEAD_END) + HEAD_END.size());
    return answer.starts_with(head) && is_status_body(answer.substr(head.size()));
}

bool orvex_answers_on(std::uint16_t port, std::chrono::milliseconds timeout) {
    const std::string request =
        "GET /status HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    return is_bridge_status_answer(net::exchange_on_loopback(port, request, timeout, ANSWER_LIMIT));
}

}  // namespace orvex
