// Settings of the basic game data and the system state as the map world reads them.
#include "mapworld/map/world_settings.h"

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace world {

namespace {

// Short settings 1..14 of the basic game data hold the speed pairs: the
// party's speed s at 1 + 2s, the map events' at 2 + 2s.
constexpr size_t kFirstSpeedSetting = 1;

// Frames per pattern change by animation speed; five-pattern graphics use
// the quicker table (entries 1..4 halved, 5 x 2/3, 6 x 3/4) so that a cycle
// of eight frames takes about as long as the four of three patterns.
constexpr double kAnimationFrames[kSpeedLevels] = {0, 6, 10, 16, 24, 60, 84};
constexpr double kFivePatternFrames[kSpeedLevels] = {0, 3, 5, 8, 12, 40, 63};

constexpr size_t kByteDirectionGraphics = 1, kByteMoveDirections = 2, kBytePatterns = 7, kByteMovementUnit = 8,
                 kByteTallCollision = 9, kByteCyclicAnimation = 34;

uint8_t Byte(size_t index, uint8_t fallback) {
  const auto& b = g_BasicGameData.byteSettings;
  return index < b.size() ? b[index] : fallback;
}

// Move and animation speeds come from page data and route commands (codes
// 29..31) unchecked; a value outside the seven-entry tables is read as the
// nearest entry and kept as it is for the save file.
size_t TableIndex(int32_t value) { return static_cast<size_t>(std::clamp(value, 0, kSpeedLevels - 1)); }

}  // namespace

int32_t SlideSpeed(int32_t moveSpeed, bool party) {
  const size_t index = kFirstSpeedSetting + 2 * TableIndex(moveSpeed) + (party ? 0 : 1);
  const auto& s = g_BasicGameData.shortSettings;
  return index < s.size() ? s[index] : 1;
}

double AnimationFrames(int32_t animSpeed) {
  return (PatternCount() == 5 ? kFivePatternFrames : kAnimationFrames)[TableIndex(animSpeed)];
}

bool EightDirectionGraphics() { return Byte(kByteDirectionGraphics, 8) == 8; }
int32_t MoveDirections() { return Byte(kByteMoveDirections, 8); }
int32_t PatternCount() { return Byte(kBytePatterns, 3); }
bool CyclicAnimation() { return Byte(kByteCyclicAnimation, 0) == 1; }
int32_t MovementUnit() { return Byte(kByteMovementUnit, 0) == 1 ? 1 : 0; }
int32_t StepSize() { return MovementUnit() == 1 ? 2 : 1; }
bool TallCollisionSetting() { return Byte(kByteTallCollision, 0) == 1; }

int32_t SystemValue(int32_t number) { return LiveSystemRecord().values[static_cast<size_t>(number)]; }

bool FollowersActive() { return g_SystemState.followersActive != 0; }
bool ScrollLocked() { return g_SystemState.scrollLocked != 0; }
bool AutoMoveDuringEvents() { return g_SystemState.autoMoveDuringEvents != 0; }

int32_t ViewWidth() { return g_ScreenWidth / std::max(1, g_ScreenScale); }
int32_t ViewHeight() { return g_ScreenHeight / std::max(1, g_ScreenScale); }

namespace {
int32_t CameraPush(int32_t view, int32_t offset) {
  return ClampToInt32(2 * (int64_t{view} + 2 * int64_t{offset} - g_TileSize));
}
}  // namespace

int32_t CameraPushX() { return CameraPush(ViewWidth(), SystemValue(kSysCameraOffsetX)); }
int32_t CameraPushY() { return CameraPush(ViewHeight(), SystemValue(kSysCameraOffsetY)); }

bool ForegroundBusy() { return !ForegroundContext().IsIdle(); }

bool PresentationHoldsPlayer() {
  const RuntimeState& r = g_RuntimeState;
  return r.messageShowing || (r.transitionActive && (r.transitionHold || r.captureRequest));
}

}  // namespace world
