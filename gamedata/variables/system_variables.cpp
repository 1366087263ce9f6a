// System variables 0..148: storage in the system-state record, live values
// of the running program, clamps, defaults and the side effects of writes.
#include <algorithm>
#include <cmath>

#include "catalogue/ui_language.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "services/game_random.h"

namespace {

// Maps system variable numbers to the selected record, the live record or calls into the running
// program. A write or read first tries the index tables for plain, short, clamped and read-only
// fields, and only what they leave reaches the switch with its side effects. The selected record
// may differ from the live one or be null, while some indices use the live record whichever is
// selected. The view position has its own pair of methods, which convert between the variables'
// units and the map world's scroll values.
constexpr int32_t kSystemVariableCount = 149;
// System variable 30 reads at most this (a frame may outlast a second).
constexpr int32_t kMaxMillisecondsIntoSecond = 1999;

// Indices that are plain int32 fields of the store's record.
bool IsPlainField(int32_t index) {
  // An index listed here is answered before the switches of the setter and the getter, so a
  // special case added there for it would not run.
  switch (index) {
    case 0: case 7: case 8: case 9: case 10: case 11: case 17: case 18: case 19: case 25: case 28: case 29:
    case 31: case 32: case 49: case 50: case 59: case 60: case 62: case 63: case 64: case 65: case 67:
    case 68: case 73: case 87: case 88: case 89: case 90: case 91: case 121: case 139:
      return true;
    default:
      return false;
  }
}

// Plain int16 fields of the record.
bool IsShortField(int32_t index) {
  return index == 5 || index == 6 || index == 36 || index == 37 || index == 40 || index == 41;
}

// Record fields that a write clamps: index, low, high.
struct Clamp {
  int32_t index, low, high;
};
// The bounds are inclusive and apply on writing only; reading returns the field as it is held.
constexpr Clamp kClamps[] = {
    {15, 1, INT32_MAX}, {16, 1, INT32_MAX}, {42, 0, 3},       {102, 0, INT32_MAX}, {122, 0, 1},
    {123, 0, 1},        {127, 0, 1},        {129, 0, 10000},  {130, 0, 10000},     {131, -99999, 99999},
    {132, -99999, 99999}, {134, 0, 1},      {135, 0, 1},
};

// The result points into the constant table, or is null for an index without limits; the getter
// uses it only as a yes or no.
const Clamp* FindClamp(int32_t index) {
  for (const Clamp& c : kClamps)
    if (c.index == index) return &c;
  return nullptr;
}

// Indices that read the store's record as they are and ignore writes.
bool IsReadOnlyField(int32_t index) { return index == 24 || index == 39; }

}  // namespace

// The world's scroll value counts four to one unit of this variable, hence the division. On a 30
// tile wide map with tiles of 16 the span is 480 and the limit 320, so 400 reads as -80.
int32_t Game_Variables::ReadViewPosition(bool vertical) {
  MapWorldAccess& world = MapWorld();
  const int32_t t = Runtime().TileSize();
  const int32_t size = vertical ? world.MapHeight() : world.MapWidth();
  const int32_t v = (vertical ? world.ScrollY() : world.ScrollX()) / 4;
  const int64_t span = int64_t{size} * t;
  // A map or tile size of zero would make the remainder below divide by zero.
  if (span == 0) return v;
  int64_t r = v % span;
  if (vertical) {
    while (static_cast<double>(r) > (size - 7.5) * t) r -= span;
  } else {
    while (r > int64_t{size - 10} * t) r -= span;
  }
  return static_cast<int32_t>(r);
}

