/*
 * Holds the host's one state record and the steps that fill it: the choice of back end from the
 * environment, the input script, and the virtual clock. Keys and buttons are kept in two forms,
 * what is down now and what was pressed. NoteInputRead marks the presses as read, and the next
 * BeginInputEvents clears them, so a key pressed and let go between two reads is still seen.
 * Script events fall due by ScriptFrame and change the state through the same setters as injected
 * keys and mouse buttons.
 */
#include "platform/host/host_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/host/sdl_backend.h"
#include "platform/host/text_entry_input.h"
#include "platform/input.h"
#include "platform/timing.h"
#include "platform/tool_window.h"

namespace Platform::Host {

namespace {

HostState g_state;
// The longest RUNNER_FRAME_SECONDS (and RUNNER_BOX_SECONDS) taken (about eleven days): its
// microseconds stay far inside the clock's range.
constexpr int64_t kMaxFrameSeconds = 1'000'000;
// Stands outside HostState, so replacing that record leaves it alone and ResetState has to reset
// it separately. It is atomic so that threads can advance and read it without a lock.
std::atomic<int64_t> g_virtualUs{0};
std::thread::id g_mainThread;

// Unset, empty and exactly "0" mean off; other text, even "false", means on.
bool EnvFlag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && std::string(v) != "0";
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A stated bound in seconds, from 1 to kMaxFrameSeconds; 0 (none) when the
// variable is unset or not such a number, which is said on standard error.
int64_t EnvSeconds(const char* name) {
  const std::string f = EnvText(name);
  if (f.empty()) return 0;
  char* end = nullptr;
  const long long n = std::strtoll(f.c_str(), &end, 10);
  // The whole text must be a number, so "10s" is refused. A value too large for strtoll comes back
  // as the largest long long, which the upper bound refuses.
  if (end && *end == '\0' && n > 0 && n <= kMaxFrameSeconds) return n;
  std::fprintf(stderr, "runner: %s=%s is not a number of seconds from 1 to %lld; ignored\n", name, f.c_str(),
               static_cast<long long>(kMaxFrameSeconds));
  return 0;
}

// Rejected lines are reported and the good ones still play. A file that cannot be opened leaves
// the script as it was.
void LoadScript(HostState& s) {
  if (s.inputFile.empty()) return;
  std::ifstream in(s.inputFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "runner: cannot read the input script %s\n", s.inputFile.c_str());
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  ScriptParseResult parsed = ParseInputScript(text.str());
  for (const std::string& e : parsed.errors)
    std::fprintf(stderr, "runner: %s: %s (line skipped)\n", s.inputFile.c_str(), e.c_str());
  s.script = std::move(parsed.events);
  s.scriptNext = 0;
}

// Pads count from 1, and `pad` must be at least 1. Asking for pad 3 when one record exists grows
// the list to three and returns index 2.
PadRecord& PadSlot(HostState& s, int pad) {
  if (static_cast<int>(s.pads.size()) < pad) s.pads.resize(pad);
  return s.pads[pad - 1];
}

void ApplyEvent(HostState& s, const ScriptEvent& e) {
  switch (e.action) {
    case ScriptAction::KeyDown:
      SetKeyHeld(s, e.a & 255, true);
      PressTextEntryKey(e.a & 255);
      break;
    case ScriptAction::TypeText: TypeIntoTextEntry(e.text); break;
    case ScriptAction::ComposeText: ComposeInTextEntry(e.text); break;
    case ScriptAction::KeyUp: SetKeyHeld(s, e.a & 255, false); break;
    case ScriptAction::MouseMove: s.mouseX = e.a; s.mouseY = e.b; break;
    // Script events name only the buttons that change, while the setter takes the whole held set:
    // with 1 held, pressing 2 passes 3, and releasing 1 then passes 2.
    case ScriptAction::MouseButtonDown: SetMouseButtonsHeld(s, s.mouseButtons | e.a); break;
    case ScriptAction::MouseButtonUp: SetMouseButtonsHeld(s, s.mouseButtons & ~e.a); break;
    case ScriptAction::Wheel: s.wheel += e.a; break;
    case ScriptAction::PadConnect: {
      PadRecord& p = PadSlot(s, e.pad);
      // The dead zone outlives a reconnect; buttons, axes and the rest of the record start afresh.
      double deadZone = p.deadZone;
      p = PadRecord{};
      p.deadZone = deadZone;
      p.connected = true;
      p.xinput = e.a != 0;
      p.type = e.c;
      p.productName = e.text.empty() ? (p.xinput ? "Scripted XInput Pad" : "Scripted Pad") : e.text;
      p.instanceName = p.productName;
      break;
    }
    case ScriptAction::PadDisconnect: PadSlot(s, e.pad).connected = false; break;
    case ScriptAction::PadButtonDown:
    case ScriptAction::PadButtonUp: {
      PadRecord& p = PadSlot(s, e.pad);
      bool down = e.action == ScriptAction::PadButtonDown;
      if (p.xinput) {
        static const int kXButton[10] = {kXInputA, kXInputB, kXInputX, kXInputY,
                                         kXInputLeftShoulder, kXInputRightShoulder,
                                         kXInputBack, kXInputStart, kXInputLeftThumb,
                                         kXInputRightThumb};
        // Script buttons count from 1 in the table's order, so 1 is A and 8 is Start. Numbers
        // outside the range are ignored.
        if (e.a >= 1 && e.a <= 10) {
          p.xbuttons[kXButton[e.a - 1]] = down;
          if (down) p.xbuttonsPressed[kXButton[e.a - 1]] = true;
        }
      } else if (e.a >= 1 && e.a <= 32) {
        p.buttons[e.a - 1] = down;
        if (down) p.buttonsPressed[e.a - 1] = true;
      }
      break;
    }
    case ScriptAction::PadAxis: PadSlot(s, e.pad).axes[e.a] = e.b; break;
    case ScriptAction::PadHat: PadSlot(s, e.pad).hats[0] = e.a; break;
    case ScriptAction::PadTrigger:
      if (e.a == 0)
        PadSlot(s, e.pad).leftTrigger = static_cast<uint8_t>(e.b);
      else
        PadSlot(s, e.pad).rightTrigger = static_cast<uint8_t>(e.b);
      break;
    case ScriptAction::TouchMove: {
      // There is no separate touch-down event: a move with an unknown id starts the touch.
      bool found = false;
      for (TouchPoint& t : s.touches)
        if (t.id == e.a) { t.x = e.b; t.y = e.c; found = true; }
      if (!found) s.touches.push_back(TouchPoint{e.a, e.b, e.c});
      break;
    }
    case ScriptAction::TouchUp:
      for (size_t i = 0; i < s.touches.size(); ++i)
        if (s.touches[i].id == e.a) { s.touches.erase(s.touches.begin() + static_cast<long>(i)); break; }
      break;
    case ScriptAction::Focus: s.active = e.a != 0; break;
    case ScriptAction::Close: RequestClose(); break;
    case ScriptAction::BoxClick: break;  // no box of the runner's own is open
    case ScriptAction::ToolClick:
      ToolWindowTest::InjectButton(e.a, e.b, kMouseLeft, true);
      ToolWindowTest::InjectButton(e.a, e.b, kMouseLeft, false);
      break;
  }
}

}  // namespace

HostState& State() { return g_state; }

// Clears presses only once they were read; until then, further batches add to them. What is held
// down stays as it is.
void BeginInputEvents(HostState& s) {
  if (!s.inputRead) return;
  s.inputRead = false;
  std::fill(std::begin(s.keysPressed), std::end(s.keysPressed), uint8_t{0});
  s.mouseButtonsPressed = 0;
  s.pressPlaceKept = false;
  for (PadRecord& p : s.pads) {
    std::fill(std::begin(p.buttonsPressed), std::end(p.buttonsPressed), false);
    std::fill(std::begin(p.xbuttonsPressed), std::end(p.xbuttonsPressed), false);
    p.dpadPressed = 0;
  }
}

void SetKeyHeld(HostState& s, int code, bool down) {
  if (code < 0 || code > 255) return;
  // A key's repeats (already down) add no press.
  if (down && s.keys[code] == 0) s.keysPressed[code] = 1;
  s.keys[code] = down ? 1 : 0;
}

// `buttons` is the whole held set, not a change: with 1 held and 3 passed, the new press is 3 & ~1
// = 2. The first press of a batch fixes the press position, so callers must set mouseX and mouseY
// beforehand.
void SetMouseButtonsHeld(HostState& s, int buttons) {
  const int pressed = buttons & ~s.mouseButtons;
  if (pressed != 0 && !s.pressPlaceKept) {
    s.pressPlaceKept = true;
    s.pressX = s.mouseX;
    s.pressY = s.mouseY;
  }
  s.mouseButtonsPressed |= pressed;
  s.mouseButtons = buttons;
}

// A click followed by a quick move still reports where the button went down, until
// BeginInputEvents clears that place.
void PointerForGame(const HostState& s, int* x, int* y) {
  *x = s.pressPlaceKept ? s.pressX : s.mouseX;
  *y = s.pressPlaceKept ? s.pressY : s.mouseY;
}

void NoteInputRead(HostState& s) { s.inputRead = true; }

// Unread presses are dropped too, so a later read does not find a key or click from before the
// release.
void ReleaseKeysAndButtons(HostState& s) {
  std::fill(std::begin(s.keys), std::end(s.keys), uint8_t{0});
  std::fill(std::begin(s.keysPressed), std::end(s.keysPressed), uint8_t{0});
  s.mouseButtons = s.mouseButtonsPressed = 0;
  s.pressPlaceKept = false;
}

void EnsureChosen() {
  HostState& s = g_state;
  if (s.chosen) return;
  s.chosen = true;
  // The first caller's thread counts as the main one from here on, so the first call has to come
  // from the main thread.
  g_mainThread = std::this_thread::get_id();
  s.frameLimit = 0;
  if (std::string f = EnvText("RUNNER_FRAMES"); !f.empty()) {
    char* end = nullptr;
    long long n = std::strtoll(f.c_str(), &end, 10);
    if (end && *end == '\0' && n > 0)
      s.frameLimit = n;
    else
      std::fprintf(stderr, "runner: RUNNER_FRAMES=%s is not a positive number; ignored\n", f.c_str());
  }
  s.frameSecondsLimit = EnvSeconds("RUNNER_FRAME_SECONDS");
  s.boxSecondsLimit = EnvSeconds("RUNNER_BOX_SECONDS");
  s.finalScreenshot = EnvText("RUNNER_FINAL_SCREENSHOT");
  s.inputFile = EnvText("RUNNER_INPUT");
  s.windowCapture = EnvText("RUNNER_WINDOW_CAPTURE");
  // Headless stands unless video starts. displayFailure is set only when video was tried and
  // failed, which tells that case from a headless run that was asked for.
  s.headless = true;
  s.displayFailure.reset();
  s.padsNoticeDue = false;
  if (!EnvFlag("RUNNER_HEADLESS")) {
    Notice failure = Notice::NoDisplayNamed;
    if (Sdl::InitVideo(&failure, &s.padsNoticeDue)) {
      s.headless = false;
      s.sdlVideo = true;
      if (!s.windowCapture.empty()) Sdl::SetWindowCapture(true);
    } else {
      // Running headless unasked would leave an invisible game spinning a
      // core: the start fails instead (StartUp), with the reason.
      s.displayFailure = failure;
    }
  }
  LoadScript(s);
}

bool IsHeadless() {
  EnsureChosen();
  return g_state.headless;
}

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

// During a wait that presents nothing, elapsed time counts as whole frames, so the script still
// moves on. With 10 frames presented, 2 waited and 3.5 frame lengths gone by, the result is 10 + 2
// + 3 = 15.
int64_t ScriptFrame() {
  const HostState& s = g_state;
  int64_t waited = s.scriptFramesWaited;
  if (s.waitWithoutFramesDepth > 0)
    waited += (ReadMicroseconds() - s.waitWithoutFramesStartUs) / kScriptFrameMicroseconds;
  return s.presentedFrames + waited;
}

void ApplyDueScriptEvents() { ApplyDueScriptEvents(nullptr); }

// `take` sees each due event first and returns true to keep it from the usual handling. The frame
// is worked out once, so all events handled in this loop are measured against the same moment.
void ApplyDueScriptEvents(const std::function<bool(const ScriptEvent&)>& take) {
  HostState& s = g_state;
  if (s.scriptNext >= s.script.size()) return;
  const int64_t frame = ScriptFrame();
  if (s.script[s.scriptNext].frame <= frame) BeginInputEvents(s);
  while (s.scriptNext < s.script.size() && s.script[s.scriptNext].frame <= frame) {
    // Copied and stepped past before it is handled, so a handler that comes back in here does not
    // meet the same event again.
    ScriptEvent e = s.script[s.scriptNext++];
    if (!take || !take(e)) ApplyEvent(s, e);
  }
}

void RequestClose() {
  g_state.closeRequested = true;
  g_state.closing = true;
}

void NotifyHook(uint32_t message, uintptr_t wParam) {
  if (g_state.messageHook) g_state.messageHook(GetMainWindow(), message, wParam, 0);
}

// The video is shut down before the record is replaced, since sdlVideo is what tells that there is
// something to close.
void ResetState() {
  if (g_state.sdlVideo) {
    Sdl::CloseWindow();
    Sdl::QuitVideo();
  }
  g_state = HostState{};
  ResetClock();
}

// Zero and negative steps are ignored, so the clock goes back only through ResetClock.
void AdvanceVirtualMicroseconds(int64_t microseconds) {
  if (microseconds > 0) g_virtualUs.fetch_add(microseconds);
}

int64_t VirtualMicroseconds() { return g_virtualUs.load(); }

void ResetClock() { g_virtualUs.store(0); }

}  // namespace Platform::Host
