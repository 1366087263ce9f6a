// A save loaded into the running game through the owners and steps the
// program installs: the game comes back as it was saved, the interpreter's
// record of the running line is cleared, the picture draw order is in
// place, saving again gives the same bytes, and the next frames run on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/saves/save_manager.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "mapworld/game_map.h"
#include "mapworld/map_scene.h"
#include "platform/graphics.h"
#include "platform/sound.h"
#include "presentation/effects/screen_transition.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_effects.h"
#include "presentation/sound_manager.h"
#include "presentation/system_state.h"
#include "services/resource_budgets.h"
#include "tests/platform/graphics/graphics_test_util.h"
#include "tests/shell/shell_run_fixture.h"
#include "tests/support/command_list_builder.h"
#include "tests/support/image_writer.h"
#include "tests/support/save_writer.h"
#include "tests/support/sound_file_writer.h"

namespace {

class LiveLoadTest : public ShellRunTest {
 protected:
  void TearDown() override {
    g_PictureList = Game_PictureList();
    g_PictureDrawOrder.clear();
    g_PictureDrawOrderInUse = 0;
    ShellRunTest::TearDown();
  }
  std::vector<uint8_t> Payload(const std::string& relative) const {
    std::ifstream in(folder_ + relative, std::ios::binary);
    return savefiles::PlainPayload(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  }
  // A save file of the running game's title with the given map and player
  // parts (the other parts as a fresh game has them), written to `name`.
  void WriteSaveFile(const std::string& name, const savefiles::MapPart& map, const savefiles::PlayerPart& player) {
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::WriteMapPart(w, map, 143);
    savefiles::WriteSystemStatePart(w, savefiles::SystemStatePart{}, 143);
    savefiles::WriteVariablesPart(w, savefiles::VariablesPart{}, 143);
    savefiles::WritePlayerPart(w, player, 143);
    savefiles::WritePicturePart(w, {}, 143);
    savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
    savefiles::WriteReplayPart(w, 0, {});
    savefiles::SaveFileSpec recipe;
    recipe.title = g_BasicGameData.GameTitle();
    recipe.parts = w.bytes;
    const std::vector<uint8_t> file = savefiles::MakeSaveFile(recipe);
    std::filesystem::create_directories(std::filesystem::path(folder_ + name).parent_path());
    std::ofstream(folder_ + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    Platform::InvalidateFolderCache();
  }
  // The map part of the basic game's one map (20 x 15, the layers stored).
  static savefiles::MapPart BasicMapPart() {
    savefiles::MapPart map;
    map.width = 20;
    map.height = 15;
    map.layers = {std::vector<int32_t>(300, 1), std::vector<int32_t>(300, 100000), std::vector<int32_t>(300, 100000)};
    return map;
  }
};

TEST_F(LiveLoadTest, ALoadRestoresTheGameAndSavingAgainGivesTheSameBytes) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  // The run's end left no map entered: map 0 as a transfer enters it.
  g_Map.Setup(0);
  ASSERT_EQ(g_Map.mapId, 0);

  // The game as it is saved.
  g_Player.SetPosition(6, 4, false);
  g_Player.direction = kDirLeft;
  g_SystemState.transitionFrames = 33;
  g_SystemState.partyStrings = {"party"};
  ShowPictureRange(1, 2, "<SQUARE>", 1, 1, 10, 20, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0, false, true);
  ASSERT_EQ(g_PictureList.pictures.size(), 2u);
  g_PictureList.pictures[0].drawOrderKey = 9;
  g_PictureList.pictures[1].drawOrderKey = 3;
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  const std::vector<uint8_t> saved = Payload("Save/SaveData01.sav");
  ASSERT_FALSE(saved.empty());

  // The game moves on, a line of some event is running.
  g_Player.SetPosition(1, 1, false);
  g_SystemState.transitionFrames = 1;
  g_SystemState.partyStrings = {"a", "b", "c"};
  g_PictureList.Clear(true);
  g_PictureDrawOrder.clear();
  EventContext running;
  g_RunningContext = &running;
  g_CurrentEventId = 4;
  g_CurrentCommonEventId = 2;

  ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
  EXPECT_EQ(g_Player.x, 12);
  EXPECT_EQ(g_Player.y, 8);
  EXPECT_EQ(g_Player.direction, kDirLeft);
  EXPECT_EQ(g_SystemState.transitionFrames, 33);
  EXPECT_EQ(g_SystemState.partyStrings, (std::vector<std::string>{"party"}));
  ASSERT_EQ(g_PictureList.pictures.size(), 2u);
  EXPECT_EQ(g_PictureList.pictures[0].notShown, 0);
  // The draw order is there before anything draws.
  EXPECT_EQ(g_PictureDrawOrder, (std::vector<int32_t>{2, 1}));
  // Mended: the interpreter's record of the running line named a context
  // and events of the game that was replaced.
  EXPECT_EQ(g_RunningContext, nullptr);
  EXPECT_EQ(g_CurrentEventId, -1);
  EXPECT_EQ(g_CurrentCommonEventId, -1);
  EXPECT_EQ(g_RuntimeState.reloadPending, 1);
  EXPECT_TRUE(Exists("Save/SaveData01.sav"));

  ASSERT_TRUE(g_SaveManager.SaveGame(2, "Save/SaveData"));
  EXPECT_EQ(Payload("Save/SaveData02.sav"), saved);

  // The next frames rebuild the scene from the loaded game.
  RestartPlatform("10 close\n");
  const int32_t framesBefore = g_SystemState.FrameCounter();
  MapScene scene;
  scene.RunFrameLoop();
  EXPECT_GT(g_SystemState.FrameCounter(), framesBefore);
  EXPECT_FALSE(FatalShutdownRequested());
  EXPECT_EQ(g_RuntimeState.reloadPending, 0);
  EXPECT_EQ(g_Player.x, 12);
  EXPECT_EQ(g_PictureList.pictures.size(), 2u);
}

// Files made by the test-side writer in the layout of each format version
// the readers know, every part filled, load into the running game and keep
// their names.
TEST_F(LiveLoadTest, FilesOfEveryKnownFormatVersionLoadIntoTheRunningGame) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  const std::string title = g_BasicGameData.GameTitle();
  for (int16_t version : {int16_t{143}, int16_t{138}, int16_t{137}, int16_t{129}, int16_t{124}, int16_t{115},
                          int16_t{110}, int16_t{105}, int16_t{100}, int16_t{96}}) {
    SCOPED_TRACE(version);
    gamefiles::ByteWriter w;
    w.utf8 = true;
    savefiles::MapPart map;
    map.width = 20;
    map.height = 15;
    map.layers = {std::vector<int32_t>(300, 1), std::vector<int32_t>(300, 100000), std::vector<int32_t>(300, 100000)};
    map.scrollX = 64;
    savefiles::WriteMapPart(w, map, version);
    savefiles::SystemStatePart system;
    system.transitionFrames = 31;
    system.partyStrings = {"p"};
    savefiles::WriteSystemStatePart(w, system, version);
    savefiles::WriteVariablesPart(w, savefiles::VariablesPart{}, version);
    savefiles::PlayerPart player;
    player.player.x = 8;
    player.player.y = 6;
    savefiles::WritePlayerPart(w, player, version);
    savefiles::PictureRecord picture;
    picture.name = "<SQUARE>";
    picture.isWindow = 1;
    savefiles::WritePicturePart(w, {picture}, version);
    savefiles::WriteDatabasePart(w, g_ChangeableDatabase.types);
    savefiles::WriteReplayPart(w, 0, {});
    savefiles::SaveFileSpec recipe;
    recipe.title = title;
    recipe.version = version;
    recipe.parts = w.bytes;
    const std::vector<uint8_t> file = savefiles::MakeSaveFile(recipe);
    const std::string name = "Save/Old" + std::to_string(version) + ".sav";
    std::filesystem::create_directories(folder_ + "Save");
    std::ofstream(folder_ + name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                         static_cast<std::streamsize>(file.size()));
    Platform::InvalidateFolderCache();
    ClearRecordedErrorReports();
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(0, true, false, name));
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    EXPECT_EQ(g_Map.scrollX, 64);
    EXPECT_EQ(g_Player.x, 8);
    EXPECT_EQ(g_SystemState.transitionFrames, version >= 100 ? 31 : 20);
    EXPECT_EQ(g_PictureList.pictures.size(), 1u);
  }
}

