// 1,000 pictures per frame at 640x480: BM_PictureUpdate1000 is the frame
// update of 1,000 pictures in running moves (each move restarted when it
// ends); BM_PictureShowUpdate1000 shows the range 1..1,000 again from the
// image cache and updates it, every frame; BM_PictureDraw1000 draws the
// 1,000 pictures (16 x 16 cells) of the band. Compare with BM_FrameMemcpy
// (bench_text.cpp, a plain copy of one 640x480 frame) as a ratio; the goal
// for the update is at most 0.2 ms per frame on one core.
// BM_PictureHeavy300 is the heavy mix of a busy game: 300 pictures of 64 x 64
// with transparent corners, every one moved, turned, zoomed and faded every
// frame, a third of them additive, updated and drawn; its time per item is
// the time per picture (goal: at most 8 us on one core; docs/performance.md
// gives it with BM_FrameMemcpy of the same run).
// BM_PictureCopyBelow2000 copies one picture onto 2,000 new numbers below
// 2,000 pictures already shown: the copies used to be inserted one by one,
// each moving every picture above the range.
// BM_PictureNewImagesAmongMany/N: each frame 100 pictures show images of
// files the cache does not hold (two sets of 100 taking turns) while N other
// pictures each show a file of their own; its time per item is the time of
// one such show with the frame's release of the image it replaced. It must
// not grow with N.
// BM_PictureFilterAFramePastTheBound/K: a 256 x 256 picture at its filter
// records' bound gets a frame's filters: K 0 a hue turn after 990 blurs
// (a fold filtered the image again by every blur kept, 180 ms a frame on
// average), K 1 an Hsb set and a blur (refused before; each filter now
// folds the records); K 2 is the Hsb set's and the blur's passes alone on
// an image of the same size, what K 1 must stay near.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_run_lines.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "platform/graphics/surface.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int32_t kPictures = 1000;
constexpr int32_t kMoveFrames = 60;

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "bench_pictures_XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  static std::string root = std::string(buffer.data()) + "/";
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  });
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 16; ++i) colours.push_back(0xFF000000u | (i * 0x0F0F0Fu));
  gamefiles::WriteFileBytes(root + "Sheet.png", imagefiles::CellSheet(4, 4, 16, 16, colours));
  // A round sprite: opaque inside a circle, transparent corners, a soft rim.
  std::vector<uint32_t> sprite(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int dx = 2 * x - 63, dy = 2 * y - 63, d = dx * dx + dy * dy;
      const uint32_t a = d < 3600 ? 255u : d < 4096 ? 128u : 0u;
      sprite[size_t(y) * 64 + size_t(x)] = (a << 24) | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x60u;
    }
  gamefiles::WriteFileBytes(root + "Ball.png", imagefiles::Png(64, 64, sprite));
  g_GameDataPath = root;
  g_BasicGameData.SetDefaults(0, false);
  g_BasicGameData.DataVersion() = 330;
  g_ScreenWidth = kWidth;
  g_ScreenHeight = kHeight;
  g_ScreenScale = 1;
  g_TileSize = 32;
  g_FrameRatio = 1;
  g_SystemState = Game_SystemState();
  SetLiveSystemRecord(&g_SystemState.variables);
  g_RuntimeState = RuntimeState();
  Platform::Internal::ResizeBackBuffer(kWidth, kHeight);
}

void ShowAll() {
  ShowPictureRange(1, kPictures, "Sheet.png", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                   false);
}

// Every picture moves to a place of its own over kMoveFrames frames.
void MoveAll() {
  for (Game_Picture& p : g_PictureList.pictures) {
    const int32_t n = p.number;
    p.Move(n * 37 % (kWidth - 16), n * 53 % (kHeight - 16), n % 16 + 1, 255, 0, kMoveFrames, 100, 100, 0,
           kPictureNeutralTint, 0, false);
  }
}

