#pragma once

#include <functional>

#include "orvex_render/desktop/window_system.h"
#include "orvex_render/launcher/console.h"
#include "orvex_render/launcher/interrupt.h"

namespace orvex {

struct NormalRun {
    WindowSystem& ws;
    Console& out;
    std::function<void()> arm_interrupt;  // from now on Ctrl+C raises `interrupt`
    Interrupt& interrupt;
};

// The normal run until Ctrl+C; gives the exit status.
int run_normal(const NormalRun& run);

}  // namespace orvex
