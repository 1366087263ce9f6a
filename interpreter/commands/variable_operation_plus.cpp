// Variable operation plus command: a value read out of the running game (a
// character, a map position, the game and its devices, a picture) combined
// into a variable.
#include <algorithm>
#include <cstring>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "input/input_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "mapworld/characters/game_player.h"
#include "mapworld/drawing/character_sprite.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/game_map.h"
#include "mapworld/map/world_settings.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "presentation/midi_player.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_properties.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/saturating_math.h"

namespace {

// Flag word (args[2]).
constexpr uint32_t kClampSixDigits = 0x1;
// The target's own value then names the variable to write, so the target changes before the
// operand is read again.
constexpr uint32_t kTargetIndirect = 0x10;
constexpr uint32_t kHalfTileCells = 0x20;
enum Category : int32_t { kCharacter = 1, kPosition = 2, kGame = 3, kPicture = 4 };
// The numbers are read straight from the command's flag word, so the order is fixed: a new
// operation goes after kAbsolute, and the range check in ExecVariableOperationPlus must follow it.
enum AssignOp : int32_t { kSet = 0, kAdd, kSubtract, kMultiply, kDivide, kRemainder, kAtLeast, kAtMost, kAbsolute };

// The limit fits an int32_t, so a clamped 64-bit result can be narrowed without loss.
constexpr int64_t kValueLimit = 2000000000;
constexpr int32_t kSixDigitLimit = 999999;
constexpr int32_t kNormalVariableBase = 2000000;
// The answer for "nothing there": no character, no event, no tile index, no running event.
constexpr int32_t kNone = -1;

// Data versions that changed answers.
constexpr int32_t kErasedAnswersVersion = 321;
constexpr int32_t kNoPageTriggerVersion = 230;
// Data up to 202 and from 318 on take the topmost tag of a half-tile cell; 203 to 317 ask
// TileTagAt instead.
constexpr int32_t kTopTagFromVersion = 318, kTopTagUntilVersion = 202;
constexpr int32_t kPositionErrorVersion = 230;

// The movement unit of the game (Game.dat byte 8) and the step it gives.
constexpr size_t kMovementUnitByte = 8;
constexpr uint8_t kHalfTileSteps = 0, kFullTileSteps = 1;
constexpr int32_t kHalfTileStep = 1, kFullTileStep = 2;
constexpr int32_t kNoDirection = 0;

// Tile-flag indices 1..31 are autotiles (0 is the empty tile).
constexpr int32_t kFirstAutotileIndex = 1, kLastAutotileIndex = 31;
constexpr int32_t kMiB = 1024 * 1024;
// The foreground event's common-event ids are told apart from map events'.
constexpr int32_t kCommonEventMark = 500000;
// The pad the game reads is the first one (pads count from 1).
constexpr int32_t kFirstPad = 1;
// The test-play option that silences the position report.
constexpr int32_t kStopPositionErrors = 1;

// Takes 64 bits so that sums and products of two int32_t values arrive here before they can
// overflow.
int64_t Clamp(int64_t v) { return std::clamp<int64_t>(v, -kValueLimit, kValueLimit); }

// A zero divisor, as from a map without cells, gives 0. The result keeps the sign of a, so callers
// add one map length first: Mod(-1 + 20, 20) is 19.
int32_t Mod(int32_t a, int32_t b) { return b == 0 ? 0 : a % b; }

// ---- Category 1: characters ----

int32_t CharacterValue(Game_Character& c, int32_t item) {
  const int32_t w = g_Map.Width(), h = g_Map.Height();
  // Ids from 0 up are map events, and the cast rests on that alone; for other characters event
  // stays null and the event-only items answer 0.
  auto* event = c.id >= 0 ? static_cast<Game_Event*>(&c) : nullptr;
  // This stands before the switch so that an erased event is not refreshed by item 12.
  if (event && g_DataVersion >= kErasedAnswersVersion && event->erased &&
      (item == 12 || item == 13 || item == 16 || item == 20))
    return kNone;
  const bool pageless = event && event->activePage < 0;
  switch (item) {
    // Positions are in half tiles, so halving gives the tile. With w = 20, x = 43 gives (21 + 20)
    // % 20 = 1, and x = -2 gives 19.
    case 0: return Mod(c.x / 2 + w, w);
    case 1: return Mod(c.y / 2 + h, h);
    case 2: return Mod(c.x + 2 * w, 2 * w);
    case 3: return Mod(c.y + 2 * h, 2 * h);
    case 4: return c.height;
    case 5: return c.direction;
    case 6: return c.ScreenX(g_Map.loopX != 0);
    case 7: return c.ScreenY(g_Map.loopY != 0).first;
    case 8: return c.extraGraphic.empty() ? kNone : c.extraGraphic[0];
    case 9: return g_Map.TileTagAt(c.x, c.y);
    case 10: return c.id;
    // On-screen test: the screen position is wrapped into the map's pixel size, then compared with
    // the view grown by one tile on the left, right and top and two at the bottom. With tiles of
    // 32 and a view 480 high, sy from -31 to 543 counts as visible.
    case 11: {
      const int32_t t = g_TileSize;
      const int32_t sx = Mod(c.ScreenX(true), w * t), sy = Mod(c.ScreenY(true).first, h * t);
      return (-t < sx && sx < world::ViewWidth() + t && -t < sy && sy < world::ViewHeight() + 2 * t) ? 1 : 0;
    }
    case 12:
      if (!event) return 0;
      // The page is chosen again before it is read, so the answer follows changes made earlier in
      // the same event. Pages count from 1, and an activePage of -1 reads 0.
      event->Refresh(1);
      return event->activePage + 1;
    case 13:
      if (!event) return 0;
      // Data before 230 gets 0 here, which cannot be told from a trigger of 0; later data gets -1.
      if (pageless) return g_DataVersion >= kNoPageTriggerVersion ? kNone : 0;
      return event->trigger;
    case 14:
    case 15:
      if (!event || pageless || event->pageCopy.options.size() < 3) return 0;
      // Items 14 and 15 read options[1] and options[2], which is why the size check above asks for
      // three entries.
      return event->pageCopy.options[static_cast<size_t>(item - 13)];
    case 16: {
      if (pageless) return 0;
      const bool moving = c.movingNow != 0;
      switch (c.graphicLayout) {
        case 0: return c.pattern;
        case 1: return moving ? c.pattern + 1 : 0;
        case 2: return moving ? c.pattern + g_BasicGameData.AnimationPatterns() : c.pattern;
        default: return 0;
      }
    }
    case 17:
      if (pageless) return 0;
      return (c.IsMoving() || c.pixelMoving != 0) ? 1 : 0;
    case 18:
    case 19:
    case 20: {
      if (!c.sprite) return 0;
      // The image must be loaded before columns and cell are read from it. A character drawn from
      // a map tile has one column and one row, whatever its sprite holds.
      c.sprite->Load();
      const bool tile = c.tileGraphic != -1;
      if (item == 18) return tile ? 1 : c.sprite->columns;
      if (item == 19) return tile ? 1 : CharacterSprite::kDirectionRows;
      return c.sprite->cell;
    }
    case 21: return c.sprite ? c.offsetX : 0;
    case 22: return c.sprite ? c.offsetY : 0;
    case 23: return c.moveSpeed;
    case 24: return c.moveFrequency;
    case 25: return c.animSpeed;
    default: return 0;
  }
}

// ---- Category 2: map positions ----

struct Place {
  int32_t x = 0, y = 0;  // half tiles (the tile's top-left cell in tile mode)
  bool half = false;
  bool inside = true;
};

int32_t FlagIndex(const Place& p, int32_t layer) { return g_Map.TileFlagIndexAt(p.x, p.y, layer); }

// The tag of a tile-flag index (0 outside the table).
int32_t TagOf(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < g_Map.tileTags.size() ? g_Map.tileTags[static_cast<size_t>(index)] : 0;
}

int32_t LayerTag(const Place& p, int32_t layer) {
  if (p.half) return TagOf(FlagIndex(p, layer));
  // A whole tile takes the larger tag of its two lower cells: tile (6, 8) reads cells (6, 9) and
  // (7, 9), and tags 3 and 5 give 5.
  return std::max(TagOf(g_Map.TileFlagIndexAt(p.x, p.y + 1, layer)), TagOf(g_Map.TileFlagIndexAt(p.x + 1, p.y + 1, layer)));
}

// A whole tile asks the movement rule of a character standing on it (its
// foot row is the tile's lower cell row): with full-tile steps both cell rows
// of the tile must pass, the upper one as a tall character's (row -1 allowed
// on the top row); with half-tile steps the lower row alone.
bool Blocked(const Place& p) {
  if (p.half) return !g_Map.IsCellPassable(p.x, p.y);
  switch (g_BasicGameData.byteSettings[kMovementUnitByte]) {
    case kFullTileSteps:
      return !(g_Map.IsPassable(p.x, p.y, kNoDirection, kFullTileStep, true) &&
               g_Map.IsPassable(p.x, p.y - 1, kNoDirection, kFullTileStep, true));
    case kHalfTileSteps: return !g_Map.IsPassable(p.x, p.y, kNoDirection, kHalfTileStep, false);
    // A movement unit other than the two known ones makes every whole tile blocked.
    default: return true;
  }
}

// Returns the first match in list order, skipping events whose eraseFrames is not -1. In tile mode
// an event on any of the tile's four cells counts: (7, 9) halves to (3, 4), as (6, 8) does.
int32_t EventAt(const Place& p) {
  for (const Game_Event& e : g_Map.events) {
    if (e.eraseFrames != -1) continue;
    const bool here = p.half ? (e.x == p.x && e.y == p.y) : (e.x / 2 == p.x / 2 && e.y / 2 == p.y / 2);
    if (here) return e.id;
  }
  return kNone;
}

int32_t PositionValue(const Place& p, int32_t item) {
  switch (item) {
    case 0: {
      if (!p.inside) return 0;
      if (!p.half) return g_Map.TileTagAt(p.x, p.y);
      if (g_DataVersion >= kTopTagFromVersion || g_DataVersion <= kTopTagUntilVersion) {
        // Searches from the top layer down; the first tag that is not 0 wins, so an untagged upper
        // tile lets the one below answer.
        for (int32_t layer = kMapLayers - 1; layer >= 0; --layer)
          if (const int32_t tag = TagOf(FlagIndex(p, layer))) return tag;
        return 0;
      }
      return g_Map.TileTagAt(p.x, p.y);
    }
    case 1: return EventAt(p);
    case 2: return Blocked(p) ? 1 : 0;
    case 3: return (Blocked(p) || !IsCellFreeOfEvents(p.x, p.y)) ? 1 : 0;
    case 4: {
      if (!p.inside) return kNone;
      // Looks for the topmost layer that is not empty. The search stops at layer 0 without testing
      // it, so a wholly empty place answers with that layer's index 0.
      int32_t layer = kMapLayers - 1;
      while (layer > 0 && FlagIndex(p, layer) == 0) --layer;
      return ConvertChipNumber(FlagIndex(p, layer), -1);
    }
    case 5:
    case 6:
    // Items 5 to 7 are layers 0 to 2, as are items 8 to 10 below. Indices go back to the chip
    // numbering of the game's data, the reverse of what the tile commands do with literal chips.
    case 7: return p.inside ? ConvertChipNumber(FlagIndex(p, item - 5), -1) : kNone;
    case 8:
    case 9:
    case 10: return p.inside ? LayerTag(p, item - 8) : 0;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      if (!p.inside || g_CurrentTileMapRenderer == nullptr) return kNone;
      int32_t layer = kMapLayers - 1;
      auto autotile = [](int32_t index) { return index >= kFirstAutotileIndex && index <= kLastAutotileIndex; };
      while (layer > 0 && !autotile(FlagIndex(p, layer))) --layer;
      // The loop can end on layer 0 without an autotile there, so the index is tested once more
      // before decoding.
      const int32_t index = FlagIndex(p, layer);
      if (!autotile(index)) return kNone;
      // The map data is addressed in whole tiles, so the half-tile position is halved here, while
      // the decoder gets it unhalved to tell the tile's cells apart.
      const int32_t value = g_Map.mapData.Tile(layer, p.x / 2, p.y / 2);
      const int32_t v = g_CurrentTileMapRenderer->DecodeAutotilePiece(item - 11, index, value, p.x, p.y, p.half);
      // Of the six answers only the last is a tile index, so it alone goes through the chip
      // numbering.
      return item == 16 ? ConvertChipNumber(v, -1) : v;
    }
    case 17:
    case 18:
    case 19: {
      const int32_t index = p.inside ? FlagIndex(p, item - 17) : kNone;
      // The flags come from the tileset's own table, so what ExecChipSetting writes into
      // g_Map.tileFlags does not show here. A place outside the map has index -1 and answers -1.
      const std::vector<int32_t>& flags = g_Map.tileset.tileFlags;
      if (index < 0 || static_cast<size_t>(index) >= flags.size()) return kNone;
      const int32_t f = flags[static_cast<size_t>(index)];
      // Packs flag bits 4, 8, 9, 6 and 7 into answer bits 0 to 4, in that order. For example f =
      // 0x150 has bits 4, 6 and 8 set and gives 1 + 8 + 2 = 11.
      return ((f >> 4) & 1) | ((f >> 8) & 1) << 1 | ((f >> 9) & 1) << 2 | ((f >> 6) & 1) << 3 | ((f >> 7) & 1) << 4;
    }
    default: return 0;
  }
}

