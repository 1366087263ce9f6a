// Fixture of the variable-store tests: databases made in memory, three
// common events, and recording fakes of the map world, the presentation and
// the shell installed for the test.
#pragma once

#include <map>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/runtime_access.h"
#include "gamedata/variables/system_state_access.h"
#include "gamedata/variables/variables.h"
#include "services/game_random.h"
#include "tests/gamedata/database_fixture.h"

// State of one map character as the world fake keeps it. The fake reads and writes these fields
// directly, so a test can set them up before a call and inspect them after it.
struct FakeCharacter {
  int32_t halfX = 0, halfY = 0, height = 0;
  // Holds one byte by default. A test that empties it gets a character without an extra graphic,
  // for which ExtraGraphic reports false.
  std::vector<uint8_t> extra{0};
  int16_t direction = 2;
  bool eightDirections = false;
  int32_t offsetX = 0, offsetY = 0;
  std::string graphic;
};

// Answers map queries from plain fields and logs calls with an outside effect as text in `calls`.
// Tests compare that whole list with exact strings, so rewording an entry, or logging one of the
// silent setters, breaks them. Half-tile, height, direction and scroll writes leave no entry and
// are checked through the fields.
class FakeMapWorld : public MapWorldAccess {
 public:
  int32_t mapId = 4;
  // Starts empty: a test must add an id before the code under test reads or writes that character.
  std::map<int32_t, FakeCharacter> characters;
  std::vector<std::string> calls;
  int32_t width = 40, height = 30, scrollX = 0, scrollY = 0;
  bool loopX = false, loopY = false;

  int32_t CurrentMapId() override { return mapId; }
  bool HasCharacter(int32_t id) override { return characters.count(id) != 0; }
  // `at` throws for an unknown id. With operator[] a stray access would create the character and
  // make HasCharacter true from then on.
  FakeCharacter& C(int32_t id) { return characters.at(id); }
  int32_t HalfTileX(int32_t id) override { return C(id).halfX; }
  int32_t HalfTileY(int32_t id) override { return C(id).halfY; }
  void SetHalfTileX(int32_t id, int32_t v) override { C(id).halfX = v; }
  void SetHalfTileY(int32_t id, int32_t v) override { C(id).halfY = v; }
  int32_t Height(int32_t id) override { return C(id).height; }
  void SetHeight(int32_t id, int32_t v) override { C(id).height = v; }
  // Leaves `*v` untouched when it returns false, so the caller must test the result before using
  // the byte.
  bool ExtraGraphic(int32_t id, uint8_t* v) override {
    if (C(id).extra.empty()) return false;
    *v = C(id).extra[0];
    return true;
  }
  // A write to a character without an extra byte is dropped and does not create one.
  void SetExtraGraphic(int32_t id, uint8_t v) override {
    if (!C(id).extra.empty()) C(id).extra[0] = v;
  }
  int16_t Direction(int32_t id) override { return C(id).direction; }
  void SetDirection(int32_t id, int16_t d) override { C(id).direction = d; }
  bool HasEightDirectionGraphics(int32_t id) override { return C(id).eightDirections; }
  int32_t PixelOffsetX(int32_t id) override { return C(id).offsetX; }
  int32_t PixelOffsetY(int32_t id) override { return C(id).offsetY; }
  // Logs the step and adds it to the offsets, so steps accumulate: moves of 3 and then 4 leave
  // offsetX at 7.
  void MoveByPixels(int32_t id, int32_t dx, int32_t dy) override {
    calls.push_back("move " + std::to_string(id) + " " + std::to_string(dx) + " " + std::to_string(dy));
    C(id).offsetX += dx;
    C(id).offsetY += dy;
  }
  std::string GraphicFile(int32_t id) override { return C(id).graphic; }
  // The entry is logged before the lookup, so a call for an unknown id is recorded even though C
  // then throws.
  void SetGraphic(int32_t id, const std::string& file) override {
    calls.push_back("graphic " + std::to_string(id) + " " + file);
    C(id).graphic = file;
  }
  void RefreshEvent(int32_t id, int32_t flag) override {
    calls.push_back("refresh " + std::to_string(id) + " " + std::to_string(flag));
  }
  void MarkCharacterGraphicsChanged() override { calls.push_back("graphics changed"); }
  // A fixed non-zero answer, which the tests expect to read back through system variable 35.
  int32_t CheckPlayerMoving() override { return 1; }
  int32_t MapWidth() override { return width; }
  int32_t MapHeight() override { return height; }
  bool LoopsHorizontally() override { return loopX; }
  bool LoopsVertically() override { return loopY; }
  int32_t ScrollX() override { return scrollX; }
  int32_t ScrollY() override { return scrollY; }
  // Stores the raw scroll. The tests expect the store to pass four times the view position here,
  // such as 4 * 320 for 320.
  void SetScrollX(int32_t v) override { scrollX = v; }
  void SetScrollY(int32_t v) override { scrollY = v; }
  void ReloadFogFromNumber() override { calls.push_back("fog reload"); }
  void ReloadPanoramaFromNumber() override { calls.push_back("panorama reload"); }
  void MarkFogFile(const std::string& f) override { calls.push_back("fog file " + f); }
  void MarkPanoramaFile(const std::string& f) override { calls.push_back("panorama file " + f); }
};

