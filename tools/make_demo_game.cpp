// Writes the demo game into a folder: <folder>/Data with Game.dat, the three
// databases, CommonEvent.dat, TileSetData.dat, two maps with a few events,
// and the game's own images (tile sheet, character sheets of the hero, the
// villager, the sign and the chest, window skins and cursors, face icon,
// boot background and gauge), drawn here and saved as PNG; beside Data the
// input script of a headless run.
//
//   make_demo_game <folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tests/support/demo_autorun_events.h"
#include "tests/support/game_folder.h"
#include "tests/support/sound_file_writer.h"

namespace {

constexpr int kTile = 16;

using Platform::PackColor;

void Box(int x, int y, int w, int h, uint32_t color) { Platform::DrawRect(x, y, x + w, y + h, color, true); }

// Draws into a new image with `paint` and writes it as PNG.
template <typename Paint>
bool SaveDrawing(const std::string& path, int w, int h, Paint paint) {
  Platform::Handle image = Platform::CreateRenderTarget(w, h, true);
  if (image == Platform::kNoHandle || !Platform::SetDrawTarget(image)) return false;
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  paint();
  Platform::SetDrawTarget(Platform::kBackBuffer);
  bool ok = Platform::SaveImageAsPng(image, 0, 0, w, h, path);
  Platform::ReleaseHandle(image);
  if (!ok) std::fprintf(stderr, "make_demo_game: cannot write %s\n", path.c_str());
  return ok;
}

// Tile sheet: 8 columns; 0 grass, 1 flowers, 2 path, 3 water, 4 wall,
// 5 roof, 6 tree, 7 stone floor.
void PaintTiles() {
  const uint32_t grass = PackColor(84, 160, 72), dark = PackColor(60, 128, 56);
  for (int t = 0; t < 16; ++t) {
    int x = (t % 8) * kTile, y = (t / 8) * kTile;
    switch (t % 8) {
      case 0:
        Box(x, y, kTile, kTile, grass);
        Box(x + 3, y + 4, 1, 2, dark), Box(x + 11, y + 9, 1, 2, dark);
        break;
      case 1:
        Box(x, y, kTile, kTile, grass);
        Box(x + 4, y + 4, 2, 2, PackColor(240, 220, 80)), Box(x + 10, y + 10, 2, 2, PackColor(230, 90, 120));
        break;
      case 2: Box(x, y, kTile, kTile, PackColor(196, 168, 112)); break;
      case 3:
        Box(x, y, kTile, kTile, PackColor(56, 104, 200));
        Box(x + 2, y + 5, 5, 1, PackColor(150, 190, 250)), Box(x + 9, y + 11, 5, 1, PackColor(150, 190, 250));
        break;
      case 4:
        Box(x, y, kTile, kTile, PackColor(150, 140, 130));
        Box(x, y + 7, kTile, 1, PackColor(100, 90, 84)), Box(x + 7, y, 1, 7, PackColor(100, 90, 84));
        break;
      case 5: Box(x, y, kTile, kTile, PackColor(176, 64, 56)); break;
      case 6:
        Box(x, y, kTile, kTile, grass);
        Platform::DrawEllipse(x + 8, y + 7, 7, 6, PackColor(40, 100, 48), true);
        Box(x + 7, y + 12, 2, 4, PackColor(110, 80, 50));
        break;
      default: Box(x, y, kTile, kTile, PackColor(170, 170, 176)); break;
    }
  }
}

// Character sheet: 3 patterns x 4 directions of a small figure.
void PaintCharacter(uint32_t body) {
  for (int dir = 0; dir < 4; ++dir) {
    for (int pat = 0; pat < 3; ++pat) {
      int x = pat * 16, y = dir * 24;
      Box(x + 5, y + 3, 6, 6, PackColor(250, 214, 170));  // face
      Box(x + 4, y + 9, 8, 9, body);
      int step = pat == 1 ? 0 : pat == 0 ? -1 : 1;
      Box(x + 5 + step, y + 18, 2, 5, PackColor(60, 50, 70)), Box(x + 9 - step, y + 18, 2, 5, PackColor(60, 50, 70));
      if (dir == 3) Box(x + 5, y + 3, 6, 3, PackColor(80, 50, 30));  // hair from behind
    }
  }
}

// The sign and the chest stand still: every cell of their sheets is the
// same picture, so they look the same from every side.
template <typename PaintCell>
void PaintStill(PaintCell cell) {
  for (int dir = 0; dir < 4; ++dir)
    for (int pat = 0; pat < 3; ++pat) cell(pat * 16, dir * 24);
}

// A wooden signpost: a board on a post.
void PaintSign() {
  PaintStill([](int x, int y) {
    const uint32_t wood = PackColor(150, 100, 52), dark = PackColor(92, 60, 30);
    Box(x + 7, y + 12, 2, 12, dark);  // post
    Box(x + 1, y + 4, 14, 10, dark);  // board edge
    Box(x + 2, y + 5, 12, 8, wood);
    Box(x + 4, y + 7, 8, 1, dark), Box(x + 4, y + 10, 6, 1, dark);  // writing
  });
}

// A treasure chest: a brown box with a darker lid and a gold lock.
void PaintChest() {
  PaintStill([](int x, int y) {
    const uint32_t edge = PackColor(70, 40, 20);
    Box(x + 1, y + 10, 14, 13, edge);
    Box(x + 2, y + 11, 12, 4, PackColor(120, 70, 34));   // lid
    Box(x + 2, y + 16, 12, 6, PackColor(150, 90, 44));   // body
    Box(x + 2, y + 15, 12, 1, PackColor(220, 180, 60));  // band
    Box(x + 7, y + 14, 2, 3, PackColor(250, 220, 90));   // lock
  });
}

// The message window's frame, a window skin of 3 x 3 cells of 8 pixels: a
// light border round a translucent navy middle, stretched by the picture
// that stands behind the messages.
void PaintMessageFrame() {
  Box(0, 0, 24, 24, PackColor(230, 230, 245));
  Box(1, 1, 22, 22, PackColor(90, 100, 150));
  Platform::ClearTarget(2, 2, 22, 22);
  Platform::SetBlendMode(Platform::kBlendAlpha, 210);
  Box(2, 2, 20, 20, PackColor(20, 28, 70));
  Platform::SetBlendMode(Platform::kBlendNone, 255);
  for (int x : {0, 23})
    for (int y : {0, 23}) Platform::ClearTarget(x, y, x + 1, y + 1);
}

void PaintWindowSkin() {
  Box(0, 0, 64, 64, PackColor(24, 40, 96));
  Box(0, 0, 64, 2, PackColor(220, 220, 240)), Box(0, 62, 64, 2, PackColor(220, 220, 240));
  Box(0, 0, 2, 64, PackColor(220, 220, 240)), Box(62, 0, 2, 64, PackColor(220, 220, 240));
}

// Wait cursor: a small triangle pointing down, two frames a pixel apart.
void PaintWaitCursor() {
  for (int frame = 0; frame < 2; ++frame)
    Platform::DrawTri(2, 3 + frame + frame * 12, 10, 3 + frame + frame * 12, 6, 8 + frame + frame * 12,
                      PackColor(255, 255, 255), true);
}

// Choice cursor: a light frame of 3 x 3 cells of 4 pixels with a soft middle.
void PaintSelect() {
  Box(0, 0, 12, 12, PackColor(250, 250, 255));
  Box(1, 1, 10, 10, PackColor(120, 160, 240));
}

void PaintBoot() {
  for (int y = 0; y < 240; y += 4) Box(0, y, 320, 4, PackColor(20 + y / 4, 30 + y / 3, 80 + y / 3));
  Platform::DrawEllipse(250, 60, 24, 24, PackColor(255, 236, 150), true);
  for (int x = 0; x < 320; x += 16) Box(x, 200 - (x * 7 % 30), 16, 40 + (x * 7 % 30), PackColor(30, 60, 40));
  Box(60, 90, 200, 36, PackColor(240, 240, 250));
  Box(64, 94, 192, 28, PackColor(40, 60, 120));
}

// The title backdrop: a dusk sky over hills, for the title pictures.
void PaintTitle() {
  for (int y = 0; y < 240; y += 4) Box(0, y, 320, 4, PackColor(60 + y / 3, 40 + y / 4, 90 + y / 4));
  Platform::DrawEllipse(70, 70, 30, 30, PackColor(255, 220, 160), true);
  for (int x = 0; x < 320; x += 8) Box(x, 170 - (x * 13 % 40), 8, 70 + (x * 13 % 40), PackColor(40, 50, 70));
}

void PaintGauge() {
  for (int x = 0; x < 200; x += 2) Box(x, 0, 2, 8, PackColor(80 + x / 2, 200, 255 - x / 2));
}

// The sound command playing a System Database sound by number: kind 0
// music, 2 effect.
EventCommandLine SoundCommand(int kind, int row) {
  constexpr int kSoundCode = 140;
  constexpr int kKindShift = 4, kNumberShift = 8;
  EventCommandLine line;
  line.args = {kSoundCode, (kind << kKindShift) | (row << kNumberShift), 0, 0};
  return line;
}

EventCommandLine Line(int8_t indent, std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommandLine line;
  line.args = std::move(args);
  line.indent = indent;
  line.strings = std::move(strings);
  return line;
}

// The title screen as pictures (command 150): the backdrop fading in, a
// translucent band and the title text over it, and a line under the title
// that appears a moment later; erased together, fading, once the title
// messages are through.
std::vector<EventCommandLine> TitlePictureShows() {
  constexpr int kPicture = 150;
  constexpr int kWindowKind = 3 << 4, kTextKind = 2 << 4, kCentre = 1 << 12;
  constexpr int kNeutralTint = 0x646464, kDuskTint = 0x3C3C78;
  constexpr int kFadeFrames = 30, kLineDelay = 45;
  return {
      Line(0, {kPicture, 0, 1, kFadeFrames, 1, 1, 1, 255, 0, 0, 100, 0, 0, kNeutralTint}, {"Picture/Title.png"}),
      Line(0, {kPicture, kWindowKind, 2, kFadeFrames, 320, 44, 1, 150, 0, 28, 100, 0, 0, kDuskTint}, {"<SQUARE>"}),
      Line(0, {kPicture, kTextKind | kCentre, 3, kFadeFrames, 0, 0, 1, 255, 160, 50, 100, 0, 0, kNeutralTint},
           {"Runner Demo"}),
      Line(0, {kPicture, kWindowKind, 4, kFadeFrames, 120, 2, 1, 255, 100, 64, 100, 0, 0, kNeutralTint, kLineDelay},
           {"<SQUARE>"}),
  };
}

EventCommandLine EraseTitlePictures() {
  constexpr int kPicture = 150, kErase = 2, kRange = 1 << 24, kFadeFrames = 20;
  return Line(0, {kPicture, kErase | kRange, 1, kFadeFrames, 0, 0, 4});
}

// The message window draws text only: a picture of the frame skin stands
// behind the messages of an event, shown as its first line and erased as its
// last (pictures numbered below 100000 are drawn under the windows).
constexpr int kMessageFramePicture = 90;

EventCommandLine ShowMessageFrame() {
  constexpr int kPicture = 150, kWindowKind = 3 << 4, kNeutralTint = 0x646464, kFadeFrames = 6;
  return Line(0, {kPicture, kWindowKind, kMessageFramePicture, kFadeFrames, 312, 88, 1, 255, 4, 146, 100, 0, 0,
                  kNeutralTint},
              {"Picture/MessageFrame.png"});
}

EventCommandLine EraseMessageFrame() {
  constexpr int kPicture = 150, kErase = 2, kFadeFrames = 6;
  return Line(0, {kPicture, kErase, kMessageFramePicture, kFadeFrames});
}

// The lines of an event framed: the frame first, its erasure before the end.
std::vector<EventCommandLine> Framed(std::vector<EventCommandLine> lines) {
  lines.insert(lines.begin(), ShowMessageFrame());
  lines.insert(lines.end() - 1, EraseMessageFrame());
  return lines;
}

// The villager shows his face icon, asks a question with two answers and
// goes on by the answer (the choice result is the row + 2).
std::vector<EventCommandLine> VillagerTalk() {
  constexpr int32_t kMessage = 101, kChoices = 102, kCase = 402, kCasesEnd = 499;
  constexpr int32_t kTwoRowsNoCancel = 2 | (1 << 4);
  return Framed({SoundCommand(0, 1),
          Line(0, {kMessage}, {"\\i[1] Welcome to the demo village!\nDo you like it here?"}),
          Line(0, {kChoices, kTwoRowsNoCancel}, {"Yes, very much", "Not really"}),
          Line(0, {kCase, 2}),
          Line(1, {kMessage}, {"\\i[1] Wonderful! The lake is to the north."}),
          Line(1, {0}),
          Line(0, {kCase, 3}),
          Line(1, {kMessage}, {"\\i[1] Oh... maybe the lake will cheer you up."}),
          Line(1, {0}),
          Line(0, {kCasesEnd}),
          Line(0, {0})});
}


// The sign is the demo's save and load menu: it saves the journey to slot 1
// or loads it back. A load goes on without the event that was running (the
// loaded game starts idle), so the sign cannot say anything after a load
// itself: it sets variable 10 just before saving and clears it after, so the
// file alone holds 1, and the common event "Journey loaded" runs by itself
// while variable 10 is 1, that is only in a game loaded from the file. The
// message under the load command shows only when there is nothing to load;
// it tells by the names in the save folder a save that is there and could
// not be read (the runner keeps it as it was), a damaged save, which the
// runner set aside as ".broken", and none at all.
// A save that could not be written keeps the file as it was (or none): the
// sign reads the count the file holds into variable 12, saves with one more
// in variable 11 and reads the count back, so it says "saved" only when the
// file holds this save. Mended: it counted the saves of the game played, and
// a failed save was told as saved whenever the earlier file held the same
// count (the first save of a new game over an earlier game's first).
constexpr int32_t kVar = 2000000;
constexpr int32_t kLoadedMark = kVar + 10, kSaveCount = kVar + 11, kCountInFile = kVar + 12;
constexpr int32_t kSetConstant = 0x00c, kVariableOperation = 121, kMessage = 101;
// Sets a variable to another variable plus a constant.
constexpr int32_t kSetVariablePlusConstant = 0x008;

EventCommandLine SetLoadedMark(int8_t indent, int32_t value) {
  return Line(indent, {kVariableOperation, kLoadedMark, value, 0, kSetConstant});
}

std::vector<EventCommandLine> SignMenu() {
  constexpr int32_t kChoices = 102, kCase = 402, kCasesEnd = 499, kSaveLoad = 220, kReadFromSave = 221;
  constexpr int32_t kVariableBranch = 111, kBranchCase = 401, kTwoConditions = 2, kEqual = 2, kNotEqual = 5;
  constexpr int32_t kThreeRowsNoCancel = 3 | (1 << 4);
  constexpr int32_t kSave = 0, kLoad = 1, kSlot = 1;
  constexpr int32_t kStringOperation = 122, kListFolder = 7 << 8, kAppend = 1 << 8, kStringBranch = 112;
  constexpr int32_t kContains = 2 << 28;
  constexpr int32_t kBranchElse = 420, kSaveFolderNames = 3000001;
  return Framed({Line(0, {kMessage}, {"North: the lake.\nThe sign keeps your journey."}),
                 Line(0, {kChoices, kThreeRowsNoCancel}, {"Save the journey", "Load it", "Leave"}),
                 Line(0, {kCase, 2}),
                 Line(1, {kReadFromSave, kCountInFile, kSlot, kSaveCount}),
                 Line(1, {kVariableOperation, kSaveCount, kCountInFile, 1, kSetVariablePlusConstant}),
                 SetLoadedMark(1, 1),
                 Line(1, {kSaveLoad, kSave, kSlot}),
                 SetLoadedMark(1, 0),
                 Line(1, {kReadFromSave, kCountInFile, kSlot, kSaveCount}),
                 Line(1, {kVariableBranch, kTwoConditions, kCountInFile, kSaveCount, kEqual, kCountInFile, kSaveCount,
                          kNotEqual}),
                 Line(1, {kBranchCase, 1}),
                 Line(2, {kMessage}, {"Your journey is saved."}),
                 Line(2, {0}),
                 Line(1, {kBranchCase, 2}),
                 Line(2, {kMessage}, {"The journey could not be saved.\nAn earlier save is kept as it was."}),
                 Line(2, {0}),
                 Line(1, {kCasesEnd}),
                 Line(1, {0}),
                 Line(0, {kCase, 3}),
                 Line(1, {kSaveLoad, kLoad, kSlot}),
                 // Nothing was loaded: the save is there and could not be read
                 // (its name still listed: one name a line, the last ended here
                 // too), or it was damaged and the runner set it aside under a
                 // ".broken" name, or there is none.
                 Line(1, {kStringOperation, kSaveFolderNames, kListFolder, 0}, {"Save"}),
                 Line(1, {kStringOperation, kSaveFolderNames, kAppend, 0}, {"\n"}),
                 Line(1, {kStringBranch, 1, kSaveFolderNames | kContains}, {"SaveData01.sav\n"}),
                 Line(1, {kBranchCase, 1}),
                 Line(2, {kMessage}, {"The saved journey could not be read.\nIt is kept as it was."}),
                 Line(2, {0}),
                 Line(1, {kBranchElse}),
                 Line(2, {kStringBranch, 1, kSaveFolderNames | kContains}, {"SaveData01.sav.broken"}),
                 Line(2, {kBranchCase, 1}),
                 Line(3, {kMessage}, {"The saved journey was damaged.\nIt was set aside as Save/SaveData01.sav.broken."}),
                 Line(3, {0}),
                 Line(2, {kBranchElse}),
                 Line(3, {kMessage}, {"There is no saved journey yet."}),
                 Line(3, {0}),
                 Line(2, {kCasesEnd}),
                 Line(2, {0}),
                 Line(1, {kCasesEnd}),
                 Line(1, {0}),
                 Line(0, {kCase, 4}),
                 Line(1, {0}),
                 Line(0, {kCasesEnd}),
                 Line(0, {0})});
}

// Runs by itself in a game just loaded from the sign's save (see SignMenu):
// the frame the save kept on the screen frames its message.
gamefiles::StoredCommonEvent JourneyLoaded() {
  constexpr uint8_t kAutoRunWhenEqual = 0x21;
  gamefiles::StoredCommonEvent loaded;
  loaded.event.name = "Journey loaded";
  loaded.event.trigger = kAutoRunWhenEqual;
  loaded.event.conditionVariable = kLoadedMark;
  loaded.event.conditionValue = 1;
  loaded.event.commands = Framed({SetLoadedMark(0, 0),
                                  Line(0, {kMessage}, {"Your journey is loaded.\nWelcome back!"}),
                                  Line(0, {0})});
  return loaded;
}

// The villager's face icon (icon 1): 16 x 16.
void PaintFaceIcon() {
  Box(0, 0, 16, 16, PackColor(200, 120, 40));
  Box(3, 2, 10, 11, PackColor(250, 214, 170));
  Box(3, 1, 10, 3, PackColor(80, 50, 30));
  Box(5, 6, 2, 2, PackColor(40, 40, 60)), Box(9, 6, 2, 2, PackColor(40, 40, 60));
  Box(6, 10, 4, 1, PackColor(160, 60, 60));
}

// The road leaves the village at the top of its middle column and enters the
// lake's map at the bottom of its middle column; an event at each end
// carries the player to the other map, one step inside it.
constexpr int32_t kVillageMap = 0, kLakeMap = 1;
struct Cell {
  int x, y;
};
constexpr Cell kVillageNorthEnd{10, 0}, kVillageArrival{10, 1};
constexpr Cell kLakeSouthEnd{12, 17}, kLakeArrival{12, 16};
constexpr uint8_t kHalfTileReach = 1;

// An invisible event that takes the player who walks into it to `to` on `map`.
MapEventDefinition RoadEnd(int32_t id, Cell at, int32_t map, Cell to) {
  constexpr int32_t kTransfer = 130, kPlayer = -1;
  MapEventDefinition e;
  e.id = id;
  e.name = "Road";
  e.x = at.x;
  e.y = at.y;
  e.pages[0].trigger = 3;  // the player touches it
  e.pages[0].commands = {Line(0, {kTransfer, kPlayer, to.x, to.y, map, 0}), Line(0, {0})};
  return e;
}

// The lake's shore: a sign by the water and the road back.
void AddLakeEvents(MapData& d) {
  MapEventDefinition sign;
  sign.id = 0;
  sign.name = "Sign";
  sign.x = 13;
  sign.y = 12;
  sign.pages[0].graphicFile = "CharaChip/Sign.png";
  sign.pages[0].options = {0, kHalfTileReach, kHalfTileReach};
  sign.pages[0].commands = Framed({SoundCommand(2, 0),
                                   Line(0, {101}, {"The lake.\nThe village is back down the road."}),
                                   Line(0, {0})});
  d.events.push_back(sign);
  d.events.push_back(RoadEnd(1, kLakeSouthEnd, kVillageMap, kVillageArrival));
}

shellgame::MapSpec MakeMap(const std::string& file, int width, int height, bool village) {
  shellgame::MapSpec map;
  map.fileName = file;
  MapData& d = map.data;
  d.header.width = width;
  d.header.height = height;
  d.header.tilesetId = 0;
  d.ResizeLayers();
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      size_t at = static_cast<size_t>(x * height + y);
      int ground = (x * 7 + y * 3) % 11 == 0 ? 1 : 0;
      if (y == height / 2 || x == width / 2) ground = 2;
      if (!village && (x < 3 || y < 6)) ground = 3;  // the lake, along the north and west
      d.layers[0][at] = ground;
      // Upper layers are empty where nothing stands (base tile 0 is grass).
      d.layers[1][at] = MapData::kEmptyTile;
      d.layers[2][at] = MapData::kEmptyTile;
      bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      if (edge && !(y == height / 2 || x == width / 2)) d.layers[1][at] = 6;  // trees round the edge
    }
  }
  if (village) {
    for (int x = 3; x < 8; ++x) {
      for (int y = 2; y < 5; ++y) d.layers[1][static_cast<size_t>(x * height + y)] = y == 2 ? 5 : 4;
    }
  }
  if (!village) {
    AddLakeEvents(d);
    d.header.eventCount = static_cast<int32_t>(d.events.size());
    return map;
  }
  // A few events: a villager, a sign and a chest, and the road to the lake.
  const char* names[] = {"Villager", "Sign", "Chest"};
  const int positions[][2] = {{12, 5}, {9, 9}, {15, 11}};
  for (int i = 0; i < 3; ++i) {
    MapEventDefinition e;
    e.id = i;
    e.name = names[i];
    e.x = positions[i][0] % width;
    e.y = positions[i][1] % height;
    e.pages[0].graphicFile = i == 0 ? "CharaChip/Villager.png" : i == 1 ? "CharaChip/Sign.png" : "CharaChip/Chest.png";
    e.pages[0].trigger = 0;  // action key
    // Half-tile steps can leave the hero half a tile beside the sign or the
    // chest: they answer from half a tile further either way.
    if (i > 0) e.pages[0].options = {0, kHalfTileReach, kHalfTileReach};
    EventCommandLine message;
    message.args = {101};
    message.strings = {std::string(i == 0 ? "Welcome to the demo village!" : i == 1 ? "North: the lake." : "The chest is empty.")};
    // The villager starts the village music, the sign and the chest chime.
    e.pages[0].commands = {i == 0 ? SoundCommand(0, 1) : SoundCommand(2, i - 1), message, EventCommandLine{}};
    e.pages[0].commands.back().args = {0};
    e.pages[0].commands = Framed(e.pages[0].commands);
    if (i == 0) e.pages[0].commands = VillagerTalk();
    if (i == 1) e.pages[0].commands = SignMenu();
    d.events.push_back(e);
  }
  d.events.push_back(RoadEnd(3, kVillageNorthEnd, kLakeMap, kLakeArrival));
  d.header.eventCount = static_cast<int32_t>(d.events.size());
  return map;
}

