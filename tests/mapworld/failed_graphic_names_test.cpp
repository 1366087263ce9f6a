// A character graphic that fails to load through the map scene's frames:
// its name is looked up and reported once for each change of the graphic,
// not again at every frame the reload request of another character's new
// graphic raises, nor at every draw of a failed overlay. Names past the
// graphic cache's name budget are never kept by the cache, so only the
// sprite can spare them the lookup.
#include <string>

#include "catalogue/text_catalogue.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "mapworld/drawing/character_sprite.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/drawing/tile_map_renderer.h"
#include "presentation/system_state.h"
#include "services/resource_budgets.h"
#include "tests/mapworld/drawing_fixture.h"
#include "tests/support/command_list_builder.h"

namespace {

using maptest::BlankMap;
using maptest::Event;
using maptest::Page;

constexpr int32_t kFailingEvents = 3;
constexpr int32_t kChangingEvent = kFailingEvents;  // names a new existing graphic every frame
constexpr int kFrames = 6;
constexpr char kMissingReport[] = "■LoadGraphic error:以下のファイルが見つかりません";

class FailedGraphicNameTest : public drawtest::MapDrawTest {
 protected:
  void SetUp() override {
    MapDrawTest::SetUp();
    PutSheet("Other.png", 0xFF006000u);
    MapData map = BlankMap(4, 3);
    for (int32_t id = 0; id <= kChangingEvent; ++id)
      map.events.push_back(Event(id, 1 + id % 2, 1, {Page("Hero.png", EventTrigger::ActionKey)}));
    Enter(map, Sheet({0}));
    g_Player.graphicFile = "Hero.png";
    PlacePlayer(0, 2);
  }
  static size_t MissingReports() {
    size_t n = 0;
    for (const ErrorReport& r : RecordedErrorReports()) n += r.line1 == TranslateText(kMissingReport) ? 1 : 0;
    return n;
  }
  // One frame as the frame step makes it: the changing event takes a new
  // graphic (each new graphic asks every sprite to reload), the scene
  // draws, and the request ends with the frame.
  void Frame(MapScene& scene, int frame) {
    g_Map.FindEvent(kChangingEvent)->SetGraphic(frame % 2 == 0 ? "Other.png" : "Hero.png");
    scene.Draw();
    g_CharacterGraphicsChanged = 0;
  }
};

// A name longer than the cache's whole name budget (so never kept as a
// failed name), ending as each graphic layout's name does.
std::string LongName(const char* ending) {
  return std::string(static_cast<size_t>(Budgets().graphicCacheNameBytes) + 1024, 'n') + ending;
}

TEST_F(FailedGraphicNameTest, AFailedLongNameIsLookedUpOncePerChangeNotEveryFrame) {
  enum class Slot { Graphic, Overlay };
  const struct {
    const char* what;
    Slot slot;
    const char* ending;
  } cases[] = {
      {"a plain sheet", Slot::Graphic, ".png"},
      {"a single image", Slot::Graphic, "$.png"},
      {"an overlay", Slot::Overlay, ".png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = LongName(c.ending);
    auto give = [&](int32_t id) {
      Game_Event& event = *g_Map.FindEvent(id);
      if (c.slot == Slot::Graphic) event.SetGraphic(name);
      else event.SetOverlayGraphic(name, 1);
    };
    ClearGraphicCache();
    MapScene scene;
    ClearRecordedErrorReports();
    for (int32_t id = 0; id < kFailingEvents; ++id) give(id);
    for (int frame = 0; frame < kFrames; ++frame) Frame(scene, frame);
    EXPECT_EQ(MissingReports(), static_cast<size_t>(kFailingEvents)) << "each failed name once, not once a frame";
    // The name given again is a change: it is looked up once more.
    give(0);
    for (int frame = 0; frame < kFrames; ++frame) Frame(scene, frame);
    EXPECT_EQ(MissingReports(), static_cast<size_t>(kFailingEvents) + 1);
    // A file that exists, given after the failure, loads and shows.
    g_Map.FindEvent(1)->SetGraphic("Other.png");
    g_Map.FindEvent(1)->SetOverlayGraphic("", 1);
    Frame(scene, 1);
    EXPECT_EQ(g_Map.FindEvent(1)->sprite->loadFailed, 0);
    EXPECT_NE(g_Map.FindEvent(1)->sprite->entry, -1);
    EXPECT_EQ(MissingReports(), static_cast<size_t>(kFailingEvents) + 1);
  }
}

// Map settings name object-tile images until the reset line; every reload
// of the tile renderer (a chip-setting line each frame asks for one) loaded
// them all again. With the cache's name budget below one name, no failed
// name is kept: each was looked up and reported at every reload.
class FailedObjectImageTest : public FailedGraphicNameTest {
 protected:
  static constexpr int32_t kSystemCommandMapSetting = 20;
  void SetUp() override {
    FailedGraphicNameTest::SetUp();
    InstallInterpreter();
    ResourceBudgets lowered;
    lowered.graphicCacheNameBytes = 256;
    SetBudgetsForTesting(lowered);
    g_ObjectTileSettings.clear();
    g_SystemState.Value(mapdraw::kSysObjectTileMode) = 1;
  }
  void TearDown() override {
    g_ObjectTileSettings.clear();
    g_SystemState.Value(mapdraw::kSysObjectTileMode) = 0;
    g_TileRendererReloadRequest = 0;
    g_VisibleTileRange = VisibleTileRange();
    ResetBudgets();
    FailedGraphicNameTest::TearDown();
  }
  // The map-setting line as the event runs it.
  static void MapSetting(const std::string& text) {
    EventContext& context = ForegroundContext();
    context.Reset(true);
    context.StartOwnCopy(
        gamefiles::CommandListBuilder().Add(0, {EventCommandCode::SystemCommand, kSystemCommandMapSetting, 0}, {text}).Build(),
        0, -1);
    context.RunFrame();
  }
  // A frame whose lines asked the tile renderer to reload.
  static void ReloadedFrame(MapScene& scene) {
    ASSERT_EQ(g_TileRendererReloadRequest, 1);
    scene.ReloadTileRenderer();
    scene.Draw();
    g_TileRendererReloadRequest = 1;
  }
};

TEST_F(FailedObjectImageTest, AFailedMapSettingImageIsLookedUpOncePerLineNotAtEveryReload) {
  const auto name = [](char c) { return "Missing/" + std::string(300, c) + ".png"; };
  MapScene scene;
  ClearRecordedErrorReports();
  for (int32_t n = 1; n <= kFailingEvents; ++n) MapSetting(name(static_cast<char>('a' + n)) + "=>" + std::to_string(n));
  ASSERT_EQ(g_ObjectTileSettings.size(), static_cast<size_t>(kFailingEvents) + 2);
  for (int frame = 0; frame < kFrames; ++frame) ReloadedFrame(scene);
  EXPECT_EQ(MissingReports(), static_cast<size_t>(kFailingEvents)) << "each failed name once, not at every reload";
  // The line naming it again is a change: it is looked up once more.
  MapSetting(name('b') + "=>1");
  for (int frame = 0; frame < kFrames; ++frame) ReloadedFrame(scene);
  EXPECT_EQ(MissingReports(), static_cast<size_t>(kFailingEvents) + 1);
}

}  // namespace