// The view belongs to the running game, so a write through any record but the live one is dropped.
void Game_Variables::WriteViewPosition(bool vertical, int32_t value) {
  if (systemState != &LiveSystemRecord()) return;
  MapWorldAccess& world = MapWorld();
  const int64_t t = Runtime().TileSize();
  int64_t position = 0;
  if (!vertical) {
    const int64_t w = world.MapWidth();
    if (world.LoopsHorizontally()) {
      // On a looping map of 30 tiles of 16 the range is -159..320, which is 480 values or exactly
      // one map width, and matches where ReadViewPosition wraps.
      position = std::max<int64_t>(value, 1 - 10 * t);
      if (position >= (w - 10) * t) position = (w - 10) * t;
    } else {
      // Without looping the view stays between 0 and 20 tiles short of the width: 160 for 30 tiles
      // of 16. A narrower map gives a negative bound and is pinned to 0, so min and max never meet
      // a reversed range.
      const int64_t bound = (w - 20) * t;
      position = bound < 0 ? 0 : std::min<int64_t>(std::max<int64_t>(value, 0), bound);
    }
    // The product is formed in 64 bits and clamped, because four times a large position would not
    // fit the 32-bit scroll value.
    world.SetScrollX(static_cast<int32_t>(std::clamp<int64_t>(4 * position, INT32_MIN, INT32_MAX)));
  } else {
    const int64_t h = world.MapHeight();
    if (world.LoopsVertically()) {
      // With tiles of 16 the lower limit is -121; for 20 rows the upper limit below is 12.5 x 16 +
      // 1 = 201.
      position = std::max<int64_t>(value, -static_cast<int64_t>(7.5 * static_cast<double>(t)) - 1);
      const int64_t u = static_cast<int64_t>((static_cast<double>(h) - 7.5) * static_cast<double>(t) + 1);
      if (position >= u) position = u;
    } else {
      const int64_t bound = (h - 15) * t + 1;
      position = bound < 0 ? 0 : std::min<int64_t>(std::max<int64_t>(value, 0), bound);
    }
    world.SetScrollY(static_cast<int32_t>(std::clamp<int64_t>(4 * position, INT32_MIN, INT32_MAX)));
  }
}

