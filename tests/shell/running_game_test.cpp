// The runner's frames while a game runs: the player's own buttons steering a
// replay, a fatal error raised during a frame, the test-play reload of the
// edited data, the text entry drawn and ended by the player's keys, and what
// the title bar is given to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/event_page.h"
#include "gamedata/map_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/sound.h"
#include "platform/text_entry.h"
#include "platform/window.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/fatal_error.h"
#include "shell/debug/title_bar.h"
#include "shell/errors/error_box.h"
#include "shell/frame_loop.h"
#include "shell/game_main.h"
#include "tests/shell/shell_run_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/image_writer.h"
#include "tests/support/sound_file_writer.h"

namespace {

ErrorBoxInput PressAtOnce() { return ErrorBoxInput{false, true, true}; }

class RunningGameTest : public ShellRunTest {
 protected:
  void SetUp() override {
    ShellRunTest::SetUp();
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
  }
  void TearDown() override {
    g_ReplayActive = 0;
    g_ReplayEnded = 0;
    g_InputReplay = InputReplay();
    g_ParallelCommonEvents.clear();
    g_PictureList = Game_PictureList();
    g_DrawTimeUs = 0;
    ShellRunTest::TearDown();
  }

  bool Write(const shellgame::GameSpec& setup) { return shellgame::WriteGame(folder_ + "Data/", setup); }

  // After a run has loaded the game: the frame loop once more on a fresh
  // headless platform, with the game state the run left and the script's
  // input. Returns the frame steps it took.
  int32_t RunFrameLoopAgain(const std::string& script) {
    RestartPlatform(script);
    const int32_t stepsBefore = g_SystemState.FrameCounter();
    MapScene scene;
    scene.RunFrameLoop();
    return g_SystemState.FrameCounter() - stepsBefore;
  }

  void TruncateCommonEvents() {
    const std::string path = folder_ + "Data/BasicData/CommonEvent.dat";
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    Platform::InvalidateFolderCache();
  }
};

// A replay of 720 frames that hold the recorded Cancel, Decide and Sub.
InputReplay ReplayHoldingCancel() {
  InputReplay replay;
  replay.counts = {kReplaySeedRecord, 240, 240, 240};
  replay.values = {1, kInputCancel | kInputDecide | kInputSub, kInputCancel, kInputCancel};
  return replay;
}

TEST_F(RunningGameTest, RecordedCancelPlaysOnAndOnlyThePlayersCancelEndsTheReplay) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  g_InputReplay = ReplayHoldingCancel();
  g_ReplayActive = 1;
  EXPECT_EQ(Run(120), 0);
  EXPECT_EQ(g_TitleStartCount, 1);
  EXPECT_EQ(g_ReplayActive, 1);
  EXPECT_GT(g_InputReplay.framesPlayed, 60);

  g_InputReplay = ReplayHoldingCancel();
  g_ReplayActive = 1;
  g_ReplayEnded = 0;
  EXPECT_EQ(Run(160, {}, "80 key Escape down\n"), 0);
  // The player's Escape ended the replay: back at the title, recording afresh.
  EXPECT_EQ(g_TitleStartCount, 2);
  EXPECT_EQ(g_ReplayActive, 0);
  EXPECT_EQ(g_InputReplay.framesPlayed, 0);
}

// Every sound is released at a title start: the sounds kept by file name go
// with them, or music asked for again after a replay ended and the title
// restarted came back silent (a released handle).
TEST_F(RunningGameTest, TitleStartForgetsTheSoundsKeptByFileName) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  std::filesystem::create_directories(folder_ + "Data/BGM");
  ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/BGM/tune.wav",
                                     soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 0.5))));
  ASSERT_EQ(Run(30), 0);
  SoundRequest request;
  request.kind = static_cast<int32_t>(SoundKind::Bgm);
  request.fileName = "BGM/tune.wav";
  ASSERT_GE(g_SoundManager.RunSoundCommand(request), 0);
  ASSERT_EQ(g_MusicFileCache.size(), 1u);

  g_InputReplay = ReplayHoldingCancel();
  g_ReplayActive = 1;
  g_ReplayEnded = 0;
  EXPECT_EQ(Run(160, {}, "80 key Escape down\n"), 0);
  ASSERT_EQ(g_TitleStartCount, 2);
  for (const auto& [name, handle] : g_MusicFileCache)
    EXPECT_GE(Platform::GetSoundLengthMs(handle), 0) << name << " kept under a released handle";
  // Asked for again, the file is loaded afresh.
  ASSERT_GE(g_SoundManager.RunSoundCommand(request), 0);
  ASSERT_EQ(g_MusicFileCache.count(g_DataFolder + "BGM/tune.wav"), 1u);
  EXPECT_EQ(Platform::GetSoundLengthMs(g_MusicFileCache[g_DataFolder + "BGM/tune.wav"]), 500);
}

