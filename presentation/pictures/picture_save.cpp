// The picture part of a save file: writer, reader of every format version
// from 104 on, the images of the running list loaded again, and its owner.
#include "presentation/pictures/picture_save.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/event_command.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_snapshot.h"
#include "platform/graphics.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_image_cache.h"
#include "presentation/system_state.h"
#include "services/resource_budgets.h"

namespace {

// First format versions holding each later field.
constexpr int16_t kPicV105 = 105, kPicV107 = 107, kPicV114 = 114, kPicV115 = 115, kPicV116 = 116,
                  kPicV117 = 117, kPicV118 = 118, kPicV129 = 129, kPicV135 = 135, kPicV137 = 137,
                  kPicV143 = 143;
constexpr uint64_t kPicIntWidth = 4;
// Most pictures a save holds (the count is a signed 16-bit number).
constexpr size_t kMaxSavedPictures = 32767;

// A target as stored: truncated toward zero, held within int32 (a value
// past it would make the conversion undefined).
int32_t Truncated(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// The fields of each group, for the writer (through a const record: the
// extras a picture does not hold read as their defaults and stay unmade)
// and for the reader (which makes them; ReleaseUnusedExtras gives them up
// again when all came back at their defaults).
template <typename P>
using FieldList = std::vector<std::conditional_t<std::is_const_v<P>, const int32_t*, int32_t*>>;

template <typename P>
FieldList<P> EffectFields(P& p) {
  auto& e = *p.extras;
  return {&e.toneTarget,  &e.toneFrom,       &e.toneRemaining,  &e.toneTotal,          &e.shiftX,
          &e.shiftY,      &e.shiftXFrom,     &e.shiftYFrom,     &e.shiftRemaining,     &e.shiftTotal,
          &e.zoomPointX,  &e.zoomPointXFrom, &e.zoomPointY,     &e.zoomPointYFrom,     &e.pointZoomRemaining,
          &e.pointZoomTotal, &e.pointZoom,   &e.pointZoomFrom};
}
template <typename P>
FieldList<P> ExtraFields(P& p) {
  auto& e = *p.extras;
  return {&e.rotateA,        &e.rotateAFrom,       &e.rotateB,          &e.rotateBFrom,     &e.rotateTotal,
          &e.rotateRemaining, &e.extraZoomX,       &e.extraZoomXFrom,   &e.extraZoomY,      &e.extraZoomYFrom,
          &e.extraZoomTotal, &e.extraZoomRemaining, &e.extraAngle,      &e.extraAngleFrom,  &e.extraAngleTotal,
          &e.extraAngleRemaining, &p.drawMode,     &e.extraOpacity,     &e.extraOpacityFrom, &e.extraOpacityTotal,
          &e.extraOpacityRemaining};
}
template <typename P>
FieldList<P> BlinkFields(P& p) {
  auto& e = *p.extras;
  return {&e.blinkColor, &e.blinkPeriod, &e.blinkPhase, &e.blinkMode};
}
template <typename P>
FieldList<P> WaveFields(P& p) {
  auto& e = *p.extras;
  return {&e.waveA, &e.waveB, &e.waveTimer, &e.wavePeriod, &e.waveC};
}
template <typename P>
FieldList<P> PatternAnimFields(P& p) {
  auto& e = *p.extras;
  return {&e.patternAnimStart,    &e.patternAnimEnd,  &e.patternAnimTimer,
          &e.patternAnimInterval, &e.patternAnimMode, &e.patternAnimCurrent};
}
template <typename P>
FieldList<P> CreatorFields(P& p) {
  return {&p.creatorEventId, &p.creatorCommonEventId, &p.creatorLine,
          &p.moverEventId,   &p.moverCommonEventId,   &p.moverLine};
}
template <typename P>
FieldList<P> ShapeFields(P& p) {
  return {&p.shape, &p.shapeParameter, &p.shapeFilled};
}
template <typename P>
FieldList<P> MovieFields(P& p) {
  auto& e = *p.extras;
  return {&e.moviePosition, &e.moviePlaying, &e.movieLoop, &e.movieVolume, &e.movieSpeed};
}
template <typename P>
FieldList<P> CutFields(P& p) {
  auto& e = *p.extras;
  return {&e.maskUse, &p.screenshotKind, &e.cutUsed, &e.cutX, &e.cutWidth, &e.cutY, &e.cutHeight};
}

void PutFields(SaveBuffer& out, const std::vector<const int32_t*>& fields) {
  for (const int32_t* f : fields) out.PutInt32(*f);
}
bool ReadFields(SaveBuffer& in, const std::vector<int32_t*>& fields) {
  for (int32_t* f : fields) *f = in.ReadInt32();
  return !in.overrun();
}

// Divisions a saved picture may ask its image to be cut into: a damaged
// file must not make the cache cut an image into millions of cells.
bool DivisionsUsable(int32_t dx, int32_t dy) {
  return dx >= 1 && dy >= 1 && int64_t{dx} * dy <= kPictureMaxCells;
}

// The look of a picture of the running list comes back.
void ReloadLook(Game_Picture& p) {
  if (p.isText) {
    p.notShown = 0;
    p.textBlock->speed = static_cast<double>(g_SystemState.Value(kSysMessageSetting11));
    p.textBlock->keepsLayout = true;
    int32_t w = 0, h = 0;
    MeasureTextBlock(*p.textBlock, &w, &h);
    p.cellWidth = p.previousCellWidth = w;
    p.cellHeight = p.previousCellHeight = h;
    return;
  }
  if (p.fileName.empty()) return;
  const int32_t dx = p.divisionsX, dy = p.divisionsY;
  if (p.isWindow) {
    if (p.fileName[0] == '<') {
      p.notShown = 0;
    } else if (p.LoadSource(3, 3, p.fileName) && p.graphicHandle != 0) {
      p.notShown = 0;
    }
    p.divisionsX = dx;
    p.divisionsY = dy;
    return;
  }
  if (!DivisionsUsable(dx, dy)) return;
  if (p.LoadSource(dx, dy, p.fileName) && p.graphicHandle != 0) {
    p.notShown = 0;
    int w = 0, h = 0;
    Platform::GetImageSize(p.graphicHandle, &w, &h);
    p.previousCellWidth = w / dx;
    p.previousCellHeight = h / dy;
  }
}

// What a save cannot bring back: no name, or a screen capture.
void DropIfNotRestorable(Game_Picture& p, bool reload) {
  if ((p.isText || !p.fileName.empty()) && p.screenshotKind < 1) return;
  if (reload) {
    MarkPictureImageForRelease(p.fileName, kPictureImageReleaseByPicture, p.number);
    p.DropFilterCopy();
  }
  p.erased = 1;
  p.notShown = 1;
  p.graphicHandle = 0;
}

bool ReadFilters(Game_Picture& p, SaveBuffer& in) {
  const int32_t count = in.ReadInt32();
  if (in.overrun() || !in.CountFits(count, kPicIntWidth)) return false;
  // The effect command keeps no more on a picture under the defaults: more
  // is a damaged save. A stated machine's lower budget refuses none of it.
  if (count > FormatLimits().pictureFilters) return false;
  // A snapshot's read counts the filters on its meter before they are made
  // (a filter stored in 4 bytes is a 24-B list).
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(std::vector<int32_t>)))) return false;
  std::vector<std::vector<int32_t>> filters(static_cast<size_t>(count));
  for (std::vector<int32_t>& filter : filters) {
    const int32_t values = in.ReadInt32();
    if (in.overrun() || !in.CountFits(values, kPicIntWidth)) return false;
    if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(values) * sizeof(int32_t)))) return false;
    filter.resize(static_cast<size_t>(values));
    for (int32_t& v : filter) v = in.ReadInt32();
    if (in.overrun()) return false;
  }
  p.extras->filters = std::move(filters);
  return true;
}

