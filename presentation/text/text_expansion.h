// Control-code expansion: the one place where the escapes of event-command
// texts are interpreted (values inserted, display escapes turned into markers).
#pragma once

#include <cstdint>
#include <string>

// What ExpandControlCodes reads of the running event besides the text.
struct ExpansionSource {
  int32_t eventId = -1;        // the map event "\self[" reads
  int32_t commonEventId = -1;  // the common event "\cself[" reads
  int32_t mapId = -1;          // the map whose self variables "\self[" reads
};

struct ExpansionOptions {
  // Only the value escapes (10..52); display escapes, backslashes, CR and
  // "\pic[" stay as written (names and paths).
  bool valueCodesOnly = false;
  // prefix + text + suffix before expansion (the message command).
  bool wrap = false;
  std::string prefix, suffix;
  // A first line "@" and digits is taken into system variable 0 and removed.
  bool atLine = false;
  // Set when the expansion stopped before its end: its text would have
  // passed the budget of one string (reported once), or the program was
  // asked to end. The text given back is then empty, and a caller that
  // stores it keeps what it held.
  bool* stopped = nullptr;
};

// Variables, strings, system values, database cells and picture texts are
// read through the variable store, the databases and the picture list;
// problems are reported through the error box and expansion goes on. The
// text never grows past the budget of one string (Budgets().stringBytes):
// the expansion stops before a value would take it there.
std::string ExpandControlCodes(std::string text, const ExpansionSource& source, const ExpansionOptions& options);

// False when the text holds no byte that starts a code: its full expansion
// (without wrap or "@" line) is the text itself.
bool MayHoldControlCodes(const std::string& text);

// Full expansion without wrap or "@" line.
inline std::string ExpandControlCodes(std::string text, const ExpansionSource& source) {
  return ExpandControlCodes(std::move(text), source, ExpansionOptions{});
}
