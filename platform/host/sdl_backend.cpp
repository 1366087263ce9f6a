/*
 * Runs one window, its renderer, the input events and the pads on SDL2, with the handles kept in
 * file-level variables and the settings and results in HostState. InitVideo comes first, then
 * OpenWindow makes the window and brings it in line with the settings. Pump turns queued events
 * into HostState fields, while Present uploads a finished frame that ShowScreen scales and shows.
 * Mouse and touch positions go back through the present rectangle, so they come out in
 * drawing-screen pixels. CloseWindow releases what OpenWindow made, and QuitVideo calls it before
 * shutting SDL down.
 */
#include "platform/host/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "platform/host/box_watch.h"
#include "platform/host/held_back_keys.h"
#include "platform/host/keymap.h"
#include "platform/host/system_info.h"
#include "platform/host/text_entry_input.h"
#include "platform/host/x_window.h"

namespace Platform::Host::Sdl {

namespace {

// Null while no window is open, which HasWindow reports and the functions below test.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
// Holds the last frame given to Present, at that frame's own size, so RepaintLastFrame can show it
// again without new pixels.
SDL_Texture* g_screen = nullptr;
int g_screenW = 0, g_screenH = 0;
// The sharp integer enlargement that ShowScreen smooths from. It is kept between frames while its
// size still fits.
SDL_Texture* g_prescale = nullptr;
int g_prescaleW = 0, g_prescaleH = 0;
bool g_accelerated = false;
bool g_captureWindow = false;
// Empty pixels mean that no copy is held, either because none was taken or because reading it back
// failed.
CapturedFrame g_windowCapture;

// Last mouse position in window points.
bool g_haveMouse = false;
// Kept in points and converted again at the end of each Pump, so a resized window gives a new
// screen position even while the mouse rests.
int g_mouseWinX = 0, g_mouseWinY = 0;

// Ties an open SDL handle to the pad entry it fills. The instance id stays with a pad while it is
// plugged in, unlike SDL's device index, which shifts as pads come and go.
struct Device {
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // owned only when controller is null
  SDL_JoystickID id = -1;
  int slot = 0;  // index into HostState::pads
};
std::vector<Device> g_devices;

// 640 at a scale of 1.5 gives 960. A scale that rounds to nothing still gives 1, as a window needs
// a size above zero.
int WindowW(const HostState& s) {
  return std::max(1, static_cast<int>(std::lround(s.screenWidth * s.scaleX)));
}
int WindowH(const HostState& s) {
  return std::max(1, static_cast<int>(std::lround(s.screenHeight * s.scaleY)));
}

// Null pointers make Present build the screen texture again at the next frame. This has to run
// before the renderer is destroyed, because SDL frees a renderer's textures with it and these
// pointers would dangle.
void DestroyTextures() {
  if (g_screen) SDL_DestroyTexture(g_screen);
  if (g_prescale) SDL_DestroyTexture(g_prescale);
  g_screen = g_prescale = nullptr;
  g_screenW = g_screenH = g_prescaleW = g_prescaleH = 0;
}

// Maps SDL's -32768..32767 to -1000..1000: 16384 gives 500, and -32768 gives -1000 because the
// division truncates toward zero.
int ClampAxis(int raw) {
  long v = static_cast<long>(raw) * 1000 / 32767;
  return static_cast<int>(v < -1000 ? -1000 : (v > 1000 ? 1000 : v));
}

// Gives the direction in hundredths of a degree, clockwise from up. Centred gives -1, and so does
// a combination that is no direction, such as up with down, which RefreshPad relies on.
int HatFromSdl(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// The Joy-Con names need SDL 2.24 headers, so older ones leave those cases out. A joined pair and
// a Pro controller share 8, and a type not listed gives 0.
int TypeFromSdl(SDL_GameController* gc) {
  switch (SDL_GameControllerGetType(gc)) {
    case SDL_CONTROLLER_TYPE_XBOX360: return 1;
    case SDL_CONTROLLER_TYPE_XBOXONE: return 2;
    case SDL_CONTROLLER_TYPE_PS3: return 3;
    case SDL_CONTROLLER_TYPE_PS4: return 4;
    case SDL_CONTROLLER_TYPE_PS5: return 5;
#if SDL_VERSION_ATLEAST(2, 24, 0)
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return 6;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return 7;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return 8;
#endif
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return 8;
    default: return 0;
  }
}

// Takes the first entry that is neither connected nor held by an open device, and grows the list
// when there is none. OpenDevice takes its reference into s.pads after this call, since growing
// may move the entries.
int FreeSlot(HostState& s) {
  for (size_t i = 0; i < s.pads.size(); ++i) {
    if (s.pads[i].connected) continue;
    bool used = false;
    for (const Device& d : g_devices) used = used || d.slot == static_cast<int>(i);
    if (!used) return static_cast<int>(i);
  }
  s.pads.emplace_back();
  return static_cast<int>(s.pads.size() - 1);
}

// Takes SDL's current device index, but recognises an open pad by its instance id. That matters
// because SDL announces a controller twice, as a joystick and as a controller, and because
// OpenWindow may already have opened a pad whose events are still queued.
void OpenDevice(HostState& s, int deviceIndex) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Device& d : g_devices)
    if (d.id == id) return;
  Device dev;
  // SDL knows the button layout of a game controller; other devices open as plain joysticks with
  // their raw button and axis numbers.
  if (SDL_IsGameController(deviceIndex)) {
    dev.controller = SDL_GameControllerOpen(deviceIndex);
    if (!dev.controller) return;
    dev.joystick = SDL_GameControllerGetJoystick(dev.controller);
  } else {
    dev.joystick = SDL_JoystickOpen(deviceIndex);
    if (!dev.joystick) return;
  }
  dev.id = SDL_JoystickInstanceID(dev.joystick);
  dev.slot = FreeSlot(s);
  PadRecord& p = s.pads[dev.slot];
  // The dead zone belongs to the slot, so it is carried over the reset that wipes the state of the
  // pad that had the slot before.
  double deadZone = p.deadZone;
  p = PadRecord{};
  p.deadZone = deadZone;
  p.connected = true;
  p.xinput = dev.controller != nullptr;
  p.type = dev.controller ? TypeFromSdl(dev.controller) : 0;
  const char* name = dev.controller ? SDL_GameControllerName(dev.controller)
                                    : SDL_JoystickName(dev.joystick);
  // SDL may return no name, and a string cannot be built from a null pointer.
  p.productName = name ? name : "Pad";
  p.instanceName = p.productName;
  p.deviceId = dev.id;
  g_devices.push_back(dev);
}

// Both removal events lead here, and the second finds no such id and does nothing. The pad's entry
// stays in the list, marked unconnected, so the indices of the other pads do not shift and
// FreeSlot can hand it out again.
void CloseDevice(HostState& s, SDL_JoystickID id) {
  for (size_t i = 0; i < g_devices.size(); ++i) {
    if (g_devices[i].id != id) continue;
    Device d = g_devices[i];
    if (d.slot < static_cast<int>(s.pads.size())) {
      s.pads[d.slot].connected = false;
      s.pads[d.slot].deviceId = -1;
    }
    // Closing a controller also closes the joystick under it, so one of the two calls is made and
    // not both.
    if (d.controller)
      SDL_GameControllerClose(d.controller);
    else
      SDL_JoystickClose(d.joystick);
    g_devices.erase(g_devices.begin() + static_cast<long>(i));
    return;
  }
}

// The controller's buttons and the XInput buttons they are.
struct ControllerButton {
  SDL_GameControllerButton b;
  int x;
};
// NotePadButtonPressed and RefreshPad both walk this table, so a button listed here shows up in
// the pressed and in the held record. The direction pad is absent because it is reported as a hat.
constexpr ControllerButton kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kXInputA},
    {SDL_CONTROLLER_BUTTON_B, kXInputB},
    {SDL_CONTROLLER_BUTTON_X, kXInputX},
    {SDL_CONTROLLER_BUTTON_Y, kXInputY},
    {SDL_CONTROLLER_BUTTON_BACK, kXInputBack},
    {SDL_CONTROLLER_BUTTON_GUIDE, kXInputGuide},
    {SDL_CONTROLLER_BUTTON_START, kXInputStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kXInputLeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kXInputRightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kXInputLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kXInputRightShoulder},
};

