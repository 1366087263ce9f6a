// The look for a request to end the program inside a long frame.
#include "services/end_look.h"

#include "platform/window.h"

size_t EndLook::g_workSinceLook = 0;

bool EndLook::LookNow() {
  g_workSinceLook = 0;
  if (!Platform::CloseRequestedDuringFrame()) return false;
  // The walk that saw it stops; the next look answers at once.
  g_workSinceLook = kWorkPerLook;
  return true;
}
