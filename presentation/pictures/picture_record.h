// One numbered picture: its record (position, look and change, source,
// queue of delayed operations, effect state, movie settings) and the
// operations that change it. Drawing lives in picture_draw.cpp, the image
// cache in picture_image_cache.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "presentation/pictures/picture_cells.h"
#include "presentation/text/text_block.h"

// An argument value that keeps the picture's pattern, opacity, zoom or angle.
inline constexpr int32_t kPictureKeepValue = -1000000;
// A blend value that keeps the blend mode.
inline constexpr int32_t kPictureKeepBlend = 15;
// A tint word with this bit keeps the tint.
inline constexpr int32_t kPictureKeepTint = 0x1000000;
// Tint word with every channel neutral (100, 100, 100).
inline constexpr int32_t kPictureNeutralTint = 0x646464;

// Show flags (besides the blend mode in bits 0-3).
inline constexpr int32_t kPictureFlagFollowsMap = 0x100;
inline constexpr int32_t kPictureFlagTiledSkin = 0x200;

// The operation of a queued entry (element 1 of its int list).
enum class PictureOpType : int32_t {
  Show = 0,
  ShowText = 1,
  Move = 2,
  Erase = 3,
  ShowWindow = 4,
  ShowTransformed = 5,
  MoveTransformed = 6,
};

// The operation a watch line names (picture_watch.h).
enum class PictureWatchKind : int32_t { New = 0, Move = 1, Delete = 2 };

enum class PictureAnchor : int16_t {
  TopLeft = 0,
  Center = 1,
  BottomLeft = 2,
  TopRight = 3,
  BottomRight = 4,
  TopCenter = 5,
  BottomCenter = 6,
};

// Which screenshot a picture shows (screenshotKind).
inline constexpr int32_t kPictureMapScreenshot = 1;
inline constexpr int32_t kPictureScreenshot = 2;

// Limits of a show: cells of one image, and cells plus images in use.
inline constexpr int64_t kPictureMaxCells = 10000;
inline constexpr int64_t kPictureMaxImageHandles = 32000;

// A part of a picture record that only some pictures use, held out of line
// so that the others pay one pointer for it: a million image pictures held
// 400 bytes each of text layout they never use. Reading a part not held
// reads a default one; writing makes it. Copies copy the part.
template <typename Part>
class PicturePartHeldApart {
 public:
  PicturePartHeldApart() = default;
  PicturePartHeldApart(const PicturePartHeldApart& other) { *this = other; }
  PicturePartHeldApart(PicturePartHeldApart&& other) noexcept : part_(std::move(other.part_)) {}
  PicturePartHeldApart& operator=(const PicturePartHeldApart& other) {
    if (!other.part_) {
      Drop();
    } else if (part_) {
      *part_ = *other.part_;
      ++replaced_;
    } else {
      Make(*other.part_);
    }
    return *this;
  }
  PicturePartHeldApart& operator=(PicturePartHeldApart&& other) noexcept {
    if (this != &other) {
      Drop();
      part_ = std::move(other.part_);
    }
    return *this;
  }
  ~PicturePartHeldApart() { Drop(); }

  Part& operator*() {
    if (!part_) Make();
    return *part_;
  }
  Part* operator->() { return &**this; }
  const Part& operator*() const { return part_ ? *part_ : Unused(); }
  const Part* operator->() const { return &**this; }
  bool Held() const { return part_ != nullptr; }
  // Gives the part up (asked for by a record whose part is back at its
  // defaults).
  void Release() {
    if (!part_) return;
    part_.reset();
    --held_;
  }
  // Parts of this kind held by all records alive (lists, snapshots, copies).
  static int64_t HeldCount() { return held_; }
  // Parts of this kind ever made (it only rises).
  static int64_t MadeCount() { return made_; }
  // Parts of this kind ever lost with their record or overwritten by an
  // assignment, whatever they held (it only rises): the pictures' budgets
  // trust their running totals only while it stands still. A part moved
  // out of a record leaves no trace here; the mover notes it.
  static int64_t ReplacedCount() { return replaced_; }