// Music started by file name plays again after the frame step's reload: the
// file and its settings go into the first spare row of the music list, which
// becomes the music's number.
TEST_F(RunningGameTest, AReloadPlaysMusicStartedByFileNameAgainFromTheFirstSpareRow) {
  // A music list of one row: file, volume, speed, loop start.
  shellgame::GameSpec game;
  gamefiles::SimpleType music{"Music", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  music.numbers.push_back({100, 100, 0});
  music.strings.push_back({"BGM/other.wav"});
  game.soundTypes.push_back(music);
  ASSERT_TRUE(Write(game));
  std::filesystem::create_directories(folder_ + "Data/BGM");
  for (const char* name : {"BGM/other.wav", "BGM/tune.wav"})
    ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/" + name,
                                       soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 3.0))));
  ASSERT_EQ(Run(30), 0);
  const int32_t firstSpare = g_RuntimeState.firstSpareSoundRow[0];
  ASSERT_GE(firstSpare, 0);
  // The sound command loads a file into the next spare row and plays it.
  SoundRequest request;
  request.kind = static_cast<int32_t>(SoundKind::Bgm);
  request.fileName = "BGM/other.wav";
  ASSERT_EQ(g_SoundManager.RunSoundCommand(request), firstSpare);
  request.fileName = "BGM/tune.wav\n70\n120\n250";
  const int32_t slot = g_SoundManager.RunSoundCommand(request);
  ASSERT_EQ(slot, firstSpare + 1);
  g_SoundManager.Play(request.kind, slot, 0, 0, -1);
  ASSERT_EQ(g_SystemState.bgmId, slot);
  const std::array<int32_t, 3> settings = g_SystemState.bgmSettings;

  g_RuntimeState.reloadPending = 1;
  RunFrameLoopAgain("10 close\n");
  EXPECT_EQ(g_SystemState.bgmId, firstSpare);
  EXPECT_EQ(g_SystemDatabase.GetString(1, firstSpare, 0), "BGM/tune.wav");
  for (int32_t field = 1; field <= 3; ++field)
    EXPECT_EQ(g_SystemDatabase.GetNumber(1, firstSpare, field), settings[static_cast<size_t>(field - 1)]) << field;
  EXPECT_EQ(g_SystemDatabase.GetNumber(1, firstSpare, 2), 120);
  EXPECT_EQ(Platform::IsSoundPlaying(g_SoundManager.bgm.currentHandle), 1);
}

