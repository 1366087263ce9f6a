// The heavy map frame: three tile layers (an animated autotile ground, base
// tiles with row and above kinds), 50 walking characters, a panorama and an
// alpha fog, drawn by MapScene::Draw at 640 x 480 and 1280 x 720. Each run
// also times a full-frame memcpy of the back buffer's bytes and reports the
// frame as a multiple of it (counter x_memcpy). BM_HeavyMapFrameWithPictures
// draws the same frame and then the picture band over it as the frame step
// does: 100 pictures, rotated, tinted, blended (add, subtract, multiply,
// translucent), a stretched window skin and a few texts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_baseline.h"
#include "gamedata/basic_game_data.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "services/game_globals.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int32_t kTile = 32, kMapW = 80, kMapH = 60, kCharacters = 50;
constexpr int32_t kAutotileFrames = 3;

uint32_t Shade(int i, uint32_t alpha) {
  return (alpha << 24) | (static_cast<uint32_t>((i * 37) & 0xFF) << 16) |
         (static_cast<uint32_t>((i * 91) & 0xFF) << 8) | static_cast<uint32_t>((i * 53) & 0xFF);
}

// Images of the heavy frame, written once into a temporary game folder.
std::string WriteImages() {
  const std::string folder = (std::filesystem::temp_directory_path() / "runner_bench_map_draw").string() + "/";
  std::filesystem::create_directories(folder);
  std::vector<uint32_t> base;
  for (int i = 0; i < 16; ++i) base.push_back(Shade(i, i < 8 ? 0xFF : 0xC0));  // row 2: translucent
  gamefiles::WriteFileBytes(folder + "Base.png", imagefiles::CellSheet(8, 2, kTile, kTile, base));
  std::vector<uint32_t> water;
  for (int i = 0; i < 2 * kAutotileFrames * 10; ++i) water.push_back(Shade(i + 3, 0xFF));
  gamefiles::WriteFileBytes(folder + "Water.png",
                            imagefiles::CellSheet(2 * kAutotileFrames, 10, kTile / 2, kTile / 2, water));
  // Character cells with a transparent margin around an opaque body.
  std::vector<uint32_t> sheet(static_cast<size_t>(3 * kTile * 4 * 48), 0);
  for (int y = 0; y < 4 * 48; ++y)
    for (int x = 0; x < 3 * kTile; ++x)
      if (x % kTile >= 6 && x % kTile < 26 && y % 48 >= 8) sheet[static_cast<size_t>(y * 3 * kTile + x)] = Shade(x + y, 0xFF);
  gamefiles::WriteFileBytes(folder + "Walker.png", imagefiles::Png(3 * kTile, 4 * 48, sheet));
  gamefiles::WriteFileBytes(folder + "Sky.png", imagefiles::CellSheet(2, 2, 640, 360, {Shade(1, 255), Shade(2, 255), Shade(3, 255), Shade(4, 255)}));
  gamefiles::WriteFileBytes(folder + "Mist.png", imagefiles::CellSheet(4, 4, 320, 180, {Shade(5, 96), Shade(6, 64), Shade(7, 128), Shade(8, 32)}));
  // Picture images: 48 x 48 icons with a soft transparent rim, a skin.
  std::vector<uint32_t> icons(static_cast<size_t>(4 * 48 * 48));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 4 * 48; ++x) {
      const int dx = x % 48 - 24, dy = y - 24, d = dx * dx + dy * dy;
      const uint32_t alpha = d < 400 ? 0xFF : d < 576 ? 0x80 : 0;
      icons[static_cast<size_t>(y * 4 * 48 + x)] = alpha ? Shade(x / 48 * 5 + y / 8, alpha) : 0;
    }
  gamefiles::WriteFileBytes(folder + "Icons.png", imagefiles::Png(4 * 48, 48, icons));
  gamefiles::WriteFileBytes(folder + "Skin.png", imagefiles::CellSheet(3, 3, 16, 16, {Shade(20, 255), Shade(21, 255), Shade(22, 255), Shade(23, 255), Shade(24, 200), Shade(25, 255), Shade(26, 255), Shade(27, 255), Shade(28, 255)}));
  return folder;
}