// Stands in for mouse confinement, title, clock, volume, speed and fonts. The confine switch and
// the clock setters only store their value, while the other setters and requests append to
// `calls`, which tests compare in order.
class FakePresentation : public PresentationAccess {
 public:
  std::vector<std::string> calls;
  int32_t confineSwitch = 0, confined = 0, clockMode = 0, clockOffset = 0;
  // Indexed by the `kind` argument without a check, so only kinds 0 and 1 are valid.
  int32_t speeds[2] = {100, 100};
  int32_t MouseConfineSwitch() override { return confineSwitch; }
  void SetMouseConfineSwitch(int32_t v) override { confineSwitch = v; }
  int32_t MouseConfined() override { return confined; }
  // A negative mode is logged but leaves `confined` as it was, so MouseConfined goes on reporting
  // the last mode of 0 or above.
  void ConfineMouse(int32_t mode) override {
    calls.push_back("confine " + std::to_string(mode));
    if (mode >= 0) confined = mode;
  }
  void RequestTitleRebuild() override { calls.push_back("title"); }
  int32_t ClockMode() override { return clockMode; }
  void SetClockMode(int32_t v) override { clockMode = v; }
  int32_t ClockOffset() override { return clockOffset; }
  void SetClockOffset(int32_t v) override { clockOffset = v; }
  // The entry holds kind, volume, master in that order. ApplyMasterVolume logs master before
  // volume, so equal numbers in the two kinds of entry mean different things.
  void ApplyVolume(int32_t kind, int32_t volume, int32_t master) override {
    calls.push_back("volume " + std::to_string(kind) + " " + std::to_string(volume) + " " + std::to_string(master));
  }
  void ApplyMasterVolume(int32_t kind, int32_t master, int32_t volume) override {
    calls.push_back("master " + std::to_string(kind) + " " + std::to_string(master) + " " + std::to_string(volume));
  }
  int32_t Speed(int32_t kind) override { return speeds[kind]; }
  void SetSpeed(int32_t kind, int32_t v) override {
    speeds[kind] = v;
    calls.push_back("speed " + std::to_string(kind) + " " + std::to_string(v));
  }
  void ClearFontCache() override { calls.push_back("fonts cleared"); }
  // Only logs the request. The record's faceFound and faceNames stay as they were, so a test must
  // fill them itself to have the face read back as found.
  void SetFontFace(int32_t slot, const std::string& name) override {
    calls.push_back("face " + std::to_string(slot) + " " + name);
  }
  std::string ChoiceRowText(int32_t row) override { return "row" + std::to_string(row); }
};

