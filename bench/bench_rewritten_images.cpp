// What the reload of rewritten image files costs the games that do not
// rewrite them. BM_WholeFileWriteWithImagesHeld/N is one whole-file write
// through the one writer (a save by value, a file copy) while N pictures
// show N distinct decoded image files: the write must cost the same with 0
// or 2,000 images held. BM_PicturesReshowOwnImages500 is one frame of a
// board drawn by shows: 500 pictures, each showing its own image file again,
// updated, tidied and drawn; the file check of each image once a frame must
// keep it within 10% of a runtime that checks nothing. docs/performance.md
// gives the figures of the build before the reload and of this one, taken
// in the same session.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/presentation_access.h"
#include "presentation/system_state.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int kBoardWidth = 640, kBoardHeight = 480;
constexpr int32_t kMostImagesHeld = 2000;
constexpr int32_t kBoardPictures = 500;
constexpr int kImageSide = 16;
// The bytes of one save by value.
constexpr size_t kSavedBytes = 256;

std::string& ImagesRoot() {
  static std::string root;
  return root;
}

// Image k of the game: a file of its own under a two-level folder, as a
// game keeps its picture files.
std::string ImageName(int32_t k) { return "Picture/Board/Tile" + std::to_string(k) + ".png"; }

void SetUpImagesGame() {
  if (!ImagesRoot().empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_rewritten_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  ImagesRoot() = std::string(buffer.data()) + "/";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ImagesRoot(), ec);
  });
  std::filesystem::create_directories(ImagesRoot() + "Picture/Board");
  for (int32_t k = 1; k <= kMostImagesHeld; ++k) {
    const uint32_t colour = 0xFF000000u | (static_cast<uint32_t>(k) * 0x010305u);
    gamefiles::WriteFileBytes(ImagesRoot() + ImageName(k),
                              imagefiles::Png(kImageSide, kImageSide,
                                              std::vector<uint32_t>(kImageSide * kImageSide, colour)));
  }
  std::filesystem::create_directories(ImagesRoot() + "Save");
  g_GameDataPath = ImagesRoot();
  g_BasicGameData.SetDefaults(0, false);
  g_BasicGameData.DataVersion() = 330;
  g_ScreenWidth = kBoardWidth;
  g_ScreenHeight = kBoardHeight;
  g_ScreenScale = 1;
  g_TileSize = 32;
  g_FrameRatio = 1;
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_RuntimeState = RuntimeState();
  Platform::Internal::ResizeBackBuffer(kBoardWidth, kBoardHeight);
  // As the program start does (the writer's listener among them).
  InstallPresentationAccess();
}

// Pictures 1..count, picture k showing image k at a place of its own.
void ShowOwnImages(int32_t count) {
  for (int32_t k = 1; k <= count; ++k)
    ShowPictureRange(k, k, ImageName(k), 1, 1, k * 37 % (kBoardWidth - kImageSide),
                     k * 53 % (kBoardHeight - kImageSide), 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                     false, false);
}

void BM_WholeFileWriteWithImagesHeld(benchmark::State& state) {
  SetUpImagesGame();
  g_PictureList.Clear(true);
  ReleaseUnusedPictureImages();
  const int32_t held = static_cast<int32_t>(state.range(0));
  ShowOwnImages(held);
  UpdateAllPictures();
  ReleaseUnusedPictureImages();
  const std::string saved(kSavedBytes, 'v');
  const std::string target = ImagesRoot() + "Save/Value.dat";
  for (auto _ : state) {
    if (WriteWholeFileAtomically(target, saved) != FileWriteResult::Ok) state.SkipWithError("write failed");
  }
  g_PictureList.Clear(true);
  ReleaseUnusedPictureImages();
}
BENCHMARK(BM_WholeFileWriteWithImagesHeld)->Arg(0)->Arg(500)->Arg(kMostImagesHeld);

void BM_PicturesReshowOwnImages500(benchmark::State& state) {
  SetUpImagesGame();
  g_PictureList.Clear(true);
  ReleaseUnusedPictureImages();
  ShowOwnImages(kBoardPictures);
  for (auto _ : state) {
    ShowOwnImages(kBoardPictures);
    UpdateAllPictures();  // and the release pass that ends the frame
    DrawPictureBand(kPictureBandNormal);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBoardPictures);
  g_PictureList.Clear(true);
  ReleaseUnusedPictureImages();
}
BENCHMARK(BM_PicturesReshowOwnImages500);

}  // namespace
