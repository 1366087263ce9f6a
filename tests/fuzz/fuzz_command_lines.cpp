// Fuzzes the event commands with the numbers a hostile game can give them.
// The input is decoded into a short list of command lines: a code the
// dispatch handles, arguments mostly drawn from the extremes (INT32_MIN,
// INT32_MIN + 1, -1, 0, 1, small values, INT32_MAX - 1, INT32_MAX, the
// variables that hold them and other value ids), a few short texts. The
// lines run as a map event's in the whole runner, headless, for a few frames
// of update and drawing.
//
// The program starts once on a small game written into a scratch folder
// (in memory where there is one); every input then runs from the game as it
// stood once started, which is restored after the input, as are the game's
// files. The home folder points into the scratch folder, so files the
// commands write stay there. Downloads are left out (no network); the end
// and restart commands end the input after writing pending save changes, as
// the orderly shutdown does. The commands' file operations make the inputs
// slow, so the step limit of a frame is reached after a few hundred lines.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/event_command.h"
#include "gamedata/event_page.h"
#include "gamedata/map_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "input/input_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/files.h"
#include "platform/host/headless.h"
#include "platform/graphics.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "presentation/effects/mask_screen.h"
#include "presentation/graphic_cache.h"
#include "presentation/midi_player.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/debug_text.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/game_globals.h"
#include "services/game_ini.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "shell/errors/error_box.h"
#include "shell/frame_loop.h"
#include "shell/game_main.h"
#include "shell/live_load.h"
#include "shell/shell_internal.h"
#include "shell/system_keys.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/game_folder.h"
#include "tests/support/image_writer.h"
#include "tests/support/sound_file_writer.h"

