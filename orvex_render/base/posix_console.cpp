#include <cstdio>

#include "orvex_render/base/console.h"
#include "orvex_render/base/console_window.h"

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

namespace {

// A terminal is never made for one program: it outlives whatever ran in it, so the
// window reports no processes of its own and is never held.
class TerminalWindow final : public ConsoleWindow {
public:
    ConsoleWindowFacts facts() override { return {}; }
    void wait_for_key() override { std::getchar(); }
};

}  // namespace

ConsoleWindow& console_window() {
    static TerminalWindow window;
    return window;
}

}  // namespace orvex