// Mended: a save whose player part holds other than five followers made
// the list that long, and the next frame's follower update, which moves
// five, wrote past it. The player keeps five followers: the stored ones are
// read, records past five are read and dropped (the parts after them still
// read), and the next frames run.
TEST_F(LiveLoadTest, SavesHoldingOtherThanFiveFollowersLoadFiveAndTheGameRunsOn) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  for (int32_t stored : {0, 1, 4, 6}) {
    SCOPED_TRACE(stored);
    RestartPlatform();
    g_Map.Setup(0);
    savefiles::PlayerPart player;
    player.player.x = 8;
    player.player.y = 6;
    player.followers.assign(static_cast<size_t>(stored), savefiles::CharacterRecord());
    for (int32_t i = 0; i < stored; ++i) {
      player.followers[static_cast<size_t>(i)].x = 20 + i;
      player.followers[static_cast<size_t>(i)].y = 6;
    }
    player.followMode = 1;
    savefiles::MapPart map = BasicMapPart();
    map.scrollX = 64;
    WriteSaveFile("Save/Followers.sav", map, player);
    ClearRecordedErrorReports();
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(0, true, false, "Save/Followers.sav"));
    EXPECT_EQ(RecordedErrorReports().size(), 0u);
    ASSERT_EQ(g_Player.followers.size(), 5u);
    for (int32_t i = 0; i < std::min(stored, 5); ++i) EXPECT_EQ(g_Player.followers[static_cast<size_t>(i)].x, 20 + i);
    EXPECT_EQ(g_Player.followMode, 1);
    EXPECT_EQ(g_Map.scrollX, 64);

    RestartPlatform("3 close\n");
    const int32_t framesBefore = g_SystemState.FrameCounter();
    MapScene scene;
    scene.RunFrameLoop();
    EXPECT_GT(g_SystemState.FrameCounter(), framesBefore);
    EXPECT_FALSE(FatalShutdownRequested());
    EXPECT_EQ(g_Player.followers.size(), 5u);
  }
}