namespace {

namespace fs = std::filesystem;
namespace Code = EventCommandCode;

// Frames each input runs: the lines start in the first, the next ones
// update and draw what they left.
constexpr int kFrames = 4;
// Lines, arguments and texts an input may give.
constexpr size_t kMaxLines = 12, kMaxArguments = 15, kMaxStrings = 3, kMaxRawText = 15;
// Lines a frame runs before its step limit ends it.
constexpr int32_t kStepsPerFrame = 300;
// Error reports an input may show before each further one ends its frame
// (a loop of failing lines would show hundreds).
constexpr int kReportsPerInput = 4;

constexpr int32_t kVar = 2000000, kStr = 3000000, kSys = 9000000;
// The variables the event sets first: 1 INT32_MIN, 2 INT32_MAX, 3 -1.
constexpr int32_t kVarMin = kVar + 1, kVarMax = kVar + 2, kVarMinusOne = kVar + 3;
constexpr int32_t kSetConstant = 0xC;  // variable operation: set, both sides literal

// Numbers an argument is drawn from. Value ids name the variables above,
// strings, system variables, this event's and this common event's slots,
// the player's and this event's attributes and a database cell; the rest
// are literals and option words.
const int32_t kNumbers[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, 2, 3, 4, 5, 7, 8, 10, 15, 16, 20, 32, 100, 255,
                            256, 1000, 4096, 65535, 999999, INT32_MAX - 1, INT32_MAX, -2, -100, -1000000,
                            0x10, 0x100, 0x1000, 0x10000, 0x100000, 0x1000000, 0x7F000000,
                            kVar, kVarMin, kVarMax, kVarMinusOne, kStr, kStr + 1, kSys + 27, kSys + 96,
                            1100000, 1600000, 1600005, 9180002, 9180003, 9190000, 15000000, 1000000, 1100000000};
// Texts a line is given: names of the game's files and of new ones (also
// climbing and absolute ones), control codes, numbers as text, a map
// setting of the system command.
const char* const kTexts[] = {"",         "x",          "a.txt",          "Save/a.sav",        "Data/a.csv",
                              "<<MYGAMES>>a.txt", "Picture/p.png", "BGM/tone.wav", "SE/tone.wav", "CharaChip/Hero.png",
                              "\\v[1]",   "\\s[0]",     "\\self[2]",      "-1",                "2147483647",
                              "a,b,c",    "../a.txt",   "/tmp/x",         "\\f[2000000000]x", "Title",
                              "*",        "Folder/",    "\\c[9]\\i[1]",
                              // Object tile 0 drawn from the picture far off its cell, in two
                              // frames or in every frame an int holds.
                              "Picture/p.png=>32,2147483647,-2147483648/2,1",
                              "Picture/p.png=>32,-2147483648,2147483647/2147483647,-2147483648"};

class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int32_t Number() {
    const uint8_t pick = Byte();
    if (pick < 0xC0) return kNumbers[pick % std::size(kNumbers)];
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(raw);
  }
  std::string Text() {
    const uint8_t pick = Byte();
    if (pick < 0xC0) return kTexts[pick % std::size(kTexts)];
    std::string raw;
    for (size_t n = pick & kMaxRawText; n > 0 && !Empty(); --n) raw.push_back(static_cast<char>(Byte()));
    return raw;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The codes the input picks from: every code the dispatch handles but the
// download.
const std::vector<int32_t>& FuzzedCodes() {
  static const std::vector<int32_t> codes = [] {
    std::vector<int32_t> out;
    for (int32_t code : DispatchedCommandCodes())
      if (code != Code::Download) out.push_back(code);
    return out;
  }();
  return codes;
}

// A route: move type, options, a command count below 5, each command's code,
// argument count below 4 and arguments.
MoveRoute DecodeRoute(Decoder& in) {
  MoveRoute route;
  route.moveType = in.Byte();
  route.routeOptions = in.Byte();
  for (size_t n = in.Byte() % 5; n > 0; --n) {
    MoveCommand command;
    command.code = in.Byte();
    for (size_t a = in.Byte() % 4; a > 0; --a) command.args.push_back(in.Number());
    route.commands.push_back(command);
  }
  return route;
}

// Each line: a byte for the code, one for the indent (bits 0-1), the
// argument count (bits 2-5) and the text count (bits 6-7), then the
// arguments (a byte below 0xC0 picks one of kNumbers, any other is followed
// by the four bytes of the number), the texts (a byte below 0xC0 picks one
// of kTexts, any other is followed by its low four bits' count of bytes)
// and, for a move route, the route.
std::vector<EventCommandLine> DecodeLines(const uint8_t* data, size_t size) {
  Decoder in(data, size);
  std::vector<EventCommandLine> lines;
  while (!in.Empty() && lines.size() < kMaxLines) {
    EventCommandLine line;
    const std::vector<int32_t>& codes = FuzzedCodes();
    line.args = {codes[in.Byte() % codes.size()]};
    const uint8_t shape = in.Byte();
    line.indent = static_cast<int8_t>(shape & 3);
    for (size_t n = std::min<size_t>((shape >> 2) & 0xF, kMaxArguments); n > 0; --n) line.args.push_back(in.Number());
    for (size_t n = std::min<size_t>(shape >> 6, kMaxStrings); n > 0; --n) line.strings.push_back(in.Text());
    if (line.Code() == Code::MoveRoute) line.moveRoutes.push_back(DecodeRoute(in));
    lines.push_back(std::move(line));
  }
  return lines;
}

// ---- The game ----

EventCommandLine Line(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommandLine line;
  line.args = std::move(args);
  line.strings = std::move(strings);
  return line;
}

constexpr uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

struct GameFile {
  std::string name;  // under the game folder
  std::vector<uint8_t> bytes;
};

std::string g_folder;       // the scratch game folder (ends in '/')
std::vector<GameFile> g_files;  // the game's files but the common events
shellgame::GameSpec g_game;

// The game: one 20 x 15 map with the hero and two events, window images and
// text colours, a picture, a sound, a hundred variables, a user database.
void MakeGame() {
  shellgame::GameSpec& game = g_game;
  auto& dat = game.gameDat;
  dat.strings[0] = "Fuzz";
  dat.strings[7] = "CharaChip/Hero.png";
  dat.byteSettings[0] = 16;  // tile size
  dat.byteSettings[1] = 4;   // four-direction sheets
  Tileset tiles;
  tiles.name = "Basic";
  tiles.images[0] = "MapChip/Tiles.png";
  tiles.tileBytes.assign(48, 0);
  tiles.tileFlags.assign(48, 0);
  game.tilesets = {tiles};
  // Base tiles 0 and 1 in a checkerboard, nothing above them.
  MapData& map = game.maps[0].data;
  map.ResizeLayers();
  for (size_t cell = 0; cell < map.layers[0].size(); ++cell) map.layers[0][cell] = static_cast<int32_t>(cell % 2);
  for (size_t layer = 1; layer < map.layers.size(); ++layer)
    std::fill(map.layers[layer].begin(), map.layers[layer].end(), MapData::kEmptyTile);
  game.startX = 10;
  game.startY = 7;
  // Event 0 runs the lines; event 1 stands beside the hero.
  for (int32_t id : {0, 1}) {
    MapEventDefinition event;
    event.id = id;
    event.name = "Event" + std::to_string(id);
    event.x = id == 0 ? 5 : 11;
    event.y = id == 0 ? 5 : 7;
    event.pages[0].graphicFile = "CharaChip/Hero.png";
    map.events.push_back(event);
  }
  game.normalVariables = 100;
  game.extraSystemTypes = {
      {10,
       {"Window images", {2000, 1000}, {{2}, {0}, {1}},
        {{"SystemFile/WaitCursor.png"}, {"SystemFile/Window.png"}, {"SystemFile/Select.png"}}, {}, {}, {}, 0}},
      {12, gamefiles::TextColoursType()}};
  gamefiles::SimpleType user;
  user.name = "Items";
  user.slots = {1000, 1001, 2000};
  user.numbers = {{1, 2}, {3, 4}, {5, 6}};
  user.strings = {{"a"}, {"b"}, {"c"}};
  game.userTypes = {user};

  auto add = [](const std::string& name, std::vector<uint8_t> bytes) {
    g_files.push_back({name, std::move(bytes)});
  };
  add("Data/MapChip/Tiles.png", imagefiles::CellSheet(8, 2, 16, 16, {Opaque(84, 160, 72), Opaque(56, 104, 200)}));
  std::vector<uint32_t> hero(12, Opaque(40, 70, 200));
  add("Data/CharaChip/Hero.png", imagefiles::CellSheet(3, 4, 16, 24, hero));
  std::vector<uint32_t> skin(64 * 64, Opaque(24, 40, 96));
  for (int i = 0; i < 64; ++i) skin[size_t(i)] = skin[size_t(i) * 64] = Opaque(220, 220, 240);
  add("Data/SystemFile/Window.png", imagefiles::Png(64, 64, skin));
  add("Data/SystemFile/WaitCursor.png",
      imagefiles::CellSheet(1, 2, 12, 12, {Opaque(255, 255, 255), Opaque(230, 230, 230)}));
  add("Data/SystemFile/Select.png", imagefiles::CellSheet(1, 1, 12, 12, {Opaque(120, 160, 240)}));
  add("Data/Picture/p.png",
      imagefiles::CellSheet(2, 2, 8, 8, {Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255)}));
  const std::vector<uint8_t> tone = soundfiles::WaveFile(soundfiles::Tone(8000, 1, 440, 0.05));
  add("Data/BGM/tone.wav", tone);
  add("Data/SE/tone.wav", tone);
}

// The game's files by name, as written, with the time and size each file
// and folder had then. A command may add, change or remove files: after each
// input the folder is brought back to these.
struct FileState {
  bool exists = false, folder = false, link = false;
  int64_t seconds = 0, nanoseconds = 0, size = 0;
  bool operator==(const FileState&) const = default;
};
struct WrittenFile {
  std::vector<uint8_t> bytes;
  FileState state;
};
std::map<std::string, WrittenFile> g_written;

FileState StateOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return FileState{};
  return FileState{true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                   st.st_size};
}