// The direction pad's buttons as hat bits.
Uint8 DpadBit(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return SDL_HAT_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return SDL_HAT_RIGHT;
    // Zero changes nothing when it is or-ed into dpadPressed, so the caller need not sort out
    // other buttons first.
    default: return 0;
  }
}

// The pointer leads into g_devices and holds until a pad is opened or closed.
const Device* DeviceOf(SDL_JoystickID id) {
  for (const Device& d : g_devices)
    if (d.id == id) return &d;
  return nullptr;
}

// Keeps a pad button's press for the game's next read: the pad's state is
// read after the pump, when a press let go within it shows nothing.
void NotePadButtonPressed(HostState& s, SDL_JoystickID id, Uint8 button, bool controllerEvent) {
  const Device* d = DeviceOf(id);
  // A controller's press also arrives as a joystick event with a different button number. Only the
  // kind of event that matches how the pad was opened is accepted, or the press would be noted
  // under the wrong number.
  if (!d || d->slot >= static_cast<int>(s.pads.size()) || (d->controller != nullptr) != controllerEvent) return;
  PadRecord& p = s.pads[d->slot];
  if (!controllerEvent) {
    // Joysticks can have more buttons than the array holds; the numbers beyond it are dropped.
    if (button < std::size(p.buttonsPressed)) p.buttonsPressed[button] = true;
    return;
  }
  p.dpadPressed |= DpadBit(button);
  for (const ControllerButton& m : kControllerButtons)
    if (m.b == button) p.xbuttonsPressed[m.x] = true;
}

