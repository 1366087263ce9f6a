// The player: construction, the input pass (direction steps, the action
// key) and the movement pass (update, camera push, loop wrap, own route,
// touch checks).
#include "mapworld/characters/game_player.h"

#include "gamedata/basic_game_data.h"
#include "input/input_manager.h"
#include "mapworld/map/game_map.h"
#include "mapworld/map/world_settings.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

// Runs the player's frame in two passes, which Update can do together or apart. The input pass
// turns a direction into one step while the player is idle. The movement pass then advances the
// drawn position, feeds the followers, scrolls the map, wraps the position on looping maps and
// starts touched events. x and y count half tiles while pixelX and pixelY hold the drawn position,
// so a step has ended once the two agree. The pixel sums and flags of a frame are cleared only
// when that pass ends.
Game_Player g_Player;

namespace {

// From this data version a touch event in a passable cell is not touched
// before the step; it starts on arrival.
constexpr int32_t kTouchOnArrivalVersion = 326;

// Answers for the four straight directions only; a diagonal gives false, so ReadDirection has to
// split it into its two parts first.
bool DirectionEnabled(int32_t d) {
  switch (d) {
    case kDirUp: return g_Input.upPlayer != 0;
    case kDirDown: return g_Input.downPlayer != 0;
    case kDirLeft: return g_Input.leftPlayer != 0;
    case kDirRight: return g_Input.rightPlayer != 0;
    default: return false;
  }
}

}  // namespace

Game_Player::Game_Player() {
  ApplyMovementSettings();
  graphicFile.clear();
  isPlayer = 1;
  slideAlways = 1;
  extraGraphic[0] = static_cast<uint8_t>(world::SystemValue(world::kSysPartyExtraGraphic) & 0xFF);
  // No selector from 0 to 255 equals -1, so the extra graphic counts as not yet loaded.
  appliedExtraGraphic = -1;
  stepRecorded = 0;
  stepHistory.Clear();
  route.commands.clear();
  moved = followMode = 0;
  followStep = 0;
  followers.assign(kFollowerCount, Game_Character());
  for (int32_t i = 0; i < kFollowerCount; ++i) {
    Game_Character& f = followers[static_cast<size_t>(i)];
    f.passThrough = 1;
    f.isFollower = 1;
    // Ids run downwards from kFirstFollowerId, and FindCharacter reverses this subtraction to get
    // the index.
    f.id = kFirstFollowerId - i;
  }
  pixelHistory.Clear();
}

// A follower's pointer leads into g_Player.followers, so it must not be kept across a reassignment
// or resize of that vector.
Game_Character* FindCharacter(int32_t characterId) {
  if (characterId == kPlayerCharacterId) return &g_Player;
  if (characterId <= kFirstFollowerId && characterId >= kLastFollowerId) {
    const size_t index = static_cast<size_t>(kFirstFollowerId - characterId);
    return index < g_Player.followers.size() ? &g_Player.followers[index] : nullptr;
  }
  if (characterId >= 0) return g_Map.FindEvent(characterId);
  return nullptr;
}

bool Game_Player::IsIdle() {
  return !IsMoving() && !world::ForegroundBusy() && !forcedRoute && !world::PresentationHoldsPlayer();
}

// Reduces the input to a direction that is enabled, or 0. A diagonal with one disabled part
// becomes the other part: 9 with up disabled gives 6.
int32_t Game_Player::ReadDirection() const {
  const int32_t setting = world::MoveDirections();
  const int32_t d = setting == 8 ? g_Input.dir8 : setting == 4 ? g_Input.dir4 : 0;
  if (d == kDirDown || d == kDirLeft || d == kDirRight || d == kDirUp) return DirectionEnabled(d) ? d : 0;
  if (d != kDirDownLeft && d != kDirDownRight && d != kDirUpLeft && d != kDirUpRight) return 0;
  const int32_t v = d <= kDirDownRight ? kDirDown : kDirUp;
  const int32_t h = (d == kDirDownLeft || d == kDirUpLeft) ? kDirLeft : kDirRight;
  const bool vOn = DirectionEnabled(v), hOn = DirectionEnabled(h);
  if (vOn && hOn) return d;
  if (vOn) return v;
  if (hOn) return h;
  return 0;
}

void Game_Player::Update(bool readInput, bool applyMovement) {
  // Taken before Move can start a step, so ApplyMovement can tell a player who was already walking
  // or has changed cell from one who stood still.
  const bool wasMoving = IsMoving();
  const int32_t x0 = x, y0 = y;
  if (readInput && IsIdle()) {
    const int32_t d = ReadDirection();
    if (d != 0) {
      // A blocked step never arrives, so its touch events have to be started here in every data
      // version.
      if (g_DataVersion < kTouchOnArrivalVersion || !CanMoveWithinMap(x, y, d))
        CheckTouchEventsAt(x + DirectionDX(d, step), y + DirectionDY(d, step), d);
      Move(d, !fixedDirection);
    }
  }
  if (applyMovement) ApplyMovement(wasMoving, x0, y0);
  // Idleness is tested again because the step or a touch event above may have ended it.
  if (readInput && IsIdle() && g_Input.decidePlayer && g_Input.buttonPressed[static_cast<int>(VirtualButton::Decide)]) {
    const TriggerMask actionKey{1, 0, 0, 0, 0};
    CheckTouchEventsHere(actionKey);
    CheckEventsInFront(actionKey);
  }
}

