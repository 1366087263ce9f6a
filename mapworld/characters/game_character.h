// One figure on the map (the player, a follower or a map event): the
// half-tile position and the drawn position sliding toward it, the look,
// the movement settings, the move routes, the effect command's timed
// effects and the per-frame history that touch checks and followers read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/event_command.h"
#include "gamedata/map_data.h"
#include "mapworld/characters/pixel_history.h"

// Data version from which the away moves use eight directions.
inline constexpr int32_t kEightWayAwayVersion = 220;

class CharacterSprite;

// Directions as on a numeric keypad (0 none).
enum Direction : int16_t {
  kDirNone = 0,
  kDirDownLeft = 1,
  kDirDown = 2,
  kDirDownRight = 3,
  kDirLeft = 4,
  kDirRight = 6,
  kDirUpLeft = 7,
  kDirUp = 8,
  kDirUpRight = 9,
};

// Character ids: the player, followers 1..5, then map events by event id.
inline constexpr int32_t kPlayerCharacterId = -2;
inline constexpr int32_t kFirstFollowerId = -3;
inline constexpr int32_t kLastFollowerId = -7;
inline constexpr int32_t kFollowerCount = 5;
// Pixel moves of the player between two followers per unit of the follower
// spacing (a 16-bit system value).
inline constexpr int32_t kPixelStepsPerSpacing = 3;
// The pixel moves the player keeps: the deepest a follower can ever read is
// the fifth follower's at the largest spacing, 5 x 3 x 32,767 moves back
// (8 B each, 3.9 MB). The follow mode that repeats the latest move kept
// every move for as long as it lasted, and a large spacing up to 18 moves a
// unit: moves past this were never read.
inline constexpr size_t kPixelHistorySteps =
    static_cast<size_t>(kFollowerCount) * kPixelStepsPerSpacing * INT16_MAX + 1;
// The tile steps the player keeps: the fifth follower at the largest spacing
// reads 5 x 32,767 steps back. A save may hold any number (each step of the
// path mode moves them all): steps past this are never read.
inline constexpr size_t kStepHistorySteps = static_cast<size_t>(kFollowerCount) * INT16_MAX + 1;
// Frames a character waits between moves of its own: its move frequency
// squared times this.
inline constexpr int32_t kFramesPerFrequencyStep = 20;

enum class MoveType : int16_t { None = 0, CustomRoute = 1, Random = 2, ApproachPlayer = 3 };

// Half tiles a direction moves by in x and y for a step of `step`.
int32_t DirectionDX(int32_t d, int32_t step);
int32_t DirectionDY(int32_t d, int32_t step);