// Overwrites the held state with what SDL reports now. The pressed records are not cleared here,
// so a short press is still there after this reading.
void RefreshPad(HostState& s, const Device& d) {
  if (d.slot >= static_cast<int>(s.pads.size())) return;
  PadRecord& p = s.pads[d.slot];
  if (d.controller) {
    SDL_GameController* gc = d.controller;
    p.axes[0] = ClampAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX));
    p.axes[1] = ClampAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
    p.axes[3] = ClampAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX));
    p.axes[4] = ClampAxis(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
    int lt = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    int rt = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // Triggers run from 0 to 32767 and are brought to 0..255: half way, 16384, gives 127. Negative
    // readings count as 0 so that they cannot wrap in the unsigned byte.
    p.leftTrigger = static_cast<uint8_t>(std::max(0, lt) * 255 / 32767);
    p.rightTrigger = static_cast<uint8_t>(std::max(0, rt) * 255 / 32767);
    // Both triggers share one axis: the left alone gives 1000, the right alone -1000, and equal
    // pulls cancel to 0.
    p.axes[2] = (p.leftTrigger - p.rightTrigger) * 1000 / 255;
    p.axes[5] = 0;
    for (const ControllerButton& m : kControllerButtons)
      p.xbuttons[m.x] = SDL_GameControllerGetButton(gc, m.b) != 0;
    Uint8 hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    // A direction pressed and let go since the game last read counts once,
    // unless it is the opposite of one held (no hat points both ways).
    const int withPressed = HatFromSdl(static_cast<Uint8>(hat | p.dpadPressed));
    // Up held with a short press of right gives 4500. Up held with a short press of down matches
    // no direction, so the held 0 stands.
    p.hats[0] = withPressed >= 0 ? withPressed : HatFromSdl(hat);
    return;
  }
  SDL_Joystick* js = d.joystick;
  int axes = std::min(6, SDL_JoystickNumAxes(js));
  // Axes, hats and buttons the joystick lacks are filled with their rest values of 0, -1 and
  // false.
  for (int i = 0; i < 6; ++i) p.axes[i] = i < axes ? ClampAxis(SDL_JoystickGetAxis(js, i)) : 0;
  int hats = std::min(4, SDL_JoystickNumHats(js));
  for (int i = 0; i < 4; ++i) p.hats[i] = i < hats ? HatFromSdl(SDL_JoystickGetHat(js, i)) : -1;
  int buttons = std::min(32, SDL_JoystickNumButtons(js));
  for (int i = 0; i < 32; ++i) p.buttons[i] = i < buttons && SDL_JoystickGetButton(js, i) != 0;
}

// Window points to renderer output pixels.
void PointsToPixels(int px, int py, int* x, int* y) {
  // On a high-density display the output has more pixels than the window has points: with 800
  // points and 1600 pixels, 100 becomes 200. Without a renderer the two sizes are taken as equal
  // and positions pass unchanged.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(g_window, &ww, &wh);
  if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  else ow = ww, oh = wh;
  *x = ww > 0 ? static_cast<int>(static_cast<int64_t>(px) * ow / ww) : px;
  *y = wh > 0 ? static_cast<int>(static_cast<int64_t>(py) * oh / wh) : py;
}

// The way back, needed by WarpMouse because SDL places the pointer in points while ScreenToWindow
// answers in output pixels.
void PixelsToPoints(int x, int y, int* px, int* py) {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(g_window, &ww, &wh);
  if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  else ow = ww, oh = wh;
  *px = ow > 0 ? static_cast<int>(static_cast<int64_t>(x) * ww / ow) : x;
  *py = oh > 0 ? static_cast<int>(static_cast<int64_t>(y) * wh / oh) : y;
}

// Does nothing until a mouse event has set g_haveMouse, so mouseX and mouseY keep the values they
// have.
void UpdateMouse(HostState& s) {
  if (!g_window || !g_haveMouse) return;
  int x = 0, y = 0;
  PointsToPixels(g_mouseWinX, g_mouseWinY, &x, &y);
  WindowToScreen(CurrentPresentRect(s), s.screenWidth, s.screenHeight, x, y, &s.mouseX, &s.mouseY);
}

// SDL gives finger positions as fractions of the window, so they are multiplied by the output size
// and skip the step from points to pixels. A finger not yet in the list is appended, for a motion
// event too.
void SetTouch(HostState& s, const SDL_TouchFingerEvent& f) {
  int ow = 1, oh = 1;
  if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  int wx = static_cast<int>(f.x * ow), wy = static_cast<int>(f.y * oh);
  int sx = 0, sy = 0;
  WindowToScreen(CurrentPresentRect(s), s.screenWidth, s.screenHeight, wx, wy, &sx, &sy);
  // SDL's finger id is 64 bits wide; its low 31 bits make an int that is not negative. RemoveTouch
  // has to cut it the same way to find the entry.
  int id = static_cast<int>(f.fingerId & 0x7FFFFFFF);
  for (TouchPoint& t : s.touches)
    if (t.id == id) { t.x = sx; t.y = sy; return; }
  s.touches.push_back(TouchPoint{id, sx, sy});
}

void RemoveTouch(HostState& s, const SDL_TouchFingerEvent& f) {
  int id = static_cast<int>(f.fingerId & 0x7FFFFFFF);
  for (size_t i = 0; i < s.touches.size(); ++i)
    if (s.touches[i].id == id) { s.touches.erase(s.touches.begin() + static_cast<long>(i)); return; }
}

