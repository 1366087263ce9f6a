// What the variable store reaches of the map world: the characters' values
// behind the attribute ids, the current map's size, loop and scroll, and the
// fog and panorama layers. The map world installs its implementation with
// SetMapWorldAccess; until then the default has no map and no characters.
#pragma once

#include <cstdint>
#include <string>

// Characters are named by CharacterId: -2 the player, -3..-7 followers 1..5,
// 0 and above a map event of the current map (by event id).
class MapWorldAccess {
 public:
  virtual ~MapWorldAccess() = default;

  // -1 when no map is loaded.
  virtual int32_t CurrentMapId() { return -1; }
  // Whether the character exists (a map event of the current map, the
  // player, or a follower).
  virtual bool HasCharacter(int32_t /*characterId*/) { return false; }

  virtual int32_t HalfTileX(int32_t /*characterId*/) { return 0; }
  virtual int32_t HalfTileY(int32_t /*characterId*/) { return 0; }
  virtual void SetHalfTileX(int32_t /*characterId*/, int32_t /*value*/) {}
  virtual void SetHalfTileY(int32_t /*characterId*/, int32_t /*value*/) {}
  virtual int32_t Height(int32_t /*characterId*/) { return 0; }
  virtual void SetHeight(int32_t /*characterId*/, int32_t /*value*/) {}
  // The extra-graphic selector list: its first byte (false when it is empty).
  virtual bool ExtraGraphic(int32_t /*characterId*/, uint8_t* /*value*/) { return false; }
  // Stores the first byte; does nothing when the list is empty.
  virtual void SetExtraGraphic(int32_t /*characterId*/, uint8_t /*value*/) {}
  virtual int16_t Direction(int32_t /*characterId*/) { return 0; }
  virtual void SetDirection(int32_t /*characterId*/, int16_t /*direction*/) {}
  virtual bool HasEightDirectionGraphics(int32_t /*characterId*/) { return false; }
  virtual int32_t PixelOffsetX(int32_t /*characterId*/) { return 0; }
  virtual int32_t PixelOffsetY(int32_t /*characterId*/) { return 0; }
  // Game_Character::MoveByPixels.
  virtual void MoveByPixels(int32_t /*characterId*/, int32_t /*dx*/, int32_t /*dy*/) {}
  virtual std::string GraphicFile(int32_t /*characterId*/) { return {}; }
  // Game_Character::SetGraphic (raises the graphics-changed flag when applied).
  virtual void SetGraphic(int32_t /*characterId*/, const std::string& /*file*/) {}
  // Game_Event::Refresh(flag) of a map event.
  virtual void RefreshEvent(int32_t /*eventId*/, int32_t /*flag*/) {}
  // g_CharacterGraphicsChanged := 1.
  virtual void MarkCharacterGraphicsChanged() {}
  // Bytes of the characters' graphic names, counted with the game's strings
  // in their total budget.
  virtual int64_t HeldStringBytes() { return 0; }
  // System variable 35: 1 while the player's pixel position is off its
  // half-tile position; also sets the player's moving-now flag to it.
  virtual int32_t CheckPlayerMoving() { return 0; }

  // The current map: size in tiles, loop flags, scroll (pixels x 4).
  virtual int32_t MapWidth() { return 0; }
  virtual int32_t MapHeight() { return 0; }
  virtual bool LoopsHorizontally() { return false; }
  virtual bool LoopsVertically() { return false; }
  virtual int32_t ScrollX() { return 0; }
  virtual int32_t ScrollY() { return 0; }
  virtual void SetScrollX(int32_t /*value*/) {}
  virtual void SetScrollY(int32_t /*value*/) {}

  // Layers of the map scene: load again from the number now stored (system
  // variables 61 and 66), or mark a file to load (system strings 30 and 31).
  virtual void ReloadFogFromNumber() {}
  virtual void ReloadPanoramaFromNumber() {}
  virtual void MarkFogFile(const std::string& /*file*/) {}
  virtual void MarkPanoramaFile(const std::string& /*file*/) {}
};

// The installed access (never null; the default when none is installed).
MapWorldAccess& MapWorld();
// Installs an access (null restores the default). The caller keeps it alive.
void SetMapWorldAccess(MapWorldAccess* access);
