// The tile map renderer: the map's three tile layers drawn in three passes
// by each tile's draw kind, with animated autotiles from the graphic cache.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The tile rectangle drawn this frame, in tiles relative to the screen's
// top-left tile. startColumn kNotComputed until the first pass computes it.
struct VisibleTileRange {
  static constexpr int32_t kNotComputed = -99999;
  int32_t startColumn = kNotComputed, startRow = 0, endColumn = 0, endRow = 0;
  int32_t columnOffset = 0, rowOffset = 0;
};
extern VisibleTileRange g_VisibleTileRange;

// Asks the frame step to reload the tile renderer's images and draw kinds
// (a tileset switch, changed chip flags, new map settings). Only the
// renderer reloads: the panorama, the fog and the sprites keep their state.
extern uint8_t g_TileRendererReloadRequest;

// Object-tile mode: every tile drawn as an image of its own, with an offset
// and an animation. Entry k + 1 belongs to tile-flag index k (entry 0 unused).
struct ObjectTileSetting {
  std::string imageFile;
  int32_t offsetX = 0, offsetY = 0;  // pixels
  int32_t cellSize = 0;              // cell width x 10000 + cell height, filled at load
  int32_t frames = 1;                // at least 1
  int32_t period = 1;                // map frames per animation step, at least 1
  // A number each image the map-setting line names gets (0: set otherwise):
  // the renderer asks for a failed image again only once it changes.
  uint64_t imageStamp = 0;
};
extern std::vector<ObjectTileSetting> g_ObjectTileSettings;
// Bytes of the image names the settings hold: they count in the strings'
// total budget (kept until the reset line, across maps and title returns).
int64_t ObjectTileNameBytes();
// The last entry a map cell can name: base tile 99999, tile-flag index
// 100031 (autotiles name entries up to 21474). Entries past it are never read.
inline constexpr int32_t kLastObjectTileEntry = 100032;

class TileMapRenderer;
// The renderer that last drew the map (null before the first draw).
extern TileMapRenderer* g_CurrentTileMapRenderer;

// What the renderer reads of the current map and view each frame.
struct TileMapView {
  const std::array<std::vector<int32_t>, 3>* layers = nullptr;  // [layer][x * height + y]
  int32_t width = 0, height = 0;  // tiles
  // The tile set's image names, viewed where the map keeps them: a frame
  // reads them without copying names a data file may make megabytes long.
  std::string_view baseImage;
  std::array<std::string_view, 31> autotileImages;
  // Flag word per tile-flag index. Loading the base tile set grows the list
  // to the image's tiles (new entries 0), so the map reads them as open.
  std::vector<int32_t>* tileFlags = nullptr;
  int32_t scrollX = 0, scrollY = 0;                 // pixels
  int32_t shakeX = 0, shakeY = 0;                   // pixels
  int32_t zoom = 100, zoomCenterX = 0, zoomCenterY = 0;
  bool loopX = false, loopY = false;
  int32_t frameCounter = 0;
  int32_t zoomRange = 0;       // 0 the plain screen range, 1+ follows the zoom
  bool smooth = false;         // sub-pixel stretched draws when zoomed
  int32_t objectTileMode = 0;  // 1: every tile is an image of its own
  int32_t pixelScale = 1;
  int32_t screenWidth = 640, screenHeight = 480;
  int32_t tileSize = 16;
  // The map-mask setting of the effect command while the mask screen is
  // active (-1 or 0 masking off, 1 on); kMaskUntouched leaves masking as it is.
  static constexpr int32_t kMaskUntouched = -100;
  int32_t maskSetting = kMaskUntouched;
};

class TileMapRenderer {
 public:
  static constexpr int32_t kAutotileCount = 31;
  static constexpr int32_t kGrid = 200;

  TileMapRenderer() = default;
  TileMapRenderer(const TileMapRenderer&) = default;
  TileMapRenderer& operator=(const TileMapRenderer&) = default;
  TileMapRenderer(TileMapRenderer&&) = default;
  TileMapRenderer& operator=(TileMapRenderer&&) = default;
  // The variable command's autotile queries never reach a renderer that is gone.
  ~TileMapRenderer();

  // Loads the images and draw kinds of the view's map.
  void Reload(const TileMapView& view);
  // Draws one pass: 0 before the characters, 1 one map row between them
  // (row = the map row), 2 after them (row -1 for passes 0 and 2).
  void DrawLayer(const TileMapView& view, int32_t pass, int32_t row);
  // The object-tile form of DrawLayer.
  void DrawObjectLayer(const TileMapView& view, int32_t pass, int32_t row);

  int32_t AnimationStep() const { return animationStep_; }
  // The autotile query of the variable command, for the cell holding the
  // tile value `value` at half-tile position (x, y): kind 0 the corner codes
  // each plus 1 (in quarter mode the code of the quarter (x, y) names), 1 the
  // frame shown now counted from 1, 2 the frame count, 3 the cache-list
  // element of that quarter as drawn now (-1 without quarter mode), 4 the
  // frames of one animation cycle, 5 flagIndex itself; -1 for other kinds.
  int32_t DecodeAutotilePiece(int32_t kind, int32_t flagIndex, int32_t value, int32_t x, int32_t y,
                              bool quarterMode) const;
  int32_t DrawKind(int32_t flagIndex) const;

 private:
  void LoadImages(const TileMapView& view);
  void ComputeVisibleRange(const TileMapView& view) const;
  void LoadObjectImages();
  void DrawObjectCell(const TileMapView& view, int32_t pass, int32_t screenRow, int32_t column, int32_t* drawn);
  void DrawRow(const TileMapView& view, int32_t pass, int32_t screenRow);
  void DrawCell(const TileMapView& view, int32_t pass, int32_t screenRow, int32_t column, int32_t* drawn);
  void Place(const TileMapView& view, int32_t handle, int32_t x, int32_t y, int32_t w, int32_t h) const;

  std::string baseImageName_;
  bool loaded_ = false;
  int32_t baseEntry_ = -1;
  std::array<int32_t, kAutotileCount> autotileEntries_{};
  std::array<int32_t, kAutotileCount> autotileFrames_{};
  std::array<uint8_t, kAutotileCount> autotilePresent_{};
  std::vector<uint8_t> drawKinds_;
  int32_t animationStep_ = 0;
  std::vector<int32_t> drawnLayer_ = std::vector<int32_t>(kGrid * kGrid, -1);
  int32_t scrollX_ = 0, scrollY_ = 0;
  std::vector<int32_t> objectDrawnLayer_ = std::vector<int32_t>(kGrid * kGrid, -1);
  std::vector<std::vector<int32_t>> objectCells_;  // frame handles per object-tile entry
  // Per entry, the imageStamp whose image failed to load (0: none). Every
  // reload asked the cache again for each failed name, and past the
  // cache's name budget each was resolved and reported again.
  std::vector<uint64_t> objectFailedStamps_;
  bool objectImagesLoaded_ = false;
  bool reportedNegative_ = false;
};
