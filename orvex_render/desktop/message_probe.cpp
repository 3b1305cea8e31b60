/*
 * Sends a message that does nothing, so a zero result means a time-out or a failed send.
 */
#include "orvex_render/desktop/message_probe.h"

namespace orvex {
namespace {

constexpr std::uint32_t PROBE_TIMEOUT_MS = 1000;

}  // namespace

bool answers_messages(WindowSystem& ws, Hwnd window) {
    return ws.SendMessageTimeoutW(window, MESSAGE_NULL, 0, 0, SEND_BLOCK_ABORT_IF_HUNG,
                                  PROBE_TIMEOUT_MS) != 0;
}

}  // namespace orvex
