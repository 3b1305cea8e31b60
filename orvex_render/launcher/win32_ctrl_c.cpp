#include <windows.h>

#include "orvex_render/launcher/ctrl_c.h"

namespace orvex {
namespace {

StopEvent* target = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT || target == nullptr) return FALSE;
    // Step aside so that a second Ctrl+C during the stop ends the process at once.
    SetConsoleCtrlHandler(on_console_event, FALSE);
    target->set();
    return TRUE;
}

}  // namespace

void route_ctrl_c_to(StopEvent& pressed) {
    target = &pressed;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace orvex
