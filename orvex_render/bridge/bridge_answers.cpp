/*
 * Builds each answer as one string: the status line, header lines, a blank line and, for JSON
 * answers, the body. A PNG is not copied into that string but travels beside it in the Answer.
 * Successful answers pass through _cors with the origin that admission settled, whereas not-found
 * and refusal answers leave it out.
 */
#include "orvex_render/bridge/bridge_answers.h"

#include "orvex_render/base/json_string.h"

namespace orvex {
namespace {

std::string status_line(int status) {
    return "HTTP/1.0 " + std::to_string(status) + " " + std::string{reason_phrase(status)} + "\r\n";
}

void header(std::string& out, std::string_view name, std::string_view value) {
    // Nothing is escaped, so neither name nor value may contain CR or LF.
    out.append(name).append(": ").append(value).append("\r\n");
}

}  // namespace

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        default:
            // A code not listed still gives a well-formed status line, with nothing after the
            // second space.
            return "";
    }
}

void _cors(std::string& out, std::string_view allow_origin) {
    header(out, "Access-Control-Allow-Origin", allow_origin);
    header(out, "Access-Control-Allow-Methods", "GET,POST,OPTIONS");
    header(out, "Access-Control-Allow-Headers", "*");
    header(out, "Access-Control-Allow-Private-Network", "true");
    header(out, "Cache-Control", "no-cache");
    // Without Vary, a cache could hand an answer naming one origin to a page of another.
    if (allow_origin != ANY_ORIGIN) header(out, "Vary", "Origin");
}

Answer options_answer(std::string_view allow_origin) {
    std::string text = status_line(200);
    _cors(text, allow_origin);
    text += "\r\n";
    return {std::move(text), nullptr};
}

Answer capture_answer(const SlotReading& slot, std::string_view allow_origin) {
    // An empty slot must still carry a buffer of size zero, since the pointer is followed without
    // a null check.
    const bool filled = !slot.png_bytes->empty();
    std::string text = status_line(filled ? 200 : 204);
    header(text, "Content-Type", "image/png");
    _cors(text, allow_origin);
    header(text, "Content-Length", std::to_string(slot.png_bytes->size()));
    text += "\r\n";
    return {std::move(text), filled ? slot.png_bytes : nullptr};
}

Answer status_answer(const SlotReading& slot, std::string_view allow_origin) {
    std::string text = status_line(200);
    header(text, "Content-Type", "application/json");
    _cors(text, allow_origin);
    text += "\r\n";
    // Readiness follows from the buffer alone; the timestamp is written in either case.
    text += slot.png_bytes->empty() ? "{\"ready\":false,\"ts\":" : "{\"ready\":true,\"ts\":";
    text += std::to_string(slot.capture_ts) + "}";
    return {std::move(text), nullptr};
}

Answer recapture_answer(std::string_view json_body, std::string_view allow_origin) {
    std::string text = status_line(200);
    header(text, "Content-Type", "application/json");
    _cors(text, allow_origin);
    text += "\r\n";
    // Goes in as it is, so the caller must pass complete JSON, such as the two recapture bodies
    // below.
    text += json_body;
    return {std::move(text), nullptr};
}

Answer not_found_answer() {
    return {status_line(404) + "\r\n", nullptr};
}

Answer refusal_answer(int status) {
    return {status_line(status) + "Content-Length: 0\r\n\r\n", nullptr};
}

std::string recapture_success_body() {
    return "{\"ok\":true}";
}

std::string recapture_failure_body(std::string_view reason) {
    // Quoting keeps the body valid JSON whatever the reason holds: a reason of disk "C" becomes
    // "disk \"C\"" after err.
    return "{\"ok\":false,\"err\":" + json_quote(reason.empty() ? "unknown" : reason) + "}";
}

}  // namespace orvex
