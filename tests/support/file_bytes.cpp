/*
 * Slurps a file in binary mode; an empty file gives an empty vector, not std::nullopt.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace orvex::testing {

std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace orvex::testing