// Index 0..148 is the only accepted range, and it keeps the array access below in bounds. The
// value goes to the selected record through store unless a case names the live record or a
// subsystem.
void Game_Variables::SetSystemVariable(int32_t index, int32_t value) {
  if (index < 0 || index >= kSystemVariableCount) return;
  RuntimeAccess& runtime = Runtime();
  PresentationAccess& presentation = Presentation();
  SystemVariableRecord& live = LiveSystemRecord();
  const bool isLiveStore = systemState == &live;
  // Without a selected record the pointer is null and store does nothing, but calls to subsystems
  // and writes to the live record still take place.
  int32_t* field = systemState ? &systemState->values[static_cast<size_t>(index)] : nullptr;
  auto store = [&](int32_t v) {
    if (field) *field = v;
  };

  if (IsPlainField(index)) return store(value);
  // The value is narrowed to 16 bits before it is stored, so 40000 is held as -25536.
  if (IsShortField(index)) return store(static_cast<int16_t>(value));
  if (const Clamp* c = FindClamp(index)) return store(std::clamp(value, c->low, c->high));
  if (IsReadOnlyField(index)) return;
  switch (index) {
    // For indices 1 to 4 a written -1 asks for a value worked out now: tiles of 16 give 8, 152 and
    // 160. The result is stored, so a later change of the tile size does not alter it.
    case 1: return store(value == -1 ? runtime.TileSize() / 2 : value);
    case 2:
      return store(value == -1 ? static_cast<int32_t>(std::trunc(runtime.TileSize() * 9.5)) : value);
    case 3: return store(value == -1 ? runtime.TileSize() * 10 : value);
    // The lower bound of 1 keeps a scale of 0 from dividing by zero; a scale of 2 gives 85.
    case 4: return store(value == -1 ? 170 / std::max(runtime.ScreenScale(), 1) : value);
    // Only the low 8 bits survive, read as signed: 200 is stored as -56.
    case 14: return store(static_cast<int8_t>(value));
    // Indices 21 to 23 bypass the selected record on writing, and the getter likewise takes them
    // from the live one.
    case 21: live.values[21] = value; return;
    case 22: live.values[22] = std::clamp(value, 0, 3); return;
    case 23: live.values[23] = std::max(value, 0); return;
    case 26:
    case 27:
      // Game data older than version 230 ignores the write, and the field keeps its value.
      if (g_DataVersion >= 230) store(value);
      return;
    case 30: return store(value);
    case 33:
      store(value);
      runtime.ApplyFrameSkipLevel(value);
      return;
    case 48:
      if (value == -1) runtime.AbortDownload();
      return;
    case 52: case 53: case 54:
      // The assignments live in the record's own key and pad arrays, not in its values, so 52..54
      // and 55..57 become slots 0..2 and need a selected record.
      if (systemState) runtime.SetKeyAssignment(*systemState, value, index - 52, false);
      return;
    case 55: case 56: case 57:
      if (systemState) runtime.SetKeyAssignment(*systemState, value, index - 55, true);
      return;
    case 61:
      // The reload takes no argument, so the new number is stored before the call; the panorama
      // below keeps the same order.
      store(value);
      MapWorld().ReloadFogFromNumber();
      return;
    case 66:
      store(value);
      MapWorld().ReloadPanoramaFromNumber();
      return;
    case 69:
      // The switch is set first so that the re-apply that follows works from the new setting.
      presentation.SetMouseConfineSwitch(value);
      presentation.ConfineMouse(-1);
      presentation.RequestTitleRebuild();
      return;
    case 70:
      presentation.ConfineMouse(value);
      presentation.RequestTitleRebuild();
      return;
    // Only one axis is being written, so the other is passed back at its present position.
    case 71: runtime.WarpMouse(value, runtime.MouseY()); return;
    case 72: runtime.WarpMouse(runtime.MouseX(), value); return;
    case 74: {
      const int32_t flag = value != 0 ? 1 : 0;
      store(flag);
      // The flag can hide the cursor only while the mouse is tracked and the window is active;
      // otherwise the cursor is shown, though the flag is stored.
      const bool visible = runtime.TracksMouse() && runtime.WindowActive() ? flag != 0 : true;
      runtime.SetCursorVisible(visible);
      return;
    }
    case 75: presentation.SetClockMode(value); return;
    case 83: presentation.SetClockOffset(value); return;
    case 95:
    case 97: {
      const int32_t kind = index == 95 ? 0 : 1;
      live.values[static_cast<size_t>(index)] = value;
      // Volumes pair with masters, 95 with 100 and 97 with 101; the master is read from the live
      // record as well.
      presentation.ApplyVolume(kind, value, live.values[static_cast<size_t>(index == 95 ? 100 : 101)]);
      return;
    }
    case 96: presentation.SetSpeed(0, value); return;
    case 98: presentation.SetSpeed(1, value); return;
    case 100:
    case 101: {
      // Only a write to the live record may be heard; another record just stores its master
      // volume, raised to at least 0.
      if (isLiveStore)
        presentation.ApplyMasterVolume(index == 100 ? 0 : 1, value, live.values[static_cast<size_t>(index == 100 ? 95 : 97)]);
      return store(std::max(value, 0));
    }
    case 104: WriteViewPosition(false, value); return;
    case 105: WriteViewPosition(true, value); return;
    case 110: GameRandom(RandomMode::Set, static_cast<uint32_t>(value)); return;
    case 120: runtime.SetLastResetKind(std::clamp(value, 0, 2)); return;
    case 125: {
      if (!field) return;
      // The comparison has to come before the assignment, which overwrites the old value.
      if (*field != value) presentation.ClearFontCache();
      *field = std::clamp(value, 1, 10);
      return;
    }
    // 136 counts the window scale in thousandths and 137 in hundredths, as their reads do.
    case 136: runtime.ApplyWindowScale(value, 1000); return;
    case 137: runtime.ApplyWindowScale(value, 100); return;
    case 138: runtime.ApplyWindowMode(value); return;
    case 141:
      // The record keeps -1 as the mark for following the game's setting, while g_UiLanguage
      // receives the language itself. Reading 141 returns that language, so a written -1 does not
      // read back as -1.
      if (value == -1) {
        live.values[141] = -1;
        g_UiLanguage = g_BasicGameData.byteSettings.size() > 20
                           ? static_cast<int8_t>(g_BasicGameData.byteSettings[20])
                           : 0;
      } else {
        live.values[141] = std::clamp(value, 0, 1);
        g_UiLanguage = live.values[141];
      }
      return;
    case 146: live.values[146] = std::clamp(value, 0, 1); return;
    case 148: runtime.SetIniWindowScale(std::clamp(value, -1, 5000)); return;
    default: return;  // read-only and unassigned indices
  }
}