void HandleWindowEvent(HostState& s, const SDL_WindowEvent& w) {
  // Events can still be queued for a window that has since been closed; they must not change the
  // state of the present one.
  if (!g_window || w.windowID != SDL_GetWindowID(g_window)) return;
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE: RequestClose(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: s.active = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      s.active = false;
      // A release made while another window has the focus may not arrive here, and the key would
      // seem held from then on.
      ReleaseKeysAndButtons(s);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // SendCommand sets this flag when it reports a change itself, so the window event that
      // follows finds nothing new and the hook is not told twice.
      if (!s.maximized) {
        s.maximized = true;
        NotifyHook(kMessageSysCommand, kSysCommandMaximize);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (s.maximized) {
        s.maximized = false;
        NotifyHook(kMessageSysCommand, kSysCommandRestore);
      }
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A size the user made (not one the program asked for) changes the
      // window scale.
      if (s.windowed && s.screenWidth > 0 && s.screenHeight > 0 &&
          (w.data1 != WindowW(s) || w.data2 != WindowH(s))) {
        // A window dragged to 1000 over a screen 640 wide gives a scale of 1.5625. WindowW turns
        // that back into 1000, so the same size arriving again changes nothing.
        s.scaleX = static_cast<double>(w.data1) / s.screenWidth;
        s.scaleY = static_cast<double>(w.data2) / s.screenHeight;
      }
      break;
    case SDL_WINDOWEVENT_LEAVE: break;
    default: break;
  }
}

// The surface borrows the pixels in storage and does not copy them, so the vector has to outlive
// it and stay unchanged meanwhile.
SDL_Surface* MakeIcon(const HostState& s, std::vector<uint32_t>* storage) {
  int w = s.iconWidth, h = s.iconHeight;
  if (s.iconPixels.empty()) {
    // The built-in icon: a blue disc with a light ring.
    w = h = 32;
    storage->assign(32 * 32, 0);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Doubled coordinates put the centre between pixels 15 and 16, which give -1 and 1. The
        // limits are therefore in half pixels: the disc's radius of 30 is 15 pixels, and the ring
        // starts beyond 12.
        int dx = 2 * x - 31, dy = 2 * y - 31;
        int d2 = dx * dx + dy * dy;
        if (d2 > 30 * 30) continue;
        uint32_t c = d2 > 24 * 24 ? 0xFFE0E8FFu : 0xFF2050C0u + static_cast<uint32_t>(y * 3);
        (*storage)[y * 32 + x] = c;
      }
    }
  } else {
    *storage = s.iconPixels;
  }
  return SDL_CreateRGBSurfaceWithFormatFrom(storage->data(), w, h, 32, w * 4,
                                            SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

// Starts SDL's video, then the pads. False comes with a reason in *failure; missing pads do not
// fail the start and are reported through *padsUnavailable alone.
bool InitVideo(Notice* failure, bool* padsUnavailable) {
  *padsUnavailable = false;
  // Without a display server there is nothing to open (SDL would fall back
  // to an invisible off-screen driver), unless a driver is asked for.
  auto set = [](const char* name) {
    // A variable set to an empty string counts as not set.
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    *failure = Notice::NoDisplayNamed;
    return false;
  }
  // Only the display servers named are tried: SDL probes Wayland even when
  // no WAYLAND_DISPLAY is set, and its library then prints an English
  // "error: XDG_RUNTIME_DIR is invalid ..." line of its own before the
  // runner's (a stale DISPLAY of an SSH session, run-demo's fallback). An
  // empty SDL_VIDEODRIVER would win over a hint of normal priority; a
  // driver asked for is SDL's to take, at a later start too.
  if (set("SDL_VIDEODRIVER"))
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  else
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            !set("WAYLAND_DISPLAY") ? "x11" : !set("DISPLAY") ? "wayland" : "x11,wayland",
                            SDL_HINT_OVERRIDE);
  // By default SDL holds back pad input while the program has no focus; this lets it through.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SIGTERM and SIGINT are the platform's own (end_signals.h): SDL's
  // handlers would only queue a quit event that a long frame never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Every refusal is one of the "no display" notices, the line the README
  // tells a player how to answer; a stale DISPLAY (an SSH session's, a
  // closed desktop's) lands here or on the invisible fallback below. SDL's
  // own reason is English whatever the game's language: it is not said.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *failure = Notice::DisplayNotReached;
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL's invisible drivers start without an error, so success of SDL_Init alone does not prove
  // that there is a display. Naming a driver in SDL_VIDEODRIVER lifts this test.
  bool invisible = driver != nullptr && !set("SDL_VIDEODRIVER") &&
                   (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (invisible || SDL_GetNumVideoDisplays() < 1) {
    *failure = invisible ? Notice::OnlyInvisibleDisplay : Notice::DisplayWithoutScreen;
    // Video has started by now, so it is shut down again before the failure is returned.
    SDL_Quit();
    return false;
  }
  *padsUnavailable = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0;
  return true;
}

// The window, renderer and pads are released first, while the SDL subsystems they belong to still
// run.
void QuitVideo() {
  SetWindowCapture(false);
  CloseWindow();
  SDL_Quit();
}

// An open window counts as success and is left as it is. A new one is made hidden and shown after
// its icon and cursor are set. Every failure leaves g_window null, so a later call can try again.
bool OpenWindow(HostState& s) {
  if (g_window) return true;
  int count = CountDisplays();
  int display = s.selectedDisplay;
  // A selected display that does not exist, such as one since unplugged, gives way to the one
  // under the pointer.
  if (display < 0 || display >= count) display = DisplayUnderPointer();
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (s.frameStyle == 2) flags |= SDL_WINDOW_BORDERLESS;
  if (!s.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Full screen without a window manager keeps the size the window was made
  // with (nobody resizes it), while the renderer reports the screen's: a
  // full-screen window is made the size of its display from the start.
  SDL_Rect bounds{0, 0, 0, 0};
  const bool cover = !s.windowed && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
  g_window = cover ? SDL_CreateWindow(s.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h, flags)
                   : SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                      SDL_WINDOWPOS_CENTERED_DISPLAY(display), WindowW(s), WindowH(s), flags);
  if (!g_window) {
    SayNotice(Notice::WindowNotMade);
    return false;
  }
  if (s.hardwareRendering) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
  // Reached when hardware drawing is switched off and also when the accelerated renderer could not
  // be made.
  if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_renderer) {
    SayNotice(Notice::WindowNotDrawn);
    // A window without a renderer is not kept, or HasWindow would report one that Present cannot
    // draw to.
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    return false;
  }
  SDL_RendererInfo info;
  // Asks the renderer what it is, since the software one may have stepped in for the one
  // requested.
  g_accelerated = SDL_GetRendererInfo(g_renderer, &info) == 0 &&
                  (info.flags & SDL_RENDERER_ACCELERATED) != 0;
  ApplyIcon(s);
  ApplyCursor(s);
  SDL_ShowWindow(g_window);
  SDL_RaiseWindow(g_window);
  // Assumed at once, without waiting for the focus event that a later Pump would read.
  s.active = true;
  s.maximized = false;
  // Open the pads that are plugged in already.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenDevice(s, i);
  ApplyConfinement(s);
  return true;
}

