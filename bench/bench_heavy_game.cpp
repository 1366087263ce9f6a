// The heavy game as a player runs it: a game written with the test-side
// writers (1280 x 720; a 60 x 40 map of 32-pixel tiles with 300 events
// walking at random; a parallel common event of 22,500 lines that moves,
// turns, zooms and fades 300 pictures of 64 x 64 every frame, a third of
// them additive; the whole screen under a colour tone) started by the
// program's own entry point, headless, and timed from one presented frame to
// the next: each iteration is one pass of the frame loop (the frame step,
// the drawing and the present). BM_HeavyGameFrame reports the frame in ms
// and as a multiple of a memcpy of the frame's bytes in the same run
// (counter x_memcpy); the goal is at most 5 ms on one core.
// RUNNER_BENCH_SCREENSHOT=<file.png> keeps the last frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_baseline.h"
#include "gamedata/common_event.h"
#include "interpreter/command_dispatch.h"
#include "mapworld/game_map.h"
#include "platform/files.h"
#include "platform/host/headless.h"
#include "presentation/picture_list.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "shell/game_main.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/game_folder.h"
#include "tests/support/image_writer.h"

namespace {

namespace C = EventCommandCode;

constexpr int32_t kWidth = 1280, kHeight = 720, kTile = 32;
constexpr int32_t kMapW = 60, kMapH = 40;
constexpr int32_t kEvents = 300, kPictures = 300;
constexpr int32_t kLinesPerPicture = 75;
// Frames run before the timing starts: the boot screen, the start and the
// first loads of every image.
constexpr int64_t kWarmUpFrames = 90;

// Game.dat settings (byte, short and string indexes).
constexpr size_t kByteTileSize = 0, kByteSheetDirections = 1, kByteFramesPerSecond = 4, kByteStoredScreenSize = 21;
constexpr size_t kShortScreenWidth = 16, kShortScreenHeight = 17, kStringHeroGraphic = 7;
constexpr uint8_t kFourDirectionSheets = 4;

// Command arguments: normal variables, the variable operation's
// assignment and calculation fields, the picture command's fields.
constexpr int32_t kVar = 2000000;
constexpr int32_t kFrame = kVar + 1, kT = kVar + 2, kX = kVar + 3, kY = kVar + 4, kOpacity = kVar + 5,
                  kZoomX = kVar + 6, kZoomY = kVar + 7, kAngle = kVar + 8, kScratch = kVar + 10;
constexpr int32_t kAddAssign = 1 << 8, kTimes = 2 << 12, kRemainder = 4 << 12;
constexpr int32_t kSetConstant = 0x4 | 0x8;
constexpr int32_t kPictureMove = 1, kAddBlend = 1 << 8, kZoomSeparate = 3 << 20, kRange = 1 << 24;
constexpr int32_t kNeutralTint = 0x646464;
constexpr uint8_t kParallelAlways = 0x03, kAutoRunWhenEqual = 0x21;
// Tone command: red, green, blue percent in bytes 0-2 (100 leaves a channel).
constexpr int32_t kEveningTone = 80 | 90 << 8 | 115 << 16;

uint32_t Shade(int i, uint32_t alpha) {
  return (alpha << 24) | (static_cast<uint32_t>((i * 37) & 0xFF) << 16) |
         (static_cast<uint32_t>((i * 91) & 0xFF) << 8) | static_cast<uint32_t>((i * 53) & 0xFF);
}

// Runs once as the game starts: the colour tone and the 300 pictures.
std::vector<EventCommandLine> StartLines() {
  return gamefiles::CommandListBuilder()
      .Add(0, {C::VariableOperation, kVar, 1, 0, kSetConstant})
      .Add(0, {C::ColorTone, kEveningTone, 0})
      .Add(0, {C::Picture, kRange, 1, 0, 1, 1, 1, 255, kWidth / 2, kHeight / 2, 100, 0, 0, kNeutralTint, 0, kPictures},
           {"Picture/Ball.png"})
      .Build();
}

// The parallel event: per picture, its place, opacity, zooms and angle
// computed from the frame count, the move over one frame, and a block of
// the arithmetic and branches an author's event carries around it.
std::vector<EventCommandLine> ParallelLines() {
  gamefiles::CommandListBuilder b;
  b.Add(0, {C::VariableOperation, kFrame, 1, 0, kAddAssign});
  for (int32_t n = 1; n <= kPictures; ++n) {
    const size_t before = b.size();
    b.Add(0, {C::VariableOperation, kT, kFrame, n * 7, 0})
        .Add(0, {C::VariableOperation, kX, kFrame, 3, kTimes})
        .Add(0, {C::VariableOperation, kX, kX, n * 37, 0})
        .Add(0, {C::VariableOperation, kX, kX, kWidth - 80, kRemainder})
        .Add(0, {C::VariableOperation, kX, 40, 0, kAddAssign})
        .Add(0, {C::VariableOperation, kY, kFrame, 2, kTimes})
        .Add(0, {C::VariableOperation, kY, kY, n * 53, 0})
        .Add(0, {C::VariableOperation, kY, kY, kHeight - 80, kRemainder})
        .Add(0, {C::VariableOperation, kY, 40, 0, kAddAssign})
        .Add(0, {C::VariableOperation, kOpacity, kT, 5, kTimes})
        .Add(0, {C::VariableOperation, kOpacity, kOpacity, 128, kRemainder})
        .Add(0, {C::VariableOperation, kOpacity, 128, 0, kAddAssign})
        .Add(0, {C::VariableOperation, kZoomX, kT, 3, kTimes})
        .Add(0, {C::VariableOperation, kZoomX, kZoomX, 90, kRemainder})
        .Add(0, {C::VariableOperation, kZoomX, 60, 0, kAddAssign})
        .Add(0, {C::VariableOperation, kZoomY, kT, 5, kTimes})
        .Add(0, {C::VariableOperation, kZoomY, kZoomY, 90, kRemainder})
        .Add(0, {C::VariableOperation, kZoomY, 60, 0, kAddAssign})
        .Add(0, {C::VariableOperation, kAngle, kT, 37, kTimes})
        .Add(0, {C::VariableOperation, kAngle, kAngle, 3600, kRemainder});
    const int32_t options = kPictureMove | kZoomSeparate | (n % 3 == 1 ? kAddBlend : 0);
    b.Add(0, {C::Picture, options, n, 1, 1, 1, 1, kOpacity, kX, kY, kZoomX, kAngle, 0, kNeutralTint, 0, 0, 0, 0, 0,
              kZoomY});
    for (int32_t round = 0; b.size() - before < static_cast<size_t>(kLinesPerPicture); ++round) {
      const int32_t v = kScratch + round % 8;
      b.Add(0, {C::VariableOperation, v, v, 1, 0})
          .Add(0, {C::VariableOperation, kScratch + 8, v, 7, kRemainder})
          .Add(0, {C::VariableBranch, 1, kScratch + 8, 3, 0x10 | 1})
          .Add(0, {C::BranchCase, 1})
          .Add(1, {C::VariableOperation, kScratch + 9, kScratch + 9, 1, 0})
          .Add(0, {C::BranchElse, 0})
          .Add(1, {C::VariableOperation, kScratch + 9, kScratch + 9, 2, 1 << 12})
          .Add(0, {C::BranchEnd})
          .Add(0, {C::Comment}, {"note"});
    }
  }
  return b.Build();
}

void WriteImage(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  gamefiles::WriteFileBytes(path, bytes);
}

// Writes the game once into a temporary folder and returns the folder.
std::string WriteHeavyGame() {
  const std::string folder = (std::filesystem::temp_directory_path() / "runner_bench_heavy_game").string() + "/";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  shellgame::GameSpec game;
  auto& dat = game.gameDat;
  dat.shortSettings[kShortScreenWidth] = kWidth;
  dat.shortSettings[kShortScreenHeight] = kHeight;
  dat.byteSettings[kByteTileSize] = kTile;
  dat.byteSettings[kByteSheetDirections] = kFourDirectionSheets;
  dat.byteSettings[kByteFramesPerSecond] = 60;
  dat.byteSettings[kByteStoredScreenSize] = 1;  // the size above, not 20 x 15 tiles
  dat.strings[kStringHeroGraphic] = "CharaChip/Hero.png";
  game.normalVariables = 100;

  Tileset tiles;
  tiles.name = "Field";
  tiles.images[0] = "MapChip/Tiles.png";
  tiles.tileFlags.assign(32 + 16, 0);
  tiles.tileBytes.assign(32 + 16, 0);
  game.tilesets = {tiles};
  MapData& map = game.maps[0].data;
  map.header.width = kMapW;
  map.header.height = kMapH;
  map.header.tilesetId = 0;
  map.ResizeLayers();
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y) {
      const size_t i = static_cast<size_t>(x * kMapH + y);
      map.layers[0][i] = (x * 3 + y * 5) % 8;
      map.layers[1][i] = (x + 2 * y) % 7 == 0 ? 8 + (x % 8) : MapData::kEmptyTile;
      map.layers[2][i] = MapData::kEmptyTile;
    }
  for (int32_t i = 0; i < kEvents; ++i) {
    MapEventDefinition e;
    e.id = i;
    e.x = (i * 37) % kMapW;
    e.y = (i * 53) % kMapH;
    EventPage page;
    page.graphicFile = "CharaChip/Walker.png";
    page.route.moveType = 2;  // at random
    page.route.moveFrequency = 0;
    page.route.moveSpeed = 4;
    page.route.characterOptions = 0x02;  // walking animation
    e.pages = {page};
    map.events.push_back(e);
  }
  game.startMap = 0;
  game.startX = kMapW / 2;
  game.startY = kMapH / 2;

