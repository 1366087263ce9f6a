// Shake and scroll commands: the screen shake of the map view, the scripted
// scroll by an offset or back to the player, and the scroll lock.
#include <algorithm>
#include <cstdint>

#include "gamedata/map_data.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Shake modes (bits 8-11 of the flag word).
constexpr int32_t kShakeVertical = 0;
constexpr int32_t kShakeHorizontal = 1;
constexpr int32_t kShakeStop = 2;

// Scroll operations (bits 0-3) and option bits.
constexpr int32_t kScrollByOffset = 0;
constexpr int32_t kScrollToPlayer = 1;
constexpr int32_t kScrollLock = 2;
constexpr int32_t kScrollUnlock = 3;
constexpr uint32_t kScrollWait = 0x100;
constexpr uint32_t kScrollInPixels = 0x200;

// Quarter pixels per pixel: the view scroll's unit.
constexpr int32_t kQuarterPixels = 4;

bool ExecShakeScreen(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 1);
  const int32_t mode = Field(flags, 8, 4);
  if (mode == kShakeVertical || mode == kShakeHorizontal) {
    g_Map.StartShake(Field(flags, 0, 4), Field(flags, 4, 4), mode, ArgValue(context, line, 2));
  } else if (mode == kShakeStop) {
    // Each axis ends its current swing at the centre: only the counts stop.
    g_Map.shakeFramesX = 0;
    g_Map.shakeFramesY = 0;
  }
  return true;
}

// The scroll target on one axis: clamped to the map unless the axis loops;
// the lower bound wins on a map narrower than the view.
// In 64 bits: the player's place far down a tall map, less the camera
// offsets a game gives, passes the int range.
int64_t ClampedTarget(int64_t target, bool loops, int32_t mapTiles, int32_t tile, int32_t view) {
  if (loops) return target;
  const int64_t upper = (int64_t{mapTiles} * tile - view) * kQuarterPixels;
  return std::max<int64_t>(0, std::min(target, upper));
}

bool ExecScrollScreen(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 1);
  const int32_t speed = Field(flags, 4, 4);
  const int32_t tile = g_TileSize;
  switch (Field(flags, 0, 4)) {
    case kScrollByOffset: {
      const int32_t divisor = Flag(flags, kScrollInPixels) ? std::max(tile, 1) : 1;
      // In 64 bits: the offsets are any number a game gives. A scroll is
      // kept within the int range of quarter pixels, which holds one across
      // the widest map at the largest tiles.
      static_assert(MapData::kMaxSideQuarterPixels <= INT32_MAX);
      constexpr int64_t limit = INT32_MAX;
      auto distance = [&](size_t arg) {
        const int64_t d = int64_t{ArgValue(context, line, arg)} * tile * 2 / divisor * 2;
        return static_cast<int32_t>(std::clamp(d, -limit, limit));
      };
      const int32_t dx = distance(2), dy = distance(3);
      g_Map.StartScroll(dx, dy, speed);
      context.waitScroll = Flag(flags, kScrollWait) ? 1 : 0;
      break;
    }
    case kScrollToPlayer: {
      const int32_t viewW = world::ViewWidth(), viewH = world::ViewHeight();
      const int32_t ox = world::SystemValue(world::kSysCameraOffsetX);
      const int32_t oy = world::SystemValue(world::kSysCameraOffsetY);
      int64_t targetX = ((int64_t{g_Player.x} + 1) * tile - viewW - 2 * int64_t{ox}) * 2;
      int64_t targetY = ((int64_t{g_Player.y} + 1) * tile - viewH - 2 * int64_t{oy}) * 2;
      targetX = ClampedTarget(targetX, g_Map.loopX != 0, g_Map.Width(), tile, viewW);
      targetY = ClampedTarget(targetY, g_Map.loopY != 0, g_Map.Height(), tile, viewH);
      g_Map.StartScroll(ClampToInt32(targetX - g_Map.scrollX), ClampToInt32(targetY - g_Map.scrollY), speed);
      context.waitScroll = Flag(flags, kScrollWait) ? 1 : 0;
      break;
    }
    case kScrollLock:
      g_SystemState.scrollLocked = 1;
      break;
    case kScrollUnlock:
      g_SystemState.scrollLocked = 0;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void RegisterShakeScrollCommands() {
  RegisterCommand(EventCommandCode::ShakeScreen, HandlerKind::Return, ExecShakeScreen);
  RegisterCommand(EventCommandCode::ScrollScreen, HandlerKind::Return, ExecScrollScreen);
}
