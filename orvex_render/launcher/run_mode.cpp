/*
 * Looks for each switch anywhere among the arguments, in order of precedence; arguments it does
 * not know are ignored and leave the normal run.
 */
#include "orvex_render/launcher/run_mode.h"

#include <algorithm>

namespace orvex {

RunMode choose_mode(std::span<const std::string_view> arguments) {
    const auto present = [&](std::string_view flag) {
        return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
    };
    if (present("--selfcheck")) return RunMode::self_check;
    if (present("--capture-test")) return RunMode::capture_test;
    return RunMode::normal;
}

}  // namespace orvex
