// The bridge over real loopback TCP, one connection per request as browsers use it, against
// Python's http.server serving the same bytes in the same run: /status for the rate of
// small answers, /capture for the throughput of a 4K PNG.

#include <benchmark/benchmark.h>

#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmarks/bench_registry.h"
#include "orvex_render/bridge/capture_slot.h"
#include "orvex_render/bridge/http_bridge.h"
#include "orvex_render/picture/png_encoder.h"
#include "tests/support/loopback_client.h"

namespace orvex::bench {
namespace {

constexpr std::int64_t STORE_TS = 1700000000;
constexpr int STATUS_CLIENTS = 4;
// Connections a browser, or a crowd of pages, may hold open without asking anything.
constexpr int IDLE_CONNECTIONS = 256;

// A request, and the whole answer read until the server closes.
std::size_t ask(std::uint16_t port, const std::string& request) {
    testing::LoopbackClient client{port};
    client.send_all(request);
    char chunk[64 * 1024];
    std::size_t total = 0;
    while (const std::size_t got = client.receive(chunk)) total += got;
    return total;
}

void time_requests(benchmark::State& state, std::uint16_t port, const std::string& path,
                   std::size_t body_bytes) {
    const std::string request =
        "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    try {
        for (auto _ : state) {
            if (ask(port, request) < body_bytes) {
                state.SkipWithError(("short answer from " + path).c_str());
                break;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError((path + ": " + e.what()).c_str());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body_bytes));
}

BridgeSettings any_free_port() {
    BridgeSettings settings;
    settings.port = 0;
    return settings;
}

// Our bridge with the capture stored, served on its own thread for as long as it lives.
class ServedBridge {
public:
    explicit ServedBridge(const Picture& capture)
        : slot_{[] { return STORE_TS; }},
          bridge_{slot_,
                  [] {
                      return RecaptureResult{false, "no_window"};
                  },
                  err_, any_free_port()} {
        slot_.store(capture);
        thread_ = std::thread{[this] { bridge_.serve(); }};
    }
    ~ServedBridge() {
        bridge_.shutdown();
        thread_.join();
    }
    ServedBridge(const ServedBridge&) = delete;
    ServedBridge& operator=(const ServedBridge&) = delete;

    std::uint16_t port() const { return bridge_.port(); }
    std::size_t png_bytes() const { return slot_.read().png_bytes->size(); }

private:
    StreamConsole err_{stderr, "\n"};
    CaptureSlot slot_;
    HttpBridge bridge_;
    std::thread thread_;
};

const std::string& status_body() {
    static const std::string body = "{\"ready\":true,\"ts\":" + std::to_string(STORE_TS) + "}";
    return body;
}

// /status with connections lying idle beside it all the while. One answer before the
// timing starts shows that the server has taken in every idle connection (it accepts in
// order), so that the time is of requests beside them, not behind them.
void time_requests_beside_idle(benchmark::State& state, std::uint16_t port) {
    std::vector<testing::LoopbackClient> idle;
    try {
        for (int i = 0; i < IDLE_CONNECTIONS; ++i) idle.emplace_back(port);
        ask(port, "GET /status HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    } catch (const std::exception& e) {
        state.SkipWithError((std::string{"idle connections: "} + e.what()).c_str());
        return;
    }
    time_requests(state, port, "/status", status_body().size());
}

}  // namespace

void write_bridge_files(const std::filesystem::path& folder, const Picture& capture) {
    CaptureSlot slot{[] { return STORE_TS; }};
    slot.store(capture);
    const auto png = slot.read().png_bytes;
    std::ofstream(folder / "status", std::ios::binary) << status_body();
    std::ofstream(folder / "capture", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
}

std::shared_ptr<void> register_bridge_benchmarks(const Picture& capture,
                                                 std::optional<std::uint16_t> python_port) {
    const auto bridge = std::make_shared<ServedBridge>(capture);
    const std::size_t png_bytes = bridge->png_bytes();
    struct Server {
        const char* name;
        std::uint16_t port;
    };
    std::vector<Server> servers{{"ours", bridge->port()}};
    if (python_port) servers.push_back({"python", *python_port});
    for (const Server server : servers) {
        const std::uint16_t port = server.port;
        // The rate of small answers with a few clients at once, so that it measures the
        // server rather than how fast an idle thread wakes up; and with one client alone.
        benchmark::RegisterBenchmark((std::string{"bridge/status/"} + server.name).c_str(),
                                     [port](benchmark::State& state) {
                                         time_requests(state, port, "/status",
                                                       status_body().size());
                                     })
            ->UseRealTime()
            ->Threads(1)
            ->Threads(STATUS_CLIENTS);
        benchmark::RegisterBenchmark(
            (std::string{"bridge/status_beside_idle/"} + server.name).c_str(),
            [port](benchmark::State& state) { time_requests_beside_idle(state, port); })
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string{"bridge/capture/"} + server.name).c_str(),
                                     [port, png_bytes](benchmark::State& state) {
                                         time_requests(state, port, "/capture", png_bytes);
                                     })
            ->UseRealTime();
    }
    return bridge;
}

}  // namespace orvex::bench