class Game_Character {
 public:
  std::string graphicFile;
  // Changes at every SetGraphic (a number no other call gave): the sprite
  // compares it, not a copy of the name, to see the graphic change.
  uint64_t graphicStamp = 0;
  int32_t id = kPlayerCharacterId;
  int32_t x = 0, y = 0;            // half tiles
  int32_t pixelX = 0, pixelY = 0;  // drawn position, quarter pixels
  int32_t tileGraphic = -1;
  int16_t opacity = 255;
  int16_t blendMode = 0;
  int16_t direction = kDirDown;
  int16_t pattern = 1;
  int16_t basePattern = 1;
  int16_t lastPageDirection = kDirDown;
  int16_t graphicLayout = 0;  // 0 normal, 1 "T.png", 2 "TX.png", -1 "$.png"
  uint8_t forcedRoute = 0;
  uint8_t passThrough = 0;
  uint8_t isPlayer = 0;
  uint8_t eightDirectionGraphics = 0;
  int16_t moveType = 0;
  int16_t moveSpeed = 3;  // stored as given; tables read it clamped
  int16_t animSpeed = 2;
  int16_t moveFrequency = 6;
  int16_t animStep = 0;
  int16_t patternOffset = 1;
  int32_t stopCount = 0;
  int32_t jumpFramesLeft = 0, jumpHalf = 0;
  int32_t waitFrames = 0;
  int32_t savedDirection = 0;
  MoveRoute route = DefaultRoute(), savedRoute = DefaultRoute();
  // 32 bits: a route holds up to 65,536 commands (a 16-bit index wrapped
  // negative past 32,767 and the route runner read before the list).
  int32_t routeIndex = 0, savedRouteIndex = 0;
  uint8_t walkAnim = 1;
  uint8_t stepAnim = 0;
  uint8_t fixedDirection = 0;
  uint8_t drawAbove = 0;
  uint8_t turnedForEvent = 0;
  int32_t step = 1;
  uint8_t tallCollision = 0;
  uint8_t slideAlways = 0;
  uint8_t slideWhileChasing = 0;
  int16_t appliedExtraGraphic = -1;
  uint8_t erased = 0;
  uint8_t isFollower = 0;
  uint8_t movingNow = 0, movedLastFrame = 0, movedTwoFramesAgo = 0;
  uint8_t stepRecorded = 0;
  int32_t height = 0;
  std::vector<int32_t> reservedInts;
  int32_t spriteWidth = 0, spriteHeight = 0;
  // Effects of the effect command.
  int32_t flashColor = 0, flashFrames = 0, flashLeft = 0;
  int32_t shakeAmplitudeX = 0, shakeAmplitudeY = 0, shakePhases = 0, shakePeriod = 0, shakeCounter = 0;
  int32_t shakeOffsetX = 0, shakeOffsetY = 0;
  int32_t blinkColor = 0, blinkPeriod = 0, blinkPhase = 0, blinkMode = 0;
  int32_t lastMoveDirection = 0;
  std::vector<uint8_t> extraGraphic{0};
  // Player: newest first. A step is recorded as the player moves, and one is
  // dropped a frame, so move-route lines moving the player at once (system
  // value 50) grew it without end: 198,100 entries after 2,000 frames of 100
  // steps, each an insert at the front. It keeps the deepest a follower reads.
  StepHistory stepHistory{kStepHistorySteps};
  int32_t tweenTarget = 0, tweenValue = 0, tweenLeft = 0, tweenTotal = 0;
  std::vector<std::string> overlays;
  int32_t effectValue = 0;
  int32_t standAnimation = 0;
  int32_t overlaysChanged = 0;
  uint8_t effectFlag = 0;
  CharacterSprite* sprite = nullptr;  // not owned
  // Pixel movement.
  int32_t offsetX = 0, offsetY = 0;
  int32_t pixelMoving = 0, cellCrossed = 0;
  int32_t pixelSumX = 0, pixelSumY = 0;
  int32_t pixelDeltaX = 0, pixelDeltaY = 0;
  int32_t lastPixelDeltaX = 0, lastPixelDeltaY = 0;
  int32_t olderPixelDeltaX = 0, olderPixelDeltaY = 0;
  PixelHistory pixelHistory{kPixelHistorySteps};  // player: newest first
  uint8_t pixelStepRecorded = 0;
  double animTimer = 0;

  Game_Character();
  Game_Character(const Game_Character&) = default;
  Game_Character(Game_Character&&) = default;
  Game_Character& operator=(const Game_Character&) = default;
  Game_Character& operator=(Game_Character&&) = default;
  virtual ~Game_Character() = default;

  // Page selection of map events; nothing for other characters.
  virtual void Refresh(int32_t /*keepPage*/) {}

  static MoveRoute DefaultRoute();

  void ApplyMovementSettings();
  bool HasGraphic() const { return !graphicFile.empty() || tileGraphic != -1; }
  bool IsJumping() const { return jumpFramesLeft > 0; }
  // The opacity the effect command's glide adds now: from tweenValue to
  // tweenTarget over tweenTotal frames, tweenLeft of them to go. The
  // command takes any target and frame count, so it is worked out wide and
  // clamped to the 32-bit range.
  int32_t OpacityGlide() const;
  // The character has stood long enough for its next move of its own:
  // frequency squared times 20 frames. Counted in 64 bits: move routes set
  // any 16-bit frequency, and 32767 squared times 20 overflowed into a
  // negative wait, so such a character moved every frame.
  bool WaitedForNextMove() const {
    return stopCount > int64_t{moveFrequency} * moveFrequency * kFramesPerFrequencyStep;
  }
  // True while the drawn position is off the half-tile position (also
  // stored in movingNow).
  bool IsMoving();

  // ---- Steps (character_steps.cpp) ----
  // A step in any direction (straight or diagonal).
  void Move(int32_t d, bool turn);
  void MoveRandom();
  void MoveTowardPlayer();
  // By character (idOrX a character id) or by position (tiles); false when
  // no step was attempted.
  bool MoveToward(bool byCharacter, int32_t idOrX, int32_t targetY);
  void MoveAwayFromPlayer();
  void StepBackward();
  void Jump(int32_t dx, int32_t dy);
  // The step in `direction` without turning (none for direction 5).
  void StepForward();