// autotileNameBytes > 0 names the tile set's last 29 autotiles by names of
// that many bytes, of no file.
void BuildHeavyMap(int w, int h, size_t autotileNameBytes = 0) {
  static const std::string folder = WriteImages();
  g_GameDataPath = folder;
  g_BasicGameData = BasicGameData(false);
  g_BasicGameData.byteSettings[1] = 4;  // four-direction sheets: 3 x 4 cells of 32 x 48
  g_TileSize = kTile;
  g_FrameRatio = 1;
  g_ScreenWidth = w;
  g_ScreenHeight = h;
  g_ScreenScale = 1;
  Platform::ReleaseAllImages();
  ClearGraphicCache();
  Platform::Internal::ResizeBackBuffer(w, h);
  ForegroundContext().Reset(false);
  g_SystemState = Game_SystemState();
  g_Map = Game_Map();
  g_Player = Game_Player();
  MapData data;
  data.header.width = kMapW;
  data.header.height = kMapH;
  data.ResizeLayers();
  for (int32_t x = 0; x < kMapW; ++x)
    for (int32_t y = 0; y < kMapH; ++y) {
      const size_t i = static_cast<size_t>(x * kMapH + y);
      data.layers[0][i] = 200000 + ((x + y) % 5) * 1000 + (x % 5) * 100 + (y % 5) * 10 + (x * y) % 5;
      data.layers[1][i] = (x + 2 * y) % 3 == 0 ? 8 + (x % 8) : (x % 7 == 0 ? 3 : MapData::kEmptyTile);
      data.layers[2][i] = (x % 9 == 0 && y % 4 == 0) ? 4 : MapData::kEmptyTile;
    }
  for (int i = 0; i < kCharacters; ++i) {
    MapEventDefinition e;
    e.id = i;
    e.x = 20 + (i * 7) % 19;
    e.y = 15 + (i * 11) % 15;
    EventPage page;
    page.graphicFile = "Walker.png";
    page.route.moveType = 0;
    page.route.characterOptions = 0x02;
    e.pages = {page};
    data.events.push_back(e);
  }
  Tileset tiles;
  tiles.images[0] = "Base.png";
  tiles.images[1] = "Water.png";
  if (autotileNameBytes > 0)
    for (size_t i = 3; i < tiles.images.size(); ++i) tiles.images[i] = std::string(autotileNameBytes, char('a' + i % 26)) + ".png";
  tiles.tileFlags.assign(32 + 16, 0);
  tiles.tileFlags[32 + 3] = 0x100;  // drawn with its row
  tiles.tileFlags[32 + 4] = 0x10;   // drawn above the characters
  tiles.tileBytes.assign(32 + 16, 0);
  g_Map.tilesets = {tiles};
  g_Map.mapData = data;
  g_Map.EnterLoadedMap(0);
  g_Player.graphicFile = "Walker.png";
  g_Player.SetPosition(2 * 30, 2 * 22, true);
  g_Map.scrollX = (30 * kTile - w / 2) * 4;
  g_Map.scrollY = (22 * kTile - h / 2) * 4;
  g_SystemState.variables.panoramaFile = "Sky.png";
  g_PanoramaFileChanged = 1;
  g_SystemState.variables.fogFile = "Mist.png";
  g_SystemState.Value(65) = 128;
  g_FogFileChanged = 1;
}

// The 100 pictures of the heavy frame, spread over the screen.
constexpr int32_t kHeavyPictures = 100;
void ShowHeavyPictures(int w, int h) {
  g_SystemState.Value(kSysPictureSetting) = 0;  // smooth sampling
  SelectDefaultFonts();
  auto place = [&](int32_t n, int32_t* x, int32_t* y) {
    *x = 40 + (n * 97) % std::max(w - 80, 1);
    *y = 40 + (n * 61) % std::max(h - 80, 1);
  };
  // A window of the menu kind under everything.
  ShowPictureRange(1, 1, "Skin.png", w / 2, h / 3, 40, 40, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                   false, true);
  for (int32_t n = 2; n <= kHeavyPictures - 5; ++n) {
    int32_t x, y;
    place(n, &x, &y);
    const int32_t kind = n % 4;
    // Rotated and zoomed; tinted (darkening and brightening); blended; plain.
    const int32_t angle = kind == 0 ? (n * 130) % 3600 : 0;
    const int32_t zoom = kind == 0 ? 80 + (n * 7) % 80 : 100;
    const int32_t tint = kind == 1 ? (n % 2 ? 0xC86432 : 0x3296C8) : kPictureNeutralTint;
    const int32_t blend = kind == 2 ? 1 + (n / 4) % 3 : 0;
    const int32_t opacity = kind == 3 ? 160 : 255;
    ShowPictureRange(n, n, "Icons.png", 4, 1, x, y, 1 + n % 4, opacity, blend, 0, zoom, zoom, angle, 1, tint, 0, false,
                     false);
  }
  for (int32_t n = kHeavyPictures - 4; n <= kHeavyPictures; ++n) {
    int32_t x, y;
    place(n, &x, &y);
    ShowTextPictureRange(n, n, "HP 345/400  MP 67/90", x, y, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                         false);
    Game_Picture* text = g_PictureList.Find(n);
    text->textBlock->progress = kMaxTextProgress;
  }
}

