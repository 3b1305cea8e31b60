/*
 * Finds the running executable through the /proc/self/exe link; a failed read gives an empty path.
 */
#include <system_error>

#include "orvex_render/launcher/executable_path.h"

namespace orvex {

std::filesystem::path executable_path() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

}  // namespace orvex
