#include "platform/host/x_window.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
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

// The key codes of the key events waiting in the connection's queue that
// the server sent before the request numbered `before`: looked at without
// taking any (the predicate takes none).
struct WaitingKeys {
  unsigned long before = 0;
  bool codes[256] = {};
};

Bool NoteWaitingKey(Display*, XEvent* event, XPointer argument) {
  auto* waiting = reinterpret_cast<WaitingKeys*>(argument);
  if ((event->type == KeyPress || event->type == KeyRelease) && event->xkey.serial < waiting->before)
    waiting->codes[event->xkey.keycode & 255] = true;
  return False;
}

// The SDL scancode of a key of the server: a box key by its keysym, a key
// that types a character (Latin-1 keysyms are the character's code, as SDL's
// key codes are) by SDL's own map, which follows the layout; unknown for
// other keys.
SDL_Scancode ScancodeOfKey(Display* display, KeyCode code) {
  const KeySym sym = XkbKeycodeToKeysym(display, code, 0, 0);
  for (const BoxKeySym& k : kBoxKeySyms)
    if (k.sym == sym) return k.scancode;
  if ((sym > 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
    return SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(sym));
  return SDL_SCANCODE_UNKNOWN;
}

// The server's key of an SDL scancode (0 when unknown): the reverse of
// ScancodeOfKey.
KeyCode KeyOfScancode(Display* display, SDL_Scancode scancode) {
  for (const BoxKeySym& k : kBoxKeySyms)
    if (k.scancode == scancode) return XKeysymToKeycode(display, k.sym);
  const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
  if ((key > 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
    return XKeysymToKeycode(display, static_cast<KeySym>(key));
  return 0;
}

bool IsDown(const char keys[32], KeyCode code) {
  return ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1) != 0;
}

}  // namespace

bool WindowManagerRuns(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XWindowOf(window, &display, &xwindow)) return true;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The manager names a window of its own on the root window and on that
  // window itself; a name left by a manager that has ended names a window
  // that is gone, or one that does not name itself.
  const auto named = [display, check](Window on, Window* named) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    *named = 0;
    if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && items == 1)
      *named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return *named != 0;
  };
  Window manager = 0, itself = 0;
  if (!named(DefaultRootWindow(display), &manager)) return false;
  // A question about a window that is gone is answered with an X error,
  // which would end the program: taken as "no manager".
  XSync(display, False);
  int (*const formerHandler)(Display*, XErrorEvent*) = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const bool runs = named(manager, &itself) && itself == manager;
  XSync(display, False);
  XSetErrorHandler(formerHandler);
  return runs;
}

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
    if (code != 0 && IsDown(keys, code))
      held->set(static_cast<size_t>(k.scancode));
  }
}

bool OriginOnServer(SDL_Window* window, int* x, int* y) {
  Display* display = nullptr;
  Window xwindow = 0, child = 0;
  if (!XWindowOf(window, &display, &xwindow)) return false;
  return XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
}

bool BoxKeyReleaseOf(const SDL_SysWMmsg* message, SDL_Scancode* scancode) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = message->msg.x11.event;
  if (e.type != KeyRelease || !e.xkey.display) return false;
  for (const BoxKeySym& k : kBoxKeySyms)
    if (XKeysymToKeycode(e.xkey.display, k.sym) == e.xkey.keycode) {
      *scancode = k.scancode;
      return true;
    }
  return false;
}

bool RepeatsSendNoRelease(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XWindowOf(window, &display, &xwindow)) return false;
  Bool supported = False;
  return XkbGetDetectableAutoRepeat(display, &supported) && supported;
}

void MarkKeysDownOnServer(SDL_Window* window, HeldKeys* held) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XWindowOf(window, &display, &xwindow)) return;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (int code = 8; code < 256; ++code) {
    if (!IsDown(keys, static_cast<KeyCode>(code))) continue;
    const SDL_Scancode scancode = ScancodeOfKey(display, static_cast<KeyCode>(code));
    if (scancode != SDL_SCANCODE_UNKNOWN) held->set(static_cast<size_t>(scancode));
  }
}

bool KeyReleaseOf(const SDL_SysWMmsg* message, SDL_Scancode* scancode) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = message->msg.x11.event;
  if (e.type != KeyRelease || !e.xkey.display) return false;
  *scancode = ScancodeOfKey(e.xkey.display, static_cast<KeyCode>(e.xkey.keycode));
  return *scancode != SDL_SCANCODE_UNKNOWN;
}

void ClearKeysUpOnServer(SDL_Window* window, HeldKeys* held) {
  if (held->none()) return;
  Display* display = nullptr;
  Window xwindow = 0;
  if (!XWindowOf(window, &display, &xwindow)) return;
  // Every event the server sent before its answer has reached the client
  // once the answer is here; their serials are below the request's.
  WaitingKeys waiting;
  waiting.before = NextRequest(display);
  char keys[32] = {};
  XQueryKeymap(display, keys);
  XEvent unused;
  XCheckIfEvent(display, &unused, NoteWaitingKey, reinterpret_cast<XPointer>(&waiting));
  // What SDL has read already came before the question.
  SDL_Event queued[256];
  const int count = SDL_PeepEvents(queued, 256, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP);
  if (count < 0 || count == 256) return;  // more than were looked at: asked again at the next look
  for (size_t index = 0; index < held->size(); ++index) {
    if (!held->test(index)) continue;
    const SDL_Scancode scancode = static_cast<SDL_Scancode>(index);
    const KeyCode code = KeyOfScancode(display, scancode);
    if (code == 0 || IsDown(keys, code) || waiting.codes[code]) continue;
    bool inQueue = false;
    for (int i = 0; i < count; ++i) inQueue = inQueue || queued[i].key.keysym.scancode == scancode;
    if (!inQueue) held->reset(index);
  }
}

}  // namespace Platform::Host::Sdl