void RunHeavyFrame(benchmark::State& state, bool pictures) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  BuildHeavyMap(w, h);
  g_PictureList.Clear(true);
  if (pictures) ShowHeavyPictures(w, h);
  MapScene scene;
  scene.ResetSprites();
  scene.Draw();  // loads every image once
  const double copy = FastestFrameMemcpySeconds(w, h, 1, 200);
  int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    g_Map.frameCounter += 7;  // the autotiles animate
    Platform::ClearTarget();
    scene.Draw();
    if (pictures) DrawPictureBand(kPictureBandNormal);
    scene.UpdateMapLayers();
    ++frames;
  }
  const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                       static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["ms"] = frame * 1000.0;
  state.counters["x_memcpy"] = frame / copy;
  // What the frame held, so a setup fault that draws nothing shows.
  state.counters["images"] = static_cast<double>(g_GraphicCache.names.size());
  state.counters["sprites"] = static_cast<double>(scene.eventSprites.size());
  state.counters["pictures"] = static_cast<double>(g_PictureList.pictures.size());
  if (const char* shot = std::getenv("RUNNER_BENCH_SCREENSHOT")) {
    const Platform::Handle copy = Platform::CreateBlankImage(w, h);
    Platform::CopyTargetToImage(0, 0, w, h, copy);
    Platform::SaveImageAsPng(copy, 0, 0, w, h, std::string(shot) + std::to_string(w) + ".png");
    Platform::ReleaseHandle(copy);
  }
  g_PictureList.Clear(true);
  g_Map = Game_Map();
  g_Player = Game_Player();
  ClearGraphicCache();
}

void BM_HeavyMapFrame(benchmark::State& state) { RunHeavyFrame(state, false); }
BENCHMARK(BM_HeavyMapFrame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

void BM_HeavyMapFrameWithPictures(benchmark::State& state) { RunHeavyFrame(state, true); }
BENCHMARK(BM_HeavyMapFrameWithPictures)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// Mean seconds of `frames` calls of `frame`.
template <typename Frame>
double SecondsPerFrame(int frames, Frame&& frame) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// Times `frame` in the benchmark's loop and reports it against the ordinary
// frame timed before (counters ms, ordinary_ms, x_ordinary); clears the map.
template <typename Frame>
void ReportAgainstOrdinary(benchmark::State& state, double ordinary, Frame&& frame) {
  int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                         static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["ms"] = seconds * 1000.0;
  state.counters["ordinary_ms"] = ordinary * 1000.0;
  state.counters["x_ordinary"] = seconds / ordinary;
  g_Map = Game_Map();
  g_Player = Game_Player();
  ClearGraphicCache();
}

constexpr int kOrdinaryFrames = 50;

// The heavy frame at 640 x 480 while one character takes a graphic every
// frame (every sprite is asked to reload, as the frame step asks), first
// with every graphic found, then with 15 characters named by 32 MiB names
// of no file. Counter x_ordinary: the second frame over the first, in the
// same run. Each failed name was resolved and reported again at every such
// frame (frames of seconds); a sprite now asks again only when its graphic
// changes.
void BM_HeavyMapFrameWithFailedLongNames(benchmark::State& state) {
  constexpr int kW = 640, kH = 480, kFailing = 15;
  BuildHeavyMap(kW, kH);
  MapScene scene;
  scene.ResetSprites();
  scene.Draw();  // loads every image once
  Game_Event& changing = g_Map.events.back();
  const auto frame = [&] {
    changing.SetGraphic("Walker.png");
    g_Map.frameCounter += 7;
    Platform::ClearTarget();
    scene.Draw();
    g_CharacterGraphicsChanged = 0;  // as the frame step ends a frame
  };
  const double ordinary = SecondsPerFrame(kOrdinaryFrames, frame);
  const std::string missing = std::string(size_t{32} << 20, 'm') + ".png";
  for (int i = 0; i < kFailing; ++i) g_Map.events[static_cast<size_t>(i)].SetGraphic(missing);
  frame();  // each name is looked up and reported once
  ReportAgainstOrdinary(state, ordinary, frame);
}
BENCHMARK(BM_HeavyMapFrameWithFailedLongNames)->Unit(benchmark::kMillisecond);

// The heavy frame at 640 x 480, first with the tile set's ordinary names,
// then with 29 autotiles named by 1 MiB names of no file (from a tile-set
// file or a save). Counter x_ordinary: the second frame over the first, in
// the same run. Each frame copied every name of the tile set (29 MiB).
void BM_HeavyMapFrameWithLongTileSetNames(benchmark::State& state) {
  constexpr int kW = 640, kH = 480;
  const auto drawFrame = [](MapScene& scene) {
    g_Map.frameCounter += 7;
    Platform::ClearTarget();
    scene.Draw();
  };
  double ordinary = 0;
  {
    BuildHeavyMap(kW, kH);
    MapScene scene;
    scene.ResetSprites();
    drawFrame(scene);  // loads every image once
    ordinary = SecondsPerFrame(kOrdinaryFrames, [&] { drawFrame(scene); });
  }
  BuildHeavyMap(kW, kH, size_t{1} << 20);
  MapScene scene;
  scene.ResetSprites();
  drawFrame(scene);  // each name is looked up and reported once
  ReportAgainstOrdinary(state, ordinary, [&] { drawFrame(scene); });
}
BENCHMARK(BM_HeavyMapFrameWithLongTileSetNames)->Unit(benchmark::kMillisecond);

}  // namespace