void WriteGameFolder() {
  std::error_code ec;
  fs::create_directories(g_folder + "home/.config", ec);
  shellgame::WriteGame(g_folder + "Data/", g_game);
  for (const GameFile& file : g_files) {
    fs::create_directories(fs::path(g_folder + file.name).parent_path(), ec);
    gamefiles::WriteFileBytes(g_folder + file.name, file.bytes);
  }
  g_written[g_folder];
  for (const auto& entry : fs::recursive_directory_iterator(g_folder, ec)) {
    WrittenFile& file = g_written[entry.path().string()];
    if (entry.is_directory()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto& [name, file] : g_written) file.state = StateOf(name);
}

// What RestoreGameFolder found changed.
struct FolderChanges {
  bool any = false;
  bool data = false;  // under Data/, where the game's images and sounds are
};

// Puts the folder back: entries added to a folder (they change the time of
// the folder) are removed, files changed or removed are written again.
// Only folders whose time changed are listed (a listing is slow in the
// sanitizer build).
FolderChanges RestoreGameFolder() {
  FolderChanges changes;
  const std::string data = g_folder + "Data";
  auto note = [&](const std::string& path) {
    changes.any = true;
    if (path.compare(0, data.size(), data) == 0) changes.data = true;
  };
  std::error_code ec;
  for (const auto& [name, file] : g_written) {
    const FileState now = StateOf(name);
    if (now == file.state) continue;
    note(name);
    if (!file.state.folder) {
      if (now.exists && (now.folder || now.link)) fs::remove_all(name, ec);
      gamefiles::WriteFileBytes(name, file.bytes);
      continue;
    }
    if (now.exists && (!now.folder || now.link)) fs::remove(name, ec);
    fs::create_directories(name, ec);
    const std::string folder = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    if (DIR* dir = opendir(folder.c_str())) {
      std::vector<std::string> extra;
      while (const dirent* entry = readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != ".." && !g_written.count(folder + "/" + child))
          extra.push_back(folder + "/" + child);
      }
      closedir(dir);
      for (const std::string& path : extra) {
        note(path);
        fs::remove_all(path, ec);
      }
    }
  }
  if (changes.any)
    for (auto& [name, file] : g_written) file.state = StateOf(name);
  return changes;
}

