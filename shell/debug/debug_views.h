// The two full-screen views of test play: the picture view (F7) pages
// through the live pictures with their state, the variable view (F9)
// through the variables, string variables, system variables and system
// strings with their names. Each view holds the game, draws over a darkened
// copy of the screen and runs its own input loop until the player leaves.
// Both do nothing outside test play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The page the picture view shows first; kept between openings.
extern int32_t g_PictureDebugViewPage;

void ShowPictureDebugView();
void ShowVariableDebugView();
// The variable view's position gauge (the caller sets the blend mode).
void DrawDebugPanel(int32_t first, int32_t last, int32_t total);

// ---- What the views showed (tests read it) ----

struct DebugViewText {
  int32_t x = 0, y = 0;
  std::string text;  // UTF-8
  uint32_t color = 0;  // 0xRRGGBB
};
struct DebugViewPageRecord {
  int32_t view = 0;  // 0 the picture view, 1 the variable view
  int32_t page = 0;
  std::vector<int32_t> pictures;  // picture numbers listed (picture view)
  // The gauge: picture view e, n, c; variable view first, last, total.
  int32_t gaugeA = 0, gaugeB = 0, gaugeC = 0;
  std::vector<DebugViewText> texts;
};
// Every page presented by the view opened last, oldest first (a view's
// opening releases the pages of the one before).
const std::vector<DebugViewPageRecord>& DebugViewPagesShown();
void ClearDebugViewPagesShown();

// Called before every poll of the views' wait loops with the number of
// polls made so far in this view (tests inject input through it).
using DebugViewPollHook = void (*)(int32_t poll);
void SetDebugViewPollHook(DebugViewPollHook hook);