// Test play reports a position outside the map once per run (the marker
// file silences it); the command goes on.
void ReportOutside(int32_t x, int32_t y, int32_t limitX, int32_t limitY) {
  static bool reported = false;
  if (!g_TestPlay || reported || (g_TestPlayOptions & kStopPositionErrors)) return;
  reported = true;
  if (g_DataVersion < kPositionErrorVersion) return;
  ShowErrorBox(true,
               TranslateText("【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"),
               FormatCatalogText(TranslateText("指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y, limitX, limitY),
               DescribeErrorLocation());
}

// ---- Category 3: the game and its devices ----

int32_t SoundPosition(int32_t kind) {
  // Music through the MIDI library has no sound handle: ask the library
  // first.
  if (kind == 0 && g_SoundManager.currentBgmIsMidi) {
    // The record starts zeroed, so a field the library leaves unwritten reads 0. The number is
    // copied out with memcpy because a byte buffer need not be aligned for an int32_t.
    uint8_t record[64] = {};
    MidiPlayer::GetPlayerStatus(record);
    int32_t v = 0;
    std::memcpy(&v, record + 8, sizeof v);
    return v;
  }
  const SoundManager::LoopChannel& channel = kind == 0 ? g_SoundManager.bgm : g_SoundManager.bgs;
  if (channel.currentHandle == 0) return 0;
  return Platform::GetSoundPositionMs(channel.currentHandle);
}

int32_t SoundLength(int32_t kind) {
  if (kind == 0 && g_SoundManager.currentBgmIsMidi) {
    uint8_t record[64] = {};
    MidiPlayer::GetSmfInformation(record, g_SoundManager.midiListIdPlaying);
    int32_t v = 0;
    std::memcpy(&v, record + 4, sizeof v);
    return v;
  }
  const SoundManager::LoopChannel& channel = kind == 0 ? g_SoundManager.bgm : g_SoundManager.bgs;
  if (channel.currentHandle == 0) return 0;
  return Platform::GetSoundLengthMs(channel.currentHandle);
}

// The pressed state is tested first, so a button that is both newly pressed and held answers 2.
int32_t MouseButton(size_t i) { return g_Input.mousePressed[i] ? 2 : g_Input.mouseNow[i] ? 1 : 0; }

int32_t EventUnderMouse() {
  // The lower bounds of 1 keep the remainders below from dividing by zero when there is no map or
  // tile size.
  const int32_t t = std::max(g_TileSize, 1);
  const int32_t spanX = std::max(g_Map.Width() * t, 1), spanY = std::max(g_Map.Height() * t, 1);
  // Scroll is kept in quarter pixels, hence the division. The second remainder brings negative
  // positions back into the map: with a span of 640, -10 becomes 630.
  const int32_t mx = ((g_Input.mouseX + g_Map.scrollX / 4) % spanX + spanX) % spanX;
  const int32_t my = ((g_Input.mouseY + g_Map.scrollY / 4) % spanY + spanY) % spanY;
  int32_t found = kNone;
  for (const Game_Event& e : g_Map.events) {
    const int32_t dx = mx - e.pixelX / 4, dy = my - e.pixelY / 4;
    const int32_t reach = e.tallCollision ? t / 2 : 0;
    // An event is hit on the lower half of its tile, or on the whole tile with tallCollision: for
    // t = 32, dy from 16 or from 0 up to 31. Where events overlap, the smallest id wins.
    if (dx >= 0 && dx < t && dy >= t / 2 - reach && dy < t && (found == kNone || e.id < found)) found = e.id;
  }
  return found;
}

// Follows the first child at each level down to the context without children, which is the one
// whose line is running; without calls it is the foreground context itself.
const EventContext& InnermostForeground() {
  const EventContext* c = &ForegroundContext();
  while (!c->children.empty()) c = &c->children.front();
  return *c;
}

// The game's locale setting as the language code games compare with.
int32_t LanguageCode() {
  static constexpr int32_t kCodes[10] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0};
  // The last digit of the setting picks the entry: 13 gives index 3 and so code 5.
  return kCodes[g_BasicGameData.LocaleSetting() % 100 % 10];
}

int32_t GameValue(const EventContext& context, int32_t item) {
  switch (item) {
    // While a transfer waits to be carried out, the answer is already the destination map.
    case 0: return g_RuntimeState.transferPending ? g_RuntimeState.transferMap : g_Map.mapId;
    case 1:
    case 2: {
      const int32_t id = item == 1 ? g_SystemState.bgmId : g_SystemState.bgsId;
      // The item number doubles as the System Database type of the list, 1 for music and 2 for
      // background sound. An id past the end of that list answers -1.
      return id < g_SystemDatabase.DataCount(item) ? id : kNone;
    }
    case 3: return SoundPosition(0);
    case 4: return SoundPosition(1);
    case 5: return SoundLength(0);
    case 6: return SoundLength(1);
    case 7: return MouseButton(0);
    case 8: return MouseButton(1);
    case 9: return MouseButton(2);
    case 10: return g_Input.wheel;
    case 11: return g_Input.mouseDX;
    case 12: return g_Input.mouseDY;
    case 13: return EventUnderMouse();
    case 14: return context.mapEventId;
    case 15: return g_Map.Width();
    case 16: return g_Map.Height();
    case 17: return context.commonEventId;
    case 18: {
      const EventContext& c = InnermostForeground();
      if (c.IsIdle()) return kNone;
      // Common event 12 answers 500012 and map event 12 answers 12.
      return c.commonEventId >= 0 ? c.commonEventId + kCommonEventMark : c.mapEventId;
    }
    case 19: {
      const EventContext& c = InnermostForeground();
      if (c.IsIdle() || (c.commonEventId < 0 && c.mapEventId < 0)) return kNone;
      return c.line;
    }
    case 20: return g_Input.mouseX;
    case 21: return g_Input.mouseY;
    // The Linux answers: the resident set stands for the working set, the
    // kernel's available memory for the free physical memory.
    case 22: return static_cast<int32_t>(Platform::ProcessResidentBytes() / kMiB);
    case 23: return static_cast<int32_t>(std::min<uint64_t>(Platform::AvailablePhysicalMemory() / kMiB, INT32_MAX));
    case 24: return LanguageCode();
    case 25: return g_Map.mapData.header.tilesetId;
    case 26: return static_cast<int32_t>(g_Map.events.size());
    case 27: return Platform::IsXInputPad(kFirstPad);
    default: return 0;
  }
}

bool ExecVariableOperationPlus(EventContext& context, const EventCommandLine& line) {
  const int32_t flags = Arg(line, 2);
  int32_t target = Arg(line, 1);
  int32_t t = context.GetNumber(target);
  if (Flag(flags, kTargetIndirect)) {
    // A value below the literal limit is a plain variable number: 5 becomes 2000005. Larger values
    // are already value ids. The operand is then read again, so the operation works on the
    // variable that will be written.
    target = t < ValueId::kLiteralLimit ? t + kNormalVariableBase : t;
    t = context.GetNumber(target);
  }
  // The flag word holds the operation in bits 8 to 11 and the category in bits 12 to 15: 0x2100
  // adds a map position value. Unknown numbers end the command before anything is changed.
  const int32_t op = Field(flags, 8, 4);
  const int32_t category = Field(flags, 12, 4);
  if (op > kAbsolute || category < kCharacter || category > kPicture) return true;

  int32_t v = 0;
  switch (category) {
    case kCharacter: {
      const int32_t id = context.FindCharacterId(Arg(line, 3));
      Game_Character* c = id == EventContext::kNoCharacter ? nullptr : FindCharacter(id);
      v = c ? CharacterValue(*c, Arg(line, 4)) : kNone;
      break;
    }
    case kPosition: {
      Place p;
      p.half = Flag(flags, kHalfTileCells);
      const int32_t x = ArgValue(context, line, 3), y = ArgValue(context, line, 4);
      const int32_t m = p.half ? 2 : 1;
      // The limits are in the units of the arguments: a map 20 wide allows x up to 19 in tiles and
      // 39 in half tiles.
      const int32_t limitX = g_Map.Width() * m - 1, limitY = g_Map.Height() * m - 1;
      // Mended: a position outside the map read the tile tables at index -1;
      // tags and flags now read 0 there and tile indices -1.
      p.inside = x >= 0 && y >= 0 && x <= limitX && y <= limitY;
      if (!p.inside) ReportOutside(x, y, limitX, limitY);
      // Any int names a tile: one far outside stays outside in half tiles.
      p.x = p.half ? x : SaturatingMultiply(x, 2);
      p.y = p.half ? y : SaturatingMultiply(y, 2);
      v = PositionValue(p, Field(flags, 16, 8));
      break;
    }
    case kGame:
      v = GameValue(context, Arg(line, 3));
      break;
    case kPicture: {
      const int32_t number = ArgValue(context, line, 3);
      const int32_t index = FindPictureIndex(number);
      // The index alone does not prove that the picture exists; the entry found must also carry
      // the number asked for.
      const bool shown = index >= 0 && static_cast<size_t>(index) < g_PictureList.pictures.size() &&
                         g_PictureList.pictures[static_cast<size_t>(index)].number == number;
      if (shown)
        v = g_PictureList.pictures[static_cast<size_t>(index)].GetProperty(Arg(line, 4));
      else
        // A picture that is not shown is not visible; every other property
        // reads -1.
        v = Arg(line, 4) == static_cast<int32_t>(PictureProperty::Visible) ? 0 : kNone;
      break;
    }
    default: break;
  }

  g_Map.eventsDirty = 1;
  int64_t result = 0;
  // Zero is replaced by 1, so dividing by it leaves the variable as it was (7 / 1 = 7) and the
  // remainder is 0.
  const int32_t divisor = v == 0 ? 1 : v;
  switch (op) {
    case kSet: result = v; break;
    case kAdd: result = Clamp(int64_t{t} + v); break;
    case kSubtract: result = Clamp(int64_t{t} - v); break;
    case kMultiply: result = Clamp(int64_t{t} * v); break;
    // Dividing the smallest int32_t by -1 overflows, so that divisor is handled apart with a
    // 64-bit negation; the remainder below avoids the same case.
    case kDivide: result = divisor == -1 ? Clamp(-int64_t{t}) : t / divisor; break;
    case kRemainder: result = divisor == -1 ? 0 : t % divisor; break;
    case kAtLeast: result = std::max(t, v); break;
    case kAtMost: result = std::min(t, v); break;
    // Uses the value read and ignores the variable's old content. The negation is in 64 bits
    // because the smallest int32_t has no positive counterpart.
    case kAbsolute: result = v < 0 ? -int64_t{v} : v; break;
    default: break;
  }
  if (Flag(flags, kClampSixDigits)) result = std::clamp<int64_t>(result, -kSixDigitLimit, kSixDigitLimit);
  // Clamped again because set, at least, at most and absolute do not clamp above; this also makes
  // the cast lossless.
  context.SetNumber(target, static_cast<int32_t>(Clamp(result)));
  return true;
}

}  // namespace

void RegisterVariableOperationPlusCommands() {
  RegisterCommand(EventCommandCode::VariableOperationPlus, HandlerKind::Continue, ExecVariableOperationPlus);
}
