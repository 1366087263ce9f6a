// The scenario fixture: a scratch game folder, the runner run as a child
// process that ends by itself, and the golden comparison of its final frame.
#include "tests/scenario/scenario_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "interpreter/command_dispatch.h"
#include "platform/graphics.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/support/image_writer.h"
#include "tests/support/real_window.h"

// Turns a game described in C++ into files, lets the runner play it and hands back what is left to
// check. A GameSpec from BasicGame or BasicGameRunningOnce goes through WriteGame into folder_,
// Run starts the runner there and returns a RunResult, and the file and image checks then read the
// same folder. SetUp has to name folder_ before any of this, since paths are made by appending to
// it. The input script, the signal and the file step have to be set before the Run they are meant
// for, which clears them at its end; the address space and file size limits are not cleared there.
extern char** environ;

namespace scenario {

namespace {

namespace fs = std::filesystem;

// The longest one run of the runner may take before it is taken as hung: the
// longest runs (the long text's delayed shows) took about 75 s in the
// sanitizer build on a machine loaded past 30; a scenario shard's CTest limit
// is 300 s in the optimised build.
constexpr auto kRunBound = std::chrono::seconds(180);

// Packs a colour as 0xAARRGGBB with full alpha: Opaque(84, 160, 72) gives 0xFF54A048.
constexpr uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// The basic game's image files under Data/.
constexpr char kTileSheet[] = "MapChip/Tiles.png";
// Each of these names is used twice, in the game's data and as the path WriteGame stores the image
// under, so one constant keeps the reference and the file together.
constexpr char kHeroSheet[] = "CharaChip/Hero.png";
constexpr char kWindowSkin[] = "SystemFile/Window.png";
constexpr char kWaitCursor[] = "SystemFile/WaitCursor.png";
constexpr char kChoiceCursor[] = "SystemFile/Select.png";

// Game.dat settings the basic game sets (byte and short setting indexes).
constexpr int kByteTileSize = 0, kByteSheetDirections = 1, kByteExtraGraphics = 5, kByteDoubleSize = 21;
constexpr int kStringTitle = 0, kStringHeroGraphic = 7;
constexpr int kFourDirectionSheets = 4;
// The tile flags: 32 autotile entries, then the base tiles; 0xF blocks every side.
constexpr int32_t kBaseTileFlags = 32, kBlocksAllSides = 0xF;
// Eight columns by two rows in TileSheet. With the 32 autotile entries before them the tileset's
// byte and flag lists hold 48 entries, so base tile t has its flags at 32 + t.
constexpr int kBaseTiles = 16;

// System database types the basic game fills.
constexpr int32_t kWindowImagesType = 10, kTextColoursType = 12;

std::vector<uint8_t> TileSheet() {
  return imagefiles::CellSheet(8, 2, kTile, kTile,
                               {Opaque(84, 160, 72), Opaque(196, 168, 112), Opaque(56, 104, 200),
                                Opaque(150, 140, 130), Opaque(230, 210, 150), Opaque(170, 170, 176),
                                Opaque(40, 40, 48), Opaque(200, 50, 50)});
}

// Three patterns by four directions (down, left, right, up) of 16 x 24; each
// direction its own colour so that a frame shows which way the hero faces.
std::vector<uint8_t> HeroSheet() {
  const uint32_t down = Opaque(40, 70, 200), left = Opaque(200, 200, 40), right = Opaque(200, 40, 200),
                 up = Opaque(40, 200, 200);
  std::vector<uint32_t> cells;
  // CellSheet is given one colour per cell, so each direction's colour goes in three times, once
  // per pattern: 12 colours for the 3 by 4 cells, in the order of the directions.
  for (uint32_t c : {down, left, right, up}) cells.insert(cells.end(), {c, c, c});
  return imagefiles::CellSheet(3, 4, 16, 24, cells);
}


std::string SourceDir() {
  const char* dir = std::getenv("RUNNER_SOURCE_DIR");
  return dir ? dir : ".";
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell it from an empty
// file without asking Exists. Binary mode keeps line ends as they were written, which checks for
// "\r\n" need.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment of a run: ours without the runner's own settings, then the
// run's.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Settings meant for the test program, such as RUNNER_KEEP_SCENARIO or RUNNER_UPDATE_GOLDEN,
    // stop here, so a run depends only on what its scenario states.
    if (entry.rfind("RUNNER_", 0) == 0) continue;
    env.push_back(entry);
  }
  for (const auto& setting : settings) {
    const std::string prefix = setting.first + "=";
    // An earlier entry of the same name is dropped first, so the last setting wins and a name is
    // not passed twice. Run lists RUNNER_HEADLESS=1 and a window run adds RUNNER_HEADLESS=0 after
    // it: only the 0 reaches the child. The "=" in the prefix keeps longer names that begin alike.
    std::erase_if(env, [&prefix](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    env.push_back(prefix + setting.second);
  }
  return env;
}

}  // namespace

// Lets a test stream a whole run into its failure message; a zero signal and empty outputs are
// left out.
std::ostream& operator<<(std::ostream& os, const RunResult& run) {
  os << "runner exit code " << run.exitCode;
  if (run.signal) os << ", signal " << run.signal;
  if (!run.out.empty()) os << "\n--- standard output\n" << run.out;
  if (!run.err.empty()) os << "\n--- standard error\n" << run.err;
  return os;
}

// The spec is returned by value and nothing is on disk yet, so a scenario can change it or add
// events before WriteGame.
shellgame::GameSpec BasicGame() {
  shellgame::GameSpec game;
  auto& g = game.gameDat;
  g.strings[kStringTitle] = "Scenario";
  g.strings[kStringHeroGraphic] = kHeroSheet;
  g.byteSettings[kByteTileSize] = kTile;
  g.byteSettings[kByteSheetDirections] = kFourDirectionSheets;
  g.byteSettings[kByteExtraGraphics] = 0;
  g.byteSettings[kByteDoubleSize] = 0;

  Tileset tiles;
  tiles.name = "Basic";
  tiles.images[0] = kTileSheet;
  tiles.tileBytes.assign(kBaseTileFlags + kBaseTiles, 0);
  tiles.tileFlags.assign(kBaseTileFlags + kBaseTiles, 0);
  for (int t : {kWater, kWall}) tiles.tileFlags[static_cast<size_t>(kBaseTileFlags + t)] = kBlocksAllSides;
  game.tilesets = {tiles};

  MapData& map = game.maps[0].data;
  map.header.width = kMapWidth;
  map.header.height = kMapHeight;
  map.header.tilesetId = 0;
  // The width and height have to be set before this, and the layers filled after it, since the
  // fills cover only the cells the layers have by then.
  map.ResizeLayers();
  std::fill(map.layers[0].begin(), map.layers[0].end(), kGrass);
  for (size_t layer = 1; layer < map.layers.size(); ++layer)
    std::fill(map.layers[layer].begin(), map.layers[layer].end(), MapData::kEmptyTile);
  game.startMap = 0;
  game.startX = kStartX;
  game.startY = kStartY;
  game.normalVariables = 100;
  game.extraSystemTypes = {
      {kWindowImagesType,
       {"Window images", {2000, 1000}, {{2}, {0}, {1}}, {{kWaitCursor}, {kWindowSkin}, {kChoiceCursor}}, {}, {}, {}, 0}},
      {kTextColoursType, gamefiles::TextColoursType()}};
  return game;
}

// The given lines run once: the start event runs by itself while kStartedVariable is 0, and its
// own first command sets that variable to 1. Callers pass no end line, as it is added here.
shellgame::GameSpec BasicGameRunningOnce(std::vector<EventCommandLine> lines) {
  constexpr uint8_t kAutoRunWhenEqual = 0x21;
  constexpr int32_t kSetConstant = 0xC;
  shellgame::GameSpec game = BasicGame();
  auto& start = game.commonEvents.front().event;
  start.trigger = kAutoRunWhenEqual;
  start.conditionVariable = kStartedVariable;
  start.conditionValue = 0;
  // The mark is set before the caller's lines, not after them: they may loop for ever, end the
  // game or save it. A save made by them then holds the 1, and loading it does not start the event
  // again.
  start.commands = {Line(0, {EventCommandCode::VariableOperation, kStartedVariable, 1, 0, kSetConstant})};
  start.commands.insert(start.commands.end(), lines.begin(), lines.end());
  start.commands.push_back(Line(0, {EventCommandCode::EndOfList}));
  return game;
}

// Makes the stored bytes of an event with a great many empty lines without building that many line
// objects. The event is written once with a single empty line, then put together again as head,
// new count, zero bytes and the old tail. For 3 lines that is 12 zero bytes, 8 more than the
// one-line form holds. The count must not be negative, as it is turned into a size.
std::vector<uint8_t> StoredEventOfEmptyLines(const gamefiles::StoredCommonEvent& stored, int32_t lines) {
  gamefiles::StoredCommonEvent one = stored;
  EventCommandLine empty;
  empty.args.clear();
  one.event.commands = {empty};
  gamefiles::ByteWriter whole;
  gamefiles::WriteCommonEvent(whole, one);
  // Where the line count stands: after the fields before the list.
  gamefiles::ByteWriter head;
  // These writes have to keep the field order and widths of WriteCommonEvent. Their only use is to
  // find where the count stands; a field too many or too few would cut the event in the wrong
  // place.
  head.U8(one.startMarker);
  head.I32(one.event.id);
  head.U8(one.event.trigger);
  head.I32(one.event.conditionVariable);
  head.I32(one.event.conditionValue);
  head.U8(one.event.extraByte1);
  head.U8(one.event.extraByte2);
  head.Text(one.event.name);
  const size_t countAt = head.bytes.size();
  constexpr size_t kStoredEmptyLine = 4;
  gamefiles::ByteWriter out;
  out.Raw(head.bytes);
  out.I32(lines);
  out.bytes.resize(out.bytes.size() + static_cast<size_t>(lines) * kStoredEmptyLine, 0);
  // The tail begins after the 4 bytes of the count and the 4 bytes of the one empty line, so both
  // are replaced and what follows the list is kept as written.
  out.bytes.insert(out.bytes.end(), whole.bytes.begin() + static_cast<std::ptrdiff_t>(countAt + 4 + kStoredEmptyLine),
                   whole.bytes.end());
  return out.bytes;
}

EventCommandLine Line(int8_t indent, std::vector<int32_t> args, std::vector<std::string> strings) {
  EventCommandLine line;
  line.args = std::move(args);
  line.indent = indent;
  line.strings = std::move(strings);
  return line;
}

// Sets up the first page only; other pages the definition has by default keep their defaults but
// are counted in pageCount. The closing line is appended here, so callers leave it out.
MapEventDefinition MakeEvent(int32_t id, int32_t x, int32_t y, uint8_t trigger, std::vector<EventCommandLine> lines,
                             const std::string& graphic) {
  MapEventDefinition event;
  event.id = id;
  event.name = "Event" + std::to_string(id);
  event.x = x;
  event.y = y;
  event.pages[0].trigger = trigger;
  event.pages[0].graphicFile = graphic;
  lines.push_back(Line(0, {0}));
  event.pages[0].commands = std::move(lines);
  event.pageCount = static_cast<int32_t>(event.pages.size());
  return event;
}

void ScenarioTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "scenario_XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so it needs a writable buffer
  // ending in a zero byte. If it fails, folder_ stays empty and the test body is skipped; TearDown
  // still runs, but its failure branch returns before anything is removed.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  folder_ = std::string(buffer.data()) + "/";
}

void ScenarioTest::TearDown() {
  const char* keep = std::getenv("RUNNER_KEEP_SCENARIO");
  if (HasFailure() || (keep != nullptr && std::string(keep) == "1")) {
    std::printf("scenario folder kept: %s\n", folder_.c_str());
    return;
  }
  // With an error code a file that cannot be removed does not throw, so clearing up cannot fail a
  // scenario that passed.
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

bool ScenarioTest::WriteGame(const shellgame::GameSpec& game) {
  const std::string data = folder_ + "Data/";
  bool ok = shellgame::WriteGame(data, game);
  std::error_code ec;
  for (const char* sub : {"MapChip", "CharaChip", "SystemFile", "Picture"}) fs::create_directories(data + sub, ec);
  auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
    // The write stands before "&& ok" so that it is done even after an earlier failure, while ok,
    // once false, stays false.
    ok = gamefiles::WriteFileBytes(data + name, bytes) && ok;
  };
  put(kTileSheet, TileSheet());
  put(kHeroSheet, HeroSheet());
  put(kMarkerSheet, imagefiles::CellSheet(3, 4, 16, 24, std::vector<uint32_t>(12, Opaque(220, 40, 40))));
  const uint32_t frame = Opaque(220, 220, 240), inside = Opaque(24, 40, 96);
  std::vector<uint32_t> skin(64 * 64, inside);
  // Draws a frame two pixels wide by setting rows and columns 0, 1, 62 and 63 together. For i = 10
  // and k = 62 it sets index 3978 (row 62, column 10) and index 702 (row 10, column 62).
  for (int i = 0; i < 64; ++i)
    for (int k : {0, 1, 62, 63}) skin[size_t(k) * 64 + size_t(i)] = skin[size_t(i) * 64 + size_t(k)] = frame;
  put(kWindowSkin, imagefiles::Png(64, 64, skin));
  put(kWaitCursor, imagefiles::CellSheet(1, 2, 12, 12, {Opaque(255, 255, 255), Opaque(230, 230, 230)}));
  put(kChoiceCursor, imagefiles::CellSheet(1, 1, 12, 12, {Opaque(120, 160, 240)}));
  return ok;
}

// Missing parent folders are made first, so a test can write Save/SaveData01.sav before the game
// has ever saved. An error in making them is not reported by itself; it shows as the failed write.
bool ScenarioTest::WriteFile(const std::string& relative, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(folder_ + relative).parent_path(), ec);
  return gamefiles::WriteFileBytes(folder_ + relative, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void ScenarioTest::WriteInput(const std::string& script) {
  ASSERT_TRUE(WriteFile("input.txt", script));
  // Holds for the next run only: Run clears it, so a second run gets no RUNNER_INPUT although
  // input.txt is still in the folder.
  hasInput_ = true;
}

// Prepares everything in the parent, forks and executes the runner in folder_, then polls until it
// has ended and collects its status and output. If no child could be started the test is marked as
// failed and an empty result comes back, so callers still check the result they get.
RunResult ScenarioTest::Run(int frames, const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  RunResult result;
  std::vector<std::pair<std::string, std::string>> settings{
      {"RUNNER_HEADLESS", "1"},
      {"RUNNER_FRAMES", std::to_string(frames)},
      {"RUNNER_FINAL_SCREENSHOT", ScreenshotPath()},
  };
  if (hasInput_) settings.emplace_back("RUNNER_INPUT", folder_ + "input.txt");
  settings.insert(settings.end(), env.begin(), env.end());
  std::vector<std::string> environment = ChildEnvironment(settings);
  std::vector<char*> envp;
  // envp, like argv below, holds pointers into these strings, so the vectors must stay alive and
  // unchanged until execve. They are built before the fork because the child may not allocate
  // memory.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string program = RUNNER_BINARY;
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string outPath = folder_ + "runner-stdout.txt", errPath = folder_ + "runner-stderr.txt";
  // fork copies the stdio buffers; emptying them first leaves none of the test program's pending
  // text in the child.
  std::fflush(nullptr);
  struct rlimit addressSpace {};
  addressSpace.rlim_cur = addressSpace.rlim_max = addressSpaceLimit_;
  struct rlimit fileSize {};
  // A negative limit means none, and the value set here is then not used. Zero is a real limit
  // under which no file can grow, unlike the address space limit, where zero means none.
  fileSize.rlim_cur = fileSize.rlim_max = static_cast<rlim_t>(fileSizeLimit_ < 0 ? 0 : fileSizeLimit_);
  // Under a file-size limit the output comes through pipes ([0] read, [1]
  // write; out then err).
  const bool piped = fileSizeLimit_ >= 0;
  int pipes[2][2] = {{-1, -1}, {-1, -1}};
  // Pipes are not subject to the file size limit, while output files would be cut off by it.
  // O_CLOEXEC closes the child's spare pipe ends at exec; the copies dup2 makes as 1 and 2 do not
  // carry the flag and stay open.
  if (piped && (pipe2(pipes[0], O_CLOEXEC) != 0 || pipe2(pipes[1], O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // Taken before the fork for the child to compare with getppid: if the parent ended before the
  // child asked for its death signal, that signal would never come, and the child leaves instead.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int out = piped ? pipes[0][1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = piped ? pipes[1][1] : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A step of the preparation that fails ends the child with 127, which the test sees as the
    // run's exit code. _exit runs none of the test program's exit handlers.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder_.c_str()) != 0) _exit(127);
    if (addressSpaceLimit_ != 0 && setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(127);
    // A run under another user's effective id (AsAnotherUser) runs wholly as
    // that user: with the superuser's real id it ran as a set-id program,
    // whose threads the sanitizer build's leak checker may not stop.
    if (geteuid() != getuid() && setresuid(geteuid(), geteuid(), geteuid()) != 0) _exit(127);
    // With SIGXFSZ ignored, a write past the limit fails with an error the runner can handle,
    // where the default would kill it. An ignored signal stays ignored across exec.
    if (piped && (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fileSize) != 0)) _exit(127);
    // A hung run is ended with the test program (CTest's time limit), not
    // left spinning a core.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    if (fileStep_.signal != 0 && !TraceThisChild()) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  std::string piped_output[2];
  // Empties both pipes without waiting: a read ends the loop when nothing is there or the other
  // end is closed. It runs on each turn of the wait, because a child writing to a full pipe would
  // block and not end.
  auto drainPipes = [&] {
    if (!piped) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i)
      for (ssize_t n; (n = read(pipes[i][0], buffer, sizeof buffer)) > 0;) piped_output[i].append(buffer, static_cast<size_t>(n));
  };
  if (piped) {
    for (int i = 0; i < 2; ++i) {
      // Only the child may hold the write ends, or the pipes would not report their end.
      // O_NONBLOCK is set on the read ends alone, so the child's own writes still block as usual.
      close(pipes[i][1]);
      fcntl(pipes[i][0], F_SETFL, O_NONBLOCK);
    }
  }
  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  auto signalled = started;
  bool ended = false;
  // The file step is followed before the polling starts. If the child ended during it, ended and
  // status are already filled and the loop below is skipped, as there would be no child left to
  // wait for.
  if (fileStep_.signal != 0) {
    std::string failure;
    result.signalSent = scenario::SignalAtFileStep(child, fileStep_, &ended, &status, &failure);
    if (!failure.empty()) ADD_FAILURE() << "following the runner to its step on " << fileStep_.nameEnd << ": " << failure;
    signalled = std::chrono::steady_clock::now();
    fileStep_ = FileStepSignal();
  }
  while (!ended) {
    drainPipes();
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
    // A hung run fails here, naming its scenario, not at the program's CTest
    // limit with every scenario of the shard unnamed. Far past the longest
    // run of a loaded machine: no result depends on it.
    if (std::chrono::steady_clock::now() - started > kRunBound) {
      // The second waitpid blocks until the killed child is collected, so no zombie is left. The
      // result then carries only SIGKILL; the output collected below is not filled in.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
      ADD_FAILURE() << "the run of " << (test ? std::string(test->test_suite_name()) + "." + test->name() : "?")
                    << " did not end in " << std::chrono::duration_cast<std::chrono::seconds>(kRunBound).count()
                    << " s; ended; standard error:\n"
                    << ReadWhole(errPath);
      result.signal = SIGKILL;
      hasInput_ = false;
      signal_ = 0;
      return result;
    }
    // Sent once, and only after waitpid has shown the child still uncollected, so the process id
    // cannot belong to another process. Only the file's existence counts, looked for about every 5
    // ms.
    if (signal_ != 0 && !result.signalSent && Exists(signalFile_)) {
      kill(child, signal_);
      result.signalSent = true;
      signalled = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Measured when the wait notices the end, so it can be longer than the true time by about one 5
  // ms pause.
  if (result.signalSent) result.endAfterSignal = std::chrono::steady_clock::now() - signalled;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (piped) {
    // What the child wrote after the last turn of the loop is still in the pipes and is fetched
    // before they are closed.
    drainPipes();
    for (int i = 0; i < 2; ++i) close(pipes[i][0]);
    result.out = piped_output[0];
    result.err = piped_output[1];
    // Kept beside the game as the runs without a limit keep them.
    std::ofstream(outPath, std::ios::binary) << result.out;
    std::ofstream(errPath, std::ios::binary) << result.err;
  } else {
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
  }
  hasInput_ = false;
  signal_ = 0;
  return result;
}

std::string ScenarioTest::ReadFile(const std::string& relative) const { return ReadWhole(folder_ + relative); }

bool ScenarioTest::Exists(const std::string& relative) const { return fs::exists(folder_ + relative); }

::testing::AssertionResult ScenarioTest::EndedForTooLargeFile(const RunResult& run, const std::string& logNeedle,
                                                              const std::string& relative,
                                                              const std::string& stored) const {
  const std::string log = ErrorLog();
  // An orderly failure is exit code 1 with no signal; a crash, a kill or a normal end with 0 does
  // not pass.
  if (run.signal != 0 || run.exitCode != 1)
    return ::testing::AssertionFailure() << "the run did not end in order as a failure: " << run;
  if (log.find(logNeedle) == std::string::npos)
    return ::testing::AssertionFailure() << "the log does not say \"" << logNeedle << "\": " << log;
  // Checked even when the expected text was found, since a log may hold both: the size has to be
  // refused, not run into by using up memory.
  if (log.find("out of memory") != std::string::npos)
    return ::testing::AssertionFailure() << "the run ended out of memory: " << log;
  if (ReadFile(relative) != stored) return ::testing::AssertionFailure() << relative << " changed";
  if (Exists(relative + ".broken")) return ::testing::AssertionFailure() << relative << " was set aside as damaged";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScenarioTest::ScreenshotMatchesGolden(const std::string& name, int channelTolerance,
                                                                 int allowedMismatches) const {
  return ImageMatchesGolden("screenshot.png", name, channelTolerance, allowedMismatches);
}

::testing::AssertionResult ScenarioTest::ImageMatchesGolden(const std::string& relative, const std::string& name,
                                                            int channelTolerance, int allowedMismatches) const {
  const std::string golden = SourceDir() + "/tests/scenario/golden/" + name + ".png";
  const std::string image = folder_ + relative;
  if (!fs::exists(image)) return ::testing::AssertionFailure() << "the runner left no " << relative;
  const char* update = std::getenv("RUNNER_UPDATE_GOLDEN");
  const bool rewrite = update != nullptr && std::string(update) == "1";
  // A rewrite asked for with RUNNER_UPDATE_GOLDEN=1 passes without comparing. A golden that was
  // merely missing is written too but fails the test, so a new picture is not accepted unseen; the
  // next run compares with it.
  if (rewrite || !fs::exists(golden)) {
    std::error_code ec;
    fs::create_directories(fs::path(golden).parent_path(), ec);
    fs::copy_file(image, golden, fs::copy_options::overwrite_existing, ec);
    if (ec) return ::testing::AssertionFailure() << "cannot write " << golden << ": " << ec.message();
    if (rewrite) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "golden " << golden << " was missing and has been written; look at it";
  }
  const Platform::Handle frame = Platform::LoadImageFromFile(image);
  const Platform::Handle want = Platform::LoadImageFromFile(golden);
  // Handles of zero or below count as not loaded and are not released. Each return after the two
  // loads has to call this first.
  auto release = [&] {
    if (frame > 0) Platform::ReleaseHandle(frame);
    if (want > 0) Platform::ReleaseHandle(want);
  };
  if (frame <= 0 || want <= 0) {
    release();
    return ::testing::AssertionFailure() << "cannot read " << (frame <= 0 ? image : golden);
  }
  int fw = 0, fh = 0, gw = 0, gh = 0;
  Platform::GetImageSize(frame, &fw, &fh);
  Platform::GetImageSize(want, &gw, &gh);
  // The loop below reads both images with the frame's width and height, so a difference in size
  // has to end the comparison here.
  if (fw != gw || fh != gh) {
    release();
    return ::testing::AssertionFailure() << name << ": golden is " << gw << "x" << gh << ", frame " << fw << "x" << fh;
  }
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      // Alpha is forced to full on both sides, so only the colours are compared.
      const uint32_t got = gfxtest::ImagePixel(frame, x, y) | 0xFF000000u;
      const uint32_t expected = gfxtest::ImagePixel(want, x, y) | 0xFF000000u;
      // The count goes up only for a pixel outside the tolerance, and the test against 0 sees the
      // value before the increase, so only the first such pixel is described. With 40 allowed
      // mismatches, 40 pass and the 41st fails.
      if (!gfxtest::Near(got, expected, channelTolerance) && mismatches++ == 0) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " first at (%d, %d): got %06X, golden %06X", x, y, got & 0xFFFFFF,
                      expected & 0xFFFFFF);
        first = buffer;
      }
    }
  release();
  if (mismatches > allowedMismatches)
    return ::testing::AssertionFailure() << name << ": " << mismatches << " pixels differ (allowed "
                                         << allowedMismatches << ")" << first << "; frame kept in " << folder_;
  return ::testing::AssertionSuccess();
}

std::string WindowLeakSuppressions() {
  const char* source = std::getenv("RUNNER_SOURCE_DIR");
  return "suppressions=" + std::string(source ? source : ".") + "/tests/scenario/window_leaks.supp";
}

std::vector<std::pair<std::string, std::string>> RealWindowRun(std::vector<std::pair<std::string, std::string>> more) {
  std::vector<std::pair<std::string, std::string>> env = real_window::Settings();
  // Run puts these after its own settings, so the 0 here replaces its RUNNER_HEADLESS=1, and an
  // LSAN_OPTIONS inherited from the test program is replaced as well. The caller's settings come
  // last and win over both.
  env.insert(env.end(), {{"RUNNER_HEADLESS", "0"}, {"LSAN_OPTIONS", WindowLeakSuppressions()}});
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

}  // namespace scenario
