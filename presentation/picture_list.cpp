/*
 * Holds the live picture list and looks pictures up by number with a binary search, which gives
 * right positions only while the list stays sorted by number.
 */
#include "presentation/picture_list.h"

#include <algorithm>

Game_PictureList g_PictureList;
std::set<int32_t> g_PictureWatchSet;
uint8_t g_PictureDrawOrderInUse = 0;

void Game_PictureList::Clear(bool) { pictures.clear(); }
void UpdateAllPictures() {}
void DrawPictureBand(int32_t) {}
void ReloadPictureGraphics(int32_t) {}

int32_t FindPictureIndex(int32_t number) {
  const auto& list = g_PictureList.pictures;
  // With numbers 2, 5 and 9, asking for 6 gives index 2 and asking for 10 gives 3, the list size.
  const auto at = std::lower_bound(list.begin(), list.end(), number,
                                   [](const Game_Picture& p, int32_t n) { return p.number < n; });
  return static_cast<int32_t>(at - list.begin());
}

std::string GetPictureSourceText(int32_t number) {
  const auto& list = g_PictureList.pictures;
  const size_t index = static_cast<size_t>(FindPictureIndex(number));
  // The search also lands on the next higher number, so a match must be checked, after the bounds
  // test that keeps the read inside the list.
  if (index >= list.size() || list[index].number != number) return "<<NotFound>>";
  const Game_Picture& picture = list[index];
  return picture.isText ? picture.text : picture.fileName;
}
