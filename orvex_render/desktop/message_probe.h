#pragma once

#include "orvex_render/desktop/window_system.h"

namespace orvex {

// Whether the window's thread still takes messages. A host that hangs (a CAD
// program in a long regeneration) blocks every call that waits on that thread —
// the restore, the activation, PrintWindow — for as long as it hangs; this costs
// at most a second and then lets the caller go around it.
bool answers_messages(WindowSystem& ws, Hwnd window);

}  // namespace orvex