// ---- The frame's step budget ----

struct WrappedHandler {
  int32_t code;
  CommandHandler handler;
};
std::vector<WrappedHandler> g_handlers;

// Every line a handler runs first lifts the frame's step counter (the frame
// set it back to 0) to within kStepsPerFrame of the limit: an endless loop
// ends its frame after that many lines, as it would after the limit.
bool Budgeted(EventContext& context, const EventCommandLine& line) {
  constexpr int32_t kFloor = kStepCounterLimit - kStepsPerFrame;
  if (g_StepCounter < kFloor) g_StepCounter += kFloor;
  for (const WrappedHandler& h : g_handlers)
    if (h.code == line.Code()) return h.handler(context, line);
  return true;
}

void InstallStepBudget() {
  for (int32_t code : DispatchedCommandCodes()) {
    const CommandEntry entry = FindCommand(code);
    if (!entry.handler) continue;
    g_handlers.push_back({code, entry.handler});
    RegisterCommand(code, entry.kind, Budgeted);
  }
}

void PrintLines(const std::vector<EventCommandLine>& lines) {
  for (const EventCommandLine& line : lines) {
    std::fprintf(stderr, "line indent %d:", line.indent);
    for (int32_t arg : line.args) std::fprintf(stderr, " %d", arg);
    for (const std::string& text : line.strings) std::fprintf(stderr, " \"%s\"", text.c_str());
    for (const MoveRoute& route : line.moveRoutes) {
      std::fprintf(stderr, " route type %d options %d:", route.moveType, route.routeOptions);
      for (const MoveCommand& command : route.commands) {
        std::fprintf(stderr, " [%d", command.code);
        for (int32_t arg : command.args) std::fprintf(stderr, " %d", arg);
        std::fprintf(stderr, "]");
      }
    }
    std::fprintf(stderr, "\n");
  }
}

// ---- Seeds ----

// The input that decodes into the lines (arguments always as four bytes).
std::vector<uint8_t> EncodeLines(const std::vector<EventCommandLine>& lines) {
  std::vector<uint8_t> out;
  auto number = [&](int32_t value) {
    out.push_back(0xFF);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
  };
  for (const EventCommandLine& line : lines) {
    const std::vector<int32_t>& codes = FuzzedCodes();
    out.push_back(static_cast<uint8_t>(std::find(codes.begin(), codes.end(), line.Code()) - codes.begin()));
    out.push_back(static_cast<uint8_t>((line.indent & 3) | (line.args.size() - 1) << 2 | line.strings.size() << 6));
    for (size_t i = 1; i < line.args.size(); ++i) number(line.args[i]);
    for (const std::string& text : line.strings) {
      const auto known = std::find_if(std::begin(kTexts), std::end(kTexts), [&](const char* t) { return text == t; });
      if (known != std::end(kTexts)) {
        out.push_back(static_cast<uint8_t>(known - std::begin(kTexts)));
      } else {
        out.push_back(static_cast<uint8_t>(0xC0 | text.size()));
        out.insert(out.end(), text.begin(), text.end());
      }
    }
    if (line.Code() == Code::MoveRoute) {
      const MoveRoute& route = line.moveRoutes.front();
      out.insert(out.end(), {route.moveType, route.routeOptions, static_cast<uint8_t>(route.commands.size())});
      for (const MoveCommand& command : route.commands) {
        out.insert(out.end(), {command.code, static_cast<uint8_t>(command.args.size())});
        for (int32_t arg : command.args) number(arg);
      }
    }
  }
  return out;
}

