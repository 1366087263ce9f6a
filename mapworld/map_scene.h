// The one scene object of the run: the character sprites, the tile renderer,
// the panorama and fog layers, the draw order, the message and choice
// windows, the view scroll and the frame pacing members. The map world builds
// it; the program shell drives it (RunFrameLoop, StepFrame and
// PerformTransfer live in the shell).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mapworld/drawing/character_sprite.h"
#include "mapworld/drawing/draw_order.h"
#include "mapworld/drawing/map_layers.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/frame_pacing.h"
#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"

class MapScene {
 public:
  // Sprites live behind pointers: each character keeps a pointer to its own.
  std::unique_ptr<CharacterSprite> playerSprite = std::make_unique<CharacterSprite>();
  std::vector<std::unique_ptr<CharacterSprite>> followerSprites;  // follower i at index i
  TileMapRenderer renderer;
  MapLayer panorama{MapLayer::Kind::Panorama};
  MapLayer fog{MapLayer::Kind::Fog};
  std::vector<std::unique_ptr<CharacterSprite>> eventSprites;  // by event index
  DrawOrder drawOrder;
  MessageWindow messageWindow;
  ChoiceWindow choiceWindow;
  FramePacing pacing;
  int32_t viewScrollX = 0, viewScrollY = 0;  // pixels
  // Frames drawn by StepFrame (for the frame-rate line and tests).
  int64_t drawnFrames = 0;

  MapScene();
  ~MapScene();
  MapScene(const MapScene&) = delete;
  MapScene& operator=(const MapScene&) = delete;

  // Rebuilds every sprite, the tile renderer and both layers.
  void ResetSprites();
  // After the graphics were rebuilt (a window-mode switch, a device
  // restore): the tile renderer takes its images again, object-tile
  // handles included. Sprites and layers keep their state.
  void ReloadTileRenderer();
  void ResetWindowsAndMask();
  // The map view, back to front: panorama, pictures behind the map, tile
  // pass 0, pictures over the ground, the characters in screen-row order
  // with the map rows of tile pass 1 between them, tile pass 2, fog.
  void Draw();
  // One game frame of panorama and fog movement.
  void UpdateMapLayers();

  // The frame methods live with the program's frame loop
  // (shell/frame_loop.cpp, shell/frame_step.cpp): they drive every subsystem.
  void RunScene();
  void RunFrameLoop();
  void StepFrame();
  void PerformTransfer();

 private:
  void BuildDrawOrder();
  // The sprites follow the map's event list and the player's followers even
  // when a list was replaced without a rebuild.
  void MatchSpritesToCharacters();
};
