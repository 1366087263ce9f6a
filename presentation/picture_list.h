// Numbered pictures of the running game.
//
// The shell's form: the list and its per-frame operations with no pictures
// shown yet; the pictures arrive with the presentation.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct Game_Picture {
  int32_t number = 0;
  // A text picture shows text; an image picture names its file.
  uint8_t isText = 0;
  std::string text;
  std::string fileName;
};

class Game_PictureList {
 public:
  std::vector<Game_Picture> pictures;
  void Clear(bool alsoImages);
};

extern Game_PictureList g_PictureList;

// Index of the first picture whose number is not below the given one (the
// caller checks that the number matches).
int32_t FindPictureIndex(int32_t number);
// Picture numbers whose operations are logged to the debug text (filled by
// the debug-text command's "PictureWatch:" lines; not saved).
extern std::set<int32_t> g_PictureWatchSet;
// The text of a text picture or the file name of an image picture;
// "<<NotFound>>" when no picture has the number.
std::string GetPictureSourceText(int32_t number);
extern uint8_t g_PictureDrawOrderInUse;

void UpdateAllPictures();
// 0: pictures numbered 0..99999; 1: above 99999. The map view draws the
// two negative bands: pictures numbered below -99999 behind the map, and
// -99999..-1 over the ground tiles.
inline constexpr int32_t kPictureBandBehindMap = -2, kPictureBandOverGround = -1;
void DrawPictureBand(int32_t band);
// 0 after a platform restore, 1 reads the files again.
void ReloadPictureGraphics(int32_t mode);
