#include "orvex_render/base/console.h"

namespace orvex {

// Natively the streams are byte streams already; LF ends a line.
// Never destroyed: a background thread may still write while the process exits.
Console& standard_output() {
    static auto& console = *new StreamConsole{stdout, "\n"};
    return console;
}

Console& standard_error() {
    static auto& console = *new StreamConsole{stderr, "\n"};
    return console;
}

}  // namespace orvex