EventCommandLine At(int8_t indent, std::vector<int32_t> args, std::vector<std::string> strings = {}) {
  EventCommandLine line = Line(std::move(args), std::move(strings));
  line.indent = indent;
  return line;
}

// A few lines of each family in a form the commands take, as starting
// points for the mutations.
std::vector<std::vector<uint8_t>> Seeds() {
  constexpr int32_t kTextPicture = 2 << 4, kTint = 0x646464;
  constexpr int32_t kPictures = 0, kCharacter = 1, kScreen = 2;  // effect targets
  constexpr int32_t kPlayMusicFile = 2 << 24, kWriteFile = 6 << 8;
  constexpr int32_t kSave = 0, kLoad = 1;
  MoveRoute route;
  route.commands.resize(2);
  route.commands[0].code = 1;
  route.commands[1].code = 16;
  route.commands[1].args = {INT32_MAX, INT32_MIN};
  EventCommandLine move = At(0, {Code::MoveRoute, -2, 0});
  move.moveRoutes = {route};
  const std::vector<std::vector<EventCommandLine>> scripts = {
      {At(0, {Code::Picture, kTextPicture, 1, 0, 0, 0, 1, 255, 100, 100, 100, 0, 0, kTint}, {"x"}),
       At(0, {Code::Effect, kPictures | 7 << 4, 3, 1, 1, kVarMax, kVarMin, INT32_MIN}),
       At(0, {Code::Effect, kPictures | 8 << 4, 1, 1, 1, INT32_MIN, kVarMax, 0})},
      {At(0, {Code::Effect, kCharacter | 1 << 4, kVarMax, -2, 0, kVarMax, kVarMin, kVarMax}),
       At(0, {Code::Effect, kScreen, kVarMax, 0, 0, kVarMax, kVarMin, kVarMax})},
      {At(0, {Code::Transfer, -1, kVarMax, kVarMin, -1, 1}), At(0, {Code::ScrollScreen, 0, kVarMax, kVarMin}),
       At(0, {Code::ShakeScreen, 0, kVarMax})},
      {At(0, {Code::Message}, {"\\v[1]"}), At(0, {Code::Choices, 2 | 1 << 4}, {"a", "b"}),
       At(0, {Code::VariableOperation, kSys + 27, INT32_MAX, 0, kSetConstant})},
      {At(0, {Code::Sound, kPlayMusicFile, kVarMax, 0, 0, kVarMax, kVarMin}, {"BGM/tone.wav"}),
       At(0, {Code::VariableOperation, kSys + 96, INT32_MAX, 0, kSetConstant})},
      {At(0, {Code::StringOperation, kStr, kWriteFile, 0}, {"a.txt"}), At(0, {Code::SaveLoad, kSave, 1}),
       At(0, {Code::WriteSaveFileValue, kVarMax, 1, kVar}), At(0, {Code::SaveLoad, kLoad, 1})},
      {At(0, {Code::DbCsv, 0, 1, 0, 2 << 8 | 1 << 12, 100}, {"Data/a.csv"}),
       At(0, {Code::DbCsv, 0, INT32_MAX, 0, 2 << 8, 2}, {"Data/a.csv"})},
      {At(0, {Code::FileOperation, 0, 1}, {"Folder/"}), At(0, {Code::SystemCommand, 20}, {"x.png=>2,0,0"})},
      {At(0, {Code::VariableOperation, kSys + 121, 1, 0, kSetConstant}),
       At(0, {Code::SystemCommand, 20}, {"Picture/p.png=>32,2147483647,-2147483648/2,1"})},
      {At(0, {Code::LoopTimes, kVarMax}), At(1, {Code::VariableOperation, kVar + 4, 1, 0, 0x10C}),
       At(0, {Code::LoopEnd})},
      {move, At(0, {Code::WaitForMoves})},
      {At(0, {Code::EndGame})},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& script : scripts) seeds.push_back(EncodeLines(script));
  return seeds;
}

// ---- The run ----

int g_reports = 0;

// The player closes every report at once.
ErrorBoxInput PressAtOnce() {
  if (++g_reports > kReportsPerInput) g_StepCounter = kStepCounterLimit;
  return ErrorBoxInput{false, true, true};
}

