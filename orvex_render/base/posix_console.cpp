#include "orvex_render/base/console.h"

namespace orvex {

// Natively the streams are byte streams already; LF ends a line.
Console& standard_output() {
    static StreamConsole console{stdout, "\n"};
    return console;
}

Console& standard_error() {
    static StreamConsole console{stderr, "\n"};
    return console;
}

}  // namespace orvex