TEST_F(RunningGameTest, AFatalErrorDuringAFrameEndsTheGameAtTheEndOfThatFrame) {
  struct Case {
    const char* what;
    std::string script;
    bool reloadPending;
  };
  const Case cases[] = {
      {"test-play reload key", "0 tap F11\n60 close\n", false},
      {"reload applied by the frame step", "60 close\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_ + "Data");
    ASSERT_TRUE(Write(shellgame::GameSpec()));
    ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
    TruncateCommonEvents();
    g_RuntimeState.reloadPending = c.reloadPending;
    const int32_t steps = RunFrameLoopAgain(c.script);
    EXPECT_LE(steps, 1);
    EXPECT_EQ(g_RuntimeState.sceneState, SceneState::Quit);
    EXPECT_TRUE(FatalShutdownRequested());
    EXPECT_EQ(FatalShutdownExitCode(), 1);
    EXPECT_TRUE(Exists("Data/BasicData/CommonEvent.dat.broken"));
  }
}

TEST_F(RunningGameTest, TestPlayReloadReadsTheEditedDatabasesTileSetsMapAndCommonEvents) {
  shellgame::GameSpec setup;
  ASSERT_TRUE(Write(setup));
  ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
  ASSERT_EQ(g_Map.mapId, 0);
  ASSERT_EQ(g_Map.Width(), 20);
  const size_t tilesetsBefore = g_Map.tilesets.size();
  g_Map.scrollX = 40;

  // The author edits the game while it runs.
  shellgame::GameSpec edited;
  edited.maps[0].data.header.width = 31;
  edited.maps[0].data.header.height = 17;
  edited.maps[0].data.ResizeLayers();
  edited.tilesets.assign(tilesetsBefore + 2, Tileset());
  edited.startX = 7;
  gamefiles::StoredCommonEvent added;
  added.event.name = "Added";
  edited.commonEvents.push_back(added);
  ASSERT_TRUE(Write(edited));
  Platform::InvalidateFolderCache();

  RunFrameLoopAgain("0 tap F11\n10 close\n");
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_Map.mapId, 0);
  EXPECT_EQ(g_Map.Width(), 31);
  EXPECT_EQ(g_Map.Height(), 17);
  EXPECT_EQ(g_Map.scrollX, 40);
  EXPECT_EQ(g_Map.tilesets.size(), tilesetsBefore + 2);
  EXPECT_EQ(g_SystemDatabase.GetNumber(7, 0, 1), 7);
  ASSERT_EQ(g_CommonEvents.size(), 2u);
  EXPECT_EQ(g_CommonEventIndexByName.count("Added"), 1u);
}

// A game imports a ".common" file by a call by name; the author then adds a
// common event that calls an imported event by its name, and reloads with
// F11. Both reloads (the reload key's and the frame step's) read the
// imported file again, so the call finds the imported event.
TEST_F(RunningGameTest, TestPlayReloadKeepsTheImportedCommonEventsCallableByName) {
  namespace C = EventCommandCode;
  constexpr int32_t kCounter = 15000001;  // self slot 1 of common event 0
  constexpr uint8_t kAutoRunWhileEqual = static_cast<uint8_t>(CompareOp::Equal << 4 | 1);
  // Common event 0 runs once at the start (its slot 0 is then 1): it imports
  // the file and calls its first event, which adds 1 to the counter.
  gamefiles::StoredCommonEvent importer;
  importer.event.name = "Importer";
  importer.event.trigger = kAutoRunWhileEqual;
  importer.event.conditionVariable = 1600000;
  importer.event.conditionValue = 0;
  importer.event.commands = gamefiles::CommandListBuilder()
                                .Add(0, {C::VariableOperation, 1600000, 1, 0, 0x00c})
                                .Add(0, {C::CallCommonEventByName, 0, 0}, {"Data/extra.common"})
                                .Build();
  gamefiles::StoredCommonEvent imported;
  imported.event.name = "Imported";
  imported.event.commands = gamefiles::CommandListBuilder().Add(0, {C::VariableOperation, kCounter, 1, 0, 0x10c}).Build();
  shellgame::GameSpec setup;
  setup.commonEvents = {importer};
  ASSERT_TRUE(Write(setup));
  WriteText("Data/extra.common", std::string(reinterpret_cast<const char*>(gamefiles::MakeCommonImport({imported}, true).data()),
                                             gamefiles::MakeCommonImport({imported}, true).size()));
  SetErrorBoxInputFunction(PressAtOnce);  // test play reports the import
  ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
  ASSERT_EQ(g_Variables.GetNumber(kCounter), 1);
  ASSERT_EQ(g_CommonEventIndexByName.count("Imported"), 1u);

  // The author adds common event 1: it runs once and calls "Imported" by name.
  gamefiles::StoredCommonEvent caller;
  caller.event.name = "Caller";
  caller.event.trigger = kAutoRunWhileEqual;
  caller.event.conditionVariable = 1600000;
  caller.event.conditionValue = 0;
  caller.event.commands = gamefiles::CommandListBuilder()
                              .Add(0, {C::VariableOperation, 1600000, 1, 0, 0x00c})
                              .Add(0, {C::CallCommonEventByName, 0, 0}, {"Imported"})
                              .Build();
  shellgame::GameSpec edited = setup;
  edited.commonEvents.push_back(caller);
  ASSERT_TRUE(Write(edited));
  Platform::InvalidateFolderCache();

  RunFrameLoopAgain("0 tap F11\n10 close\n");
  EXPECT_FALSE(FatalShutdownRequested());
  ASSERT_EQ(g_CommonEvents.size(), 3u);  // the edited file's two, then the imported one
  EXPECT_EQ(g_CommonEventIndexByName["Imported"], 2);
  EXPECT_EQ(g_ImportedCommonFiles["Data/extra.common"], 2);
  EXPECT_EQ(g_Variables.GetNumber(15000100), 1);  // the new event ran
  EXPECT_EQ(g_Variables.GetNumber(kCounter), 2);  // and its call found the imported event
}

