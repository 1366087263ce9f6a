/*
 * Turns the text of an input script into a list of events ordered by frame, and key names into
 * scan codes. The parser takes one line at a time: it cuts the comment, splits the words, works
 * out the frame, and lets the branch for the command check its arguments and fill an event. The
 * small helpers report a bad word through their return value, and the branch then records an error
 * and drops the whole line. Events therefore reach the result only from lines that passed every
 * check. The only state carried between lines is the line number and the frame that relative lines
 * count from.
 */
#include "platform/host/input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace Platform::Host {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char matters for UTF-8 bytes, which can be negative as char and are then
  // not valid input for tolower.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The whole string must be a number: "12x" fails because parsing stops before the end, and
// overflow fails through the error code. from_chars does not take a leading plus, so it is skipped
// by hand. The output may have been written even when the result is false.
bool ParseInt(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, *out);
  return ec == std::errc() && ptr == end;
}

// Both bounds are included. The output is written only on success, so a caller can put a default
// there first, as the pad type of "connect" does.
bool ParseIntRange(const std::string& s, int64_t lo, int64_t hi, int* out) {
  int64_t v = 0;
  if (!ParseInt(s, &v) || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// The results are bits of a button mask, so 0 is free to mean an unknown name.
int MouseButtonBit(const std::string& name) {
  std::string n = Lower(name);
  if (n == "left") return 1;
  if (n == "right") return 2;
  if (n == "middle") return 4;
  return 0;
}

// The order of the names has to match the axes array of PadRecord, since the position is the
// index: "rx" gives 3.
int AxisIndex(const std::string& name) {
  static const char* const kNames[] = {"x", "y", "z", "rx", "ry", "rz"};
  std::string n = Lower(name);
  for (int i = 0; i < 6; ++i)
    if (n == kNames[i]) return i;
  return -1;
}

// Parses "down" / "up".
bool ParseDownUp(const std::string& s, bool* down) {
  std::string n = Lower(s);
  if (n == "down") { *down = true; return true; }
  if (n == "up") { *down = false; return true; }
  return false;
}

}  // namespace

int ScriptKeyCode(const std::string& name) {
  int64_t numeric = 0;
  if (ParseInt(name, &numeric)) {
    // "5" falls through to the digit key and gives 6, while "05" is scan code 5 and "300" is
    // refused with -1.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
      // A single digit is the digit key, not a scan code.
    } else {
      return numeric >= 0 && numeric <= 255 ? static_cast<int>(numeric) : -1;
    }
  }
  std::string n = Lower(name);
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
    // Indexed by the letter's place in the alphabet, while the codes follow the rows of the
    // keyboard: "q" gives 16 and "w" 17.
    static const int kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    return kLetters[n[0] - 'a'];
  }
  // The digit row runs from 1 to 9 with 0 after it, so "1" gives 2, "9" gives 10 and "0" gives 11.
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return n[0] == '0' ? 11 : n[0] - '1' + 2;
  if (n.size() >= 2 && n[0] == 'f') {
    int64_t f = 0;
    // ParseInt accepts a plus, so "f+5" has to be ruled out here. F1 to F10 are codes 59 to 68;
    // F11 and F12 do not continue that run.
    if (ParseInt(n.substr(1), &f) && n[1] != '+') {
      if (f >= 1 && f <= 10) return static_cast<int>(58 + f);
      if (f == 11) return 87;
      if (f == 12) return 88;
    }
  }
  struct Named {
    const char* name;
    int code;
  };
  static const Named kNamed[] = {
      {"escape", 1},     {"esc", 1},         {"enter", 28},     {"return", 28},
      {"space", 57},     {"backspace", 14},  {"tab", 15},       {"up", 200},
      {"down", 208},     {"left", 203},      {"right", 205},    {"lshift", 42},
      {"rshift", 54},    {"lctrl", 29},      {"rctrl", 157},    {"lalt", 56},
      {"ralt", 184},     {"insert", 210},    {"delete", 211},   {"home", 199},
      {"end", 207},      {"pageup", 201},    {"pagedown", 209}, {"printscreen", 183},
      {"numpadenter", 156},
  };
  // The name was put in lower case above, so entries added to the table must be in lower case to
  // be found.
  for (const Named& k : kNamed)
    if (n == k.name) return k.code;
  return -1;
}

