// F2's copy of the text the player points at: the selected choice row, or
// else the topmost visible text picture under the mouse.
#pragma once

// Puts the plain text (display codes stripped) on the clipboard when the
// player's Game.ini allows it; copies nothing when nothing qualifies or the
// text is empty.
void CopyPointedTextToClipboard();