// A save holding more events than the edited map keeps them all: the
// surplus records become events without pages, the player is warned once,
// and the frames after the load run with them as loaded. Mended: the
// surplus records were dropped.
TEST_F(LiveLoadTest, ASaveWithMoreEventsThanTheEditedMapLoadsThemAllAndTheGameRunsOn) {
  shellgame::GameSpec game;
  MapEventDefinition event;
  event.id = 0;
  event.x = 3;
  event.y = 3;
  event.pageCount = 1;
  game.maps[0].data.events = {event};
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  ASSERT_EQ(g_Map.events.size(), 1u);
  savefiles::MapPart map = BasicMapPart();
  for (int32_t i = 0; i < 3; ++i) {
    savefiles::CharacterRecord record;
    record.id = i;
    record.x = 4 + 2 * i;
    record.y = 6;
    record.opacity = static_cast<int16_t>(100 + i);
    map.events.push_back(record);
  }
  savefiles::PlayerPart player;
  player.player.x = 8;
  player.player.y = 10;
  WriteSaveFile("Save/Edited.sav", map, player);
  const auto warnings = [] {
    return std::count_if(RecordedErrorReports().begin(), RecordedErrorReports().end(),
                         [](const auto& report) { return report.line1.find("fewer events") != std::string::npos; });
  };
  ClearRecordedErrorReports();
  ASSERT_TRUE(g_SaveManager.LoadSaveFile(0, true, false, "Save/Edited.sav"));
  EXPECT_EQ(RecordedErrorReports().size(), 1u);
  EXPECT_EQ(warnings(), 1);
  ASSERT_EQ(g_Map.events.size(), 3u);

  RestartPlatform("3 close\n");
  const int32_t framesBefore = g_SystemState.FrameCounter();
  MapScene scene;
  scene.RunFrameLoop();
  EXPECT_GT(g_SystemState.FrameCounter(), framesBefore);
  EXPECT_FALSE(FatalShutdownRequested());
  ASSERT_EQ(g_Map.events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g_Map.events[i].id, static_cast<int32_t>(i));
    EXPECT_EQ(g_Map.events[i].x, static_cast<int32_t>(4 + 2 * i));
    EXPECT_EQ(g_Map.events[i].opacity, 100 + static_cast<int32_t>(i));
  }
  EXPECT_EQ(warnings(), 1);
}

