#include <windows.h>

#include "orvex_render/launcher/ctrl_c.h"

namespace orvex {
namespace {

Interrupt* target = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT || target == nullptr) return FALSE;
    // Step aside so that a second Ctrl+C during the stop ends the process at once.
    SetConsoleCtrlHandler(on_console_event, FALSE);
    target->raise();
    return TRUE;
}

}  // namespace

void route_ctrl_c_to(Interrupt& interrupt) {
    target = &interrupt;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace orvex
