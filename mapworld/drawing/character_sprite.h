// One map character drawn: its images loaded through the graphic cache when
// its look changes, the cell picked by direction and pattern, placed with
// the view's shake and zoom, and drawn with its blend, opacity, colour
// effects, overlays, extra graphic and the half-hidden lower part in a bush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

class CharacterSprite {
 public:
  // Graphic layouts of a character image (Game_Character::graphicLayout).
  static constexpr int32_t kLayoutSingleImage = -1;
  static constexpr int32_t kLayoutPlain = 0;
  static constexpr int32_t kLayoutStanding = 1;   // "T.png": a standing cell before the patterns
  static constexpr int32_t kLayoutDoubled = 2;    // "TX.png": standing patterns, then walking ones
  static constexpr int32_t kDirectionRows = 4;

  int32_t entry = -1;  // graphic-cache entry of the main image
  int32_t cell = 0;    // 1-based
  int32_t extraCell = 0;
  int32_t extraEntry = -1;
  Game_Character* owner = nullptr;  // not owned; null draws nothing
  int32_t screenX = 0, screenY = 0, orderY = 0;
  int32_t opacity = 0;
  int32_t blend = 0;
  int32_t shownTile = -1;
  int32_t anchorX = 0, anchorHeight = 0;
  int32_t extraAnchorX = 0, extraHeight = 0;
  // The character's graphicStamp last loaded (0: none yet). A copy of the
  // name was kept here, one more for every character, counted nowhere.
  uint64_t shownStamp = 0;
  // Set while the character's image or an overlay could not be loaded: the
  // sprite then draws nothing until a later load succeeds.
  uint8_t loadFailed = 0;
  int32_t frameWidth = 0, frameHeight = 0;
  int32_t layout = 0;
  int32_t columns = 6;
  int32_t extraColumns = 0;
  std::vector<int32_t> overlayEntries;
  std::vector<int32_t> overlayAnchorX, overlayAnchorHeight, overlayWidth, overlayHeight;

  // A spare sprite (no owner) draws nothing.
  CharacterSprite() = default;
  // Sets the owner's sprite and draws once, which loads the images.
  explicit CharacterSprite(Game_Character* character);

  // Brings the images in line with the character's look.
  void Load();
  // Loads, then draws the character for this frame.
  void Draw();
  // The cell of a file graphic for the character's direction and pattern.
  int32_t SelectCell() const;

 private:
  void LoadMainImage();
  void LoadExtraGraphic(bool mainReloaded);
  void LoadOverlays();
  bool LoadOverlay(size_t i);
  int32_t PatternCount() const;
  bool InBush() const;
  void DrawCells(int32_t x, int32_t y, bool stretched) const;
  void DrawBush(int32_t x, int32_t y, bool stretched, int32_t divisor, bool effect, const int* offsets) const;
  void DrawBushParts(int32_t x, int32_t y, bool stretched, bool lower) const;

  bool mainFailed_ = false, overlayFailed_ = false;
  // The file of the shown graphic, or the extra graphic, failed to load:
  // neither is asked for again until the character's look changes.
  bool fileFailed_ = false, extraFailed_ = false;
};