 private:
  void Drop() {
    if (!part_) return;
    part_.reset();
    --held_;
    ++replaced_;
  }
  template <typename... From>
  void Make(const From&... from) {
    part_ = std::make_unique<Part>(from...);
    ++held_;
    ++made_;
  }
  static const Part& Unused() {
    static const Part unused;
    return unused;
  }
  std::unique_ptr<Part> part_;
  static inline int64_t held_ = 0;
  static inline int64_t made_ = 0;
  static inline int64_t replaced_ = 0;
};

// The state of a picture that only some pictures use: running effects,
// four free corners, filters, movie settings, a cut of the image, the mask
// setting and the queue of delayed operations. A million plain pictures in
// ranges held 600 bytes each of it unused; out of line they pay one pointer
// (Game_Picture::extras), and a record whose extras are all back at these
// defaults gives them up (ReleaseUnusedExtras). An effect that ran its
// course keeps its values (a save writes them, and the effect's next
// command starts from them): a picture that used one holds its extras until
// an erase, a reset of its effects, or all its values back at defaults.
struct PictureExtras {
  // Effect state (the effect command sets it, the frame update counts it
  // down, drawing adds its terms).
  int32_t flashColor = 0, flashTotal = 0, flashRemaining = 0;
  int32_t pulseColor = 0, pulseTotal = 0, pulseRemaining = 0;
  int32_t toneTarget = kPictureNeutralTint, toneFrom = kPictureNeutralTint, toneTotal = 0, toneRemaining = 0;
  int32_t shiftX = 0, shiftXFrom = 0, shiftY = 0, shiftYFrom = 0, shiftTotal = 0, shiftRemaining = 0;
  int32_t shakeX = 0, shakeY = 0, shakeCount = 0, shakePeriod = 0, shakeTimer = 0;
  int32_t zoomPointX = 0, zoomPointXFrom = 0, zoomPointY = 0, zoomPointYFrom = 0;
  int32_t pointZoom = 100, pointZoomFrom = 100, pointZoomTotal = 0, pointZoomRemaining = 0;
  int32_t blinkColor = 0, blinkPeriod = 0, blinkPhase = 0, blinkMode = 0;
  int32_t waveA = 0, waveB = 0, waveTimer = 0, wavePeriod = 0, waveC = 0;
  int32_t patternAnimStart = 0, patternAnimEnd = 0, patternAnimTimer = 0, patternAnimInterval = 0,
          patternAnimMode = 0, patternAnimCurrent = 0;
  int32_t rotateA = 0, rotateAFrom = 0, rotateB = 0, rotateBFrom = 0, rotateTotal = 0, rotateRemaining = 0;
  int32_t extraZoomX = 100, extraZoomXFrom = 100, extraZoomY = 100, extraZoomYFrom = 100, extraZoomTotal = 0,
          extraZoomRemaining = 0;
  int32_t extraAngle = 0, extraAngleFrom = 0, extraAngleTotal = 0, extraAngleRemaining = 0;
  int32_t extraOpacity = 0, extraOpacityFrom = 0, extraOpacityTotal = 0, extraOpacityRemaining = 0;
  uint8_t extraZoomActive = 0, extraAngleOpacityActive = 0, rotateActive = 0;
  int32_t maskUse = 0;
  // Corners 0..3 of a four-corner picture: top-left, top-right, bottom-left,
  // bottom-right; the drawn ones as the last draw placed them.
  std::array<double, 4> cornerX{}, cornerXFrom{}, cornerY{}, cornerYFrom{};
  // Sets the corners from where they start: shifted by (px, py), or, not
  // relative, with their centre (truncated) moved to (px, py).
  void PlaceCorners(int32_t px, int32_t py, bool relative);
  std::array<double, 4> drawnCornerX{}, drawnCornerY{};
  // Filter records and the picture's own filtered copy of its image.
  std::vector<std::vector<int32_t>> filters;
  int32_t filterCopy = -1;
  int32_t originalGraphic = -1;
  PictureCells originalCells;
  int32_t moviePosition = -1;
  int32_t moviePlaying = -1;
  int32_t movieLoop = 0;
  int32_t movieVolume = 0;
  int32_t movieSpeed = 0;
  int32_t movieChanged = 0;
  int32_t cutUsed = 0;
  int32_t cutX = 0, cutWidth = 0, cutY = 0, cutHeight = 0;
  // One entry per queued operation: texts (source name or text, then an
  // optional watch line) and ints (delay, PictureOpType, arguments).
  std::vector<std::vector<std::string>> queuedOpTexts;
  std::vector<std::vector<int32_t>> queuedOps;

