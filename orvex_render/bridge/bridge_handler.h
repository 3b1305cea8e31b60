#pragma once
// The bridge's request handler: what the web app's requests do and what they are
// answered. It runs on the serving thread, one request at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvex_render/bridge/bridge_answers.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_request.h"

namespace orvex {

// What a recapture did: stored a fresh capture, or why not ("" when nobody said).
struct RecaptureResult {
    bool stored = false;
    std::string reason;
};

// A fresh capture stored in the slot, with whatever the program does around it; the
// bridge only runs it and answers what it did.
using RecaptureOperation = std::function<RecaptureResult()>;

namespace detail {

class Bridge {
public:
    // port: the one the bridge listens on, which the Host header must name.
    // allowed_origins: serialised as origin_of gives them.
    Bridge(CaptureSlot& slot, RecaptureOperation recapture, std::uint16_t port,
           std::vector<std::string> allowed_origins);

    // The answer to a head as the parser classified it. Throws what a recapture
    // throws (the capture, the store), having done what it did until then.
    Answer answer(const HeadParse& request);

    // For a request that a recapture answers (an admitted POST to /recapture): what
    // Access-Control-Allow-Origin names for it. std::nullopt for any other request.
    std::optional<std::string> recapture_origin(const HeadParse& request) const;
    // Runs one recapture: the body that answers every request it serves. Throws what
    // the recapture throws.
    std::string recapture();

    // allow_origin: what Access-Control-Allow-Origin names for this request.
    Answer do_OPTIONS(const RequestHead& request, std::string_view allow_origin);
    Answer do_GET(const RequestHead& request, std::string_view allow_origin);
    Answer do_POST(const RequestHead& request, std::string_view allow_origin);

private:
    CaptureSlot& slot_;
    RecaptureOperation recapture_;
    std::uint16_t port_;
    std::vector<std::string> allowed_origins_;
};

}  // namespace detail
}  // namespace orvex