// Textures go before the renderer and the renderer before the window, as each belongs to the next.
// The null tests let QuitVideo call this with no window open.
void CloseWindow() {
  for (const Device& d : g_devices) {
    if (d.controller)
      SDL_GameControllerClose(d.controller);
    else
      SDL_JoystickClose(d.joystick);
  }
  g_devices.clear();
  ForgetHeldBackKeys();
  DestroyTextures();
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  if (g_window) SDL_DestroyWindow(g_window);
  g_renderer = nullptr;
  g_window = nullptr;
  g_haveMouse = false;
}

bool HasWindow() { return g_window != nullptr; }
WindowHandle Window() { return g_window; }

// Empties the event queue, then converts the mouse position and reads the pads once, so the state
// is that of the moment after the last event. Pad presses cannot wait for that reading and are
// noted as their events pass.
void Pump(HostState& s) {
  // The window's text input (and so the input method) is on only while a
  // text entry takes typing.
  const bool wantText = TextEntryWantsText();
  // SDL is asked just when its state differs from the one wanted, so input is not started afresh
  // on every pump in the middle of a composition.
  if (wantText != (SDL_IsTextInputActive() == SDL_TRUE)) {
    if (wantText) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  BeginInputEvents(s);
  LookAtHeldBackKeys(g_window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // An event claimed here skips the switch and so changes no key, text or mouse state below.
    if (HeldBack(e)) continue;
    switch (e.type) {
      case SDL_QUIT: RequestClose(); break;
      case SDL_WINDOWEVENT: HandleWindowEvent(s, e.window); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int code = ScanCodeFromSdlKey(e.key.keysym.scancode, e.key.keysym.sym);
        if (code > 0) SetKeyHeld(s, code, down);
        // SDL repeats the key-down event while a key is held, so a held key reaches the text entry
        // repeatedly.
        if (down && code > 0) PressTextEntryKey(code);
        if (!down) {
          // The key code can change between press and release, for instance when the layout is
          // switched, and the key then answers to another scan code. Releasing its plain code as
          // well keeps a key pressed under that code from staying down.
          int plain = ScanCodeFromSdlScancode(e.key.keysym.scancode);
          if (plain > 0) SetKeyHeld(s, plain, false);
        }
        break;
      }
      // Typed text and the input method's composition go to the focused
      // text entry.
      case SDL_TEXTINPUT: TypeIntoTextEntry(e.text.text); break;
      case SDL_TEXTEDITING: ComposeInTextEntry(e.edit.text); break;
      case SDL_MOUSEMOTION:
        // Motion is just recorded; UpdateMouse converts the newest place after the loop, however
        // many motion events came.
        g_haveMouse = true;
        g_mouseWinX = e.motion.x;
        g_mouseWinY = e.motion.y;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                  : e.button.button == SDL_BUTTON_RIGHT ? 2
                  : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                         : 0;
        // The pointer's place first: a press is kept with the place it was
        // made at.
        g_haveMouse = true;
        g_mouseWinX = e.button.x;
        g_mouseWinY = e.button.y;
        UpdateMouse(s);
        // With left and right held the mask is 1 | 2 = 3, and letting go of left leaves 3 & ~1 =
        // 2. Other buttons have bit 0 and leave it unchanged.
        SetMouseButtonsHeld(s, e.type == SDL_MOUSEBUTTONDOWN ? s.mouseButtons | bit : s.mouseButtons & ~bit);
        break;
      }
      case SDL_MOUSEWHEEL:
        // Under natural scrolling SDL marks the direction as flipped, and negating restores the
        // usual sign. Steps are added up over the events.
        s.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION: SetTouch(s, e.tfinger); break;
      case SDL_FINGERUP: RemoveTouch(s, e.tfinger); break;
      case SDL_JOYDEVICEADDED:
      // In an added event "which" is a device index, in a removed event an instance id; hence the
      // different arguments of OpenDevice and CloseDevice.
      case SDL_CONTROLLERDEVICEADDED: OpenDevice(s, e.jdevice.which); break;
      case SDL_JOYDEVICEREMOVED: CloseDevice(s, e.jdevice.which); break;
      case SDL_JOYBUTTONDOWN: NotePadButtonPressed(s, e.jbutton.which, e.jbutton.button, false); break;
      case SDL_CONTROLLERBUTTONDOWN: NotePadButtonPressed(s, e.cbutton.which, e.cbutton.button, true); break;
      case SDL_CONTROLLERDEVICEREMOVED: CloseDevice(s, e.cdevice.which); break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures are lost with the device. The next Present makes new ones, and until then
        // RepaintLastFrame returns false.
        DestroyTextures();
        if (s.restoreHandler) s.restoreHandler();
        break;
      default: break;
    }
  }
  EndHoldingBackWhenNoneLeft();
  UpdateMouse(s);
  for (const Device& d : g_devices) RefreshPad(s, d);
}

