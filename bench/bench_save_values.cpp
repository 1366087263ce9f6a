// What a value written into a save file costs with many save snapshots held.
// BM_SaveValueWriteWithSnapshotsHeld/N is one text written into a save whose
// snapshot is held, while N snapshots are held in all (the game read values
// from N saves): the write must cost the same with 1, 256 or 4,096 held.
// docs/performance.md gives the figures of the build that summed every
// snapshot's count at each write and of this one, taken in the same session.
// BM_SaveValueWriteIntoSnapshotsOfRoutes/N is the same write while four
// snapshots are held whose map parts hold N move commands each: what the
// snapshots hold is measured when they are read, so the write must cost the
// same with no routes and with half a million commands in each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/saves/save_snapshot.h"
#include "gamedata/variables/variables.h"
#include "mapworld/map/map_save.h"
#include "mapworld/routes/move_command_codes.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "tests/support/save_writer.h"

namespace {

constexpr int32_t kMostSnapshotsHeld = 256;
// Far more held than the budget admits of usual saves: the growth shows.
constexpr int32_t kManySnapshotsHeld = 4096;
constexpr int32_t kWrittenText = 3000000;
constexpr char kSaveName[] = "Save/Bench";

std::string& SavesRoot() {
  static std::string root;
  return root;
}

// A game folder with kManySnapshotsHeld saves: the first written by the
// save command, the others copies of it.
void SetUpSavesGame() {
  if (!SavesRoot().empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_save_values_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  SavesRoot() = std::string(buffer.data()) + "/";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(SavesRoot(), ec);
  });
  std::filesystem::create_directories(SavesRoot() + "Save");
  g_ExeFolder = SavesRoot();
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_Variables.systemState = &LiveSystemRecord();
  SaveManager writer;
  if (!writer.SaveGame(1, kSaveName)) std::abort();
  const std::string first = SavesRoot() + kSaveName + "01.sav";
  for (int32_t slot = 2; slot <= kManySnapshotsHeld; ++slot) {
    const std::string digits = slot < 10 ? "0" + std::to_string(slot) : std::to_string(slot);
    std::filesystem::copy_file(first, SavesRoot() + kSaveName + digits + ".sav");
  }
}

void BM_SaveValueWriteWithSnapshotsHeld(benchmark::State& state) {
  SetUpSavesGame();
  g_ExeFolder = SavesRoot();
  const int32_t held = static_cast<int32_t>(state.range(0));
  SaveManager manager;
  for (int32_t slot = 1; slot <= held; ++slot) benchmark::DoNotOptimize(manager.GetNumberFromSave(slot, 0, kSaveName));
  if (static_cast<int32_t>(manager.snapshots.size()) != held) state.SkipWithError("snapshots not held");
  const std::string text = "value";
  for (auto _ : state) manager.SetStringInSave(1, kWrittenText, text, kSaveName);
  if (manager.GetStringFromSave(1, kWrittenText, kSaveName) != text) state.SkipWithError("value not written");
  // The benchmark leaves the files as they were.
  manager.pendingWrites.clear();
  manager.Clear();
}
BENCHMARK(BM_SaveValueWriteWithSnapshotsHeld)->Arg(1)->Arg(64)->Arg(kMostSnapshotsHeld)->Arg(kManySnapshotsHeld);

constexpr int32_t kRouteSnapshotsHeld = 4;
constexpr int64_t kMostRouteCommands = 8 * MoveRoute::kMaxCommands;
constexpr char kRouteSaveName[] = "Save/Routes";

// Saves 1..kRouteSnapshotsHeld whose map parts hold `commands` move commands
// in routes of at most 65,536; the system state and the pictures as the
// stand-ins of a program that registers only the map world's owners read
// them.
void WriteRouteSaves(int64_t commands) {
  savefiles::MapPart map;
  for (int32_t id = 1; commands > 0; ++id) {
    savefiles::CharacterRecord event;
    event.id = id;
    const int64_t inRoute = std::min<int64_t>(commands, MoveRoute::kMaxCommands);
    const MoveCommand faceDown{static_cast<uint8_t>(MoveCommandCode::FaceDown), {}, ""};
    event.route.commands.assign(static_cast<size_t>(inRoute), faceDown);
    map.events.push_back(std::move(event));
    commands -= inRoute;
  }
  gamefiles::ByteWriter parts;
  parts.utf8 = true;
  savefiles::WriteMapPart(parts, map, kSaveFormatVersion);
  savefiles::WriteVariablesPart(parts, savefiles::VariablesPart{}, kSaveFormatVersion);
  savefiles::WritePlayerPart(parts, savefiles::PlayerPart{}, kSaveFormatVersion);
  parts.I16(0);  // no pictures
  savefiles::WriteDatabasePart(parts, {});
  savefiles::WriteReplayPart(parts, 0, {});
  savefiles::SaveFileSpec layout;
  layout.title = "";
  layout.version = kSaveFormatVersion;
  layout.parts = parts.bytes;
  const std::vector<uint8_t> file = savefiles::MakeSaveFile(layout);
  for (int32_t slot = 1; slot <= kRouteSnapshotsHeld; ++slot)
    if (!gamefiles::WriteFileBytes(SavesRoot() + kRouteSaveName + "0" + std::to_string(slot) + ".sav", file))
      std::abort();
}

void BM_SaveValueWriteIntoSnapshotsOfRoutes(benchmark::State& state) {
  SetUpSavesGame();
  g_ExeFolder = SavesRoot();
  RegisterMapWorldSaveParts();
  WriteRouteSaves(state.range(0));
  SaveManager manager;
  for (int32_t slot = 1; slot <= kRouteSnapshotsHeld; ++slot)
    benchmark::DoNotOptimize(manager.GetNumberFromSave(slot, 0, kRouteSaveName));
  if (static_cast<int32_t>(manager.snapshots.size()) != kRouteSnapshotsHeld) state.SkipWithError("snapshots not held");
  state.counters["counted_MB"] = static_cast<double>(manager.counts.Total()) / 1e6;
  const std::string text = "value";
  for (auto _ : state) manager.SetStringInSave(1, kWrittenText, text, kRouteSaveName);
  if (manager.GetStringFromSave(1, kWrittenText, kRouteSaveName) != text) state.SkipWithError("value not written");
  manager.pendingWrites.clear();
  manager.Clear();
  RegisterSavePart(SavePartId::Map, {});
  RegisterSavePart(SavePartId::Player, {});
}
BENCHMARK(BM_SaveValueWriteIntoSnapshotsOfRoutes)->Arg(0)->Arg(MoveRoute::kMaxCommands)->Arg(kMostRouteCommands);

}  // namespace