// Title music: a short tune in C with a bass line, as a standard MIDI file
// (piano), looped by the player.
std::vector<uint8_t> TitleMusic() {
  std::vector<soundfiles::MidiNote> notes;
  const int melody[] = {72, 76, 79, 77, 76, 74, 72, 74, 76, 72, 71, 72};
  const int bass[] = {48, 53, 55, 48};
  for (int i = 0; i < 12; ++i) notes.push_back({0, melody[i], 96, i * 480, 460});
  for (int bar = 0; bar < 4; ++bar) notes.push_back({1, bass[bar], 80, bar * 1440, 1400});
  return soundfiles::MidiFile(notes, 600000, 0);
}

// Village music: three notes looped from the second one (loop tags).
std::vector<uint8_t> VillageMusic() {
  soundfiles::Pcm16 pcm = soundfiles::Tone(22050, 2, 262, 0.5, 0.25);
  soundfiles::AppendTone(pcm, 330, 0.5, 0.25);
  soundfiles::AppendTone(pcm, 392, 0.5, 0.25);
  soundfiles::AppendTone(pcm, 330, 0.5, 0.25);
  return soundfiles::OggVorbisFile(pcm, {"LOOPSTART=11025", "LOOPLENGTH=33075"}, 0.3f);
}

std::vector<uint8_t> Chime(double hz) {
  soundfiles::Pcm16 pcm = soundfiles::Tone(22050, 1, hz, 0.08, 0.4);
  soundfiles::AppendTone(pcm, hz * 1.5, 0.12, 0.3);
  return soundfiles::WaveFile(pcm);
}