// Stands in for the window, mouse, clipboard, proxy, gamepad and process state. Tests change its
// fields directly to play a changed environment, and read `calls` for the effects asked of it.
class FakeRuntime : public RuntimeAccess {
 public:
  std::vector<std::string> calls;
  int32_t tileSize = 16, scale = 1, width = 640, height = 480, testPlay = 0, clipboardPermission = 0;
  // The mouse starts at 5, 6, two different values, so swapped axes show up in a warp entry.
  int32_t softwareMode = 0, mouseX = 5, mouseY = 6, iniScale = 10, lastReset = 0;
  bool answerYes = true;
  // Counts the permission questions, which lets a test prove that an answer is remembered and not
  // asked for again.
  int32_t asked = 0;
  std::string clipboard, startupClipboard;
  int32_t pads = 0, padType = 0;
  int32_t windowActive = 1, hardware = 1, exeVersion = 0;
  double windowScale = 1.0;
  std::string proxyHost, proxyPort, dataFolder, lastError, callTrace;
  int32_t TileSize() override { return tileSize; }
  std::string DataFolder() override { return dataFolder; }
  int32_t ExeVersion() override { return exeVersion; }
  std::string ProxyHost() override { return proxyHost; }
  void SetProxyHost(const std::string& v) override { proxyHost = v; }
  std::string ProxyPort() override { return proxyPort; }
  void SetProxyPort(const std::string& v) override { proxyPort = v; }
  int32_t WindowActive() override { return windowActive; }
  int32_t HardwareRendering() override { return hardware; }
  double WindowScale() override { return windowScale; }
  std::string CallTrace() override { return callTrace; }
  std::string LastErrorText() override { return lastError; }
  int32_t ScreenScale() override { return scale; }
  int32_t ScreenWidth() override { return width; }
  int32_t ScreenHeight() override { return height; }
  int32_t TestPlay() override { return testPlay; }
  int32_t ClipboardPermission() override { return clipboardPermission; }
  int32_t SoftwareModeFlag() override { return softwareMode; }
  int32_t IniWindowScale() override { return iniScale; }
  void SetIniWindowScale(int32_t v) override { iniScale = v; }
  int32_t LastResetKind() override { return lastReset; }
  void SetLastResetKind(int32_t v) override { lastReset = v; }
  void ApplyFrameSkipLevel(int32_t level) override { calls.push_back("frame skip " + std::to_string(level)); }
  int32_t MouseX() override { return mouseX; }
  int32_t MouseY() override { return mouseY; }
  // Moves the fake mouse as well as logging. Setting X and then Y therefore builds on the first
  // warp: "warp 50 6" is followed by "warp 50 60".
  void WarpMouse(int32_t x, int32_t y) override {
    calls.push_back("warp " + std::to_string(x) + " " + std::to_string(y));
    mouseX = x;
    mouseY = y;
  }
  bool TracksMouse() override { return true; }
  void SetCursorVisible(bool v) override { calls.push_back(v ? "cursor on" : "cursor off"); }
  void ApplyWindowScale(int32_t v, int32_t unit) override {
    calls.push_back("window scale " + std::to_string(v) + "/" + std::to_string(unit));
  }
  void ApplyWindowMode(int32_t m) override { calls.push_back("window mode " + std::to_string(m)); }
  void AbortDownload() override { calls.push_back("abort download"); }
  // The index is added to 100, so the value read shows which status was asked for: 105 can only be
  // index 5.
  int32_t DownloadStatus(int32_t i) override { return 100 + i; }
  int32_t StepCounter() override { return 77; }
  std::string ReadClipboard() override { return clipboard; }
  // Keeps the text, so a later ReadClipboard returns what the game wrote.
  void WriteClipboard(const std::string& t) override {
    calls.push_back("clipboard " + t);
    clipboard = t;
  }
  bool AskClipboardPermission() override {
    ++asked;
    return answerYes;
  }
  std::string StartupClipboardText() override { return startupClipboard; }
  // After this the startup text is empty and no longer equals a clipboard that holds text.
  void ForgetStartupClipboardText() override { startupClipboard.clear(); }
  int32_t GamepadCount() override { return pads; }
  std::string GamepadInstanceName() override { return "Pad One"; }
  int32_t GamepadType() override { return padType; }
};

// Installs the three fakes and one system record as the program's global access points, and gives
// each test fresh databases and an empty variable store. Tests then work through g_Variables and
// check the fakes and record_.
class VariablesTest : public DatabaseTest {
 protected:
  // The base fixture runs first, and the fakes are installed before the store is reset, so that
  // code reached from there already finds them.
  void SetUp() override {
    DatabaseTest::SetUp();
    SetMapWorldAccess(&world_);
    SetPresentationAccess(&presentation_);
    SetRuntimeAccess(&runtime_);
    SetLiveSystemRecord(&record_);
    ResetSystemStringState();
    g_BasicGameData.DataVersion() = 320;
    // System types 0..23; type 14 (normal variables) 10 rows, type 15 (spare 1) 3 rows.
    for (int t = 0; t < 24; ++t) {
      // The row counts differ on purpose of range checks: 10 rows for type 14, 3 for type 15 and 2
      // for each other type.
      int rows = t == 14 ? 10 : (t == 15 ? 3 : 2);
      gamefiles::AddSimpleType(g_SystemDatabase, {"S" + std::to_string(t), {1000, 2000},
                                                  std::vector<std::vector<int32_t>>(static_cast<size_t>(rows)), {}, {}, {}, {}, 0});
    }
    FillSampleDatabase(g_UserDatabase);
    FillSampleDatabase(g_ChangeableDatabase);
    ResizeCommonEventList(3);
    Game_Variables fresh;
    g_Variables.MoveFrom(fresh);
    // Set after the move, so the store ends up on record_ whatever pointer the move left. record_
    // is now both the live record and this store's own. A test's snapshot store uses another
    // record, which is how the two are told apart.
    g_Variables.systemState = &record_;
  }
  // The access pointers refer to members of this fixture, so they are cleared before those members
  // are destroyed. The base fixture is torn down last, mirroring SetUp.
  void TearDown() override {
    SetMapWorldAccess(nullptr);
    SetPresentationAccess(nullptr);
    SetRuntimeAccess(nullptr);
    SetLiveSystemRecord(nullptr);
    ResizeCommonEventList(0);
    g_BasicGameData.SetDefaults(0, false);
    DatabaseTest::TearDown();
  }
  FakeMapWorld world_;
  FakePresentation presentation_;
  FakeRuntime runtime_;
  SystemVariableRecord record_;
};