  auto& start = game.commonEvents.front().event;
  start.trigger = kAutoRunWhenEqual;
  start.conditionVariable = kVar;
  start.conditionValue = 0;
  start.commands = StartLines();
  gamefiles::StoredCommonEvent parallel;
  parallel.event.id = 1;
  parallel.event.name = "Pictures";
  parallel.event.trigger = kParallelAlways;
  parallel.event.commands = ParallelLines();
  game.commonEvents.push_back(parallel);
  if (!shellgame::WriteGame(folder + "Data/", game)) std::abort();

  const std::string data = folder + "Data/";
  std::vector<uint32_t> tileColours;
  for (int i = 0; i < 16; ++i) tileColours.push_back(Shade(i, i < 8 ? 0xFF : 0xC0));
  WriteImage(data + "MapChip/Tiles.png", imagefiles::CellSheet(8, 2, kTile, kTile, tileColours));
  // Character cells with a transparent margin around an opaque body.
  std::vector<uint32_t> sheet(static_cast<size_t>(3 * kTile * 4 * 48), 0);
  for (int y = 0; y < 4 * 48; ++y)
    for (int x = 0; x < 3 * kTile; ++x)
      if (x % kTile >= 6 && x % kTile < 26 && y % 48 >= 8) sheet[static_cast<size_t>(y * 3 * kTile + x)] = Shade(x + y, 0xFF);
  WriteImage(data + "CharaChip/Walker.png", imagefiles::Png(3 * kTile, 4 * 48, sheet));
  WriteImage(data + "CharaChip/Hero.png", imagefiles::CellSheet(3, 4, kTile, 48, std::vector<uint32_t>(12, Shade(9, 0xFF))));
  // A round sprite: opaque inside a circle, transparent corners, a soft rim.
  std::vector<uint32_t> ball(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int dx = 2 * x - 63, dy = 2 * y - 63, d = dx * dx + dy * dy;
      const uint32_t a = d < 3600 ? 255u : d < 4096 ? 128u : 0u;
      ball[size_t(y) * 64 + size_t(x)] = (a << 24) | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x60u;
    }
  WriteImage(data + "Picture/Ball.png", imagefiles::Png(64, 64, ball));
  return folder;
}