// The game as it stood once started: what the title start builds afresh and
// the data it loads.
struct StartedGame {
  BasicGameData basic;
  Database user, system, changeable;
  std::deque<CommonEvent> commonEvents;
  std::vector<ObjectTileSetting> objectTiles;
  GameIniSettings ini;
  RuntimeState runtime;
  Game_SystemState systemState;
  Game_Variables variables;
  Game_Player player;
  Game_Map map;
  std::vector<ParallelCommonEvent> parallel;
};
StartedGame* g_startedGame = nullptr;
MapScene* g_scene = nullptr;

void KeepStartedGame() {
  static StartedGame kept;
  kept.basic = g_BasicGameData;
  kept.user.CopyFrom(g_UserDatabase);
  kept.system.CopyFrom(g_SystemDatabase);
  kept.changeable.CopyFrom(g_ChangeableDatabase);
  kept.commonEvents = g_CommonEvents;
  kept.objectTiles = g_ObjectTileSettings;
  kept.ini = g_GameIni;
  kept.runtime = g_RuntimeState;
  kept.systemState = g_SystemState;
  kept.variables.CopyFrom(g_Variables);
  kept.player = g_Player;
  kept.map = g_Map;
  kept.parallel = g_ParallelCommonEvents;
  g_startedGame = &kept;
}

// What an input opened goes (text entries, sounds, pictures, windows), then
// the started game comes back.
void RestoreStartedGame(MapScene& scene) {
  ReleaseEveryTextEntryForExit();
  for (int32_t kind = 0; kind < 3; ++kind) g_SoundManager.Play(kind, -1, 0, 0, -1);
  Platform::ReleaseAllSounds();
  g_MusicFileCache.clear();
  g_SeFileCache.clear();
  g_SoundManager.CopyFrom(SoundManager());
  g_SoundManager.SizeSoundTables();
  g_PictureList.Clear(true);
  g_PictureDrawOrder.clear();
  g_PictureDrawOrderInUse = 0;
  g_PictureWatchSet.clear();
  scene.messageWindow.Close();
  scene.choiceWindow.Close();
  g_MaskScreen.Clear();

  const StartedGame& kept = *g_startedGame;
  g_BasicGameData = kept.basic;
  g_UserDatabase.CopyFrom(kept.user);
  g_SystemDatabase.CopyFrom(kept.system);
  g_ChangeableDatabase.CopyFrom(kept.changeable);
  g_CommonEvents = kept.commonEvents;
  g_ImportedCommonFiles.clear();
  RebuildCommonEventNames();
  g_ObjectTileSettings = kept.objectTiles;
  g_GameIni = kept.ini;
  g_RuntimeState = kept.runtime;
  g_SystemState = kept.systemState;
  g_Variables.CopyFrom(kept.variables);
  g_Variables.systemState = &g_SystemState.variables;
  SetLiveSystemRecord(&g_SystemState.variables);
  g_Player = kept.player;
  g_Map = kept.map;
  g_ParallelCommonEvents = kept.parallel;
  {
    SaveManager fresh;
    g_SaveManager.MoveFrom(fresh);
  }
  g_InputReplay = InputReplay();
  g_DebugText.clear();
  g_LastErrorText.clear();
  g_ExtraWaitMs = 0;
  g_StopForegroundRequest = 0;
  g_LoadedThisFrame = 0;
  LinkDatabases();
}

// Frames as the frame loop runs them (MapScene::RunFrameLoop), at most
// `frames` of them; they end where the loop ends, at a return to the title
// or the end of the game. The inputs run one after another in the one
// scene, as frames of one loop: its sprites follow the restored characters.
void RunFrames(MapScene& scene, int frames) {
  BeginFramePacing(scene.pacing);
  Platform::PumpMessages();
  g_Input.PumpAndCheckPov();
  for (int frame = 0; frame < frames; ++frame) {
    if (Platform::PumpMessages() != 0) return;
    PaceFrame(scene.pacing);
    if (scene.pacing.presentPending) Platform::PresentFrame();
    g_Input.Poll();
    scene.StepFrame();
    if (FatalShutdownRequested() || g_RuntimeState.sceneState == SceneState::Quit) return;
    HandleSystemKeys();
    CountFrames(true);
    if (g_RuntimeState.sceneState != SceneState::Running) break;
    ApplyReplayControls(scene.pacing);
  }
  scene.messageWindow.Close();
  scene.choiceWindow.Close();
  MidiPlayer::Stop();
  g_SoundManager.StopSe(0);
  g_SoundManager.ReleaseSystemSounds(true);
}

