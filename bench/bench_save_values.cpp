// What a value written into a save file costs with many save snapshots held.
// BM_SaveValueWriteWithSnapshotsHeld/N is one text written into a save whose
// snapshot is held, while N snapshots are held in all (the game read values
// from N saves): the write must cost the same with 1, 256 or 4,096 held.
// docs/performance.md gives the figures of the build that summed every
// snapshot's count at each write and of this one, taken in the same session.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/saves/save_manager.h"
#include "gamedata/variables/variables.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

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

}  // namespace