void BM_PictureUpdate1000(benchmark::State& state) {
  SetUpGame();
  g_PictureList.Clear(true);
  ShowAll();
  MoveAll();
  int32_t frame = 0;
  for (auto _ : state) {
    UpdateAllPictures();
    if (++frame % kMoveFrames == 0) {
      state.PauseTiming();
      MoveAll();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
  // What each picture of the list holds in place (a million at the budget).
  state.counters["record_bytes"] = sizeof(Game_Picture);
}
BENCHMARK(BM_PictureUpdate1000);

void BM_PictureShowUpdate1000(benchmark::State& state) {
  SetUpGame();
  g_PictureList.Clear(true);
  ShowAll();
  for (auto _ : state) {
    ShowAll();
    UpdateAllPictures();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
}
BENCHMARK(BM_PictureShowUpdate1000);

void BM_PictureDraw1000(benchmark::State& state) {
  SetUpGame();
  g_PictureList.Clear(true);
  ShowAll();
  MoveAll();
  for (int i = 0; i < kMoveFrames; ++i) UpdateAllPictures();
  for (auto _ : state) DrawPictureBand(kPictureBandNormal);
  state.SetItemsProcessed(int64_t(state.iterations()) * kPictures);
}
BENCHMARK(BM_PictureDraw1000);

constexpr int32_t kHeavyPictures = 300;

// One frame's moves of the heavy mix: every picture to a new place, angle,
// zoom and opacity over one frame; pictures 1, 4, 7, ... add.
void MoveHeavy(int32_t frame) {
  for (Game_Picture& p : g_PictureList.pictures) {
    const int32_t n = p.number, t = n * 7 + frame;
    p.Move(40 + (n * 37 + frame * 3) % (kWidth - 80), 40 + (n * 53 + frame * 2) % (kHeight - 80), 1,
           128 + (t * 5) % 128, n % 3 == 1 ? 1 : 0, 1, 60 + (t * 3) % 90, 60 + (t * 5) % 90, (t * 37) % 3600,
           kPictureNeutralTint, 0, false);
  }
}

void BM_PictureHeavy300(benchmark::State& state) {
  SetUpGame();
  g_PictureList.Clear(true);
  ShowPictureRange(1, kHeavyPictures, "Ball.png", 1, 1, 320, 240, 1, 255, 0, 0, 100, 100, 0, 1,
                   kPictureNeutralTint, 0, false, false);
  int32_t frame = 0;
  for (auto _ : state) {
    MoveHeavy(++frame);
    UpdateAllPictures();
    DrawPictureBand(kPictureBandNormal);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kHeavyPictures);
}
BENCHMARK(BM_PictureHeavy300);

constexpr int32_t kCopies = 2000, kAbove = 2000, kFirstAbove = 100001;

void BM_PictureCopyBelow2000(benchmark::State& state) {
  SetUpGame();
  for (auto _ : state) {
    state.PauseTiming();
    g_PictureList.Clear(true);
    ShowPictureRange(1, 1, "Sheet.png", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                     false);
    ShowPictureRange(kFirstAbove, kFirstAbove + kAbove - 1, "Sheet.png", 4, 4, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0,
                     kPictureNeutralTint, 0, false, false);
    state.ResumeTiming();
    CopyPictureToRange(2, kCopies + 1, 1, false);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCopies);
}
BENCHMARK(BM_PictureCopyBelow2000)->Unit(benchmark::kMillisecond);

constexpr int32_t kTurningPictures = 100;

// The name of the i-th small image file, written on first use.
std::string SmallImage(int32_t i) {
  static std::vector<bool> written;
  const std::string name = "s" + std::to_string(i) + ".png";
  if (static_cast<size_t>(i) >= written.size()) written.resize(static_cast<size_t>(i) + 1);
  if (!written[static_cast<size_t>(i)]) {
    gamefiles::WriteFileBytes(g_GameDataPath + name, imagefiles::SolidPng(2, 2, 0xFF000000u | static_cast<uint32_t>(i)));
    written[static_cast<size_t>(i)] = true;
  }
  return name;
}

void ShowOne(int32_t number, const std::string& name) {
  ShowPictureRange(number, number, name, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                   false);
}

void BM_PictureNewImagesAmongMany(benchmark::State& state) {
  SetUpGame();
  g_PictureList.Clear(true);
  const int32_t held = static_cast<int32_t>(state.range(0));
  for (int32_t i = 0; i < held; ++i) ShowOne(kTurningPictures + 1 + i, SmallImage(2 * kTurningPictures + i));
  UpdateAllPictures();
  int32_t turn = 0;
  for (auto _ : state) {
    turn ^= 1;
    for (int32_t i = 0; i < kTurningPictures; ++i) ShowOne(1 + i, SmallImage(turn * kTurningPictures + i));
    UpdateAllPictures();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTurningPictures);
}
BENCHMARK(BM_PictureNewImagesAmongMany)->Arg(0)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

constexpr int32_t kFilteredSide = 256, kFilterBound = 1000, kBlursBefore = 990;
constexpr int32_t kHueFilter = 21, kHsbFilter = 22, kBlurFilter = 23;

void BM_PictureFilterAFramePastTheBound(benchmark::State& state) {
  SetUpGame();
  static bool written = false;
  if (!written) {
    gamefiles::WriteFileBytes(g_GameDataPath + "Filtered.png",
                              imagefiles::SolidPng(kFilteredSide, kFilteredSide, 0xFF3080C0u));
    written = true;
  }
  const int64_t kind = state.range(0);
  if (kind == 2) {
    const Platform::Handle image = Platform::CreateRenderTarget(kFilteredSide, kFilteredSide);
    for (auto _ : state) {
      Platform::FilterImage(image, Platform::kFilterHsb, 1, 40, 10, -5);
      Platform::FilterImage(image, Platform::kFilterGauss, 8, 20);
    }
    Platform::ReleaseHandle(image);
    return;
  }
  g_PictureList.Clear(true);
  ShowOne(1, "Filtered.png");
  if (kind == 0) {
    for (int32_t k = 0; k < kBlursBefore; ++k) ApplyPictureRangeEffect(1, 1, kBlurFilter, 1, 0, 0, 0);
  } else {
    for (int32_t k = 0; k < kFilterBound / 2; ++k) {
      ApplyPictureRangeEffect(1, 1, kHsbFilter, 40, 10, -5, 0);
      ApplyPictureRangeEffect(1, 1, kBlurFilter, 1, 0, 0, 0);
    }
  }
  for (auto _ : state) {
    if (kind == 0) {
      ApplyPictureRangeEffect(1, 1, kHueFilter, 7, 0, 0, 0);
    } else {
      ApplyPictureRangeEffect(1, 1, kHsbFilter, 40, 10, -5, 0);
      ApplyPictureRangeEffect(1, 1, kBlurFilter, 1, 0, 0, 0);
    }
  }
  g_PictureList.Clear(true);
}
BENCHMARK(BM_PictureFilterAFramePastTheBound)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// BM_PictureStoreStepAtTotal/S/N/A: N pictures of 2 x 2 take one step a
// frame each in store S: 0 filter records (a hue turn; a picture keeps at
// most 8), 1 queued operations (the picture's delayed operations reset by
// the picture command, then a move queued for 100,000 frames later), 2
// pictures holding extras (a reset of the effects, which gives them up,
// then a flash). A 0 keeps the store's total out of reach; A 1 sets it to
// what the steps fill, so that every step from the second frame on is
// taken with the total full. The time per item at the total must stay
// within 1.2 of the time below it: each step there walked every picture
// (5 frames a second fell to 1.0-1.5 with 10,000 filtered pictures).
constexpr int64_t kOwnFilters = 8;
constexpr int32_t kNeverDue = 100000;
enum StoreStep : int64_t { kFilterStep = 0, kQueueStep = 1, kExtrasStep = 2 };

// The picture command's reset of the delayed operations of one picture,
// then its move of the picture due kNeverDue frames later, for each of
// pictures 1..n.
std::vector<EventCommandLine> ResetAndQueueLines(int32_t n) {
  constexpr int32_t kDelayReset = 3, kMoveOp = 1;
  gamefiles::CommandListBuilder builder;
  for (int32_t k = 1; k <= n; ++k) {
    builder.Add(0, {EventCommandCode::Picture, kDelayReset, k});
    builder.Add(0, {EventCommandCode::Picture, kMoveOp, k, 0, 0, 0, 1, 255, k % 64, 0, 100, 0, 0,
                    kPictureNeutralTint, kNeverDue});
  }
  return builder.Build();
}

void BM_PictureStoreStepAtTotal(benchmark::State& state) {
  SetUpGame();
  const int64_t store = state.range(0);
  const int32_t n = static_cast<int32_t>(state.range(1));
  const bool atTotal = state.range(2) != 0;
  ResourceBudgets budgets = Budgets();
  budgets.pictureFilters = kOwnFilters;
  // Filters: two records a picture fill it (below: more than every picture
  // can keep). Queue and extras: one a picture.
  budgets.pictureFiltersTotal = atTotal ? 2 * int64_t{n} : kOwnFilters * n + 1;
  budgets.pictureQueueTotal = (atTotal ? 1 : 2) * int64_t{n};
  budgets.pictureExtras = (atTotal ? 1 : 2) * int64_t{n};
  ScopedBudgetsForTesting scoped(budgets);
  g_PictureList.Clear(true);
  ShowPictureRange(1, n, SmallImage(0), 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                   false);
  const std::vector<EventCommandLine> queueLines = ResetAndQueueLines(n);
  const auto frame = [&] {
    switch (store) {
      case kFilterStep: ApplyPictureRangeEffect(1, n, PictureEffect::FilterHue, 7, 0, 0, 0); break;
      case kQueueStep: RunWholeList(queueLines); break;
      default:
        for (int32_t k = 1; k <= n; ++k) {
          ApplyPictureRangeEffect(k, k, PictureEffect::ResetEffects, 0, 0, 0, 0);
          ApplyPictureRangeEffect(k, k, PictureEffect::FlashFade, 255, 0, 0, 30);
        }
        break;
    }
  };
  // The totals filled before the timing starts.
  for (int k = 0; k < 3; ++k) frame();
  for (auto _ : state) frame();
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  // What the store holds after the last frame (at the total: the total).
  int64_t held = 0;
  for (const Game_Picture& p : g_PictureList.pictures)
    held += store == kFilterStep  ? static_cast<int64_t>(p.extras->filters.size())
            : store == kQueueStep ? static_cast<int64_t>(p.extras->queuedOps.size())
                                  : (p.extras.Held() ? 1 : 0);
  state.counters["held"] = static_cast<double>(held);
  g_PictureList.Clear(true);
}
BENCHMARK(BM_PictureStoreStepAtTotal)
    ->ArgsProduct({{kFilterStep, kQueueStep, kExtrasStep}, {1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// BM_PictureCopyThenFilterAtTotal/M/N/A: N pictures of 2 x 2 hold filter
// records; a frame takes 100 turns of a range copy (M 0: a picture holding
// extras but no filters copied onto two numbers holding theirs) or a move
// (M 1: that picture moved to a number and back on the next turn) followed
// by a hue turn on the next of the N pictures. A 0 keeps the filters' total
// out of reach; A 1 fills it. The time per turn at the total must stay
// within 1.2 of the time below it: every copy or move overwrote records
// whole, and the filter after it walked every picture to count the total
// again.
constexpr int32_t kTurnsPerFrame = 100;
enum RecordChange : int64_t { kRangeCopy = 0, kMoveThereAndBack = 1 };

void BM_PictureCopyThenFilterAtTotal(benchmark::State& state) {
  SetUpGame();
  const int64_t change = state.range(0);
  const int32_t n = static_cast<int32_t>(state.range(1));
  const bool atTotal = state.range(2) != 0;
  ResourceBudgets budgets = Budgets();
  budgets.pictureFilters = kOwnFilters;
  budgets.pictureFiltersTotal = atTotal ? 2 * int64_t{n} : kOwnFilters * n + 1;
  ScopedBudgetsForTesting scoped(budgets);
  g_PictureList.Clear(true);
  // Pictures 1..n filtered; n + 1 the copied one, n + 2 and n + 3 where it goes.
  const int32_t source = n + 1, target = n + 2;
  ShowPictureRange(1, target + 1, SmallImage(0), 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                   false, false);
  ApplyPictureRangeEffect(source, target + 1, PictureEffect::FlashFade, 255, 0, 0, 30);
  for (int k = 0; k < 3; ++k) ApplyPictureRangeEffect(1, n, PictureEffect::FilterHue, 7, 0, 0, 0);
  int32_t filtered = 0;
  bool moved = false;
  for (auto _ : state) {
    for (int32_t turn = 0; turn < kTurnsPerFrame; ++turn) {
      if (change == kRangeCopy) {
        CopyPictureToRange(target, target + 1, source, false);
      } else {
        CopyPictureToRange(moved ? source : target, moved ? source : target, moved ? target : source, true);
        moved = !moved;
      }
      filtered = filtered % n + 1;
      ApplyPictureRangeEffect(filtered, filtered, PictureEffect::FilterHue, 7, 0, 0, 0);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTurnsPerFrame);
  int64_t held = 0;
  for (const Game_Picture& p : g_PictureList.pictures) held += static_cast<int64_t>(p.extras->filters.size());
  state.counters["held"] = static_cast<double>(held);
  g_PictureList.Clear(true);
}
BENCHMARK(BM_PictureCopyThenFilterAtTotal)
    ->ArgsProduct({{kRangeCopy, kMoveThereAndBack}, {1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
