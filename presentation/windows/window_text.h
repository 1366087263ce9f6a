// The windows' side of a text block: taking a new text, emptying it, laying
// out and drawing at the natural size, and the rows of a choice.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/text/text_block.h"

// Makes the next layout restart the block on the text, even when the text
// equals the one shown before.
void TakeWindowText(TextBlock& block, const std::string& text);
// Empties the block's text and the copy its layout walks, giving back their
// room: layouts and draws then do nothing. The line
// metrics stay, as the choice window's mouse test still reads them in the
// frame that closes it; every window lays a new text out before it reads
// metrics again.
void ClearWindowText(TextBlock& block);
// Lays the text out without drawing, or draws it up to the reveal, at the
// block's origin, unturned and at the natural size.
void LayOutWindowText(TextBlock& block);
void DrawWindowText(TextBlock& block);

// Copies of a message or choice text held while it is shown: the pending
// text (a choice: its row text), the window's text, its restart copy and the
// copy its layout walks, and the kept last message (a choice: the pending
// choice text).
inline constexpr int64_t kShownTextCopies = 5;
// Bytes of the message and choice texts held now, every copy and the line
// metrics of the windows' blocks counted. They
// count in the strings' total budget (MayHoldStringBytes): a message of
// 64 MB in a loop of messages otherwise held a quarter of a gigabyte more
// than any budget knew.
int64_t HeldWindowStringBytes();
// Bytes a message or choice text of these bytes holds while it is shown:
// its copies and the line metrics of its layout.
inline int64_t ShownWindowTextBytes(const std::string& text) {
  return kShownTextCopies * static_cast<int64_t>(text.size()) + TextLineMetricBytes(text);
}

// Choice rows: row i is laid-out line i. Only the rows of the choice have
// heights (a row without text has 0 and cannot be selected); a row text that
// breaks leaves lines past the rows with tops and widths only.
int32_t ChoiceRowHeight(const TextBlock& block, int32_t row);
int32_t ChoiceRowTop(const TextBlock& block, int32_t row);
// Whether row i was laid out as a line.
bool ChoiceRowLaidOut(const TextBlock& block, int32_t row);
