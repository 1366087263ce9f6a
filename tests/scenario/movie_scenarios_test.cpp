// Movies as pictures through the whole program: a common event shows a movie
// and a looping movie; the final frame shows the frame of the movie that the
// game time reached, from loose files and from files packed in Data.zarn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gamedata/data_probe.h"
#include "shell/data_location.h"
#include "interpreter/command_dispatch.h"
#include "tests/scenario/scenario_harness.h"
#include "tests/support/archive_writer.h"
#include "tests/support/movie_writer.h"

namespace {

using scenario::Line;
using scenario::kAutoRunWhenEqual;
using scenario::kNeutralTint;
using scenario::kVar;
namespace Code = EventCommandCode;

// The movies change colour every 250 ms (15 game frames). The common event
// runs once the start's fade-in is over, about 35 frames in; the run stops
// 40 frames (about 667 ms) later, in the middle of the plain movie's third
// frame and of the looping movie's first frame after one pass.
constexpr int kMovieRunFrames = 75;
constexpr int kMovieFramesPerSecond = 4;
// Solid colours survive the encoding within a few levels.
constexpr int kChannelTolerance = 12;

std::vector<uint8_t> Movie(std::vector<uint32_t> colours) {
  moviefiles::MovieSpec recipe;
  recipe.framesPerSecond = kMovieFramesPerSecond;
  recipe.keyframeInterval = 2;
  recipe.frameColors = std::move(colours);
  return moviefiles::SolidColorMovie(recipe);
}

class MovieScenario : public scenario::ScenarioTest {
 protected:
  // A common event shows Movie/Intro.avi at 500 % and Movie/Intro_loop.avi
  // at 300 % beside it.
  void WriteMovieGame() {
    shellgame::GameSpec game = scenario::BasicGame();
    auto& title = game.commonEvents.front().event;
    title.trigger = kAutoRunWhenEqual;
    title.conditionVariable = kVar;
    title.conditionValue = 0;
    title.commands = {
        Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8}),
        Line(0, {Code::Picture, 0, 1, 0, 1, 1, 1, 255, 0, 0, 500, 0, 0, kNeutralTint}, {"Movie/Intro.avi"}),
        Line(0, {Code::Picture, 0, 2, 0, 1, 1, 1, 255, 180, 40, 300, 0, 0, kNeutralTint}, {"Movie/Intro_loop.avi"}),
        Line(0, {Code::EndOfList}),
    };
    ASSERT_TRUE(WriteGame(game));
    const std::vector<uint8_t> intro = Movie({0xC02020, 0x20C020, 0x2020C0, 0xC0C020});
    const std::vector<uint8_t> loop = Movie({0xC020C0, 0x20C0C0});
    ASSERT_FALSE(intro.empty());
    ASSERT_TRUE(WriteFile("Data/Movie/Intro.avi", std::string(intro.begin(), intro.end())));
    ASSERT_TRUE(WriteFile("Data/Movie/Intro_loop.avi", std::string(loop.begin(), loop.end())));
  }
};

TEST_F(MovieScenario, MoviePicturesShowTheFrameOfTheGameTime) {
  WriteMovieGame();
  const scenario::RunResult run = Run(kMovieRunFrames);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("movie_pictures", kChannelTolerance));
}

TEST_F(MovieScenario, MoviesPackedInAnArchivePlayTheSame) {
  WriteMovieGame();
  // Everything of Data/ into Data.zarn, the movies compressed like the rest:
  // their reads seek inside compressed members.
  const std::string data = folder_ + "Data/";
  std::vector<archivefiles::Member> members;
  for (const auto& item : std::filesystem::recursive_directory_iterator(data)) {
    if (!item.is_regular_file()) continue;
    archivefiles::Member m;
    m.path = std::filesystem::relative(item.path(), data).generic_string();
    std::ifstream in(item.path(), std::ios::binary);
    m.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m.stage = archivefiles::Stage::LzHuffman;
    members.push_back(std::move(m));
  }
  ArchiveKeyBuffer key{};
  BuildSchemeKeyString(kProbeKeySchemeA, "", &key);
  archivefiles::ArchiveOptions options;
  options.keyString = key.data();
  ASSERT_TRUE(archivefiles::WriteFile(folder_ + "Data.zarn", archivefiles::BuildArchive(members, options)));
  std::filesystem::remove_all(data);
  const scenario::RunResult run = Run(kMovieRunFrames);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_FALSE(Exists("Game_ErrorLog.txt")) << ErrorLog();
  EXPECT_TRUE(ScreenshotMatchesGolden("movie_pictures", kChannelTolerance));
}

// Twelve movies of 2048 x 2048 shown at once, each its own file: a movie
// counts what its decoder may hold beside its image (~34 M pixels each in
// 4:2:0), so the decoded images' budget (256 M pixels) holds some of them
// and refuses the rest with the over-budget report; the game plays on. Their
// images alone (4 M pixels each) all fit, their decoders uncounted.
TEST_F(MovieScenario, MoviesPastWhatTheirDecodersMayHoldAreRefusedAndTheGamePlays) {
  constexpr int kMovies = 12;
  shellgame::GameSpec game = scenario::BasicGame();
  auto& title = game.commonEvents.front().event;
  title.trigger = kAutoRunWhenEqual;
  title.conditionVariable = kVar;
  title.conditionValue = 0;
  title.commands = {Line(0, {Code::VariableOperation, kVar, 1, 0, 0x4 | 0x8})};
  for (int i = 0; i < kMovies; ++i) {
    title.commands.push_back(Line(0, {Code::Picture, 0, 1 + i, 0, 1, 1, 1, 255, 0, 0, 10, 0, 0, kNeutralTint},
                                  {"Movie/m" + std::to_string(i) + ".avi"}));
  }
  title.commands.push_back(Line(0, {Code::StringOperation, scenario::kStr, scenario::kStringSet, 0}, {"went on"}));
  title.commands.push_back(Line(0, {Code::StringOperation, scenario::kStr, scenario::kStringWriteFile, 0}, {"after.txt"}));
  title.commands.push_back(Line(0, {Code::EndOfList}));
  ASSERT_TRUE(WriteGame(game));
  moviefiles::MovieSpec recipe;
  recipe.width = recipe.height = 2048;
  recipe.frameColors = {0x204080, 0x804020};
  const std::vector<uint8_t> movie = moviefiles::SolidColorMovie(recipe);
  ASSERT_FALSE(movie.empty());
  for (int i = 0; i < kMovies; ++i) {
    ASSERT_TRUE(WriteFile("Data/Movie/m" + std::to_string(i) + ".avi", std::string(movie.begin(), movie.end())));
  }
  WriteInput("0 key Z down\n");
  const scenario::RunResult run = Run(120);
  ASSERT_EQ(run.exitCode, 0) << run;
  EXPECT_EQ(ReadFile("after.txt"), "went on");
  const std::string log = ErrorLog();
  // Each over-budget report names its movie (in the interface's language).
  size_t refused = 0;
  for (size_t at = log.find("Data/Movie/m"); at != std::string::npos; at = log.find("Data/Movie/m", at + 1)) ++refused;
  EXPECT_GE(refused, 1u) << log;
  EXPECT_LT(refused, static_cast<size_t>(kMovies)) << log;
}

}  // namespace
