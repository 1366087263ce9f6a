// Numbered pictures of the running game.
//
// The shell's form: the list and its per-frame operations with no pictures
// shown yet; the pictures arrive with the presentation.
#pragma once

#include <cstdint>
#include <vector>

struct Game_Picture {
  int32_t number = 0;
};

class Game_PictureList {
 public:
  std::vector<Game_Picture> pictures;
  void Clear(bool alsoImages);
};

extern Game_PictureList g_PictureList;
extern uint8_t g_PictureDrawOrderInUse;

void UpdateAllPictures();
// 0: pictures numbered 0..99999; 1: above 99999.
void DrawPictureBand(int32_t band);
// 0 after a platform restore, 1 reads the files again.
void ReloadPictureGraphics(int32_t mode);