  bool operator==(const PictureExtras&) const = default;
};

// Extras of every picture record alive (live list, snapshots and copies);
// the budget counts only the live list's (picture_budget.h).
inline int64_t LivePictureExtras() { return PicturePartHeldApart<PictureExtras>::HeldCount(); }

struct Game_Picture {
  int32_t graphicHandle = 0;  // 0 = none
  // The text of a text picture and its layout (made by the first text show).
  PicturePartHeldApart<TextBlock> textBlock;
  // The rarely used state (made by the first effect, four-corner show,
  // filter, movie, cut or delayed operation). Read it through a const
  // record (std::as_const) where it may not be held: a read through a
  // non-const one makes it.
  PicturePartHeldApart<PictureExtras> extras;
  // The cells drawn: the cache entry's list, or the filter copy's.
  PictureCells patternCells;
  std::string previousFileName;
  std::string fileName;
  double x = 0, xFrom = 0;
  double y = 0, yFrom = 0;
  double zoomX = 100, zoomXFrom = 100;
  double zoomY = 100, zoomYFrom = 100;
  double drawnLeft = -100, drawnRight = -100, drawnTop = -100, drawnBottom = -100;
  int32_t pattern = 1;
  int32_t opacity = 0, opacityFrom = 0;
  int32_t blendMode = 0;
  int32_t remainingFrames = 0;  // -1 idle
  int32_t totalFrames = 0;
  int32_t angle = 0, angleFrom = 0;  // tenths of a degree
  int32_t cellWidth = 0, previousCellWidth = 0;
  int32_t cellHeight = 0, previousCellHeight = 0;
  int32_t tintR = 0, tintG = 0, tintB = 0;
  int32_t tintFromR = 0, tintFromG = 0, tintFromB = 0;
  int32_t effectOffsetX = 0, effectOffsetY = 0;
  int32_t number = -1;
  int32_t divisionsX = 1, divisionsY = 1;
  int32_t creatorMapId = -1, creatorEventId = -1, creatorCommonEventId = -1, creatorLine = -1;
  int32_t moverMapId = -1, moverEventId = -1, moverCommonEventId = -1, moverLine = -1;
  int32_t shape = -1;  // PictureShape; -1 none
  int32_t shapeParameter = -1;
  int32_t shapeFilled = 1;
  int32_t drawMode = 0;  // 1: nearest-neighbour sampling
  int32_t screenshotKind = 0;
  int32_t imageWidth = 0, imageHeight = 0;
  int32_t isMovie = 0;
  int32_t lastDrawnOpacity = -1;
  int32_t drawOrderKey = 0;
  int16_t anchor = 0;
  int16_t previousAnchor = 0;
  uint8_t isTransformed = 0;
  uint8_t isText = 0;
  uint8_t isWindow = 0;
  uint8_t followsMap = 0;
  uint8_t tiledWindowSkin = 0;
  uint8_t erasePending = 0;
  uint8_t erased = 0;
  uint8_t notShown = 1;

  // Gives the extras up when every value in them is back at its default
  // (reading them then reads the same values); after a save is read and
  // when filters or a queue are emptied.
  void ReleaseUnusedExtras();

  // Copies every member; the image handles are copied as plain numbers (the
  // image cache owns them) and the cell list is shared.
  void CopyFrom(const Game_Picture& other) { *this = other; }