void BM_HeavyGameFrame(benchmark::State& state) {
  static const std::string folder = WriteHeavyGame();
  setenv("RUNNER_HEADLESS", "1", 1);
  unsetenv("RUNNER_FRAMES");
  unsetenv("RUNNER_INPUT");
  if (const char* shot = std::getenv("RUNNER_BENCH_SCREENSHOT"))
    setenv("RUNNER_FINAL_SCREENSHOT", shot, 1);
  else
    unsetenv("RUNNER_FINAL_SCREENSHOT");
  const std::string previousFolder = Platform::ReadCurrentFolder();
  Platform::Headless::Reset();
  Platform::ChangeCurrentFolder(folder);
  SetExeFolder(folder);
  Platform::InvalidateFolderCache();
  Platform::Headless::SetFrameHistoryLimit(0);

  const double copy = FastestFrameMemcpySeconds(kWidth, kHeight);
  int64_t presented = 0, firstStep = 0, lastStep = 0;
  bool finished = false;
  std::chrono::steady_clock::time_point start, end;
  size_t pictures = 0, events = 0, lines = 0;
  int32_t toneBlue = 0;
  Platform::Headless::SetPresentObserver([&] {
    if (finished || ++presented <= kWarmUpFrames) return;
    if (presented == kWarmUpFrames + 1) {
      firstStep = g_SystemState.FrameCounter();
      start = std::chrono::steady_clock::now();
    }
    if (state.KeepRunning()) return;
    end = std::chrono::steady_clock::now();
    lastStep = g_SystemState.FrameCounter();
    // What the frame held, so a game that stopped showing or moving shows.
    pictures = g_PictureList.pictures.size();
    events = g_Map.events.size();
    lines = g_CommonEvents.size() > 1 ? g_CommonEvents[1].commands.size() : 0;
    toneBlue = g_SystemState.tone.current[2];
    finished = true;
    Platform::Headless::RequestClose();
  });
  char name[] = "runner";
  char* argv[] = {name, nullptr};
  const int exitCode = GameMainEntry(1, argv);
  Platform::Headless::Reset();
  Platform::ChangeCurrentFolder(previousFolder);
  if (!finished) {
    state.SkipWithError(("the game ended before the timing did, exit code " + std::to_string(exitCode)).c_str());
    while (state.KeepRunning()) {
    }
    return;
  }
  const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  const double frame = std::chrono::duration<double>(end - start).count() / frames;
  state.counters["ms"] = frame * 1000.0;
  state.counters["x_memcpy"] = frame / copy;
  state.counters["steps_per_frame"] = static_cast<double>(lastStep - firstStep) / frames;
  state.counters["pictures"] = static_cast<double>(pictures);
  state.counters["events"] = static_cast<double>(events);
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["tone_blue"] = toneBlue;
}
BENCHMARK(BM_HeavyGameFrame)->Unit(benchmark::kMillisecond);

}  // namespace
