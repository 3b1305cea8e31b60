#pragma once
// The bytes of every answer the bridge gives, built without a socket. Each is a
// whole HTTP/1.0 answer whatever version the request named; the connection closes
// after it, which delimits the answers that carry no Content-Length.

#include <memory>
#include <string>
#include <string_view>

#include "orvex_render/bridge/capture_slot.h"

namespace orvex {

struct Answer {
    std::string text;  // status line, header lines, blank line and any text body
    PngBuffer png;     // the stored PNG, sent after the text as it is; null for none
};

// The origin for Access-Control-Allow-Origin of a request without Origin header.
inline constexpr std::string_view ANY_ORIGIN = "*";

// The RFC 9110 reason phrase of the codes the bridge answers with.
std::string_view reason_phrase(int status);

// The CORS set. An origin other than ANY_ORIGIN is named instead of "*" and is
// followed by "Vary: Origin", since the answer then depends on the request.
void _cors(std::string& out, std::string_view allow_origin);

Answer options_answer(std::string_view allow_origin);
// 200 with the PNG, or 204 while the slot is empty; both from the one reading.
Answer capture_answer(const SlotReading& slot, std::string_view allow_origin);
Answer status_answer(const SlotReading& slot, std::string_view allow_origin);
Answer recapture_answer(std::string_view json_body, std::string_view allow_origin);
// No header lines at all, so a cross-origin fetch sees a network failure.
Answer not_found_answer();
// A refusal (400, 403, 414, 431, 501): the status line, "Content-Length: 0" and
// nothing else; no CORS set.
Answer refusal_answer(int status);

std::string recapture_success_body();
// The reason as a JSON string; "unknown" when it is empty.
std::string recapture_failure_body(std::string_view reason);

}  // namespace orvex
