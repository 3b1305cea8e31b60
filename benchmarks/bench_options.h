#pragma once
// What the benchmark run was told on its command line, beyond Google Benchmark's flags.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvex::bench {

struct BenchOptions {
    std::filesystem::path corpus;              // empty: synthetic pictures only
    std::optional<std::uint16_t> python_port;  // Python's http.server serving the same bytes
    std::filesystem::path bridge_files;        // write the bridge's bytes here and stop
    bool smoke = false;                        // small pictures and short trees, for CI
};

}  // namespace orvex::bench