// Scripted input for a headless run (scripts/run-demo): through the title
// messages and the name entry, up to the villager's row and right to him
// (standing beside him: half-tile steps let a character stand half over one
// on the row above), talk, answer
// "Not really" and read his answer (frames at 60 per second).
constexpr char kDemoInput[] =
    "# The title messages, the hero's name, the greeting\n"
    "90 key Z down\n+2 key Z up\n"
    "140 key Z down\n+2 key Z up\n"
    "190 type Hero\n+5 key Enter down\n+2 key Enter up\n"
    "240 key Z down\n+2 key Z up\n"
    "# Up to the villager's row, right until he blocks the way, talk\n"
    "260 key Up down\n+22 key Up up\n"
    "+10 key Right down\n+16 key Right up\n"
    "+10 key Z down\n+2 key Z up\n"
    "# The second answer\n"
    "+60 key Down down\n+2 key Down up\n"
    "+10 key Z down\n+2 key Z up\n";

}  // namespace

constexpr char kUsage[] =
    "usage: make_demo_game <folder>\n"
    "Writes the demo game into <folder> (its Data/ folder and demo-input.txt,\n"
    "the input script of a headless run); then start it with\n"
    "  cd <folder> && runner\n";

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for a folder name ("./-x" names such a folder).
  if (argc != 2 || first.empty() || first[0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string root = first;
  if (root.back() != '/') root += '/';
  const std::string data = root + "Data/";
  std::error_code ec;
  for (const char* sub : {"BasicData", "MapData", "MapChip", "CharaChip", "SystemFile", "Picture", "Sound"})
    std::filesystem::create_directories(data + sub, ec);

  shellgame::GameSpec setup;
  auto& g = setup.gameDat;
  g.strings[0] = "Runner Demo";
  g.strings[7] = "CharaChip/Hero.png";
  g.strings[9] = "Picture/Boot.png";
  g.strings[10] = "Picture/Gauge.png";
  g.byteSettings[0] = kTile;
  g.byteSettings[21] = 1;  // 320 x 240 shown at twice its size
  g.byteSettings[20] = 1;  // the demo's texts are English: so are the runner's own messages
  g.byteSettings[33] = 3;  // boot screen fades in and out
  g.byteSettings[1] = 4;   // four-direction character sheets
  g.byteSettings[5] = 0;   // no extra graphics under the characters
  g.shortSettings[16] = 320;
  g.shortSettings[17] = 240;
  g.shortSettings[19] = 60;   // gauge position
  g.shortSettings[20] = 150;

  Tileset tiles;
  tiles.name = "Field";
  tiles.images[0] = "MapChip/Field.png";
  tiles.tileBytes.assign(32 + 16, 0);
  tiles.tileFlags.assign(32 + 16, 0);
  // Water, walls and trees block; roofs are drawn over the characters.
  constexpr int32_t kBlocks = 0xF, kDrawnAbove = 0x10, kBaseFlags = 32;
  for (int t : {3, 4, 6}) tiles.tileFlags[static_cast<size_t>(kBaseFlags + t)] = kBlocks;
  tiles.tileFlags[kBaseFlags + 5] = kBlocks | kDrawnAbove;
  setup.tilesets = {tiles};
  setup.maps = {MakeMap("MapData/Village.mps", 20, 15, true), MakeMap("MapData/Lake.mps", 24, 18, false)};
  setup.startMap = 0;
  setup.startX = 10;
  setup.startY = 8;
  setup.commonEvents.clear();
  gamefiles::StoredCommonEvent title;
  title.event.name = "Title";
  title.event.trigger = 0x21;  // runs by itself at the start
  EventCommandLine message;
  message.args = {101};
  message.strings = {"Runner Demo\nPress Z to walk around."};
  // The hero's name: typed into string variable 0 (at most 10 characters,
  // Escape allowed), then greeted by it.
  EventCommandLine askName;
  askName.args = {101};
  askName.strings = {"What is the hero's name?\nType it and press Enter."};
  EventCommandLine nameInput;
  nameInput.args = {122, 3000000, 3 | 0x1000, 10};
  // Escape leaves the entry empty: the hero keeps the name "Hero".
  constexpr int32_t kStringBranch = 112, kHeroName = 3000000, kStringSet = 122, kBranchCase = 401;
  const std::vector<EventCommandLine> keepAName = {Line(0, {kStringBranch, 1, kHeroName}, {""}),
                                                   Line(0, {kBranchCase, 1}),
                                                   Line(1, {kStringSet, kHeroName, 0}, {"Hero"}),
                                                   Line(1, {0}),
                                                   Line(0, {499})};
  EventCommandLine greeting;
  greeting.args = {101};
  greeting.strings = {"Welcome, \\s[0]!"};
  title.event.commands = {SoundCommand(0, 0)};
  for (const EventCommandLine& show : TitlePictureShows()) title.event.commands.push_back(show);
  for (const EventCommandLine& line : {ShowMessageFrame(), message, askName, nameInput}) title.event.commands.push_back(line);
  title.event.commands.insert(title.event.commands.end(), keepAName.begin(), keepAName.end());
  for (const EventCommandLine& line : {greeting, EraseMessageFrame(), EraseTitlePictures(), EventCommandLine{}})
    title.event.commands.push_back(line);
  setup.commonEvents.push_back(title);
  shellgame::AddAutoRunDemoEvents(setup);
  setup.commonEvents.push_back(JourneyLoaded());
  // Sounds: title music (MIDI, through the General MIDI sound font), the
  // village music (Ogg with loop tags), two effects.
  g.byteSettings[3] = 1;  // MIDI music wanted
  gamefiles::SimpleType music{"BGM", {2000, 1000, 1001, 1002}, {{80, 0, 0}, {70, 0, 0}}, {{"Sound/Title.mid"}, {"Sound/Village.ogg"}}, {}, {}, {}, 0};
  gamefiles::SimpleType ambience{"BGS", {2000, 1000, 1001, 1002}, {{0, 0, 0}}, {{""}}, {}, {}, {}, 0};
  gamefiles::SimpleType effects{"SE", {2000, 1000, 1001, 1002}, {{90, 0, 0}, {90, 0, 0}}, {{"Sound/Chime.wav"}, {"Sound/Beep.wav"}}, {}, {}, {}, 0};
  setup.soundTypes = {music, ambience, effects};
  // Window images (the wait cursor of two frames, the choice window's skin
  // and cursor) and the text colours (white, yellow).
  setup.extraSystemTypes = {
      {10, {"Window images", {2000, 1000}, {{2}, {0}, {1}},
            {{"SystemFile/WaitCursor.png"}, {"SystemFile/Window.png"}, {"SystemFile/Select.png"}}, {}, {}, {}, 0}},
      {12, gamefiles::TextColoursType()}};

  bool ok = shellgame::WriteGame(data, setup);
  ok = SaveDrawing(data + "MapChip/Field.png", 8 * kTile, 2 * kTile, PaintTiles) && ok;
  ok = SaveDrawing(data + "CharaChip/Hero.png", 48, 96, [] { PaintCharacter(PackColor(60, 90, 200)); }) && ok;
  ok = SaveDrawing(data + "CharaChip/Villager.png", 48, 96, [] { PaintCharacter(PackColor(200, 120, 40)); }) && ok;
  ok = SaveDrawing(data + "CharaChip/Sign.png", 48, 96, PaintSign) && ok;
  ok = SaveDrawing(data + "CharaChip/Chest.png", 48, 96, PaintChest) && ok;
  ok = SaveDrawing(data + "SystemFile/Window.png", 64, 64, PaintWindowSkin) && ok;
  ok = SaveDrawing(data + "Picture/MessageFrame.png", 24, 24, PaintMessageFrame) && ok;
  ok = SaveDrawing(data + "Picture/Boot.png", 320, 240, PaintBoot) && ok;
  ok = SaveDrawing(data + "Picture/Gauge.png", 200, 8, PaintGauge) && ok;
  ok = SaveDrawing(data + "Picture/Title.png", 320, 240, PaintTitle) && ok;
  ok = SaveDrawing(data + "BasicData/icon001.png", 16, 16, PaintFaceIcon) && ok;
  ok = SaveDrawing(data + "SystemFile/WaitCursor.png", 12, 24, PaintWaitCursor) && ok;
  ok = SaveDrawing(data + "SystemFile/Select.png", 12, 12, PaintSelect) && ok;
  ok = soundfiles::WriteBytes(data + "Sound/Title.mid", TitleMusic()) && ok;
  ok = soundfiles::WriteBytes(data + "Sound/Village.ogg", VillageMusic()) && ok;
  ok = soundfiles::WriteBytes(data + "Sound/Chime.wav", Chime(880)) && ok;
  ok = soundfiles::WriteBytes(data + "Sound/Beep.wav", Chime(523)) && ok;
  ok = soundfiles::WriteBytes(root + "demo-input.txt", std::vector<uint8_t>(kDemoInput, kDemoInput + sizeof kDemoInput - 1)) && ok;
  if (!ok) {
    std::fprintf(stderr, "make_demo_game: the demo game in %s is incomplete\n", root.c_str());
    return 1;
  }
  std::printf("demo game written to %s\n", data.c_str());
  return 0;
}