// Quitting while a text entry is open: the orderly shutdown destroys the
// platform entry, and the contexts, destroyed afterwards (at process exit,
// among and after the game data and the platform), store nothing.
// Mended: they stored their text into freed variables, a crash at exit.
TEST_F(RunningGameTest, QuittingDuringATextEntryReleasesItBeforeThePlatformEnds) {
  constexpr int32_t kString0 = 3000000;
  constexpr int32_t kTypedIntoString0 = 3 | 0x1000;  // source: the player's typing; Escape allowed
  constexpr int32_t kSysTextInputState = 39;
  struct Case {
    const char* what;
    uint8_t trigger;  // CommonEventTrigger while variable 0 equals 0
  };
  for (const Case& c : {Case{"foreground (automatic common event)", 0x21},
                        Case{"parallel common event", 0x22}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_ + "Data");
    shellgame::GameSpec game;
    game.extraSystemTypes = {{12, gamefiles::TextColoursType()}};  // the entry's colours
    game.commonEvents[0].event.trigger = c.trigger;
    EventCommandLine input;
    input.args = {EventCommandCode::StringOperation, kString0, kTypedIntoString0, 10};
    game.commonEvents[0].event.commands = {input, EventCommandLine{}};
    ASSERT_TRUE(Write(game));
    Platform::Headless::Reset();  // the frame count starts again
    ASSERT_EQ(Run(60), 0);
    // The entry was open when the game ended, and is gone with it.
    EXPECT_EQ(g_SystemState.variables.values[kSysTextInputState], 1);
    EXPECT_EQ(Platform::CountTextEntries(), 0);
    EXPECT_FALSE(ForegroundContext().OwnsTextEntry());
    for (const ParallelCommonEvent& slot : g_ParallelCommonEvents)
      for (const EventContext& context : slot.contexts) EXPECT_FALSE(context.OwnsTextEntry());

    // The contexts go as at process exit: the variables stay as they are.
    g_Variables.SetString(kString0, nullptr, "kept");
    g_SystemState.foregroundContext = EventContext();
    g_ParallelCommonEvents.clear();
    EXPECT_EQ(g_Variables.GetString(kString0), "kept");
    EXPECT_EQ(g_SystemState.variables.values[kSysTextInputState], 1);
  }
}