// The game's end (the end and restart commands): pending save changes are
// written as the orderly shutdown writes them, then the input ends.
struct GameEnded {};
[[noreturn]] void EndOfGame() {
  FlushPendingSaves();
  throw GameEnded{};
}

// The program started on the game, as a player starts it, up to its first
// frame on the map: everything the start-up installs stays in place.
bool StartProgram() {
  Platform::Headless::Reset();
  Platform::Headless::SetFrameHistoryLimit(0);
  static int presented = 0;
  presented = 0;
  Platform::Headless::SetPresentObserver([] {
    if (g_TitleStartCount > 0 && ++presented >= 2) g_RuntimeState.sceneState = SceneState::Quit;
  });
  ResetShellState();
  bool started = false;
  try {
    started = GameMain({}) == 0 && g_TitleStartCount == 1 && g_Map.mapId == 0;
  } catch (const ProgramExit&) {
  }
  Platform::Headless::SetPresentObserver({});
  if (!started) return false;
  g_RuntimeState.sceneState = SceneState::Running;
  SetErrorBoxInputFunction(PressAtOnce);
  SetShutdownFunction(EndOfGame);
  static MapScene scene;
  scene.ResetWindowsAndMask();
  g_scene = &scene;
  KeepStartedGame();
  return true;
}

// libFuzzer writes a failing input where -artifact_prefix (or
// -exact_artifact_path) says, relative to the current folder at that time,
// which is the game folder while an input runs: the names are made absolute
// before libFuzzer reads them. Without a prefix libFuzzer writes into the
// current folder; the folder it started in is made the prefix.
void AnchorArtifactNames(int* argc, char*** argv) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  const std::string here = Platform::ReadCurrentFolder() + "/";
  bool prefixed = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
      if (argument.compare(0, flag.size(), flag) != 0) continue;
      if (flag == "-artifact_prefix=") prefixed = true;
      if (argument.size() == flag.size() || argument[flag.size()] != '/')
        argument = flag + here + argument.substr(flag.size());
    }
    arguments.push_back(argument);
  }
#ifdef RUNNER_LIBFUZZER
  if (!prefixed) arguments.push_back("-artifact_prefix=" + here);
#else
  (void)prefixed;
#endif
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();
}

// The scratch folders of runs that ended without removing theirs (a crash
// ends the process at once): named for their process, removed once it is
// gone.
constexpr char kFolderPrefix[] = "fuzz_command_lines_";

void RemoveFoldersOfEndedRuns(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + sizeof kFolderPrefix - 1, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
  }
}

// The budgets of the machine the target states, an eighth of the 4 GB the
// defaults are made for: with every store at its budget and the
// sanitizers' overhead an input stays within libFuzzer's memory limit and
// its time limit (a range of a million pictures took 1.4 GB and more than
// ten seconds), so a campaign runs its full time.
constexpr int64_t kStatedMachineShare = 8;
ResourceBudgets BudgetsOfTheStatedMachine() {
  ResourceBudgets b;
  for (int64_t* budget :
       {&b.fileBytes, &b.decodedMemberBytes, &b.databaseRows, &b.databaseBytes, &b.mapCells, &b.stringBytes,
        &b.stringTotalBytes, &b.decodedImagePixels, &b.decodedSoundBytes, &b.decodedSoundTotalBytes, &b.pictureRange, &b.pictures,
        &b.pictureQueue, &b.pictureQueueTotal, &b.pictureFilters, &b.pictureFiltersTotal, &b.pictureExtras, &b.maskStamps,
        &b.maskImages, &b.glyphPixels, &b.saveSnapshotBytes, &b.saveNames, &b.errorLogBytes, &b.debugTextBytes,
        &b.soundEffects, &b.watchedNumbers, &b.mapSelfEvents, &b.eventCommandBytes})
    *budget /= kStatedMachineShare;
  b.commonEvents /= kStatedMachineShare;
  b.databaseTypes /= kStatedMachineShare;
  return b;
}

}  // namespace