void Game_Player::ApplyMovement(bool wasMoving, int32_t x0, int32_t y0) {
  const int32_t party = world::SystemValue(world::kSysPartyExtraGraphic);
  // The sprite writes appliedExtraGraphic when it takes up a selector, so until then a differing
  // party value is copied again each frame.
  if (appliedExtraGraphic != party) extraGraphic[0] = static_cast<uint8_t>(party & 0xFF);
  const int32_t oldPixelX = pixelX, oldPixelY = pixelY;
  if (x != x0 || y != y0) moved = 1;
  Game_Character::Update();
  RecordFollowerPixelStep(pixelDeltaX, pixelDeltaY);
  UpdateFollowers();
  // The camera goes before the wrap: a wrap changes pixelX by a whole map width, which PushCamera
  // would take for a huge move.
  if (!world::ScrollLocked()) PushCamera(oldPixelX, oldPixelY);
  WrapAroundLoops();
  if ((world::AutoMoveDuringEvents() || !world::ForegroundBusy()) &&
      WaitedForNextMove() && moveType == static_cast<int16_t>(MoveType::CustomRoute))
    RunMoveRoute();
  if (forcedRoute) RunMoveRoute();
  CheckPixelTouch();
  if (!IsMoving() || cellCrossed) {
    // Trigger 3 is accepted only on arrival or on crossing a cell, trigger 4 also while standing.
    // moved survives until a check has used it.
    const uint8_t t = (wasMoving || moved || cellCrossed) ? 1 : 0;
    if (t) moved = 0;
    CheckTouchEventsHere(TriggerMask{0, 0, 0, t, 1});
  }
  pixelMoving = cellCrossed = 0;
  pixelSumX = pixelSumY = 0;
  pixelDeltaX = pixelDeltaY = 0;
}

// Scrolls by exactly the distance moved this frame, and only when the player moved towards an edge
// and is already past the push limit on that side.
void Game_Player::PushCamera(int32_t oldPixelX, int32_t oldPixelY) {
  const int32_t tile = g_TileSize;
  // Wide: a drawn position less a scroll far down a tall map.
  int64_t sx = int64_t{pixelX} - g_Map.scrollX, sy = int64_t{pixelY} - g_Map.scrollY;
  if (g_Map.loopX && g_Map.Width() > 0)
    while (sx < 0) sx += int64_t{g_Map.Width()} * tile * 4;
  if (g_Map.loopY && g_Map.Height() > 0)
    while (sy < 0) sy += int64_t{g_Map.Height()} * tile * 4;
  const int32_t limitX = world::CameraPushX(), limitY = world::CameraPushY();
  if (pixelY > oldPixelY && sy > limitY) g_Map.ScrollDown(pixelY - oldPixelY);
  if (pixelX < oldPixelX && sx < limitX) g_Map.ScrollLeft(oldPixelX - pixelX);
  if (pixelX > oldPixelX && sx > limitX) g_Map.ScrollRight(pixelX - oldPixelX);
  if (pixelY < oldPixelY && sy < limitY) g_Map.ScrollUp(oldPixelY - pixelY);
}

void Game_Player::WrapAroundLoops() {
  const bool locked = world::ScrollLocked();
  // The step has ended when the player stands on its half tile and the
  // offset into it: a player who moved by pixels carries an offset, and
  // went round the map unwrapped while it did.
  auto wrap = [&](int32_t& cell, int32_t& pixel, int32_t& scroll, int32_t offset, int32_t size) {
    if (size <= 0 || !(cell < 0 || cell >= 2 * size) || pixel != RestingPixels(cell, offset)) return;
    // With scrolling locked the scroll must stay put, so only the player is brought back into
    // range and the drawn position is worked out anew.
    if (locked) {
      cell = ((cell + 4 * size) % (2 * size) + 2 * size) % (2 * size);
      pixel = RestingPixels(cell, offset);
      return;
    }
    // Player and scroll shift by the same span, so the picture does not jump. With size 20 and
    // tile 16, cell -1 becomes 39 and both gain 1280.
    while (cell < 0 || cell >= 2 * size) {
      const int32_t sign = cell < 0 ? 1 : -1;
      cell += sign * 2 * size;
      const int64_t span = int64_t{size} * g_TileSize * 4;
      pixel = ClampToInt32(pixel + sign * span);
      scroll = ClampToInt32(scroll + sign * span);
    }
  };
  if (g_Map.loopX) wrap(x, pixelX, g_Map.scrollX, offsetX, g_Map.Width());
  if (g_Map.loopY) wrap(y, pixelY, g_Map.scrollY, offsetY, g_Map.Height());
}

void Game_Player::CheckPixelTouch() {
  if (pixelSumX == 0 && pixelSumY == 0) return;
  // An offset means the player already reaches into the next cell, so going left from x 10 with an
  // offset checks cell 10, not 9.
  const int32_t ky = offsetY >= 1 ? 1 : 0, kx = offsetX >= 1 ? 1 : 0;
  const int32_t sx = (pixelSumX > 0) - (pixelSumX < 0), sy = (pixelSumY > 0) - (pixelSumY < 0);
  const int32_t cellX = sx > 0 ? x + 1 : sx < 0 ? x - 1 + kx : x;
  const int32_t cellY = sy > 0 ? y + 1 : sy < 0 ? y - 1 + ky : y;
  static constexpr int32_t kDirections[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};
  CheckTouchEventsAt(cellX, cellY, kDirections[sy + 1][sx + 1]);
  FaceAngle(pixelSumX, pixelSumY);
}
