// Text entry boxes: one line of typed text with input-method composition,
// fed by the window's text input (SDL text input and editing events) or, in
// headless runs, by the input script's "type" and "compose" lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"

namespace Platform {

// At most this many entries live at once; CreateTextEntry refuses more.
inline constexpr int kMaxTextEntries = 256;
// Colour slots of SetTextEntryColors (1-based in the callers' numbering).
inline constexpr int kTextEntryColorSlots = 17;
// A slot value that leaves the slot's colour unchanged.
inline constexpr int64_t kTextEntryColorUnchanged = -1;

// TextEntryState answers.
inline constexpr int kTextEntryEditing = 0;
inline constexpr int kTextEntryConfirmed = 1;
inline constexpr int kTextEntryCancelled = 2;

// Makes an entry. maxLength counts characters, or UTF-8 bytes after
// SetTextEntryByteLimit(1); cancelAllowed lets Escape cancel it;
// singleByteOnly and numbersOnly refuse other characters; hidden draws "*"
// for each character; multiline is accepted and drawn as one line.
// kNoHandle when kMaxTextEntries live already.
Handle CreateTextEntry(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly, int hidden,
                       int multiline);
// Releases an entry (the same as ReleaseHandle on it).
bool DestroyTextEntry(Handle entry);
// The entry that typing goes to (one at a time).
bool FocusTextEntry(Handle entry);
// Replaces the text (cut to the limit); the caret goes to its end.
bool SetTextEntryString(Handle entry, const std::string& utf8);
// The confirmed or typed text so far (without the composition).
std::string GetTextEntryString(Handle entry);
// The composition that the input method shows, empty when none.
std::string GetTextEntryComposition(Handle entry);
// kTextEntryEditing, kTextEntryConfirmed or kTextEntryCancelled; -1 for a
// handle that is no entry.
int TextEntryState(Handle entry);
// 1: the maximum lengths of entries made from now on count UTF-8 bytes.
void SetTextEntryByteLimit(int countBytes);
// Turns the window's text input (input method) on or off.
void EnableIme(int enabled);
// Colours of the entries (PackColor values or kTextEntryColorUnchanged),
// slots 1..17: 1 text, 2 caret, 3 composition text, 4 composition
// underline, 5 composition background, 6 text of the selected conversion,
// 7 background of the selected conversion, 8 to 10 candidate list frame,
// text and background, 11 unused, 12 the edge of the text, 13 to 17 unused.
void SetTextEntryColors(const int64_t colors[kTextEntryColorSlots]);
// Draws the entry's text and composition at (x, y) with the default font,
// and the caret when drawCaret is 1.
bool DrawTextEntry(int x, int y, Handle entry, int drawCaret);
// Live entries (tests and leak checks).
int CountTextEntries();

}  // namespace Platform
