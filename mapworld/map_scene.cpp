// The map scene: its sprites and layers, and the map view's draw order.
#include "mapworld/map_scene.h"

#include <cmath>
#include <memory>

#include "gamedata/map_data.h"
#include "mapworld/drawing/map_view_source.h"
#include "mapworld/game_map.h"
#include "platform/graphics.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_list.h"
#include "presentation/system_state.h"
#include "services/game_globals.h"

// The map reader counts each event's sprite at this size.
static_assert(HeapBlockBytes(sizeof(CharacterSprite)) + sizeof(std::unique_ptr<CharacterSprite>) <=
                  MapEventDefinition::kEventSpriteBytes,
              "raise kEventSpriteBytes");

namespace {

constexpr int32_t kSamplingNearest = 0, kSamplingBilinear = 2, kSamplingSmoothRows = 1;

std::unique_ptr<CharacterSprite> SpriteFor(Game_Character* character) {
  return std::make_unique<CharacterSprite>(character);
}

// A sprite for a character met in the middle of a frame's drawing: it loads
// and draws when its turn in the draw order comes, not at once.
std::unique_ptr<CharacterSprite> QuietSpriteFor(Game_Character* character) {
  auto sprite = std::make_unique<CharacterSprite>();
  sprite->owner = character;
  if (character != nullptr) character->sprite = sprite.get();
  return sprite;
}

}  // namespace

// The player, followers and events must be in place before a scene is made, because ResetSprites
// builds its sprites from them at once and also registers the panorama and fog layers.
MapScene::MapScene() : drawOrder(g_TileSize) {
  g_MessageWindow = &messageWindow;
  g_ChoiceWindow = &choiceWindow;
  ResetSprites();
}

// Each global pointer is cleared only while it still names this scene's own member. If another
// scene has registered its windows or layers by then, those registrations stay.
MapScene::~MapScene() {
  choiceWindow.ReleaseImages();
  if (g_MessageWindow == &messageWindow) g_MessageWindow = nullptr;
  if (g_ChoiceWindow == &choiceWindow) g_ChoiceWindow = nullptr;
  if (g_PanoramaLayer == &panorama) g_PanoramaLayer = nullptr;
  if (g_FogLayer == &fog) g_FogLayer = nullptr;
}

void MapScene::ResetSprites() {
  playerSprite = SpriteFor(&g_Player);
  playerSprite->Draw();
  g_Player.overlaysChanged = 1;
  followerSprites.resize(kFollowerCount);
  for (size_t i = 0; i < followerSprites.size(); ++i) {
    // The list keeps kFollowerCount entries even when the party has fewer followers. The spare
    // slots hold sprites without an owner, so slot f belongs to follower f.
    Game_Character* follower = i < g_Player.followers.size() ? &g_Player.followers[i] : nullptr;
    followerSprites[i] = follower ? SpriteFor(follower) : std::make_unique<CharacterSprite>();
    followerSprites[i]->Draw();
    if (follower) follower->overlaysChanged = 1;
  }
  // Sprite i belongs to event i; Draw relies on this when it uses an id from the draw order as an
  // index here.
  eventSprites.clear();
  for (Game_Event& event : g_Map.events) eventSprites.push_back(std::make_unique<CharacterSprite>(&event));
  for (auto& sprite : eventSprites) sprite->Draw();
  renderer = TileMapRenderer();
  drawOrder = DrawOrder(g_TileSize);
  panorama.Reset();
  fog.Reset();
  g_SystemState.fogParallax = 0;
  g_PanoramaLayer = &panorama;
  g_FogLayer = &fog;
}

// Sprites and layers find their images through the graphic cache's entries
// at every draw, which a rebuild keeps; the renderer holds the object
// tiles' handles of its own. Rebuilding the whole scene here used to zero
// the fog's parallax and restart both layers' scroll.
void MapScene::ReloadTileRenderer() { renderer.Reload(mapdraw::CurrentTileMapView()); }