// The events a save adds to the live map count with the map's lines and
// events within the event-command budget: each saved record of 72 bytes
// became a live event of 1,016 bytes. A save adding more than the budget
// leaves room for is damaged. The common events hold lines too, so the room
// is what both the common events and the map leave (a room that added the
// common events' lines instead of taking them went through with the common
// events of a title screen alone).
TEST_F(LiveLoadTest, ASaveAddingEventsPastTheEventCommandBudgetIsRefused) {
  namespace C = EventCommandCode;
  shellgame::GameSpec game;
  MapEventDefinition event;
  event.id = 0;
  event.pageCount = 1;
  game.maps[0].data.events = {event};
  gamefiles::StoredCommonEvent ballast;
  ballast.event.name = "Ballast";
  gamefiles::CommandListBuilder lines;
  for (int32_t i = 0; i < 40; ++i) lines.Add(0, {C::VariableOperation, 2000000, i, 0, 0});
  ballast.event.commands = lines.Build();
  game.commonEvents.push_back(ballast);
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  ASSERT_GT(CommonEventCommandBytes(), static_cast<int64_t>(MapEventDefinition::kLiveEventBytes));
  constexpr int32_t kSavedEvents = 10, kAdded = kSavedEvents - 1;
  savefiles::MapPart map = BasicMapPart();
  for (int32_t i = 0; i < kSavedEvents; ++i) {
    savefiles::CharacterRecord record;
    record.id = i;
    record.x = i;
    record.y = 6;
    map.events.push_back(record);
  }
  WriteSaveFile("Save/Many.sav", map, savefiles::PlayerPart{});
  struct Row {
    const char* label;
    int32_t roomForEvents;
    bool loads;
  };
  const Row rows[] = {{"room for every added event", kAdded, true}, {"room for one less", kAdded - 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ResetBudgets();
    g_Map.Setup(0);
    ASSERT_EQ(g_Map.events.size(), 1u);
    ResourceBudgets lowered;
    lowered.eventCommandBytes = CommonEventCommandBytes() + LoadedMapCommandBytes() +
                                row.roomForEvents * static_cast<int64_t>(MapEventDefinition::kLiveEventBytes);
    SetBudgetsForTesting(lowered);
    ClearRecordedErrorReports();
    EXPECT_EQ(g_SaveManager.LoadSaveFile(0, true, false, "Save/Many.sav"), row.loads);
    if (row.loads) EXPECT_EQ(g_Map.events.size(), static_cast<size_t>(kSavedEvents));
    EXPECT_EQ(RecordedErrorReports().empty(), false);  // the warning, or the damaged save
    ClearFatalShutdownRequest();
  }
  ResetBudgets();
}

// The frame after a load selects the events' pages for the loaded
// variables but keeps the looks the save gave them. Mended: the reload's
// map update applied a newly chosen page's look over the loaded one (an
// opacity a route had set to 77 came back as the page's 200).
TEST_F(LiveLoadTest, TheReloadFrameKeepsTheLoadedLookOfAnEventWhosePageIsChosenAnew) {
  constexpr int32_t kVariable0 = 2000000;
  constexpr uint8_t kWhenEqual = 0x21;
  shellgame::GameSpec game;
  MapEventDefinition event;
  event.id = 0;
  event.name = "Lamp";
  event.x = 3;
  event.y = 3;
  event.pages.assign(2, EventPage());
  event.pages[0].opacity = 255;
  event.pages[1].opacity = 200;  // while variable 0 is 1
  event.pages[1].conditionOps[0] = kWhenEqual;
  event.pages[1].conditionVariables[0] = kVariable0;
  event.pages[1].conditionValues[0] = 1;
  event.pageCount = 2;
  game.maps[0].data.events = {event};
  game.normalVariables = 10;
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  ASSERT_EQ(g_Map.events.size(), 1u);

  // Saved on page 1, its opacity set to 77 as a route's opacity command does.
  g_Variables.SetNumber(kVariable0, 1);
  ASSERT_EQ(g_Variables.GetNumber(kVariable0), 1);
  g_Map.eventsDirty = 1;
  g_Map.Update();
  ASSERT_EQ(g_Map.events[0].activePage, 1);
  g_Map.events[0].opacity = 77;
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  // The game moves on to page 0.
  g_Variables.SetNumber(kVariable0, 0);
  g_Map.eventsDirty = 1;
  g_Map.Update();
  ASSERT_EQ(g_Map.events[0].opacity, 255);

  ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
  EXPECT_EQ(g_Map.events[0].opacity, 77);
  RestartPlatform("2 close\n");
  MapScene scene;
  scene.RunFrameLoop();
  EXPECT_EQ(g_RuntimeState.reloadPending, 0);
  EXPECT_EQ(g_Map.events[0].activePage, 1);
  EXPECT_EQ(g_Map.events[0].opacity, 77);
  EXPECT_EQ(g_ReloadingMapState, 0) << "only for the reload's map update";
}

// A picture saved with filters comes back with them applied, in their
// order, to its own copy of the image just loaded (the loaded picture used
// to keep the records and show the image unfiltered); the cached image
// itself stays as the file has it.
TEST_F(LiveLoadTest, LoadedPicturesShowTheirFiltersAgain) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  std::filesystem::create_directories(folder_ + "Data/Picture");
  const auto sheet = imagefiles::CellSheet(1, 1, 16, 16, {0xFFFF0000u});
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "Data/Picture/Red.png", sheet));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  constexpr uint32_t kRed = 0xFFFF0000u, kCyan = 0xFF00FFFFu, kInvertedTwice = kRed;
  struct Case {
    std::vector<int32_t> filters;  // effect codes applied in order
    uint32_t shown;
  };
  for (const Case& c : {Case{{PictureEffect::FilterInvert}, kCyan},
                        Case{{PictureEffect::FilterInvert, PictureEffect::FilterInvert}, kInvertedTwice}}) {
    SCOPED_TRACE(c.filters.size());
    g_PictureList.Clear(true);
    ShowPictureRange(1, 1, "Picture/Red.png", 1, 1, 10, 20, 1, 255, 0, 0, 100, 100, 0, 0, kPictureNeutralTint, 0,
                     false, false);
    for (int32_t code : c.filters) ApplyPictureRangeEffect(1, 1, code, 0, 0, 0, 0);
    ASSERT_EQ(g_PictureList.pictures.size(), 1u);
    ASSERT_EQ(gfxtest::ImagePixel(g_PictureList.pictures[0].graphicHandle, 3, 3), c.shown);
    ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
    g_PictureList.Clear(true);

    ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    ASSERT_EQ(g_PictureList.pictures.size(), 1u);
    const Game_Picture& p = g_PictureList.pictures[0];
    EXPECT_EQ(p.extras->filters.size(), c.filters.size());
    ASSERT_NE(p.extras->filterCopy, -1);
    EXPECT_EQ(p.graphicHandle, p.extras->filterCopy);
    EXPECT_EQ(gfxtest::ImagePixel(p.graphicHandle, 3, 3), c.shown);
    EXPECT_EQ(gfxtest::ImagePixel(p.extras->originalGraphic, 3, 3), kRed);
  }
}

