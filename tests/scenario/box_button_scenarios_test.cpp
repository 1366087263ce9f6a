// The buttons of the runner's own box as a player sees them on the screen
// of a real X session: they read in the game's language.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/command_dispatch.h"
#include "platform/host/drawn_box.h"
#include "tests/platform/host/x_session.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/scenario/x_player.h"

namespace {

using scenario::Line;
namespace Code = EventCommandCode;
namespace Host = Platform::Host;

class BoxButtonScenario : public scenario::ScenarioTest {};

// The pixels of a box's buttons, drawn with the given labels, of a box of
// the given size: the buttons stand at the bottom right, the same distance
// from the corner whatever the box holds; the first has the focus.
std::vector<uint32_t> ButtonPixels(const std::vector<uint32_t>& box, int width, int height,
                                   const char* const* labels) {
  Host::DrawnBox reference("", "", labels, 2);
  std::vector<uint32_t> out;
  if (box.size() != static_cast<size_t>(width) * height) return out;
  for (int i = 0; i < 2; ++i) {
    const Host::BoxRect r = reference.ButtonRect(i);
    const int left = width - (reference.Width() - r.x), top = height - (reference.Height() - r.y);
    if (left < 0 || top < 0) return {};
    for (int y = top; y < top + r.height; ++y)
      for (int x = left; x < left + r.width; ++x) out.push_back(box[static_cast<size_t>(y) * width + x] & 0xFFFFFF);
  }
  return out;
}

std::vector<uint32_t> ReferenceButtons(const char* const* labels) {
  Host::DrawnBox reference("", "", labels, 2);
  const std::vector<uint32_t>& pixels = reference.Pixels();
  return ButtonPixels(pixels, reference.Width(), reference.Height(), labels);
}

// A map a transfer enters is missing: its OK/Cancel box reads "OK" and
// "キャンセル" in a Japanese game, "OK" and "Cancel" in an English one, both
// on a Japanese desktop. Mended: the buttons read "OK" and "Cancel" (and
// "Yes" and "No") whatever the game's language.
TEST_F(BoxButtonScenario, TheButtonsReadInTheGamesLanguage) {
  static const char* const kJapanese[] = {"OK", "キャンセル"};
  static const char* const kEnglish[] = {"OK", "Cancel"};
  struct Row {
    const char* name;
    uint8_t gameLanguage;  // byte 20 of Game.dat: 0 Japanese, 1 English
    const char* const* labels;
    const char* const* other;
  };
  const Row rows[] = {
      {"a Japanese game", 0, kJapanese, kEnglish},
      {"an English game", 1, kEnglish, kJapanese},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    x_session::Session x(false);
    X_SESSION_OR_SKIP(x.Ready(), x.Why());
    shellgame::GameSpec game = scenario::BasicGameRunningOnce({Line(0, {Code::Transfer, -1, 3, 3, 1, 0})});
    game.gameDat.byteSettings[17] = 1;  // the Japanese locale: the language is byte 20's
    game.gameDat.byteSettings[20] = row.gameLanguage;
    game.maps.push_back(game.maps[0]);
    game.maps[1].fileName = "MapData/Lake.mps";
    ASSERT_TRUE(WriteGame(game));
    ASSERT_TRUE(std::filesystem::remove(folder_ + "Data/" + game.maps[1].fileName));
    const std::vector<uint32_t> wanted = ReferenceButtons(row.labels);
    const std::vector<uint32_t> unwanted = ReferenceButtons(row.other);
    ASSERT_FALSE(wanted.empty());
    ASSERT_NE(wanted, unwanted) << "the two languages' buttons look alike";
    std::string failure = "the box never showed";
    std::thread player([&] {
      unsigned long box = 0;
      if (!x_session::WaitFor([&box] { return (box = x_session::ShownDialog()) != 0 && x_session::Viewable(box); }))
        return;
      // The box is drawn after it shows: its buttons are read once they are
      // either language's.
      std::vector<uint32_t> shown;
      const bool drawn = x_session::WaitFor([&] {
        int bx = 0, by = 0, bw = 0, bh = 0;
        x_session::WindowRect(box, &bx, &by, &bw, &bh);
        shown = ButtonPixels(x_session::ScreenPixels(bx, by, bw, bh), bw, bh, row.labels);
        return shown == wanted || shown == unwanted;
      });
      if (!drawn)
        failure = "the box's buttons are neither language's";
      else if (shown != wanted)
        failure = "the box's buttons read in the other language";
      else
        failure.clear();
      x_session::AskToClose(box);
    });
    const scenario::RunResult run = Run(300, {},
                                        {{"RUNNER_HEADLESS", "0"},
                                         {"SDL_VIDEODRIVER", "x11"},
                                         {"LC_ALL", "ja_JP.UTF-8"},
                                         {"RUNNER_BOX_SECONDS", "60"},
                                         {"LSAN_OPTIONS", x_player::LeakOptions()}});
    player.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_NE(run.err.find("(OK/Cancel, answered Cancel): "), std::string::npos) << run;
  }
}

}  // namespace