// Compares addresses only and never reads through an old owner, so it copes with a follower or
// event list whose storage has moved. Draw calls it before any sprite is used.
void MapScene::MatchSpritesToCharacters() {
  if (playerSprite->owner != &g_Player) playerSprite = QuietSpriteFor(&g_Player);
  for (size_t i = 0; i < followerSprites.size(); ++i) {
    Game_Character* follower = i < g_Player.followers.size() ? &g_Player.followers[i] : nullptr;
    if (followerSprites[i]->owner != follower) followerSprites[i] = QuietSpriteFor(follower);
  }
  // Growing the list leaves null entries, which the loop below fills; shrinking it destroys the
  // surplus sprites.
  if (eventSprites.size() != g_Map.events.size()) eventSprites.resize(g_Map.events.size());
  for (size_t i = 0; i < eventSprites.size(); ++i)
    if (!eventSprites[i] || eventSprites[i]->owner != &g_Map.events[i]) eventSprites[i] = QuietSpriteFor(&g_Map.events[i]);
}

void MapScene::ResetWindowsAndMask() {
  messageWindow.LoadCursorImage();
  choiceWindow.LoadImages();
  Platform::CreateMaskLayer();
  Platform::EnableMaskLayer(false);
}

void MapScene::UpdateMapLayers() {
  panorama.UpdateScroll();
  fog.UpdateScroll();
}

// Hands the draw order one entry per character. Ids from 0 up are event indices, and the player
// and followers have negative ids, which Draw turns back into sprites.
void MapScene::BuildDrawOrder() {
  const int32_t tile = std::max(g_TileSize, 1);
  DrawOrderFrame frame;
  frame.screenHeight = g_ScreenHeight / mapdraw::PixelScale();
  frame.tileSize = tile;
  frame.mapHeight = g_Map.Height();
  frame.loopY = g_Map.loopY != 0;
  frame.zoom = g_Map.zoom;
  frame.zoomRange = mapdraw::SystemValue(mapdraw::kSysZoomRange);
  frame.objectTileMode = mapdraw::SystemValue(mapdraw::kSysObjectTileMode);
  frame.startRow = g_VisibleTileRange.startRow;

  std::vector<DrawOrderEntry> entries;
  // The reserve is enough because each event lands in exactly one list: 2 if drawAbove is set,
  // otherwise 0 if it is passThrough and 1 if not. With event 0 above, event 1 passThrough and
  // event 2 plain, the entries run 1, 2, followers, player, 0.
  entries.reserve(g_Map.events.size() + kFollowerCount + 1);
  auto add = [&](int32_t id, int32_t list, const Game_Character& c, bool party, bool player, bool above) {
    entries.push_back(DrawOrderEntry{id, list, c.DrawOrderY(), c.spriteHeight, party, player, above});
  };
  const int32_t events = static_cast<int32_t>(g_Map.events.size());
  for (int32_t i = 0; i < events; ++i) {
    const Game_Event& e = g_Map.events[static_cast<size_t>(i)];
    if (e.passThrough && !e.drawAbove) add(i, 0, e, false, false, false);
  }
  for (int32_t i = 0; i < events; ++i) {
    const Game_Event& e = g_Map.events[static_cast<size_t>(i)];
    if (!e.passThrough && !e.drawAbove) add(i, 1, e, false, false, false);
  }
  // Followers share the player's list whatever their own flags say, and drawAbove wins over
  // passThrough.
  const int32_t partyList = g_Player.drawAbove ? 2 : g_Player.passThrough ? 0 : 1;
  for (int32_t f = kFollowerCount - 1; f >= 0; --f)
    if (static_cast<size_t>(f) < g_Player.followers.size())
      add(kDrawFirstFollower - f, partyList, g_Player.followers[static_cast<size_t>(f)], true, false, false);
  add(kDrawPlayer, partyList, g_Player, true, true, false);
  for (int32_t i = 0; i < events; ++i) {
    const Game_Event& e = g_Map.events[static_cast<size_t>(i)];
    if (e.drawAbove) add(i, 2, e, false, false, true);
  }
  g_VisibleTileRange.startRow = drawOrder.Build(frame, entries);
}

