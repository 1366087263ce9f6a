#include "platform/host/x_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace Platform::Host::Sdl {

namespace {

struct BoxKeySym {
  KeySym sym;
  SDL_Scancode scancode;
};
constexpr BoxKeySym kBoxKeySyms[] = {
    {XK_Return, SDL_SCANCODE_RETURN}, {XK_KP_Enter, SDL_SCANCODE_KP_ENTER}, {XK_space, SDL_SCANCODE_SPACE},
    {XK_Escape, SDL_SCANCODE_ESCAPE}, {XK_Tab, SDL_SCANCODE_TAB},           {XK_Left, SDL_SCANCODE_LEFT},
    {XK_Right, SDL_SCANCODE_RIGHT},   {XK_Up, SDL_SCANCODE_UP},             {XK_Down, SDL_SCANCODE_DOWN},
};

// The X display and window of an SDL window; false when it is not on X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

}  // namespace

void MakeDialogOf(SDL_Window* box, SDL_Window* owner) {
  Display* display = nullptr;
  Display* ownerDisplay = nullptr;
  Window boxWindow = 0, ownerWindow = 0;
  if (!XWindowOf(box, &display, &boxWindow) || !XWindowOf(owner, &ownerDisplay, &ownerWindow) ||
      display != ownerDisplay)
    return;
  XSetTransientForHint(display, boxWindow, ownerWindow);
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, boxWindow, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
  const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
  XChangeProperty(display, boxWindow, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&modal), 1);
  XFlush(display);
}

void MarkBoxKeysDownOnServer(SDL_Window* window, HeldKeys* held) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XWindowOf(window, &display, &xwindow)) return;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (const BoxKeySym& k : kBoxKeySyms) {
    const KeyCode code = XKeysymToKeycode(display, k.sym);
    if (code != 0 && ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1))
      held->set(static_cast<size_t>(k.scancode));
  }
}

}  // namespace Platform::Host::Sdl