// An index out of range and an unassigned one both read -1, but a missing record reads 0, even for
// values that come from the running program.
int32_t Game_Variables::GetSystemVariable(int32_t index) {
  if (index < 0 || index >= kSystemVariableCount) return -1;
  if (!systemState) return 0;
  RuntimeAccess& runtime = Runtime();
  PresentationAccess& presentation = Presentation();
  SystemVariableRecord& live = LiveSystemRecord();
  const int32_t field = systemState->values[static_cast<size_t>(index)];
  if (IsPlainField(index) || IsShortField(index) || FindClamp(index) || IsReadOnlyField(index)) return field;
  switch (index) {
    // These indices convert the value or have side effects when written, yet read back just what
    // the selected record holds.
    case 1: case 2: case 3: case 4: case 14: case 26: case 27: case 33: case 61: case 66: case 74:
    case 100: case 101: case 125:
      return field;
    case 12: return presentation.MessageWindowHasText();
    case 13: return presentation.ForegroundRunning();
    case 20: return presentation.ChoiceCursorRow();
    case 21: case 22: case 23: case 95: case 97: case 146:
      return live.values[static_cast<size_t>(index)];
    // Read live: the value stored at the frame's start went stale while
    // the frame's events ran.
    case 30: return std::min(runtime.MillisecondsIntoPlaySecond(field), kMaxMillisecondsIntoSecond);
    case 35: return MapWorld().CheckPlayerMoving();
    // The offset turns 43..48 into status numbers 0..5; only 48 also accepts a write.
    case 43: case 44: case 45: case 46: case 47: case 48: return runtime.DownloadStatus(index - 43);
    case 51: return runtime.HttpStatus();
    case 52: case 53: case 54: return runtime.KeyAssignmentCode(*systemState, index - 52, false);
    case 55: case 56: case 57: return runtime.KeyAssignmentCode(*systemState, index - 55, true);
    case 69: return presentation.MouseConfineSwitch();
    case 70: return presentation.MouseConfined();
    case 71: return runtime.MouseX();
    case 72: return runtime.MouseY();
    case 75: return presentation.ClockMode();
    case 76: case 77: case 78: case 79: case 80: case 81: case 82: {
      // The clock is read afresh for each index, so a script that reads hour and then minute gets
      // them from two different moments. The order of parts must match indices 76..82.
      const CalendarTime t = runtime.ReadCalendarTime(presentation.ClockOffset(), presentation.ClockMode() == 1);
      const int32_t parts[] = {t.daylightSaving, t.year, t.month, t.day, t.hour, t.minute, t.second};
      return parts[index - 76];
    }
    case 83: return presentation.ClockOffset();
    case 84: {
      const int32_t w = runtime.ScreenWidth(), h = runtime.ScreenHeight();
      if (w == 320 && h == 240) return 0;
      if (w == 640 && h == 480) return 1;
      if (w == 800 && h == 600) return 2;
      return -1;
    }
    case 85: return runtime.HardwareRendering() != 1 ? 1 : 0;
    case 96: return presentation.Speed(0);
    case 98: return presentation.Speed(1);
    case 104: return ReadViewPosition(false);
    case 105: return ReadViewPosition(true);
    case 108: return runtime.StepCounter();
    case 110: return static_cast<int32_t>(GameRandom(RandomMode::Get));
    case 111: return runtime.WindowActive() ? 1 : 0;
    case 112: return runtime.TestPlay();
    case 113: case 114: return 0;
    case 115: return runtime.ExeVersion();
    // Dividing by the scale gives the unscaled size: 640 at scale 2 reads 320. The lower bound
    // guards against a scale of 0.
    case 116: return runtime.ScreenWidth() / std::max(runtime.ScreenScale(), 1);
    case 117: return runtime.ScreenHeight() / std::max(runtime.ScreenScale(), 1);
    case 118: return g_BasicGameData.byteSettings.empty() ? 0 : static_cast<int8_t>(g_BasicGameData.byteSettings[0]);
    case 119: return runtime.ScreenScale();
    case 120: return runtime.LastResetKind();
    // The small addition keeps truncation from losing a unit to a scale held slightly too low:
    // 1.49995 becomes 1500.05 and reads 1500. For 137 it is larger because the unit is coarser.
    case 136: return static_cast<int32_t>(std::trunc((runtime.WindowScale() + 0.0001) * 1000));
    case 137: return static_cast<int32_t>(std::trunc((runtime.WindowScale() + 0.001) * 100));
    case 138:
      // A mode flag of 0 is decided first, so the maximised state is not considered then.
      if (runtime.WindowModeFlag() == 0) return 2;
      return runtime.WindowMaximised() ? 1 : 0;
    case 141: return g_UiLanguage;
    case 148: return runtime.IniWindowScale();
    default: return -1;
  }
}