// With a null event SDL waits without taking anything off the queue, so Pump still finds what
// ended the wait.
void WaitEvent(int milliseconds) { SDL_WaitEventTimeout(nullptr, milliseconds); }

// Peeks for a close request and leaves the queue as it was, so Pump handles that request later.
bool CloseWaiting() {
  SDL_PumpEvents();
  SDL_Event e;
  if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
  // Bounds the look ahead to the first 64 window events in the queue.
  constexpr int kLookedAt = 64;
  SDL_Event window[kLookedAt];
  const int n = SDL_PeepEvents(window, kLookedAt, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
  for (int i = 0; i < n; ++i)
    if (window[i].window.event == SDL_WINDOWEVENT_CLOSE && g_window &&
        window[i].window.windowID == SDL_GetWindowID(g_window))
      return true;
  return false;
}

// Works in output pixels, or in window points while there is no renderer. With no window the size
// is 0 and the rectangle empty, for which WindowToScreen passes positions through unscaled.
PixelRect CurrentPresentRect(const HostState& s) {
  int ow = 0, oh = 0;
  if (g_renderer) SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  else if (g_window) SDL_GetWindowSize(g_window, &ow, &oh);
  return ComputePresentRect(ow, oh, s.screenWidth, s.screenHeight);
}

namespace {
// Draws the screen texture (the last frame given) into the window, scaled as
// the settings ask, and shows it; with capture, keeps a copy of the window.
void ShowScreen(HostState& s, bool capture);
}  // namespace

// Uploads the frame's rows as they lie in memory, so back has to hold 32-bit ARGB pixels. False
// means that nothing was shown.
bool Present(HostState& s, pixman_image_t* back) {
  if (!g_renderer) return false;
  const int w = pixman_image_get_width(back), h = pixman_image_get_height(back);
  if (!g_screen || g_screenW != w || g_screenH != h) {
    if (g_screen) SDL_DestroyTexture(g_screen);
    g_screen = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!g_screen) return false;
    // SDL blends a texture with an alpha channel by default, and pixels of low alpha would then
    // fade into the black behind them.
    SDL_SetTextureBlendMode(g_screen, SDL_BLENDMODE_NONE);
    g_screenW = w;
    g_screenH = h;
  }
  SDL_UpdateTexture(g_screen, nullptr, pixman_image_get_data(back), pixman_image_get_stride(back));
  ShowScreen(s, g_captureWindow);
  return true;
}

// Shows the frame without capturing, so the stored copy stays the one taken by Present.
bool RepaintLastFrame(HostState& s) {
  if (!g_renderer || !g_screen) return false;
  ShowScreen(s, false);
  return true;
}

namespace {

// Both callers have checked that the renderer and the screen texture exist. The order is enlarge,
// clear, copy, read back, show.
void ShowScreen(HostState& s, bool capture) {
  const int w = g_screenW, h = g_screenH;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(g_renderer, &ow, &oh);
  // The renderer can miss a size change that came without a window event
  // (full screen without a window manager); a fresh viewport covers it.
  SDL_RenderSetViewport(g_renderer, nullptr);
  PixelRect rect = ComputePresentRect(ow, oh, w, h);
  SDL_Rect dst{rect.x, rect.y, rect.w, rect.h};
  SDL_Texture* source = g_screen;
  SDL_ScaleMode mode = SDL_ScaleModeNearest;
  if (s.scalingFilter == 0) {
    // A 640x480 screen in a 1600x1200 rectangle has k = 2: it is enlarged sharply to 1280x960,
    // then smoothed to full size. In a 1280x960 rectangle it fits exactly and stays unsmoothed.
    int k = IntegerPrescale(rect, w, h);
    if (k * w != rect.w || k * h != rect.h) {
      mode = SDL_ScaleModeLinear;
      // With k = 1 the enlargement would equal the screen itself, so the screen is smoothed
      // directly, as it is when the renderer cannot draw into textures.
      if (k > 1 && SDL_RenderTargetSupported(g_renderer)) {
        if (!g_prescale || g_prescaleW != k * w || g_prescaleH != k * h) {
          if (g_prescale) SDL_DestroyTexture(g_prescale);
          g_prescale = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, k * w, k * h);
          g_prescaleW = k * w;
          g_prescaleH = k * h;
          if (g_prescale) SDL_SetTextureBlendMode(g_prescale, SDL_BLENDMODE_NONE);
        }
        // If the enlargement cannot be made or selected, source remains the screen texture and the
        // picture is still shown, smoothed in one step.
        if (g_prescale && SDL_SetRenderTarget(g_renderer, g_prescale) == 0) {
          SDL_SetTextureScaleMode(g_screen, SDL_ScaleModeNearest);
          SDL_RenderCopy(g_renderer, g_screen, nullptr, nullptr);
          // Drawing has to return to the window here, or the clear and the copy below would land
          // in g_prescale.
          SDL_SetRenderTarget(g_renderer, nullptr);
          source = g_prescale;
        }
      }
    }
  }
  // The scale mode stays with the texture from one frame to the next, so it is set each time to
  // undo an earlier choice.
  SDL_SetTextureScaleMode(source, mode);
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  // Paints the bars, which the copy into dst does not reach.
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, source, nullptr, &dst);
  if (capture && ow > 0 && oh > 0) {
    g_windowCapture.width = ow;
    g_windowCapture.height = oh;
    g_windowCapture.index = s.presentedFrames;
    g_windowCapture.pixels.assign(static_cast<size_t>(ow) * oh, 0);
    // Read before SDL_RenderPresent, after which the contents of the back buffer are no longer
    // defined.
    if (SDL_RenderReadPixels(g_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                             g_windowCapture.pixels.data(), ow * 4) != 0)
      g_windowCapture.pixels.clear();
  }
  SDL_RenderPresent(g_renderer);
}

}  // namespace

