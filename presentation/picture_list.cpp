#include "presentation/picture_list.h"

Game_PictureList g_PictureList;
uint8_t g_PictureDrawOrderInUse = 0;

void Game_PictureList::Clear(bool) { pictures.clear(); }
void UpdateAllPictures() {}
void DrawPictureBand(int32_t) {}
void ReloadPictureGraphics(int32_t) {}
