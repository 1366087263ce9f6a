// The message window at 640x480: four lines of edged text revealed
// character by character with the wait cursor, one game frame per
// iteration (the window's update and its drawing on a cleared screen).
// Compare it with BM_FrameMemcpy (bench_text.cpp, a plain copy of the same
// frame's bytes) as a ratio; the goal is at most 0.3 ms per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/event_context.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/text_expansion.h"
#include "presentation/windows/message_window.h"
#include "services/game_globals.h"
#include "tests/support/database_writer.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

const char kMessage[] =
    "\\E勇者は王様から伝説の剣を受け取った。\n"
    "\\E\"This blade has waited a hundred years for you.\"\n"
    "\\E北の湖を越えて、魔王の城へ向かうがよい。\n"
    "\\ELevel 12  HP 345/400  MP 67/80  Gold 1250";

// A game folder with the wait cursor, and the System database's window
// images and text colours; the screen and the system state of a 640x480
// game.
void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_windows_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  static std::string root = std::string(buffer.data()) + "/";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  gamefiles::WriteFileBytes(root + "Cursor.png", imagefiles::CellSheet(1, 2, 16, 16, {0xFFFFFFFFu, 0xFFC0C0C0u}));
  g_GameDataPath = root;
  g_BasicGameData.SetDefaults(0, false);
  g_BasicGameData.DataVersion() = 330;
  g_ScreenWidth = kWidth;
  g_ScreenHeight = kHeight;
  g_ScreenScale = 1;
  g_TileSize = 32;
  g_FrameRatio = 1;
  Database db;
  db.kind = DatabaseKind::System;
  db.types.clear();
  db.typeDefs.clear();
  for (int t = 0; t < 10; ++t) gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
  gamefiles::AddSimpleType(db, {"Windows", {2000, 1000}, {{2}, {0}, {1}}, {{"Cursor.png"}, {""}, {""}}, {}, {}, {}, 0});
  gamefiles::AddSimpleType(db, {"Unused", {1000}, {{0}}, {{}}, {}, {}, {}, 0});
  gamefiles::AddSimpleType(db, {"Colours", {1000, 1001, 1002}, {{255, 255, 255}}, {{}}, {}, {}, {}, 0});
  g_SystemDatabase.MoveFrom(db);
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_RuntimeState = RuntimeState();
  SelectDefaultFonts();
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
}

// One frame: the update reveals four more characters (the default speed),
// the screen is cleared and the window draws. A fully revealed message
// closes and the same text is taken again, so every frame reveals.
void BM_MessageWindowFrame(benchmark::State& state) {
  SetUpGame();
  const std::string text = ExpandControlCodes(kMessage, ExpansionSource{});
  MessageWindow window;
  window.LoadCursorImage();
  EventContext waiter;
  auto show = [&] {
    g_RuntimeState.pendingMessageText = text;
    g_RuntimeState.messageWaiter = &waiter;
    g_RuntimeState.messageWaiterMode = 1;
    g_RuntimeState.keptMessageSetting10 = 0;
  };
  show();
  int64_t frames = 0;
  for (auto _ : state) {
    if (g_RuntimeState.messageFullyShown) {
      window.Close();
      show();
    }
    window.Update();
    Platform::ClearTarget();
    window.Draw();
    ++frames;
    benchmark::ClobberMemory();
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_MessageWindowFrame)->Unit(benchmark::kMicrosecond);

// The expansion of a message's text as the message command makes it (the
// wrap, the "@" line, value codes and display escapes), once an iteration:
// each message line expands its text once, in the frame it runs.
void BM_MessageTextExpansion(benchmark::State& state) {
  SetUpGame();
  ExpansionOptions options;
  options.wrap = true;
  options.prefix = "\\f[20]";
  options.atLine = true;
  const std::string text = std::string(kMessage) + "\\v[0] \\s[0] \\c[2]Gold\\c[0]";
  g_Variables.SetString(3000000, nullptr, "Alde");
  for (auto _ : state) {
    std::string expanded = ExpandControlCodes(text, ExpansionSource{}, options);
    benchmark::DoNotOptimize(expanded.data());
  }
}
BENCHMARK(BM_MessageTextExpansion)->Unit(benchmark::kMicrosecond);

}  // namespace