// Switching off also drops the stored copy, so GetWindowCapture then returns false until capture
// is on and a frame is presented.
void SetWindowCapture(bool enabled) {
  g_captureWindow = enabled;
  if (!enabled) g_windowCapture = CapturedFrame{};
}

// Hands out the same copy until another is taken or capture is switched off; *frame is untouched
// when there is none.
bool GetWindowCapture(CapturedFrame* frame) {
  if (g_windowCapture.pixels.empty()) return false;
  *frame = g_windowCapture;
  return true;
}

namespace {

// The window's place before it covered its display without a window
// manager, where it goes back when restored.
SDL_Rect g_uncovered{0, 0, 0, 0};

// Maximising asks the window manager (SDL_MaximizeWindow): without one the
// request went nowhere, and F11 and F4's last step did nothing. The window
// is then placed over its display's usable area itself, and put back.
void CoverDisplayWithoutManager(const HostState& s, bool cover) {
  if (!cover) {
    // A width or height of 0 means that no earlier place was recorded, and the window stays where
    // it is.
    if (s.maximized && g_uncovered.w > 0 && g_uncovered.h > 0) {
      SDL_SetWindowSize(g_window, g_uncovered.w, g_uncovered.h);
      SDL_SetWindowPosition(g_window, g_uncovered.x, g_uncovered.y);
    }
    return;
  }
  SDL_Rect bounds{0, 0, 0, 0};
  const int display = SDL_GetWindowDisplayIndex(g_window);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
  // Recorded just on the way into the maximised state: a repeated request would otherwise store
  // the covering rectangle as the place to go back to.
  if (!s.maximized) {
    SDL_GetWindowPosition(g_window, &g_uncovered.x, &g_uncovered.y);
    SDL_GetWindowSize(g_window, &g_uncovered.w, &g_uncovered.h);
  }
  SDL_SetWindowPosition(g_window, bounds.x, bounds.y);
  SDL_SetWindowSize(g_window, bounds.w, bounds.h);
}

}  // namespace

void ApplyWindowedMode(HostState& s) {
  if (!g_window) return;
  if (!s.windowed) {
    // Without a window manager nobody resizes the window for full screen:
    // it is placed over its display first (a window manager does the same).
    SDL_Rect bounds{0, 0, 0, 0};
    const int display = SDL_GetWindowDisplayIndex(g_window);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      SDL_SetWindowPosition(g_window, bounds.x, bounds.y);
      SDL_SetWindowSize(g_window, bounds.w, bounds.h);
    }
  }
  SDL_SetWindowFullscreen(g_window, s.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The full-screen branch above may have stretched the window to its display, so the scaled size
  // is set again.
  if (s.windowed) ApplyScale(s);
}

// The size event this causes matches WindowW and WindowH, so HandleWindowEvent does not take it
// for a size the user made.
void ApplyScale(HostState& s) {
  if (!g_window || !s.windowed) return;
  SDL_SetWindowSize(g_window, WindowW(s), WindowH(s));
}

void ApplyTitle(HostState& s) {
  if (g_window) SDL_SetWindowTitle(g_window, s.title.c_str());
}

// SDL keeps a converted copy of the icon, so the surface can go at once. It is freed before
// storage, whose pixels it uses.
void ApplyIcon(HostState& s) {
  if (!g_window) return;
  std::vector<uint32_t> storage;
  SDL_Surface* icon = MakeIcon(s, &storage);
  if (!icon) return;
  SDL_SetWindowIcon(g_window, icon);
  SDL_FreeSurface(icon);
}

void ApplyResizable(HostState& s) {
  if (g_window) SDL_SetWindowResizable(g_window, s.resizable ? SDL_TRUE : SDL_FALSE);
}

void ApplyFrameStyle(HostState& s) {
  if (g_window) SDL_SetWindowBordered(g_window, s.frameStyle == 2 ? SDL_FALSE : SDL_TRUE);
}

// SDL's cursor visibility belongs to no single window, so no window is needed here.
void ApplyCursor(HostState& s) { SDL_ShowCursor(s.cursorVisible ? SDL_ENABLE : SDL_DISABLE); }

void ApplyConfinement(HostState& s) {
  if (!g_window) return;
#if SDL_VERSION_ATLEAST(2, 0, 18)
  if (!s.confined) {
    SDL_SetWindowMouseRect(g_window, nullptr);
    return;
  }
  int cx = 0, cy = 0;
  SDL_GetWindowPosition(g_window, &cx, &cy);
  // The confining rectangle is in desktop coordinates while SDL wants it relative to the window:
  // with the window at x = 100, a left edge of 150 becomes 50. The offset is the one at the time
  // of this call.
  SDL_Rect r{s.confineRect.left - cx, s.confineRect.top - cy,
             s.confineRect.right - s.confineRect.left, s.confineRect.bottom - s.confineRect.top};
  SDL_SetWindowMouseRect(g_window, &r);
#else
  (void)s;
#endif
}

