// The real bridge on loopback for the browser tests, with a capture that needs no
// desktop: the slot starts with picture 0, and each recapture stores the other one.
//   bridge_server RENDER_ADDRESS
// The bridge trusts the pages of RENDER_ADDRESS as the program does. It prints
// "port N" once it listens and "capture K" (K = 1, 2, ...) whenever a capture runs,
// and stops when its standard input ends.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>

#include "orvex_render/base/console.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/bridge/origin.h"
#include "orvex_render/launcher/recapture.h"
#include "tests/support/fake_window_system.h"

namespace {

// Picture k: 64x48 or 40x56; red runs along x, green along y, blue tells them apart.
orvex::Picture known_picture(int k) {
    orvex::Picture picture{k == 0 ? 64 : 40, k == 0 ? 48 : 56, {}};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.rgb.insert(picture.rgb.end(),
                               {static_cast<std::uint8_t>((x * 4 + k * 100) & 255),
                                static_cast<std::uint8_t>((y * 5) & 255),
                                static_cast<std::uint8_t>(k == 0 ? 40 : 200)});
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bridge_server RENDER_ADDRESS\n";
        return 2;
    }
    orvex::Console& out = orvex::standard_output();
    orvex::testing::FakeWindowSystem desk;
    desk.sleep_for_real = true;  // the pause before the foreground goes back
    orvex::CaptureSlot slot;
    slot.store(known_picture(0));

    std::atomic<int> captures{0};
    const auto capture = [&captures, &out] {
        const int k = ++captures;
        out.line("capture " + std::to_string(k));
        return orvex::CaptureOutcome{known_picture(k % 2), ""};
    };
    orvex::BridgeSettings settings;
    settings.port = 0;
    settings.allowed_origins = orvex::bridge_origins(argv[1]);
    orvex::HttpBridge bridge{slot, orvex::compose_recapture(desk, slot, capture),
                             orvex::standard_error(), std::move(settings)};
    std::thread serving{[&bridge] { bridge.serve(); }};
    out.line("port " + std::to_string(bridge.port()));

    for (std::string ignored; std::getline(std::cin, ignored);) {
    }
    bridge.shutdown();
    serving.join();
    return 0;
}
