// The debug text of test play: the error reports and the game's debug-text
// commands, in the game's code page, lines ending with CR LF. The debug
// window (shell/debug/debug_window.h) shows its tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern std::string g_DebugText;
// 1 while the debug window exists (the window sets it).
extern int32_t g_DebugWindowOpen;
// Set by every change of g_DebugText; cleared when the window shows it.
extern int32_t g_DebugWindowDirty;

// Appends UTF-8 text (converted to the game's code page) to the debug text,
// whether or not the window is open. Marks it dirty. Past the debug-text
// budget the oldest half of the text is dropped behind a line that says so.
void AppendDebugText(const std::string& utf8);
// The same, only while the window is open (error reports, the debug-text
// command and the event and picture traces): opening the window empties the
// text, so nothing else could ever be shown. Returns whether it was appended.
bool AppendDebugTextIfOpen(const std::string& utf8);
// Empties the debug text while the window is open (the clear command).
bool ClearDebugTextIfOpen();

// What the debug window needs to find the text's tail without reading the
// whole text at every refresh, kept as the text grows through the functions
// above: the length up to the first zero byte, and the last position at or
// before `limit` where a character is known to begin (every appended piece
// is whole characters; the window notes where its tails began). After a
// change made other than through these functions the text is read once
// more and the known start falls back to 0.
size_t DebugTextLengthBeforeZero();
size_t DebugTextCharacterStartAtOrBefore(size_t limit);
void NoteDebugTextCharacterStart(size_t position);
// Bytes of the tail the window shows: the limits it asks for are at most
// this far before the text's length, so the starts kept are those of the
// tail and the last one before it.
inline constexpr size_t kDebugTextTailBytes = 2000;
// Positions kept where characters are known to begin (tests).
size_t DebugTextKnownStartsForTesting();