// A picture of the running list shows its filters again: each record in
// its order on the picture's own copy of the image just loaded. A snapshot's
// pictures hold no image and stay unfiltered. The records are applied once
// the cut fields are read, so a cut picture's copy is made as the effect
// command made it.
void ReapplyFilters(Game_Picture& p) {
  if (p.graphicHandle == 0 || p.graphicHandle == -1 || std::as_const(p).extras->filters.empty()) return;
  p.ApplyFilters(p.extras->filters);
}

template <typename T>
uint64_t PictureListHeapBytes(const std::vector<T>& list) {
  return HeapBlockBytes(list.size() * sizeof(T));
}

// A cell list once for all the pictures that share it (PictureCells).
uint64_t CellListHeapBytes(const PictureCells& cells, std::set<const void*>& counted) {
  if (cells.empty() || !counted.insert(cells.Identity()).second) return 0;
  return PictureListHeapBytes(cells.List());
}

// What a snapshot's picture holds beside its record: its names, its text,
// its cell lists not counted yet and its extras with their filters (a
// filter stored in 4 bytes is a 24-B list here, 16 million of them within
// one file).
uint64_t PictureHeapBytes(const Game_Picture& p, std::set<const void*>& countedCells) {
  uint64_t bytes = TextHeapBytes(p.fileName.size()) + TextHeapBytes(p.previousFileName.size()) +
                   CellListHeapBytes(p.patternCells, countedCells);
  if (p.textBlock.Held())
    bytes += HeapBlockBytes(sizeof(TextBlock)) + TextHeapBytes(p.textBlock->sourceText.size()) +
             static_cast<uint64_t>(HeldLayoutPlaceBytes(*p.textBlock));
  if (p.extras.Held()) {
    const PictureExtras& extras = *p.extras;
    bytes += HeapBlockBytes(sizeof(PictureExtras)) + PictureListHeapBytes(extras.filters) +
             CellListHeapBytes(extras.originalCells, countedCells);
    for (const std::vector<int32_t>& filter : extras.filters) bytes += PictureListHeapBytes(filter);
  }
  return bytes;
}