void SendCommand(HostState& s, uintptr_t command) {
  if (!g_window) return;
  // Every other command is handled as a restore.
  bool maximize = command == kSysCommandMaximize;
  if (!WindowManagerRuns(g_window))
    CoverDisplayWithoutManager(s, maximize);
  else if (maximize)
    SDL_MaximizeWindow(g_window);
  else
    SDL_RestoreWindow(g_window);
  // Report at once (a desktop without a window manager sends no event).
  if (s.maximized != maximize) {
    // Changed after CoverDisplayWithoutManager has run, since that function reads the old value to
    // decide whether to record or restore the window's place.
    s.maximized = maximize;
    NotifyHook(kMessageSysCommand, command);
  }
}

// Takes the outer corner of the frame, while SDL places the area inside it: with a border of 4 and
// a title bar of 30, (100, 100) puts the inside at (104, 130). QueryWindowOrigin subtracts the
// same amounts.
void PlaceWindow(int x, int y) {
  if (!g_window) return;
  int top = 0, left = 0;
  SDL_GetWindowBordersSize(g_window, &top, &left, nullptr, nullptr);
  SDL_SetWindowPosition(g_window, x + left, y + top);
}

void QueryWindowOrigin(int* x, int* y) {
  // Without a window the outputs keep what the caller put in them.
  if (!g_window) return;
  int top = 0, left = 0;
  SDL_GetWindowBordersSize(g_window, &top, &left, nullptr, nullptr);
  SDL_GetWindowPosition(g_window, x, y);
  *x -= left;
  *y -= top;
}

void QueryClientOrigin(int* x, int* y) {
  if (g_window) SDL_GetWindowPosition(g_window, x, y);
}

void WarpMouse(HostState& s, int screenX, int screenY) {
  if (!g_window) return;
  int wx = 0, wy = 0, px = 0, py = 0;
  // Goes from screen pixels to output pixels to window points, the reverse of the path in
  // UpdateMouse.
  ScreenToWindow(CurrentPresentRect(s), s.screenWidth, s.screenHeight, screenX, screenY, &wx, &wy);
  PixelsToPoints(wx, wy, &px, &py);
  SDL_WarpMouseInWindow(g_window, px, py);
  g_haveMouse = false;  // keep the position the program set until the mouse moves
}

int IsAccelerated() { return g_accelerated ? 1 : 0; }

// Answers at least 1, even when SDL reports an error.
int CountDisplays() {
  int n = SDL_GetNumVideoDisplays();
  return n > 0 ? n : 1;
}

// The right and bottom edges lie just outside the display: 1920x1080 at the origin gives 0, 0,
// 1920, 1080. *rect is left alone on failure.
bool DisplayBounds(int index, DisplayRect* rect, bool usable) {
  SDL_Rect r;
  int rc = usable ? SDL_GetDisplayUsableBounds(index, &r) : SDL_GetDisplayBounds(index, &r);
  if (rc != 0) return false;
  *rect = DisplayRect{r.x, r.y, r.x + r.w, r.y + r.h};
  return true;
}

bool WindowFrameSize(int* width, int* height) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!g_window || SDL_GetWindowBordersSize(g_window, &top, &left, &bottom, &right) != 0) return false;
  // Borders that add up to nothing, as on a borderless window, give false as well.
  if (top + left + bottom + right <= 0) return false;
  *width = left + right;
  *height = top + bottom;
  return true;
}

// An open window decides by the display it is on; the pointer is asked when there is none. Display
// 0 is the answer when no display contains the pointer.
int DisplayUnderPointer() {
  if (g_window) {
    int i = SDL_GetWindowDisplayIndex(g_window);
    if (i >= 0) return i;
  }
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  SDL_Point p{x, y};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && SDL_PointInRect(&p, &r)) return i;
  }
  return 0;
}

int DesktopColorDepth() {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
  // Counts the bytes a pixel takes up and not its colour bits, so 24-bit colour stored in four
  // bytes gives 32. An unknown format gives 32 too.
  int bytes = SDL_BYTESPERPIXEL(mode.format);
  return bytes > 0 ? bytes * 8 : 32;
}

bool SetClipboardUtf8(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

std::string GetClipboardUtf8() {
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  // SDL allocated the text, so SDL has to free it, after it has been copied into the string.
  SDL_free(t);
  return out;
}

int ShowMessageBoxUtf8(const std::string& text, const std::string& caption,
                       const char* const* buttons, int count, MessageBoxFailure* failure,
                       bool* endSignalAnswered) {
  *endSignalAnswered = false;
  std::vector<SDL_MessageBoxButtonData> data;
  for (int i = 0; i < count; ++i) {
    SDL_MessageBoxButtonData b{};
    // The id is the button's index, so the value SDL hands back needs no lookup. The first button
    // answers Enter and the last Escape; a single button answers both.
    b.buttonid = i;
    b.text = buttons[i];
    if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == count - 1) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(b);
  }
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = g_window;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = count;
  box.buttons = data.data();
  int pressed = -1;
  // Made before the box opens, because SDL_ShowMessageBox blocks and the watch can be asked only
  // once it has returned.
  EndSignalBoxWatch watch;
  const int shown = SDL_ShowMessageBox(&box, &pressed);
  // Closed by SIGTERM or SIGINT: answered as by Escape; the program then
  // ends in order at its next look for a close request.
  if (watch.Ended()) {
    *endSignalAnswered = true;
    return count - 1;
  }
  if (shown != 0) {
    *failure = MessageBoxFailure::DialogNotShown;
    return -1;
  }
  return PressedButton(pressed, count);
}

}  // namespace Platform::Host::Sdl
