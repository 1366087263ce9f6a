// Fuzzes the text block's drawing walk with texts as save files and string
// commands carry them: damaged and cut markers, stray bytes, inline-image
// tags with any numbers, ruby without its comma or bracket. Each input is
// laid out, measured and drawn at a few reveal stages, scales and angles.
#include "gamedata/basic_game_data.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/system_state.h"
#include "presentation/text/font_cache.h"
#include "presentation/text/icon_list.h"
#include "presentation/text/text_block.h"
#include "presentation/text/text_expansion.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"
#include "tests/support/data_fuzzing.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzStartHeadless();
  Platform::SetDrawTarget(Platform::CreateRenderTarget(96, 64));
  g_ScreenWidth = 96;
  g_ScreenHeight = 64;
  g_SystemState.Value(kSysDefaultFontSize) = 12;
  g_SystemState.Value(kSysFontThickness) = 5;
  g_SystemState.Value(21) = 1;
  SelectDefaultFonts();
  g_IconList.Release();
  g_IconList.handles = {0, Platform::CreateBlankImage(4, 4, true)};
  g_IconList.widths[1] = g_IconList.heights[1] = 4;
  const std::string escapes =
      "\\c[2]\\f[20]A\\m[30]\\E\\N\\-[5]\\r[ab,cd]x\\>yz\\<\\sp[9]\\.\\!\\^\\space[3]<L><C><R>\n"
      "\\i[1]\\i[7]\\img[<CUT/X-3-99/Y2-1>a.png]\\img[<DIV/X0/Y0/0>b.png]\\imgS[<ANIME/X3/Y1/0>c.png]"
      "\\mx[1]\\my[-2]\\A+\\A-\\ax[3]\\ay[4]\\iS[1]\\cE[6]\\wE[2]\\cS[3]\\isize[999]\\bx[1]\\f+[-9]"
      "\\sh+\\sh-\\r[a]\\r[b,c\\font[2]勇者\\\\\\q";
  std::vector<std::vector<uint8_t>> seeds = {Bytes(ExpandControlCodes(escapes, ExpansionSource{})),
                                             Bytes("plain\ntext"), Bytes("\x01"), Bytes("\x01\x05\x16\x0e")};
  WriteSeedsIfAsked(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // a message is short; long inputs only cost time
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int16_t version : {int16_t(200), int16_t(229), int16_t(330)}) {
    g_BasicGameData.DataVersion() = version;
    TextBlock block;
    block.sourceText = text;
    int32_t w = 0, h = 0;
    MeasureTextBlock(block, &w, &h);
    for (double progress : {3.0, 1000000.0}) {
      block.progress = progress;
      block.pauseFrames = 0;
      block.waitingForKey = false;
      DrawTextBlock(block, true);
      DrawTextBlock(block, true, 0.5, 1.5, 0.75);
    }
  }
  ClearGraphicCache();
  FuzzCleanUp();
  return 0;
}
