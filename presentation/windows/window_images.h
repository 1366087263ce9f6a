// Where the windows find their images in the system database, and how fast
// their animated cursors turn.
#pragma once

#include <cstdint>


namespace window_images {

// The system database type of the window images; its rows are the wait
// cursor, the window skin and the choice cursor.
constexpr int32_t kType = 10;
constexpr int32_t kWaitCursorRow = 0, kSkinRow = 1, kChoiceCursorRow = 2;
constexpr int32_t kFileField = 0, kFrameCountField = 1;
// Frames of game time each cursor frame stays.
constexpr int32_t kTicksPerCursorFrame = 5;
// The database's frame count of a cursor is not bounded by the editor: a
// count of a million built nine million cell handles at every title start,
// and its ticks overflowed near the largest number. A thousand frames (83
// seconds of animation) is far past any real cursor.
constexpr int32_t kMaxCursorFrames = 1000;

}  // namespace window_images