// The snapshot's picture list.
class PicturesPart : public SavePartState {
 public:
  Game_PictureList list;
  std::unique_ptr<SavePartState> Clone() const override { return std::make_unique<PicturesPart>(*this); }
  void Write(SaveBuffer& out) override { WritePictureListSaveData(list, out); }
  bool Read(SaveBuffer& in) override { return ReadPictureListSaveData(list, in, false); }
  int64_t HeldBytes() const override {
    uint64_t bytes = sizeof(Game_PictureList) + PictureListHeapBytes(list.pictures);
    std::set<const void*> countedCells;
    for (const Game_Picture& picture : list.pictures) bytes += PictureHeapBytes(picture, countedCells);
    return static_cast<int64_t>(bytes);
  }
};

}  // namespace

void WritePictureSaveData(const Game_Picture& picture, SaveBuffer& out) {
  const Game_Picture& p = picture;
  out.PutInt32(p.number);
  out.PutByte(p.erasePending);
  out.PutByte(p.erased);
  out.PutInt16(p.anchor);
  out.PutByte(p.isText);
  out.PutByte(p.isWindow);
  out.PutShortText(p.isText ? p.textBlock->sourceText : p.fileName);
  out.PutInt32(Truncated(p.x));
  out.PutInt32(Truncated(p.y));
  out.PutInt32(p.divisionsX);
  out.PutInt32(p.divisionsY);
  out.PutInt32(p.pattern);
  out.PutInt32(p.opacity);
  out.PutInt32(p.blendMode);
  out.PutInt32(p.remainingFrames);
  out.PutInt32(p.totalFrames);
  out.PutInt32(Truncated(p.zoomX));
  out.PutInt32(Truncated(p.zoomY));
  out.PutInt32(p.angle);
  for (int32_t v : {p.tintR, p.tintG, p.tintB, p.tintFromR, p.tintFromG, p.tintFromB}) out.PutInt32(v);
  PutFields(out, EffectFields(p));
  out.PutByte(p.followsMap);
  out.PutByte(p.tiledWindowSkin);
  out.PutByte(p.isTransformed);
  const PictureExtras& extras = *p.extras;
  for (double v : extras.cornerX) out.PutInt32(Truncated(v));
  for (double v : extras.cornerY) out.PutInt32(Truncated(v));
  PutFields(out, BlinkFields(p));
  PutFields(out, WaveFields(p));
  PutFields(out, PatternAnimFields(p));
  PutFields(out, CreatorFields(p));
  PutFields(out, ShapeFields(p));
  PutFields(out, ExtraFields(p));
  PutFields(out, MovieFields(p));
  out.PutInt32(static_cast<int32_t>(extras.filters.size()));
  for (const std::vector<int32_t>& filter : extras.filters) {
    out.PutInt32(static_cast<int32_t>(filter.size()));
    for (int32_t v : filter) out.PutInt32(v);
  }
  PutFields(out, CutFields(p));
  out.PutInt32(p.drawOrderKey);
}

