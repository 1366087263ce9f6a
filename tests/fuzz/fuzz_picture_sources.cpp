// Fuzzes the text forms of picture sources and their show arguments: shape
// keywords ("<TRI-", "<GRADX-" with any digits, "FRAME"), cut prefixes with
// any numbers and missing delimiters, screenshot keywords, "<<" names, and
// text pictures with any text. The first 16 bytes give the show's sizes,
// divisions, zoom, angle, anchor and flags; the rest is the source name or
// text. Each input is shown as an image, as a window or shape and as a
// text, moved, updated and drawn.
#include <cstring>
#include <filesystem>
#include <string>

#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "services/game_globals.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/data_fuzzing.h"
#include "tests/support/game_file_writer.h"
#include "tests/support/image_writer.h"

namespace {

constexpr size_t kHeader = 16;

std::vector<uint8_t> Seed(const std::string& header, const std::string& name) {
  std::string bytes = header;
  bytes.resize(kHeader, '\x01');
  bytes += name;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int32_t Small(const uint8_t* p, int32_t span, int32_t offset) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return offset + v % span;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  const std::string root = (std::filesystem::temp_directory_path() / "fuzz_picture_sources").string() + "/";
  std::filesystem::create_directories(root);
  gamefiles::WriteFileBytes(root + "a.png", imagefiles::CellSheet(2, 2, 8, 8, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
  g_ExeFolder = root;
  g_DataFolder = "";
  g_GameDataPath = root;
  g_ScreenWidth = 96;
  g_ScreenHeight = 64;
  g_ScreenScale = 1;
  g_FrameRatio = 1;
  g_BasicGameData.DataVersion() = 330;
  Platform::SetDrawTarget(Platform::CreateRenderTarget(96, 64));
  SelectDefaultFonts();
  WriteSeedsIfAsked({Seed("", "<SQUARE>FRAME"), Seed("\x20\x00\x10\x00", "<TRI-RIGHT>"),
                     Seed("", "<GRADX-999-000>"), Seed("", "<GRADY-9x1-1_9>"), Seed("", "<CUT/X10-50/Y0-32>a.png"),
                     Seed("", "<CUT/X-2147483648-2147483647/Y9-"), Seed("", "<SCREENSHOT>"),
                     Seed("", "<MAP_SCREENSHOT>"), Seed("", "<<MYGAMES>>a.png"), Seed("", "a.png"),
                     Seed("\xff\x7f\xff\x7f", "\x01\x05\x16\x0etext\\c[2]")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader || size > kHeader + 512) return 0;
  const std::string name(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  const int32_t w = Small(data, 400, 0), h = Small(data + 2, 400, 0);
  const int32_t dx = Small(data + 4, 300, -10), dy = Small(data + 6, 300, -10);
  const int32_t zoom = Small(data + 8, 1000, -200), angle = Small(data + 10, 7200, -3600);
  const int32_t anchor = data[12] % 9, flags = data[13] | (data[14] & 3) << 8;
  const int32_t tint = data[15] & 1 ? 0x1000000 : (data[15] * 0x10101) & 0xFFFFFF;
  g_RuntimeState.sceneState = SceneState::Running;
  g_PictureList.Clear(true);
  ShowPictureRange(1, 1, name, dx, dy, w / 4, h / 4, 1 + data[12] % 5, 200, flags, data[15] % 3, zoom, zoom, angle,
                   anchor, tint, data[14] % 2, false, false);
  ShowPictureRange(2, 2, name, w, h, w / 4, h / 4, 1, 200, flags, 2, zoom, zoom, angle, anchor, tint, 0, false, true);
  ShowTextPictureRange(3, 3, name, w / 4, h / 4, 1, 200, flags, 2, zoom, zoom, angle, anchor, tint, 0, data[13] & 1);
  for (int frame = 0; frame < 3; ++frame) {
    if (Game_Picture* p = g_PictureList.Find(1))
      p->Move(w / 8, h / 8, 1 + data[13] % 6, 255, 0, 2, zoom, -zoom, angle, tint, 0, frame == 1);
    UpdateAllPictures();
    Platform::ClearTarget();
    for (int32_t band : {kPictureBandNormal}) DrawPictureBand(band);
  }
  g_PictureList.Clear(true);
  ReleasePictureScreenshots();
  return 0;
}