void MapScene::Draw() {
  if (g_Map.mapId < 0) return;
  MatchSpritesToCharacters();
  const TileMapView view = mapdraw::CurrentTileMapView();
  const bool smooth = view.smooth;

  mapdraw::ApplyToneTint();
  panorama.Draw();
  DrawPictureBand(kPictureBandBehindMap);
  if (g_MaskScreen.active) Platform::EnableMaskLayer(false);
  mapdraw::ApplyToneTint();
  Platform::SetSamplingMode(smooth ? kSamplingBilinear : kSamplingNearest);
  // Cleared before the ground is drawn, so that no start column from the previous frame is carried
  // over.
  g_VisibleTileRange.startColumn = VisibleTileRange::kNotComputed;
  renderer.DrawLayer(view, 0, -1);
  // The pictures over the ground are drawn with the general sampling mode, not the one chosen for
  // the tiles.
  Platform::SetSamplingMode(g_SamplingMode);
  DrawPictureBand(kPictureBandOverGround);
  if (g_MaskScreen.active) Platform::EnableMaskLayer(false);
  Platform::SetSamplingMode(smooth ? kSamplingSmoothRows : kSamplingNearest);
  mapdraw::ApplyToneTint();
  BuildDrawOrder();

  int tintR = 255, tintG = 255, tintB = 255;
  mapdraw::ToneTint(&tintR, &tintG, &tintB);

  const int32_t tile = std::max(g_TileSize, 1);
  // Kept at 1 or more, as it is the divisor of the remainder below and the step of both loops.
  const int32_t mapPixels = std::max(g_Map.Height() * tile, 1);
  // scrollY counts quarter pixels. The remainder keeps its sign, so a negative scroll stays
  // negative here.
  int32_t scrollPixels = (g_Map.scrollY / 4) % mapPixels;
  const int32_t objectMode = view.objectTileMode;
  // Brings the scroll into 0..mapPixels-1: with 20 rows of 32 pixels, a scrollY of -400 gives -100
  // and then 540.
  if (objectMode == 0) {
    while (scrollPixels < 0) scrollPixels += mapPixels;
  } else if (objectMode == 1) {
    // The largest scroll that still fills the screen. With 640 map pixels and a screen height of
    // 240 it is 400, so a scroll of 500 becomes -140.
    const double bottom = (g_Map.Height() - static_cast<double>(g_ScreenHeight) / tile) * tile;
    while (scrollPixels > bottom) scrollPixels -= mapPixels;
  }

  // Only kDrawEnd leaves this loop. It is tested after the rows, so its value must stay above
  // kDrawFirstRow, or it would be drawn as a row and the loop would go on.
  for (;;) {
    // Set again for each item, so a tint changed while drawing one sprite does not reach the next.
    Platform::SetDrawTint(tintR, tintG, tintB);
    const int32_t id = drawOrder.Next(scrollPixels);
    if (id >= 0) {
      if (static_cast<size_t>(id) < eventSprites.size()) eventSprites[static_cast<size_t>(id)]->Draw();
    } else if (id == kDrawPlayer) {
      playerSprite->Draw();
    } else if (id <= kDrawFirstFollower && id >= kDrawLastFollower) {
      const size_t f = static_cast<size_t>(kDrawFirstFollower - id);
      if (f < followerSprites.size()) followerSprites[f]->Draw();
    } else if (id <= kDrawFirstRow) {
      renderer.DrawLayer(view, 1, kDrawRowBase - id);
    } else if (id == kDrawEnd) {
      renderer.DrawLayer(view, 2, -1);
      fog.Draw();
      break;
    }
  }
}
