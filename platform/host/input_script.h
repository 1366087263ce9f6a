// Scripted input for headless runs: a small line-based text format.
// Internal to platform/host.
//
// One command per line; "#" starts a comment; blank lines are skipped.
// Each line starts with the frame at which it takes effect: a number n (the
// command applies once n frames have been presented, so 0 applies from the
// start) or +n (n frames after the previous line's frame).
//
//   <frame> key <key> down|up          a key name or a scan code 0..255
//                                      (a single digit is the digit key;
//                                      write scan codes below 10 as 01..09)
//   <frame> tap <scan>                 down at <frame>, up one frame later
//   <frame> mouse <x> <y>              drawing-screen pixels
//   <frame> button left|right|middle down|up
//   <frame> click left|right|middle    down at <frame>, up one frame later
//   <frame> wheel <notches>            positive away from the user
//   <frame> pad <n> connect xinput|dinput [<type 0..9>] [<name ...>]
//   <frame> pad <n> disconnect
//   <frame> pad <n> button <1..32> down|up   (xinput pads: 1..10 = A B X Y
//                                            LB RB Back Start LS RS)
//   <frame> pad <n> axis x|y|z|rx|ry|rz <-1000..1000>   (y positive down)
//   <frame> pad <n> hat <-1 or 0..35999>     hat 0, hundredths of a degree
//   <frame> pad <n> trigger left|right <0..255>          (xinput pads)
//   <frame> touch <id> <x> <y>         a touch appears or moves
//   <frame> touch <id> up              it ends
//   <frame> focus 0|1                  the window loses / gains the focus
//   <frame> close                      the window is asked to close
//   <frame> type <text>                text typed into the focused text
//                                      entry (UTF-8, the rest of the line)
//   <frame> compose [<text>]           the input method's composition shown
//                                      in the entry; without text it ends
//   <frame> tool click <x> <y>         a left click at client pixels of the
//                                      tool window (test play's debug window)
//   <frame> box click <x> <y>          a left click at pixels of the message
//                                      box the runner draws (while one is
//                                      open, key presses go to it too)
//
// Key names: A..Z, 0..9, F1..F12, Escape, Enter, Space, Backspace, Tab,
// Up, Down, Left, Right, LShift, RShift, LCtrl, RCtrl, LAlt, RAlt, Insert,
// Delete, Home, End, PageUp, PageDown, PrintScreen, NumpadEnter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Host {

enum class ScriptAction {
  KeyDown,
  KeyUp,
  MouseMove,
  MouseButtonDown,
  MouseButtonUp,
  Wheel,
  PadConnect,
  PadDisconnect,
  PadButtonDown,
  PadButtonUp,
  PadAxis,
  PadHat,
  PadTrigger,
  TouchMove,
  TouchUp,
  Focus,
  Close,
  TypeText,
  ComposeText,
  ToolClick,
  BoxClick,
};

struct ScriptEvent {
  int64_t frame = 0;
  ScriptAction action = ScriptAction::Close;
  int pad = 0;     // pad number (1-based) for pad actions
  int a = 0;       // key, button bit, axis index, touch id, focus flag ...
  int b = 0;       // second value (x, axis value, ...)
  int c = 0;       // third value (y for touches, type for connect)
  std::string text;  // pad name for connect, typed or composed text
  int line = 0;    // source line, for messages
};

struct ScriptParseResult {
  std::vector<ScriptEvent> events;  // sorted by frame, stable
  std::vector<std::string> errors;  // "line N: ..." for each rejected line
};

// Parses a script. Bad lines are reported and skipped; the rest is kept.
ScriptParseResult ParseInputScript(const std::string& text);

// Scan code of a key name of the script format, -1 when unknown.
int ScriptKeyCode(const std::string& name);

}  // namespace Platform::Host
