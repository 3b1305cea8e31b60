#pragma once
// The console window as a user who double-clicked the program sees it: a window made
// for the program alone closes the moment the program ends, so a failure would vanish
// before it could be read.

#include <cstdint>

#include "orvex_render/base/console.h"

namespace orvex {

// What the platform tells of the window the program's streams are shown in.
struct ConsoleWindowFacts {
    bool input_is_console = false;   // standard input takes the window's keys
    bool output_is_console = false;  // standard output is shown in the window
    // Processes attached to the window, the program included; 0 without one. A prompt
    // or a script that started the program is one of them.
    std::uint32_t processes = 0;
};

class ConsoleWindow {
public:
    virtual ~ConsoleWindow() = default;
    virtual ConsoleWindowFacts facts() = 0;
    // Until a key is pressed in the window; keys pressed before do not count.
    virtual void wait_for_key() = 0;
};

// The process's own (win32_console.cpp, posix_console.cpp).
ConsoleWindow& console_window();

// Only a window made for the program alone, when the program ends with an error.
bool keeps_window_open(const ConsoleWindowFacts& facts, int exit_status);

// As the program ends: when keeps_window_open, says so on `out` and waits for a key.
void hold_window_at_exit(ConsoleWindow& window, Console& out, int exit_status);

}  // namespace orvex
