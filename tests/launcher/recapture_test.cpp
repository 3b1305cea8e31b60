#include "orvex_render/launcher/recapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "orvex_render/picture/png_encoder.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/leak_check.h"

// The program's recapture, asked for over the real bridge: what it stores, the pause,
// and whose foreground it gives back.
namespace orvex::testing {
namespace {

const std::string JSON_200 = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";

class Recapture : public BridgeTest {
protected:
    FakeWindowSystem desk;
    Hwnd editor = desk.add_window({.title = u"Editor", .rect = {0, 0, 800, 600}, .tid = 300});
    Hwnd archicad =
        desk.add_window({.title = u"ARCHICAD 27", .rect = {0, 0, 1920, 1080}, .tid = 400});

    // The bridge with the program's own recapture around the given capture.
    void start(std::function<CaptureOutcome()> capture) {
        BridgeTest::start(compose_recapture(desk, slot, std::move(capture)));
    }
    void TearDown() override {
        BridgeTest::TearDown();
        expect_nothing_left_alive(desk);
    }

    // A capture that, as the real one may, brings ArchiCAD to the front on its way.
    std::function<CaptureOutcome()> capture_bringing_archicad_forward(CaptureOutcome outcome) {
        return [this, outcome] {
            desk.SetForegroundWindow(archicad);
            return outcome;
        };
    }
};

TEST_F(Recapture, StoresPausesAndGivesTheForegroundBack) {
    slot.store(small_picture(1));
    desk.set_foreground(editor);
    start(capture_bringing_archicad_forward({small_picture(2), ""}));
    desk.clear_calls();
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\nHost: " + host() + "\r\n\r\n"),
              JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(desk.foreground(), editor);
    EXPECT_EQ(*slot.read().png_bytes, encode_png(small_picture(2)));
    EXPECT_EQ(desk.sleeps(), std::vector<std::uint32_t>{100});
    // The pause comes between the capture and the return of the foreground.
    const std::vector<std::string> calls = desk.call_names();
    const auto pause = std::find(calls.begin(), calls.end(), "Sleep");
    ASSERT_NE(pause, calls.end());
    EXPECT_EQ(std::count(calls.begin(), pause, "SetForegroundWindow"), 1);  // the capture's
    EXPECT_EQ(std::count(pause, calls.end(), "SetForegroundWindow"), 1);    // the return
}

TEST_F(Recapture, NoWindowInFrontMeansNoneBroughtForward) {
    start([] { return CaptureOutcome{small_picture(), ""}; });
    desk.clear_calls();
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n\r\n"), JSON_200 + cors() + "\r\n{\"ok\":true}");
    EXPECT_EQ(desk.sleeps(), std::vector<std::uint32_t>{100});
    EXPECT_EQ(desk.count("SetForegroundWindow"), 0);
    EXPECT_EQ(desk.count("ShowWindow"), 0);
    EXPECT_FALSE(slot.empty());
}

TEST_F(Recapture, FailureReportsTheEscapedReasonAndKeepsTheSlot) {
    store_ts = 1700000555;
    slot.store(small_picture(1));
    desk.set_foreground(editor);
    start(capture_bringing_archicad_forward(
        {std::nullopt, "grab_failed: \"Zugriff verweigert\" at C:\\x\n\x01 \xE2\x80\x94"}));
    desk.clear_calls();
    EXPECT_EQ(ask("POST /recapture HTTP/1.1\r\n\r\n"),
              JSON_200 + cors() +
                  "\r\n{\"ok\":false,\"err\":"
                  "\"grab_failed: \\\"Zugriff verweigert\\\" at C:\\\\x\\n\\u0001 \xE2\x80\x94\"}");
    EXPECT_TRUE(desk.sleeps().empty());
    EXPECT_EQ(desk.foreground(), archicad);  // the capture's own change stays
    EXPECT_EQ(*slot.read().png_bytes, encode_png(small_picture(1)));
    EXPECT_EQ(slot.read().capture_ts, 1700000555);
}

}  // namespace
}  // namespace orvex::testing