void WritePictureListSaveData(const Game_PictureList& list, SaveBuffer& out) {
  // A wrapped count used to be written and reported as a good save.
  if (list.pictures.size() > kMaxSavedPictures) out.RefuseWrite(FormatCatalogText(TranslateText("%I64u 枚のピクチャ"), uint64_t{list.pictures.size()}));
  out.PutInt16(static_cast<int16_t>(std::min(list.pictures.size(), kMaxSavedPictures)));
  for (size_t i = 0; i < list.pictures.size() && i < kMaxSavedPictures; ++i) WritePictureSaveData(list.pictures[i], out);
}

bool ReadPictureSaveData(Game_Picture& p, SaveBuffer& in, bool reload) {
  const int16_t version = in.version;
  p.number = in.ReadInt32();
  p.erasePending = in.ReadByte();
  p.erased = in.ReadByte();
  p.anchor = in.ReadInt16();
  p.isText = in.ReadByte();
  p.isWindow = in.ReadByte();
  const int16_t nameLength = in.ReadInt16();
  if (in.overrun()) return false;
  if (nameLength < 0) {
    in.SetOverrun();
    return false;
  }
  std::string name = in.ReadZeroCutBytes(static_cast<uint64_t>(nameLength));
  if (in.overrun()) return false;
  // Display codes of a text are brought to the current form; file names
  // are taken as stored.
  if (p.isText) {
    p.textBlock->sourceText = in.ConvertSavedText(std::move(name));
  } else {
    p.fileName = in.ConvertSavedPlainText(std::move(name));
  }
  p.x = in.ReadInt32();
  p.y = in.ReadInt32();
  p.divisionsX = in.ReadInt32();
  p.divisionsY = in.ReadInt32();
  if (in.overrun()) return false;
  // An erased record is dropped after the read: its image and filter copy
  // would stay loaded with no picture to release them.
  if (reload && p.erased == 0) ReloadLook(p);
  p.pattern = in.ReadInt32();
  p.opacity = in.ReadInt32();
  p.blendMode = in.ReadInt32();
  // A damaged count below "no movement" (-1) overflowed the countdown of
  // every frame.
  p.remainingFrames = std::max(in.ReadInt32(), -1);
  p.totalFrames = in.ReadInt32();
  p.zoomX = in.ReadInt32();
  p.zoomY = in.ReadInt32();
  p.angle = in.ReadInt32();
  for (int32_t* v : {&p.tintR, &p.tintG, &p.tintB, &p.tintFromR, &p.tintFromG, &p.tintFromB}) *v = in.ReadInt32();
  if (in.overrun()) return false;
  if (version >= kPicV105 && !ReadFields(in, EffectFields(p))) return false;
  if (version >= kPicV107) p.followsMap = in.ReadByte();
  if (version >= kPicV114) {
    p.tiledWindowSkin = in.ReadByte();
    p.isTransformed = in.ReadByte();
    for (double& v : p.extras->cornerX) v = in.ReadInt32();
    for (double& v : p.extras->cornerY) v = in.ReadInt32();
  }
  if (in.overrun()) return false;
  if (version >= kPicV115) {
    if (!ReadFields(in, BlinkFields(p))) return false;
    if (version >= kPicV116 && !ReadFields(in, WaveFields(p))) return false;
    if (version >= kPicV117 && !ReadFields(in, PatternAnimFields(p))) return false;
    if (!ReadFields(in, CreatorFields(p))) return false;
  }
  if (version >= kPicV118 && !ReadFields(in, ShapeFields(p))) return false;
  if (version >= kPicV129 && !ReadFields(in, ExtraFields(p))) return false;
  if (version >= kPicV135) {
    if (!ReadFields(in, MovieFields(p))) return false;
    // Applied by the next update; only a movie's handle takes it.
    if (p.isMovie || p.extras->moviePosition >= 0) p.extras->movieChanged = 1;
  }
  if (version >= kPicV137) {
    if (!ReadFilters(p, in) || !ReadFields(in, CutFields(p))) return false;
    if (p.extras->cutUsed != 0) {
      p.cellWidth = p.previousCellWidth = std::min(p.extras->cutWidth, p.cellWidth);
      p.cellHeight = p.previousCellHeight = std::min(p.extras->cutHeight, p.cellHeight);
    }
    p.previousAnchor = p.anchor;
    if (reload) ReapplyFilters(p);
  }
  if (version >= kPicV143) {
    p.drawOrderKey = in.ReadInt32();
    if (in.overrun()) return false;
    // Only the running list has a draw order; a snapshot's pictures leave
    // the live order alone.
    if (reload && p.drawOrderKey != 0) {
      g_PictureDrawOrderInUse = 1;
      g_PictureOrderDirty = 1;
    }
  }
  DropIfNotRestorable(p, reload);
  p.ReleaseUnusedExtras();
  return true;
}