// The open text entry is drawn whoever opened it: the foreground, a
// parallel common event or a parallel map event. Mended: an entry opened by
// a parallel map event took the player's keys but was never drawn.
TEST_F(RunningGameTest, TheOpenTextEntryIsDrawnWhicheverContextOpenedIt) {
  constexpr int32_t kString0 = 3000000;
  constexpr int32_t kTypedIntoString0 = 3;  // source: the player's typing
  constexpr int32_t kSysTextInputState = 39;
  constexpr uint8_t kNoCommonEvent = 0;
  enum class Opener { ForegroundCommonEvent, ParallelCommonEvent, ParallelMapEvent };
  struct Case {
    const char* what;
    Opener opener;
  };
  EventCommandLine input;
  input.args = {EventCommandCode::StringOperation, kString0, kTypedIntoString0, 10};
  std::vector<uint32_t> foregroundFrame;
  for (const Case& c : {Case{"foreground (automatic common event)", Opener::ForegroundCommonEvent},
                        Case{"parallel common event", Opener::ParallelCommonEvent},
                        Case{"parallel map event", Opener::ParallelMapEvent}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_ + "Data");
    shellgame::GameSpec game;
    game.extraSystemTypes = {{12, gamefiles::TextColoursType()}};  // the entry's colours
    game.commonEvents[0].event.trigger = kNoCommonEvent;
    if (c.opener == Opener::ParallelMapEvent) {
      MapEventDefinition event;
      event.id = 0;
      event.name = "Name entry";
      event.x = event.y = 5;
      event.pages[0].trigger = static_cast<uint8_t>(EventTrigger::Parallel);
      event.pages[0].commands = {input, EventCommandLine{}};
      game.maps[0].data.events.push_back(event);
    } else {
      // CommonEventTrigger while variable 0 equals 0: automatic or parallel.
      game.commonEvents[0].event.trigger = c.opener == Opener::ForegroundCommonEvent ? 0x21 : 0x22;
      game.commonEvents[0].event.commands = {input, EventCommandLine{}};
    }
    ASSERT_TRUE(Write(game));
    Platform::Headless::Reset();
    ASSERT_EQ(Run(60, {}, "45 type WMW\n"), 0);
    ASSERT_EQ(g_SystemState.variables.values[kSysTextInputState], 1);  // open to the end
    Platform::Headless::Frame frame;
    ASSERT_TRUE(Platform::Headless::GetFrame(0, &frame));
    // The map is empty (black): what is lit is the entry, the typed text
    // with its caret (the caret alone lights a few dozen pixels), the same
    // whoever opened it.
    int lit = 0;
    for (uint32_t pixel : frame.pixels)
      if ((pixel & 0xFFFFFFu) != 0) ++lit;
    EXPECT_GT(lit, 200);
    if (c.opener == Opener::ForegroundCommonEvent) {
      foregroundFrame = frame.pixels;
    } else {
      EXPECT_TRUE(frame.pixels == foregroundFrame);
    }
  }
}

// How the player's keys end a text entry that Escape alone cannot end: Enter
// confirms what was typed; Escape alone leaves it open; Escape pressed in
// the frame that Enter confirms it cancels it. Mended: that last counted as
// confirmed.
TEST_F(RunningGameTest, EscapeInTheFrameAnEntryIsConfirmedCancelsIt) {
  constexpr int32_t kString0 = 3000000;
  constexpr int32_t kTypedIntoString0 = 3;  // source: the player's typing; Escape not allowed
  constexpr int32_t kSysTextInputState = 39;
  constexpr int32_t kOpen = 1, kConfirmed = 0, kCancelled = -1;
  struct Case {
    const char* what;
    const char* keys;  // the script's lines after the typing
    int32_t state;
    const char* stored;
  };
  const Case cases[] = {
      {"Enter", "55 tap enter\n", kConfirmed, "AB"},
      {"Escape", "55 tap escape\n", kOpen, ""},
      {"Enter and Escape in one frame", "55 tap enter\n55 tap escape\n", kCancelled, ""},
      {"Escape and Enter in one frame", "55 tap escape\n55 tap enter\n", kCancelled, ""},
  };
  EventCommandLine input;
  input.args = {EventCommandCode::StringOperation, kString0, kTypedIntoString0, 10};
  EventCommandLine wait;  // the automatic event opens no second entry
  wait.args = {EventCommandCode::Wait, 1000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_ + "Data");
    shellgame::GameSpec game;
    game.extraSystemTypes = {{12, gamefiles::TextColoursType()}};  // the entry's colours
    game.commonEvents[0].event.trigger = 0x21;  // automatic while variable 0 equals 0
    game.commonEvents[0].event.commands = {input, wait, EventCommandLine{}};
    ASSERT_TRUE(Write(game));
    Platform::Headless::Reset();
    ASSERT_EQ(Run(70, {}, std::string("45 type AB\n") + c.keys), 0);
    EXPECT_EQ(g_SystemState.variables.values[kSysTextInputState], c.state);
    EXPECT_EQ(g_Variables.GetString(kString0), c.stored);
  }
}