  // ---- Facing (character_facing.cpp) ----
  void TurnRight();
  void TurnLeft();
  void FaceTowardPlayer();
  void FaceAwayFromPlayer();
  void FaceAngle(int32_t dx, int32_t dy);
  // The direction a diagonal turns the character to.
  int16_t DiagonalFacing(int32_t d) const;
  void SetDirectionTurning(int16_t d);

  // ---- Look and position (game_character.cpp) ----
  void SetGraphic(const std::string& file);
  void SetOverlayGraphic(const std::string& file, int32_t n);
  // The same for a name a command line gives: the name must fit the
  // strings' total budget (MayHoldStringBytes); a refused one is reported
  // and the character keeps its own (false). An erased event takes none.
  bool SetGraphicName(const std::string& file);
  bool SetOverlayName(const std::string& file, int32_t n);
  void SetPosition(int32_t newX, int32_t newY, bool inHalfTiles);
  // Every write of the half-tile row goes through here: the map keeps its
  // events filed by row for the collision test.
  void SetCellY(int32_t newY);
  // Every write of the height (pixels) goes through here: the effect
  // command, move routes and the height attribute give any number, kept
  // within the bound of the positions, as it is subtracted from the drawn
  // row every frame (the largest numbers overflowed it).
  void SetHeight(int32_t pixels);

  // ---- Per frame (character_update.cpp) ----
  void Update();
  void UpdateMoveStep();
  void UpdateStopAnimation();
  void MoveByPixels(int32_t dx, int32_t dy);

  // ---- Screen position (character_screen.cpp) ----
  int32_t ScreenX(bool wrap) const;
  // The drawn y and the upper bound of the draw-above rows.
  std::pair<int32_t, int32_t> ScreenY(bool wrap) const;
  int32_t DrawOrderY() const;

  // ---- Passability (map/passability.cpp) ----
  bool CanMove(int32_t fromX, int32_t fromY, int32_t d);

  // ---- Routes (routes/move_route_runner.cpp) ----
  void RunMoveRoute();
  void CheckRouteVariables();

  // ---- Followers (characters/followers.cpp) ----
  void RecordFollowerStep(int32_t d);
  void RecordFollowerPixelStep(int32_t dx, int32_t dy);

 protected:
  // Map events replace the plain steps of their own routes and autonomous
  // moves with the touching forms.
  virtual void TouchStep(int32_t d, bool turn) { Move(d, turn); }
  void TakeStep(int32_t d, bool touching, bool turn) { touching ? TouchStep(d, turn) : Move(d, turn); }
  void MoveRandomBy(bool touching);
  // The step toward (or away from) a target at difference (dx, dy) =
  // character minus target.
  // Wide: a target given by position may lie anywhere an int reaches, twice
  // over in half tiles.
  void StepToward(int64_t dx, int64_t dy, bool touching);
  void MoveStraight(int32_t d, bool turn);
  void MoveDiagonal(int32_t d, bool turn);
  bool CanMoveOnce(int32_t fromX, int32_t fromY, int32_t d);
  void OffsetDownCheck();
  void OffsetRightCheck();
};

// The pixel position of a half-tile coordinate (quarter pixels).
int32_t HalfTileToPixels(int32_t halfTiles);
// Where a character on that half tile comes to rest: the half tile and the
// pixel offset into it (quarter pixels).
int32_t RestingPixels(int32_t halfTiles, int32_t offset);
// A position a game writes to a character's half-tile attributes is kept
// within the half tiles of the tallest map (MapData::kMaxSideTiles) of the
// map's origin: it is turned into pixels every frame, and the pixels of the
// largest numbers overflowed. It was a million half tiles, which held the
// transfers, jumps and pixel moves of a map taller than 524,288 rows above
// that row.
inline constexpr int32_t kHalfTileLimit = 2 * MapData::kMaxSideTiles;
int32_t BoundedHalfTile(int32_t halfTiles);
// Shortest difference a - b on an axis of `period` half tiles when it loops.
int64_t LoopDifference(int64_t a, int64_t b, bool loops, int64_t period);