// A load of a game whose screen effects are in force makes the effect
// screen they draw through (they used to stay invisible until the next
// effect command), and the effect screen of the game that ran is released.
TEST_F(LiveLoadTest, LoadedScreenEffectsDrawThroughAnEffectScreenOfTheirOwn) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  constexpr int32_t kStage1Absolute = 2, kResetEffects = -1;
  g_SystemState.SetScreenEffect(kStage1Absolute, 120, 50, 0, 0);
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));  // effects on
  g_SystemState.SetScreenEffect(kResetEffects, 0, 0, 0, 0);
  ASSERT_TRUE(g_SaveManager.SaveGame(2, "Save/SaveData"));  // effects off, the screen made

  struct Case {
    int32_t slot;
    bool effects;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.slot);
    g_SystemState.SetScreenEffect(kStage1Absolute, 10, 10, 10, 0);  // the running game's own screen
    const int32_t before = g_SystemState.effectScreen;
    ASSERT_NE(before, -1);
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(c.slot, true, false, "Save/SaveData"));
    EXPECT_EQ(g_SystemState.effectActive, c.effects ? 1 : 0);
    EXPECT_EQ(g_SystemState.effectScreen != -1, c.effects);
    EXPECT_NE(g_SystemState.effectScreen, before);
    EXPECT_FALSE(Platform::ReleaseHandle(before)) << "the replaced game's effect screen was released";
    g_SystemState.ApplyScreenEffect(0);
    EXPECT_EQ(Platform::GetDrawTarget(), c.effects ? g_SystemState.effectScreen : Platform::kBackBuffer);
    Platform::SetDrawTarget(Platform::kBackBuffer);
  }
  EXPECT_EQ(g_SystemState.effectStages[0].filterTarget, (std::array<int32_t, 3>{120, 50, 0}));
}

// A load drops a prepared or running transition with the screens it is
// made anew on: the load's own transition then captures the screen as it is
// now (a capture prepared before the load came back blank).
TEST_F(LiveLoadTest, ALoadDropsATransitionPreparedOrRunningBeforeIt) {
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", shellgame::GameSpec()));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    ASSERT_TRUE(PrepareScreenTransition());
    if (running) StartScreenTransition();
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_EQ(g_RuntimeState.screenCaptured, 0);
    EXPECT_EQ(g_RuntimeState.transitionActive, 0);
  }
}

