// Picture command: shows, moves and erases numbered pictures, singly or
// over a range of numbers, and cancels their delayed operations.
#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "gamedata/string_budget.h"
#include "mapworld/game_map.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_budget.h"
#include "presentation/pictures/picture_watch.h"
#include "presentation/text/text_expansion.h"
#include "services/debug_text.h"
#include "services/end_look.h"
#include "services/game_globals.h"
#include "services/text/control_codes.h"

namespace {

// Operations (options bits 0-3).
constexpr int32_t kOpShow = 0, kOpMove = 1, kOpErase = 2, kOpDelayReset = 3;
// Show kinds (bits 4-7).
constexpr int32_t kKindImage = 0, kKindImageByVariable = 1, kKindText = 2, kKindWindow = 3, kKindWindowByVariable = 4;
// Zoom modes (bits 20-23).
constexpr int32_t kZoomBoth = 0, kZoomYOnly = 1, kZoomXOnly = 2, kZoomSeparate = 3, kZoomKeep = 4;
// Option bits.
constexpr int32_t kBitRange = 1 << 24, kBitFollowsMap = 1 << 25, kBitCorners = 1 << 26, kBitTiledSkin = 1 << 27;
// A tint word with this bit takes its channels from three values.
constexpr int32_t kTintFromValues = 0x2000000;
constexpr int32_t kMaxTintChannel = 200;
// Argument slots.
constexpr size_t kArgOptions = 1, kArgNumber = 2, kArgFrames = 3, kArgDivisionsX = 4, kArgDivisionsY = 5,
                 kArgPattern = 6, kArgOpacity = 7, kArgX = 8, kArgY = 9, kArgZoom = 10, kArgAngle = 11,
                 kArgSourceVariable = 12, kArgTint = 13, kArgDelay = 14, kArgRangeEnd = 15, kArgTintRed = 16,
                 kArgSecondZoom = 19, kArgCorner2 = 20;
constexpr size_t kArgEraseDelay = 4, kArgEraseRangeEnd = 6, kArgResetRangeEnd = 3;

struct PictureRange {
  int32_t first = 0, last = 0;
};

// The watch lines of test play for the watched numbers of the range: the
// operation, with its delay for shows, moves and erases.
void WriteWatchLines(const PictureRange& range, int32_t operation, int32_t delay) {
  if (g_DebugWindowOpen < 1 || g_PictureWatchSet.empty()) return;
  static const char* const kOperationTexts[] = {"New", "Move", "Delete", "Delay Reset"};
  std::string operationText =
      operation >= 0 && operation <= kOpDelayReset ? TranslateText(kOperationTexts[operation]) : std::string();
  if (operation >= kOpShow && operation <= kOpErase && delay >= 1)
    operationText += std::string("(") + TranslateText("D") + std::to_string(delay) + ")";
  WritePictureWatchLines(range.first, range.last, operationText);
}

int32_t ReadTint(EventContext& context, const EventCommandLine& line) {
  if (line.args.size() < kArgTint + 1) return kPictureNeutralTint;
  const int32_t word = Arg(line, kArgTint);
  if (!(word & kTintFromValues)) return word;
  int32_t channels[3];
  for (size_t i = 0; i < 3; ++i)
    channels[i] = std::clamp(context.GetNumber(Arg(line, kArgTintRed + i)), 0, kMaxTintChannel);
  return (channels[0] << 16) + (channels[1] << 8) + channels[2];
}

// The file name of an image show: the line's text or a string variable's,
// in the one-line form; false (with a report) for a name longer than any
// path a file can have, refused before it is converted or copied. A name of
// 64 MiB was converted and copied whole and looked up as a path, keeping a
// close waiting for up to 3.7 s.
bool ImageSourceName(EventContext& context, const EventCommandLine& line, bool byVariable, std::string* source) {
  const char* const tooLong =
      TranslateText("[ピクチャ] ファイル名が %lld バイトを超え、どのファイルも指せないため、表示しませんでした");
  if (!byVariable) {
    if (!FileNameFitsPath(StringArg(line, 0), tooLong)) return false;
    *source = StringArg(line, 0);
    return true;
  }
  const int32_t id = Arg(line, kArgSourceVariable);
  const std::string* held = context.HeldString(id);
  const std::string read = held ? std::string() : context.GetString(id);
  const std::string& name = held ? *held : read;
  if (!FileNameFitsPath(name, tooLong)) return false;
  *source = MarkersToOneLineText(name);
  return true;
}

// Work of one picture moved, erased or cleared: a few hundred nanoseconds
// (queueing a delayed move is the dearest).
constexpr size_t kWorkPerExistingPicture = 256;

// Walks the existing pictures of the range in number order. A range over a
// million pictures takes a third of a second: a close is looked for on the
// way, and the walk stops where it is. It stops too at the first picture
// refused for want of room for effects, with that one report: a four-corner
// or delayed move over a million pictures past the budget reported each.
template <typename Action>
void ForExisting(const PictureRange& range, Action action) {
  auto& list = g_PictureList.pictures;
  const int64_t refused = PictureExtrasRefusals();
  for (size_t i = static_cast<size_t>(FindPictureIndex(range.first)); i < list.size() && list[i].number <= range.last;
       ++i) {
    if (EndRequestedDuringWork(kWorkPerExistingPicture)) return;
    action(list[i]);
    if (PictureExtrasRefusals() != refused) return;
  }
}

bool ExecPicture(EventContext& context, const EventCommandLine& line) {
  const int32_t options = Arg(line, kArgOptions);
  const int32_t operation = Field(options, 0, 4);
  const int32_t kind = Field(options, 4, 4);
  const int32_t blend = Field(options, 8, 4);
  const int32_t anchor = Field(options, 12, 4);
  const bool relative = Field(options, 16, 4) == 1;
  const int32_t zoomMode = Field(options, 20, 4);
  const size_t argCount = line.args.size();

  int32_t tint = kPictureNeutralTint, delay = 0, zoomX = 100, zoomY = 100;
  if (operation == kOpShow || operation == kOpMove) {
    tint = ReadTint(context, line);
    if (argCount >= kArgDelay + 1) delay = context.GetNumber(Arg(line, kArgDelay));
    const int32_t zoom = argCount > kArgZoom ? context.GetNumber(Arg(line, kArgZoom)) : 100;
    switch (zoomMode) {
      case kZoomBoth: zoomX = zoomY = zoom; break;
      case kZoomYOnly: zoomY = zoom; break;
      case kZoomXOnly: zoomX = zoom; break;
      case kZoomSeparate: zoomX = zoom, zoomY = context.GetNumber(Arg(line, kArgSecondZoom)); break;
      case kZoomKeep: zoomX = zoomY = kPictureKeepValue; break;
      default: break;
    }
  } else if (operation == kOpErase) {
    if (argCount >= kArgEraseDelay + 1) delay = context.GetNumber(Arg(line, kArgEraseDelay));
    tint = kPictureKeepTint;
  }

  PictureRange range;
  range.first = range.last = context.GetNumber(Arg(line, kArgNumber));
  if (options & kBitRange) {
    const size_t rangeArg = operation == kOpErase         ? kArgEraseRangeEnd
                            : operation == kOpDelayReset ? kArgResetRangeEnd
                                                          : kArgRangeEnd;
    if (argCount > rangeArg) {
      const int32_t other = context.GetNumber(Arg(line, rangeArg));
      range.first = std::min(range.first, other);
      range.last = std::max(range.last, other);
    }
  }
  if (g_TestPlay) WriteWatchLines(range, operation, delay);

  const int32_t flags = blend | ((options & kBitTiledSkin) ? kPictureFlagTiledSkin
                                 : (options & kBitFollowsMap) ? kPictureFlagFollowsMap
                                                              : 0);
  auto value = [&](size_t i) { return context.GetNumber(Arg(line, i)); };
  auto corners = [&]() {
    std::array<int32_t, 8> c{};
    c[0] = value(kArgX), c[1] = value(kArgY);
    for (size_t i = 0; i < 6; ++i) c[2 + i] = value(kArgCorner2 + i);
    return c;
  };
  const int32_t frames = operation == kOpDelayReset ? 0 : value(kArgFrames);

  switch (operation) {
    case kOpShow: {
      ExpansionSource where;
      where.eventId = context.mapEventId;
      where.commonEventId = context.commonEventId;
      where.mapId = context.mapIdAtStart;
      if (kind == kKindImage || kind == kKindImageByVariable) {
        std::string source;
        if (!ImageSourceName(context, line, kind == kKindImageByVariable, &source)) break;
        if (options & kBitCorners)
          ShowTransformedPictureRange(range.first, range.last, source, value(kArgDivisionsX), value(kArgDivisionsY),
                                      corners(), value(kArgPattern), value(kArgOpacity), flags, frames,
                                      kPictureKeepValue, kPictureKeepValue, kPictureKeepValue, anchor, tint, delay,
                                      relative);
        else
          ShowPictureRange(range.first, range.last, source, value(kArgDivisionsX), value(kArgDivisionsY), value(kArgX),
                           value(kArgY), value(kArgPattern), value(kArgOpacity), flags, frames, zoomX, zoomY,
                           value(kArgAngle), anchor, tint, delay, relative, false);
      } else if (kind == kKindText) {
        // A text whose expansion stopped (at the budget of one string) shows nothing.
        bool stopped = false;
        ExpansionOptions expansion;
        expansion.stopped = &stopped;
        std::string text = ExpandControlCodes(StringArg(line, 0), where, expansion);
        if (!stopped)
          ShowTextPictureRange(range.first, range.last, std::move(text), value(kArgX), value(kArgY),
                               value(kArgPattern), value(kArgOpacity), flags, frames, zoomX, zoomY, value(kArgAngle),
                               anchor, tint, delay, relative);
      } else if (kind == kKindWindow || kind == kKindWindowByVariable) {
        const std::string source = kind == kKindWindow ? StringArg(line, 0)
                                                       : MarkersToEscapeText(context.GetString(Arg(line, kArgSourceVariable)));
        ShowPictureRange(range.first, range.last, source, value(kArgDivisionsX), value(kArgDivisionsY), value(kArgX),
                         value(kArgY), value(kArgPattern), value(kArgOpacity), flags, frames, zoomX, zoomY,
                         value(kArgAngle), anchor, tint, delay, relative, true);
      }
      break;
    }
    case kOpMove: {
      const bool fourCorners = (options & kBitCorners) != 0;
      const std::array<int32_t, 8> c = fourCorners ? corners() : std::array<int32_t, 8>{};
      const int32_t x = value(kArgX), y = value(kArgY), pattern = value(kArgPattern), opacity = value(kArgOpacity);
      const int32_t angle = value(kArgAngle);
      ForExisting(range, [&](Game_Picture& p) {
        if (fourCorners)
          p.MoveTransformed(c, pattern, opacity, blend, frames, kPictureKeepValue, kPictureKeepValue, kPictureKeepValue,
                            tint, delay, relative);
        else
          p.Move(x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, tint, delay, relative);
        p.moverMapId = g_Map.mapId;
        p.moverEventId = g_CurrentEventId;
        p.moverCommonEventId = g_CurrentCommonEventId;
        p.moverLine = g_CurrentLine;
      });
      break;
    }
    case kOpErase:
      ForExisting(range, [&](Game_Picture& p) { p.Erase(frames, delay, tint); });
      break;
    case kOpDelayReset:
      ForExisting(range, [](Game_Picture& p) {
        if (!p.extras.Held()) return;
        NotePictureQueueShrank(p, static_cast<int64_t>(p.extras->queuedOps.size()));
        p.extras->queuedOps.clear();
        p.extras->queuedOpTexts.clear();
        p.ReleaseUnusedExtras();
      });
      break;
    default: break;
  }
  return true;
}

}  // namespace

void RegisterPictureCommands() { RegisterCommand(EventCommandCode::Picture, HandlerKind::Continue, ExecPicture); }