namespace {

// The text of a line after its first `count` words and the one blank that
// follows them, without the trailing blanks and CR.
std::string TextAfterWords(const std::string& line, int count) {
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return std::string();
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return std::string();
  }
  // pos is at the blank after the last skipped word, and only that one is dropped: two blanks
  // after "type" leave one at the start of the text.
  std::string rest = line.substr(pos + 1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

}  // namespace

ScriptParseResult ParseInputScript(const std::string& text) {
  ScriptParseResult result;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Starts at 0, so a "+5" on the first accepted line means frame 5.
  int64_t previousFrame = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = raw;
    // The cut is made before any command is known, so typed text and pad names end at a "#" as
    // well. raw keeps the full line for error messages.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Must come before w[0] is looked at; blank and comment-only lines end here without an error.
    if (w.empty()) continue;

    auto fail = [&](const std::string& why) {
      result.errors.push_back("line " + std::to_string(lineNo) + ": " + why + ": " + raw);
    };

    int64_t frame = 0;
    // ParseInt swallows the plus, so the sign is noted separately. The upper limit on each number
    // keeps the sums of relative frames far from overflow.
    bool relative = w[0][0] == '+';
    if (!ParseInt(w[0], &frame) || frame < 0 || frame > (int64_t{1} << 40)) {
      fail("bad frame number");
      continue;
    }
    if (relative) frame += previousFrame;
    if (w.size() < 2) {
      fail("missing command");
      continue;
    }
    std::string cmd = Lower(w[1]);
    ScriptEvent ev;
    ev.frame = frame;
    ev.line = lineNo;
    // Collected per line, because a tap or click yields two events and the others one.
    std::vector<ScriptEvent> produced;
    // "key"/"button" take down|up in w[3]; "tap"/"click" press on this frame
    // and release on the next. False after reporting a bad word.
    auto pressOrTap = [&](bool held, ScriptAction down, ScriptAction up) {
      // The held form reads w[3], so the caller must have checked for four words first.
      if (held) {
        bool isDown = false;
        if (!ParseDownUp(w[3], &isDown)) {
          fail("expected down or up");
          return false;
        }
        ev.action = isDown ? down : up;
        produced.push_back(ev);
        return true;
      }
      ev.action = down;
      produced.push_back(ev);
      ev.action = up;
      // Only the event's frame moves, not the line's: "10 tap a" presses at 10 and releases at 11,
      // and a following "+5" still means 15.
      ev.frame = frame + 1;
      produced.push_back(ev);
      return true;
    };

    if (cmd == "key" || cmd == "tap") {
      // The count includes the frame and the command itself, which the message takes off again.
      size_t need = cmd == "key" ? 4 : 3;
      if (w.size() != need) { fail("expected " + std::to_string(need - 2) + " arguments"); continue; }
      int code = ScriptKeyCode(w[2]);
      if (code < 0) { fail("unknown key"); continue; }
      ev.a = code;
      if (!pressOrTap(cmd == "key", ScriptAction::KeyDown, ScriptAction::KeyUp)) continue;
    } else if (cmd == "mouse") {
      if (w.size() != 4 || !ParseIntRange(w[2], -100000, 100000, &ev.a) ||
          !ParseIntRange(w[3], -100000, 100000, &ev.b)) {
        fail("expected mouse <x> <y>");
        continue;
      }
      ev.action = ScriptAction::MouseMove;
      produced.push_back(ev);
    } else if (cmd == "button" || cmd == "click") {
      size_t need = cmd == "button" ? 4 : 3;
      // The size test comes first so that w[2] exists when the button is looked up and stored.
      if (w.size() != need || (ev.a = MouseButtonBit(w[2])) == 0) {
        fail("expected " + cmd + " left|right|middle" + (cmd == "button" ? " down|up" : ""));
        continue;
      }
      if (!pressOrTap(cmd == "button", ScriptAction::MouseButtonDown, ScriptAction::MouseButtonUp)) continue;
    } else if (cmd == "wheel") {
      if (w.size() != 3 || !ParseIntRange(w[2], -10000, 10000, &ev.a)) {
        fail("expected wheel <notches>");
        continue;
      }
      ev.action = ScriptAction::Wheel;
      produced.push_back(ev);
    } else if (cmd == "pad") {
      if (w.size() < 4 || !ParseIntRange(w[2], 1, 16, &ev.pad)) {
        fail("expected pad <1..16> <command>");
        continue;
      }
      std::string sub = Lower(w[3]);
      if (sub == "connect") {
        if (w.size() < 5) { fail("expected connect xinput|dinput"); continue; }
        std::string kind = Lower(w[4]);
        if (kind != "xinput" && kind != "dinput") { fail("expected xinput or dinput"); continue; }
        ev.a = kind == "xinput" ? 1 : 0;
        ev.c = kind == "xinput" ? 2 : 0;
        size_t next = 5;
        // The type is optional. "connect xinput 3 My Pad" gives type 3 and the name "My Pad";
        // without the 3, type 2 from above stays and the name starts one word earlier. A number
        // outside 0..9 is taken as part of the name.
        if (w.size() > 5 && ParseIntRange(w[5], 0, 9, &ev.c)) next = 6;
        // The name is rebuilt from words, so runs of blanks inside it become one.
        for (size_t i = next; i < w.size(); ++i) ev.text += (i > next ? " " : "") + w[i];
        ev.action = ScriptAction::PadConnect;
      } else if (sub == "disconnect") {
        if (w.size() != 4) { fail("expected pad <n> disconnect"); continue; }
        ev.action = ScriptAction::PadDisconnect;
      } else if (sub == "button") {
        bool down = false;
        if (w.size() != 6 || !ParseIntRange(w[4], 1, 32, &ev.a) || !ParseDownUp(w[5], &down)) {
          fail("expected pad <n> button <1..32> down|up");
          continue;
        }
        ev.action = down ? ScriptAction::PadButtonDown : ScriptAction::PadButtonUp;
      } else if (sub == "axis") {
        if (w.size() != 6 || (ev.a = AxisIndex(w[4])) < 0 ||
            !ParseIntRange(w[5], -1000, 1000, &ev.b)) {
          fail("expected pad <n> axis x|y|z|rx|ry|rz <-1000..1000>");
          continue;
        }
        ev.action = ScriptAction::PadAxis;
      } else if (sub == "hat") {
        // -1 centres the hat. A full turn of 36000 is refused, as that direction is written 0.
        if (w.size() != 5 || !ParseIntRange(w[4], -1, 35999, &ev.a)) {
          fail("expected pad <n> hat <-1..35999>");
          continue;
        }
        ev.action = ScriptAction::PadHat;
      } else if (sub == "trigger") {
        // With a wrong word count side stays empty, so the test below fails before it reaches
        // w[5].
        std::string side = w.size() == 6 ? Lower(w[4]) : "";
        if ((side != "left" && side != "right") || !ParseIntRange(w[5], 0, 255, &ev.b)) {
          fail("expected pad <n> trigger left|right <0..255>");
          continue;
        }
        ev.a = side == "left" ? 0 : 1;
        ev.action = ScriptAction::PadTrigger;
      } else {
        fail("unknown pad command");
        continue;
      }
      produced.push_back(ev);
    } else if (cmd == "touch") {
      // The word count tells the two forms apart: four words with "up" end a touch, five give its
      // position.
      if (w.size() == 4 && Lower(w[3]) == "up" && ParseIntRange(w[2], 0, 1 << 30, &ev.a)) {
        ev.action = ScriptAction::TouchUp;
      } else if (w.size() == 5 && ParseIntRange(w[2], 0, 1 << 30, &ev.a) &&
                 ParseIntRange(w[3], -100000, 100000, &ev.b) &&
                 ParseIntRange(w[4], -100000, 100000, &ev.c)) {
        ev.action = ScriptAction::TouchMove;
      } else {
        fail("expected touch <id> <x> <y> or touch <id> up");
        continue;
      }
      produced.push_back(ev);
    } else if (cmd == "focus") {
      if (w.size() != 3 || !ParseIntRange(w[2], 0, 1, &ev.a)) { fail("expected focus 0|1"); continue; }
      ev.action = ScriptAction::Focus;
      produced.push_back(ev);
    } else if (cmd == "type" || cmd == "compose") {
      // The text is the rest of the line after one blank (UTF-8, blanks
      // inside kept); "compose" without text ends the composition.
      std::string rest = TextAfterWords(line, 2);
      // Empty text is an error only for "type"; for "compose" it is a valid event with empty text.
      if (cmd == "type" && rest.empty()) { fail("expected type <text>"); continue; }
      ev.action = cmd == "type" ? ScriptAction::TypeText : ScriptAction::ComposeText;
      ev.text = rest;
      produced.push_back(ev);
    } else if (cmd == "tool") {
      if (w.size() != 5 || w[2] != "click" || !ParseIntRange(w[3], 0, 100000, &ev.a) ||
          !ParseIntRange(w[4], 0, 100000, &ev.b)) {
        fail("expected tool click <x> <y>");
        continue;
      }
      ev.action = ScriptAction::ToolClick;
      produced.push_back(ev);
    } else if (cmd == "box") {
      if (w.size() != 5 || w[2] != "click" || !ParseIntRange(w[3], 0, 100000, &ev.a) ||
          !ParseIntRange(w[4], 0, 100000, &ev.b)) {
        fail("expected box click <x> <y>");
        continue;
      }
      ev.action = ScriptAction::BoxClick;
      produced.push_back(ev);
    } else if (cmd == "close") {
      if (w.size() != 2) { fail("close takes no arguments"); continue; }
      ev.action = ScriptAction::Close;
      produced.push_back(ev);
    } else {
      fail("unknown command");
      continue;
    }
    // Reached only by accepted lines. After "10 close", a rejected "+5" line changes nothing, and
    // the next "+5" still counts from 10.
    previousFrame = frame;
    for (ScriptEvent& e : produced) result.events.push_back(std::move(e));
  }
  // Frames in the text may go backwards, and a tap's release can land behind later lines, so
  // sorting is needed. It has to be stable: with "10 tap a" and then "11 key a down", the release
  // at 11 stays before the new press and the key ends up held.
  std::stable_sort(result.events.begin(), result.events.end(),
                   [](const ScriptEvent& x, const ScriptEvent& y) { return x.frame < y.frame; });
  return result;
}

}  // namespace Platform::Host