  // Shows an image, screenshot, window skin or shape (kind Show or
  // ShowWindow); delay 1 or more queues the show. The shows answer false
  // only when a budget refused the show (picture_budget.h; reported): a
  // range stops there, since the rest would be refused too.
  bool Show(int32_t divisionsX, int32_t divisionsY, int32_t x, int32_t y, int32_t pattern, int32_t opacity,
            int32_t flags, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor,
            int32_t tint, int32_t delay, bool relative, PictureOpType kind, std::string sourceName);
  // Shows a text (control codes already expanded into markers).
  bool ShowText(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t flags, int32_t frames,
                int32_t zoomX, int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay,
                bool relative, std::string text);
  // Shows an image on four free corners (0..3 as in cornerX).
  bool ShowTransformed(int32_t divisionsX, int32_t divisionsY, const std::array<int32_t, 8>& corners,
                       int32_t pattern, int32_t opacity, int32_t flags, int32_t frames, int32_t zoomX,
                       int32_t zoomY, int32_t angle, int32_t anchor, int32_t tint, int32_t delay, bool relative,
                       std::string sourceName);
  // Moves and erases with a delay are queued; past the queue budget they
  // are dropped (reported).
  void Move(int32_t x, int32_t y, int32_t pattern, int32_t opacity, int32_t blendMode, int32_t frames,
            int32_t zoomX, int32_t zoomY, int32_t angle, int32_t tint, int32_t delay, bool relative);
  void MoveTransformed(const std::array<int32_t, 8>& corners, int32_t pattern, int32_t opacity,
                       int32_t blendMode, int32_t frames, int32_t zoomX, int32_t zoomY, int32_t angle, int32_t tint,
                       int32_t delay, bool relative);
  void Erase(int32_t frames, int32_t delay, int32_t tint);
  // Starts a change or fade-out over the frames a command gave: any number
  // at or below 0 takes effect at once, so the count starts no lower than
  // idle (-1), from where it is counted down without overflowing.
  void StartChange(int32_t frames) {
    remainingFrames = frames < -1 ? -1 : frames;
    totalFrames = frames;
  }

  // Attaches the image of a source name split into cells, through the image
  // cache. False (the picture unchanged) when it cannot be loaded.
  bool LoadSource(int32_t divisionsX, int32_t divisionsY, const std::string& name);
  // Effects and filters (picture_effects.cpp): starts one effect (a
  // PictureEffect code; frame counts of 2 or more are divided by the frame
  // ratio). False only when a budget refused a filter or the extras the
  // effect needs (reported): the picture keeps what it had.
  bool ApplyEffect(int32_t type, int32_t p1, int32_t p2, int32_t p3, int32_t frames);
  // Applies one filter record [kind, p1, p2, p3, p4] to the picture's own
  // copy of its image, making the copy first. A copy past the decoded-pixel
  // budget is refused (reported): the picture then shows its image without
  // filters, its records forgotten, and this answers false.
  bool ApplyFilter(const std::vector<int32_t>& record);
  // Applies the records in order (taken by value: a refused copy empties
  // filters), none after a refused copy; a close stops it between records.
  void ApplyFilters(std::vector<std::vector<int32_t>> records);
  // Folds a full list of filter records, the pixels shown kept as they are:
  // merges the records that compose (neighbouring plain hue turns, pairs of
  // inversions, a change of the hue alone overridden by an Hsb set) and
  // drops the oldest while the list is still full, leaving room for one.
  void FoldFilters();
  // The private copy of the image that filters change (nothing when made).
  // False when the budget refuses it: the picture keeps its image.
  bool MakeFilterCopy();
  // Gives the filter copy and its cells up (the unfiltered image again) and
  // forgets the filters; without a copy this does nothing.
  void DropFilterCopy();

  // One frame: queued operations that fall due, the text reveal, effect
  // timers, movie state, the change and fade-out countdown.
  void Update();
  // Draws the picture (draw false only computes and records the box).
  void Draw(bool draw);

  // One property (a PictureProperty code, picture_properties.h); -1 for
  // codes it does not know. MouseOver brings the drawn box up to date.
  int32_t GetProperty(int32_t code);
  // The watch line a delayed operation of this picture carries
  // (picture_watch.h); empty unless the debug window is open and the
  // picture is watched.
  std::string FormatWatchLine(PictureWatchKind kind) const;

  // Values in force this frame.
  double CurrentX() const;
  double CurrentY() const;
  double CurrentZoomX() const;
  double CurrentZoomY() const;
  int32_t CurrentOpacity() const;
  int32_t CurrentAngle() const;
};

// The anchor point of a cell of w x h (integer halves).
void PictureAnchorPoint(int32_t anchor, int32_t w, int32_t h, int32_t* ax, int32_t* ay);
// Tint channel 0..200 as the stored offset trunc((c - 100) x 2.55).
int32_t PictureTintOffset(int32_t channel);
// Splits a tint word into its three stored offsets.
void PictureTintOffsets(int32_t tint, int32_t* r, int32_t* g, int32_t* b);
