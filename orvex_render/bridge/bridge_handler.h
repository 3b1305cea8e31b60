#pragma once
// The bridge's request handler: what the web app's requests are answered, and which
// of them a recapture answers. It runs on the serving thread; the recapture itself
// runs on the bridge's capture thread.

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

// What a request gets: its answer now, or, for a recapture, the origin that
// Access-Control-Allow-Origin names in the answer that the capture gives.
struct Reply {
    Answer answer;
    std::optional<std::string> recapture_for;
};

namespace detail {

class Bridge {
public:
    // port: the one the bridge listens on, which the Host header must name.
    // allowed_origins: serialised as origin_of gives them.
    Bridge(CaptureSlot& slot, RecaptureOperation recapture, std::uint16_t port,
           std::vector<std::string> allowed_origins);

    // What a head as the parser classified it gets. Never runs a capture.
    Reply answer(const HeadParse& request) const;
    // Runs one recapture: the body that answers every request it serves. Throws what
    // the recapture throws (the capture, the store), having done what it did until
    // then.
    std::string recapture();

    // allow_origin: what Access-Control-Allow-Origin names for this request.
    Answer do_OPTIONS(const RequestHead& request, std::string_view allow_origin) const;
    Answer do_GET(const RequestHead& request, std::string_view allow_origin) const;
    Reply do_POST(const RequestHead& request, std::string_view allow_origin) const;

private:
    CaptureSlot& slot_;
    RecaptureOperation recapture_;
    std::uint16_t port_;
    std::vector<std::string> allowed_origins_;
};

}  // namespace detail
}  // namespace orvex