// After a load the rows of the loaded music and background sound are
// released, so that the frame step plays them again from their files; a
// row the game that ran held loaded used to be played as that old sound.
TEST_F(LiveLoadTest, TheLoadedMusicAndBackgroundSoundRowsAreLoadedAfresh) {
  shellgame::GameSpec game;
  std::filesystem::create_directories(folder_ + "Data");
  const auto wave = soundfiles::WaveFile(soundfiles::Tone(44100, 2, 440, 2.0));
  for (int kind = 0; kind < 2; ++kind) {
    gamefiles::SimpleType type{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
    for (int row = 0; row < 2; ++row) {
      const std::string name = "s" + std::to_string(kind) + std::to_string(row) + ".wav";
      ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "Data/" + name, wave));
      type.numbers.push_back({100, 0, 0});
      type.strings.push_back({name});
    }
    game.soundTypes.push_back(type);
  }
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  for (int32_t kind : {0, 1}) {
    SCOPED_TRACE(kind);
    g_SoundManager.Play(kind, 0, 0, 0, -1);
    ASSERT_EQ(kind == 0 ? g_SystemState.bgmId : g_SystemState.bgsId, 0);
    ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
    // The game moves on to row 1 and loads row 0 again without playing it.
    g_SoundManager.Play(kind, 1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) g_SoundManager.Update();
    ASSERT_TRUE(g_SoundManager.LoadSystemSound(kind, 0));
    const int32_t held = g_SoundManager.rowHandles[kind][0];
    ASSERT_GT(held, 0);

    ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_EQ(kind == 0 ? g_SystemState.bgmId : g_SystemState.bgsId, 0);
    EXPECT_EQ(g_SoundManager.rowHandles[kind].count(0), 0u);
    EXPECT_FALSE(Platform::ReleaseHandle(held)) << "the sound the game that ran held was released";
    g_SoundManager.Play(kind, -1, 0, 0, -1);
  }
}

// The effects waiting to play leave with the game that ran, but one already
// sounding plays on through the load; stopping every effect still ends it,
// and so does one whose row a file played by name has taken since.
TEST_F(LiveLoadTest, StoppingEveryEffectEndsOnesSoundingSinceBeforeALoad) {
  shellgame::GameSpec game;
  std::filesystem::create_directories(folder_ + "Data");
  const auto wave = soundfiles::WaveFile(soundfiles::Tone(44100, 2, 440, 3.0));
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "Data/se.wav", wave));
  ASSERT_TRUE(gamefiles::WriteFileBytes(folder_ + "Data/other.wav", wave));
  gamefiles::SimpleType none{"Sounds", {2000, 1000, 1001, 1002}, {}, {}, {}, {}, {}, 0};
  gamefiles::SimpleType effects = none;
  effects.numbers.push_back({100, 0, 0});
  effects.strings.push_back({"se.wav"});
  game.soundTypes = {none, none, effects};
  ASSERT_TRUE(shellgame::WriteGame(folder_ + "Data/", game));
  ASSERT_EQ(Run(30), 0);
  RestartPlatform();
  g_Map.Setup(0);
  ASSERT_TRUE(g_SaveManager.SaveGame(1, "Save/SaveData"));
  for (bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "a row played by name, then taken by another file" : "a database row");
    int32_t row = 0;
    if (byName) {
      SoundRequest request;
      request.kind = 2;
      request.fileName = "se.wav";
      row = g_SoundManager.RunSoundCommand(request);
      ASSERT_GT(row, 0);
    }
    g_SoundManager.Play(2, row, 0, 0, 0);
    for (int i = 0; i < 2; ++i) g_SoundManager.Update();
    const int32_t sounding = g_SoundManager.rowHandles[2][row];
    ASSERT_EQ(Platform::IsSoundPlaying(sounding), 1);
    if (byName) {
      // Nine more files by name bring the dynamic slots round to this row.
      for (int i = 0; i < 10; ++i) {
        SoundRequest next;
        next.kind = 2;
        next.fileName = "other.wav";
        g_SoundManager.RunSoundCommand(next);
      }
      ASSERT_NE(g_SoundManager.rowHandles[2][row], sounding);
    }
    ASSERT_TRUE(g_SaveManager.LoadSaveFile(1, true, false, "Save/SaveData"));
    EXPECT_EQ(Platform::IsSoundPlaying(sounding), 1) << "it plays on through the load";
    g_SoundManager.Play(2, -1, 0, 0, 0);
    EXPECT_NE(Platform::IsSoundPlaying(sounding), 1);
  }
}

}  // namespace