TEST_F(RunningGameTest, TitleBarShowsTheDrawTimeMapPicturesAndParallelCommonEvents) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
  g_DrawTimeUs = 12400;
  EXPECT_EQ(TitleBarSource().DrawTimeUs(), 12400);

  g_PictureList.pictures.assign(2, Game_Picture());
  g_PictureList.pictures[0].number = 3;
  g_PictureList.pictures[1].number = 100001;
  g_ParallelCommonEvents.clear();
  g_ParallelCommonEvents.push_back(ParallelCommonEvent{5, {}});  // not running: not listed
  g_ParallelCommonEvents.push_back(ParallelCommonEvent{8, {EventContext()}});
  g_ParallelCommonEvents.back().contexts.front().line = 4;
  const DebugOverlayData data = TitleBarSource().OverlayData();
  EXPECT_EQ(data.currentMapId, 0);
  EXPECT_EQ(data.pictureCount, 2);
  EXPECT_EQ(data.pictureNumbers, (std::vector<int32_t>{3, 100001}));
  ASSERT_EQ(data.parallelCommonEvents.size(), 1u);
  EXPECT_EQ(data.parallelCommonEvents[0].commonEventId, 8);
  EXPECT_EQ(data.parallelCommonEvents[0].line, 4);
}

// The F8 overlay counts and lists the picture images loaded: two pictures
// of one file share its image, a second file is a second image, and an
// erased picture's image goes once the frame's release pass finds no owner.
TEST_F(RunningGameTest, TitleBarOverlayListsThePictureImagesLoaded) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  std::filesystem::create_directories(folder_ + "Data/Picture");
  const std::vector<uint32_t> pixels = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/Picture/a.png", imagefiles::Png(2, 2, pixels)));
  ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/Picture/b.png", imagefiles::Png(2, 2, pixels)));
  ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
  const DebugOverlayData before = TitleBarSource().OverlayData();
  EXPECT_EQ(before.pictureImageCount, 0);
  EXPECT_TRUE(before.pictureImageNames.empty());

  auto show = [](int32_t number, const char* file) {
    ShowPictureRange(number, number, file, 1, 1, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false,
                     false);
  };
  show(1, "Picture/a.png");
  show(2, "Picture/a.png");
  show(3, "Picture/b.png");
  const DebugOverlayData data = TitleBarSource().OverlayData();
  EXPECT_EQ(data.pictureCount, 3);
  EXPECT_EQ(data.pictureImageCount, 2);
  EXPECT_EQ(data.pictureImageNames, (std::vector<std::string>{"Picture/a.png", "Picture/b.png"}));

  g_PictureList.Find(3)->Erase(0, 0, kPictureKeepTint);
  UpdateAllPictures();
  const DebugOverlayData after = TitleBarSource().OverlayData();
  EXPECT_EQ(after.pictureImageCount, 1);
  EXPECT_EQ(after.pictureImageNames, (std::vector<std::string>{"Picture/a.png"}));
}

// The F8 overlay lists the sounds and the sprites the game holds: a music
// file asked for by name (counted in its spare row, listed by its file) and
// an image in the graphic cache.
TEST_F(RunningGameTest, TitleBarOverlayListsTheSoundsAndSpritesHeld) {
  ASSERT_TRUE(Write(shellgame::GameSpec()));
  std::filesystem::create_directories(folder_ + "Data/BGM");
  ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/BGM/tune.wav",
                                     soundfiles::WaveFile(soundfiles::Tone(22050, 1, 440, 0.5))));
  std::filesystem::create_directories(folder_ + "Data/Picture");
  ASSERT_TRUE(soundfiles::WriteBytes(folder_ + "Data/Picture/sprite.png", imagefiles::Png(2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu})));
  ASSERT_EQ(Run(60, {"Test_Of_Main"}), 0);
  const DebugOverlayData before = TitleBarSource().OverlayData();

  SoundRequest request;
  request.kind = static_cast<int32_t>(SoundKind::Bgm);
  request.fileName = "BGM/tune.wav";
  ASSERT_GE(g_SoundManager.RunSoundCommand(request), 0);
  ASSERT_TRUE(LoadGraphic(1, 1, 0, "Picture/sprite.png"));
  const DebugOverlayData data = TitleBarSource().OverlayData();
  EXPECT_EQ(data.loadedSoundCount, before.loadedSoundCount + 1);
  EXPECT_EQ(std::count(data.soundNames.begin(), data.soundNames.end(), g_DataFolder + "BGM/tune.wav"), 1);
  EXPECT_EQ(std::count(data.spriteNames.begin(), data.spriteNames.end(), "Picture/sprite.png"), 1);
}

}  // namespace
