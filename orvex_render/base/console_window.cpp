/*
 * Decides from the exit status and the window's facts whether a key must be pressed before the
 * program ends.
 */
#include "orvex_render/base/console_window.h"

namespace orvex {

bool keeps_window_open(const ConsoleWindowFacts& facts, int exit_status) {
    // A prompt that started the program raises the count to 2.
    return exit_status != 0 && facts.input_is_console && facts.output_is_console &&
           facts.processes == 1;
}

void hold_window_at_exit(ConsoleWindow& window, Console& out, int exit_status) {
    if (!keeps_window_open(window.facts(), exit_status)) return;
    out.line("Orvex: press any key to close this window.");
    window.wait_for_key();
}

}  // namespace orvex