bool ReadPictureListSaveData(Game_PictureList& list, SaveBuffer& in, bool reload) {
  const int16_t count = in.ReadInt16();
  if (in.overrun()) return false;
  if (count < 0) return false;
  if (!in.CountFits(count, kMinPictureRecordBytes)) return false;
  if (!ChargeCommandBytes(HeapBlockBytes(static_cast<uint64_t>(count) * sizeof(Game_Picture)))) return false;
  if (reload) g_PictureDrawOrderInUse = 0;
  // A fresh list: no picture of the game that ran before survives a load.
  std::vector<Game_Picture> pictures(static_cast<size_t>(count));
  bool read = true;
  // The commands give no more pictures extras under the defaults: more is a
  // damaged save. A stated machine's lower budget refuses none of it.
  int64_t withExtras = 0;
  for (Game_Picture& p : pictures) {
    if (!ReadPictureSaveData(p, in, reload)) {
      read = false;
      break;
    }
    withExtras += p.extras.Held() ? 1 : 0;
    if (withExtras > FormatLimits().pictureExtras) {
      read = false;
      break;
    }
  }
  pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](const Game_Picture& p) { return p.erased != 0; }),
                 pictures.end());
  list.pictures = std::move(pictures);
  list.RebuildIndex();
  if (reload) {
    // Strings and queues came back without asking: counted before the next
    // growth.
    MarkPictureStoresChanged();
    // The draw order of the loaded pictures is in place before the first
    // draw after the load (it used to wait for the next picture update).
    if (g_PictureDrawOrderInUse) g_PictureOrderDirty = 1;
    RebuildPictureDrawOrder();
  }
  return read;
}

void RegisterPictureSavePart() {
  SavePartOwner owner;
  owner.makeFresh = []() -> std::unique_ptr<SavePartState> { return std::make_unique<PicturesPart>(); };
  owner.captureLive = []() -> std::unique_ptr<SavePartState> {
    auto part = std::make_unique<PicturesPart>();
    part->list.pictures = g_PictureList.pictures;
    part->list.RebuildIndex();
    return part;
  };
  owner.readLive = [](SaveBuffer& in) { return ReadPictureListSaveData(g_PictureList, in, true); };
  RegisterSavePart(SavePartId::Pictures, owner);
}
