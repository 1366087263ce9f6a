// The windows' reading of the player's input.
#include "presentation/windows/window_input.h"

#include "input/input_manager.h"
#include "presentation/system_state.h"

namespace {
// Turns the shared g_Input state into the few answers the windows ask for. Nothing is stored or
// consumed here, so a press seen by one caller still reads as pressed for the next until g_Input
// changes.
constexpr int32_t kSysMouseOperation = 73;
constexpr int32_t kMouseLeft = 0, kMouseRight = 1;
constexpr int32_t kUp = 8, kDown = 2;
}  // namespace

bool WindowKeyPressed(WindowKey key) {
  switch (key) {
    case WindowKey::Decide: return g_Input.buttonPressed[static_cast<int>(VirtualButton::Decide)] != 0;
    case WindowKey::Cancel: return g_Input.buttonPressed[static_cast<int>(VirtualButton::Cancel)] != 0;
    case WindowKey::Left: return g_Input.leftPressed != 0;
    case WindowKey::Right: return g_Input.rightPressed != 0;
  }
  return false;
}

int32_t WindowRepeatedUpDown() {
  // Codes other than 8 and 2 become 0, so callers need to handle just three values.
  const int32_t v = g_Input.vertRepeat;
  return v == kUp || v == kDown ? v : 0;
}

bool WindowMouseOperation() { return g_SystemState.Value(kSysMouseOperation) == 1; }

// With mouse operation off, a click reads as no press.
bool WindowMouseDecides() { return WindowMouseOperation() && g_Input.mousePressed[kMouseLeft] != 0; }

bool WindowMouseCancels() { return WindowMouseOperation() && g_Input.mousePressed[kMouseRight] != 0; }

int32_t WindowMouseX() { return g_Input.mouseX; }
int32_t WindowMouseY() { return g_Input.mouseY; }