// The seeds and, with RUNNER_FUZZ_VARIANTS=n, n variants of them made from
// a fixed random sequence (bytes and bits changed, pieces of other seeds put
// in, bytes cut out). The runner's coverage varies a little from run to run,
// so libFuzzer's mutations, which follow it, would too: the repeatable stage
// of scripts/test runs these variants instead.
std::vector<std::vector<uint8_t>> SeedsAndVariants() {
  std::vector<std::vector<uint8_t>> inputs = Seeds();
  const char* asked = std::getenv("RUNNER_FUZZ_VARIANTS");
  const size_t count = asked ? std::strtoul(asked, nullptr, 10) : 0;
  const size_t seeds = inputs.size();
  std::mt19937 random(1);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> variant = inputs[below(seeds)];
    for (size_t edits = 1 + below(4); edits > 0; --edits) {
      const size_t kind = below(4);
      if (kind == 0 && !variant.empty()) {
        variant[below(variant.size())] = static_cast<uint8_t>(random());
      } else if (kind == 1 && !variant.empty()) {
        variant[below(variant.size())] ^= static_cast<uint8_t>(1u << below(8));
      } else if (kind == 2) {
        const std::vector<uint8_t>& other = inputs[below(seeds)];
        if (other.empty()) continue;
        const size_t from = below(other.size());
        const size_t length = 1 + below(std::min<size_t>(other.size() - from, 32));
        const size_t at = below(variant.size() + 1);
        variant.insert(variant.begin() + static_cast<ptrdiff_t>(at), other.begin() + static_cast<ptrdiff_t>(from),
                       other.begin() + static_cast<ptrdiff_t>(from + length));
      } else if (kind == 3 && variant.size() > 1) {
        const size_t from = below(variant.size());
        const size_t length = std::min(variant.size() - from, 1 + below(8));
        variant.erase(variant.begin() + static_cast<ptrdiff_t>(from),
                      variant.begin() + static_cast<ptrdiff_t>(from + length));
      }
    }
    inputs.push_back(std::move(variant));
  }
  return inputs;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsIfAsked(SeedsAndVariants());
  AnchorArtifactNames(argc, argv);
  setenv("RUNNER_HEADLESS", "1", 1);
  setenv("RUNNER_MEMORY_MB", "512", 1);
  SetBudgetsForTesting(BudgetsOfTheStatedMachine());
  // In memory where there is such a folder: the commands' file writes wait
  // for the disk otherwise.
  std::error_code ec;
  const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                          : fs::temp_directory_path();
  RemoveFoldersOfEndedRuns(base);
  std::string pattern = (base / (kFolderPrefix + std::to_string(getpid()) + "_XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "fuzz_command_lines: no scratch folder in %s\n", base.c_str());
    std::abort();
  }
  g_folder = pattern + "/";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_folder, ec);
  });
  setenv("HOME", (g_folder + "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_folder + "home/.config").c_str(), 1);
  MakeGame();
  WriteGameFolder();
  InstallStepBudget();
  SetExeFolder(g_folder);
  const std::string started = Platform::ReadCurrentFolder();
  Platform::ChangeCurrentFolder(g_folder);
  const bool ok = StartProgram();
  Platform::ChangeCurrentFolder(started);
  if (!ok) {
    std::fprintf(stderr, "fuzz_command_lines: the game did not start\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<EventCommandLine> lines = DecodeLines(data, size);
  // RUNNER_FUZZ_PRINT_LINES=1 shows the lines an input stands for (to turn
  // a failing input into a test).
  static const bool print = std::getenv("RUNNER_FUZZ_PRINT_LINES") != nullptr;
  if (print) PrintLines(lines);
  // The runner runs in the game folder (it names files relative to it).
  const std::string started = Platform::ReadCurrentFolder();
  Platform::ChangeCurrentFolder(g_folder);
  MapScene& scene = *g_scene;
  g_reports = 0;
  try {
    ForegroundContext().StartOwnCopy(lines, 0, -1);
    RunFrames(scene, kFrames);
  } catch (const GameEnded&) {
  }
  // What the input built goes before it ends: libFuzzer takes memory an
  // input leaves for a leak.
  RestoreStartedGame(scene);
  ClearRecordedErrorReports();
  ClearFatalShutdownRequest();
  const FolderChanges changes = RestoreGameFolder();
  if (changes.any) Platform::InvalidateFolderCache();
  if (changes.data) ClearGraphicCache();
  Platform::ChangeCurrentFolder(started);
  return 0;
}
