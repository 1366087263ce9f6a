// Common-event calls: by number (with map-event page calls), by name (with
// ".common" imports), the reservation of a common event or map event, and
// the triggers of the parallel common events.
#include "interpreter/commands/common_events.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/event_world_access.h"
#include "interpreter/variable_arithmetic.h"
#include "mapworld/game_map.h"
#include "presentation/text/text_expansion.h"
#include "services/error_report.h"
#include "services/game_globals.h"
#include "services/path_utils.h"

std::map<std::string, int32_t> g_CommonEventIndexByName;
std::map<std::string, int32_t> g_ImportedCommonFiles;

namespace {

// Each imported ".common" file by the key of the file itself (FileCacheKey
// of its resolved path) to the index of its first event. Mended: imports
// were known by the spelling of the name alone, so "Data/x.common",
// "data\X.COMMON" and every other spelling appended the same events again.
std::map<std::string, int32_t> g_importedCommonFileKeys;

// The key of a readable ".common" name (see IsReadableCommonFileName).
std::string CommonFileKey(const std::string& name) {
  std::string path;
  if (!ResolveGameFileName(name, GetExeFolder(), &path)) return std::string();
  return FileCacheKey(path);
}

// Targets of the call and reserve commands: map events below 500,000, then
// common events by number, then common events relative to the caller's.
constexpr int32_t kCommonEventTargetBase = 500000;
constexpr int32_t kRelativeTargetBase = 600000;
// Argument word of the calls.
constexpr uint32_t kExpandNameFlag = 1u << 8;
constexpr int kLiteralStringShift = 12;
constexpr int32_t kLiteralStringFlags = 8;
constexpr uint32_t kReturnValueFlag = 1u << 24;
constexpr size_t kFirstCallArgument = 3;
// Self slots of a common event: numbers 0..4, texts 5..9.
constexpr int32_t kFirstStringSlot = 5;
constexpr int32_t kCommonSelfNumberSlots = 100;
constexpr int32_t kCommonSelfStringSlots = 5;
// From this editor version a page number of 999,999 or more is a value id
// holding the 1-based page, and a call of the active page refreshes first.
constexpr int32_t kPageIdVersion = 323;
constexpr int32_t kPageValueIdFrom = 999999;
constexpr int32_t kNoPage = INT32_MAX;
constexpr char kCommonFileMark[] = ".common";

int32_t CommonSelfId(int32_t index, int32_t slot) {
  return static_cast<int32_t>(ValueId::kCommonSelfBase + int64_t{index} * ValueId::kCommonSelfStride + slot);
}

int32_t CommonEventCount() { return static_cast<int32_t>(g_CommonEvents.size()); }

// The common-event index a target of 500,000 and above names.
int32_t CommonEventIndexOf(const EventContext& context, int32_t target) {
  if (target >= kRelativeTargetBase) {
    const int64_t relative = int64_t{context.commonEventId} + (target - kRelativeTargetBase);
    target = static_cast<int32_t>(std::clamp<int64_t>(relative, 0, std::max(CommonEventCount() - 1, 0)));
  }
  return target % kCommonEventTargetBase;
}

// Past the hard limit a call is refused with a report instead of running
// the frame into a stack overflow. target names what was not called.
bool RefusedAtHardLimit(const EventContext& context, const std::string& target) {
  if (context.ChainDepth() < kHardCallDepthLimit) return false;
  ShowErrorBox(true, target,
               TranslateText("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
               DescribeErrorLocation());
  return true;
}

std::string DescribeCommonEvent(int32_t index) {
  return FormatCatalogText(TranslateText("コモンイベント %d [%s]"), index,
                           g_CommonEvents[static_cast<size_t>(index)].name.c_str());
}

// Arguments, the child and the return value of a call of common event index.
void CallCommonEvent(EventContext& caller, const EventCommandLine& line, int32_t index) {
  const int32_t word = Arg(line, 2);
  const int32_t numbers = Field(word, 0, 4), texts = Field(word, 4, 4);
  for (int32_t i = 0; i < numbers; ++i)
    g_Variables.SetNumber(CommonSelfId(index, i), ArgValue(caller, line, kFirstCallArgument + static_cast<size_t>(i)));
  for (int32_t j = 0; j < texts; ++j) {
    const bool literal = j < kLiteralStringFlags && Flag(word, 1u << (kLiteralStringShift + j));
    const std::string text =
        literal ? caller.ExpandText(StringArg(line, static_cast<size_t>(j) + 1))
                : caller.GetString(Arg(line, kFirstCallArgument + static_cast<size_t>(numbers + j)));
    g_Variables.SetString(CommonSelfId(index, kFirstStringSlot + j), nullptr, text);
  }

  const CommonEvent& event = g_CommonEvents[static_cast<size_t>(index)];
  EventContext& child = caller.AddChild();
  child.Start(event.commands, caller.mapEventId, index);

  caller.returnTargetId = 0;
  if (!Flag(word, kReturnValueFlag) || event.returnSlot == -1) return;
  const int32_t target = Arg(line, kFirstCallArgument + static_cast<size_t>(numbers + texts));
  if (target >= ValueId::kThisEventSelfFirst && target <= ValueId::kThisEventSelfLast && caller.mapEventId < 0) {
    caller.SetNumber(target, 0);  // writes nothing: reports the missing map event
    return;
  }
  caller.returnSourceId = CommonSelfId(index, event.returnSlot);
  caller.returnTargetId = caller.RewriteId(target);
}

void CallMapEventPage(EventContext& caller, const EventCommandLine& line, int32_t target) {
  const int32_t eventId = target == -1 ? caller.mapEventId : target;
  int32_t page = Arg(line, 2);
  if (g_DataVersion >= kPageIdVersion) {
    // Mended: the id after INT32_MAX and the page before INT32_MIN were
    // computed past the int range. Neither names a page: the id past the
    // last one holds none, and INT32_MIN - 1 wraps past every page.
    if (page >= kPageValueIdFrom) page = page == INT32_MAX ? kNoPage : WrapAdd(caller.GetNumber(page + 1), -1);
  } else {
    page = caller.GetNumber(page);
  }
  SharedCommandLines lines;
  if (!EventWorld().MapEventPageLines(eventId, page, g_DataVersion >= kPageIdVersion, lines)) {
    if (g_TestPlay)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("存在しないマップEv%d,ページ%dを呼び出そうとしました"), target, page),
                   TranslateText("【テストプレイ専用エラー】"), "");
    return;
  }
  if (RefusedAtHardLimit(caller, "Ev" + std::to_string(eventId) + " Page" + std::to_string(page))) return;
  if (!lines || lines->empty()) {
    EventCommandLine end;
    end.args = {EventCommandCode::EndOfList};
    lines = ShareCommandLines({end});
  }
  // Page calls count toward the depth too (they used to stay at 0, so a
  // page calling itself recursed until the stack overflowed); they keep
  // running as background calls. The child shares the page's list: a page
  // calling itself 1,000 deep holds its lines once.
  EventContext& child = caller.AddChild();
  child.StartShared(std::move(lines), eventId, -1);
  child.isForeground = 0;
}

bool ExecCallCommonEvent(EventContext& context, const EventCommandLine& line) {
  const int32_t target = ArgValue(context, line, 1);
  if (target < kCommonEventTargetBase) {
    CallMapEventPage(context, line, target);
    return true;
  }
  const int32_t index = CommonEventIndexOf(context, target);
  if (index >= CommonEventCount()) {
    if (g_TestPlay)
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("存在しないコモンEv%dを呼び出そうとしました"),
                                     target % kCommonEventTargetBase),
                   TranslateText("【テストプレイ専用エラー】"), "");
    return true;
  }
  if (context.ChainDepth() > kMaxCallDepth) {
    ShowErrorBox(true, DescribeCommonEvent(index),
                 TranslateText("【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
                 DescribeErrorLocation());
    return true;
  }
  CallCommonEvent(context, line, index);
  return true;
}

// A ".common" name from game data or variables, relative to the game
// folder: read (from the archives or the folder) when the one path rule
// keeps it inside the game folder; the name used to reach any file the
// process could open. Mended: names outside the data folder but inside the
// game folder were refused too.
bool IsReadableCommonFileName(const std::string& name) { return ResolveGameFileName(name, GetExeFolder(), nullptr); }

// Appends the common events of a ".common" file and registers them; the
// first new index, or -1 when the file cannot be read.
int32_t AppendCommonFile(const std::string& name) {
  const int32_t first = CommonEventCount();
  if (ImportCommonEvents(name, first) < 0) return -1;
  // The store's self slots follow the grown list (existing slots keep their
  // places; prepared slots re-resolve).
  g_Variables.commonSelfNumbers.resize(g_CommonEvents.size(), std::vector<int32_t>(kCommonSelfNumberSlots, 0));
  g_Variables.commonSelfStrings.resize(g_CommonEvents.size(), std::vector<std::string>(kCommonSelfStringSlots));
  Game_Variables::NoteSlotsChanged();
  g_ImportedCommonFiles[name] = first;
  g_importedCommonFileKeys[CommonFileKey(name)] = first;
  for (int32_t i = first; i < CommonEventCount(); ++i)
    g_CommonEventIndexByName[g_CommonEvents[static_cast<size_t>(i)].name] = i;
  return first;
}

// Imports a ".common" file once; its first index, or -1.
int32_t ImportCommonFile(const std::string& name) {
  if (const auto known = g_ImportedCommonFiles.find(name); known != g_ImportedCommonFiles.end()) return known->second;
  if (!IsReadableCommonFileName(name)) {
    if (g_TestPlay)
      ShowErrorBox(true, TranslateText("【テストプレイ専用エラー】"), name, DescribeErrorLocation());
    return -1;
  }
  if (const auto known = g_importedCommonFileKeys.find(CommonFileKey(name)); known != g_importedCommonFileKeys.end())
    return known->second;
  const int32_t first = AppendCommonFile(name);
  if (first >= 0) PrecompileAddedCommonEvents(static_cast<size_t>(first));
  return first;
}

bool ExecCallCommonEventByName(EventContext& context, const EventCommandLine& storedLine) {
  // An import rewrites the common events' lines (precompiling): the line is
  // kept as a copy.
  const EventCommandLine line = storedLine;
  std::string name = StringArg(line, 0);
  if (Flag(Arg(line, 2), kExpandNameFlag)) {
    ExpansionOptions options;
    options.valueCodesOnly = true;
    name = ExpandControlCodes(name, ExpansionSource{context.mapEventId, context.commonEventId, g_Map.mapId}, options);
  }
  int32_t index = -1;
  if (name.find(kCommonFileMark) != std::string::npos) {
    if (!context.isForeground) {
      ShowErrorBox(true, TranslateText("【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                   DescribeErrorLocation(), "");
      return true;
    }
    if (g_TestPlay)
      ShowErrorBox(true, TranslateText("【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
                   TranslateText("正常動作は保証できませんのでご了承ください"), DescribeErrorLocation());
    index = ImportCommonFile(name);
  } else if (const auto found = g_CommonEventIndexByName.find(name); found != g_CommonEventIndexByName.end()) {
    index = found->second;
  }
  if (index < 0 || index >= CommonEventCount()) return true;
  if (context.ChainDepth() > kMaxCallDepth) {
    ShowErrorBox(true, TranslateText("コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                 DescribeErrorLocation(), "");
  }
  if (RefusedAtHardLimit(context, DescribeCommonEvent(index))) return true;
  CallCommonEvent(context, line, index);
  return true;
}

bool ExecReserveEvent(EventContext& context, const EventCommandLine& line) {
  const int32_t target = ArgValue(context, line, 1);
  if (target < kCommonEventTargetBase) {
    EventWorld().RequestMapEventStart(target);
    return true;
  }
  g_RuntimeState.reservedCommonEvent = CommonEventIndexOf(context, target);
  return true;
}

}  // namespace

void RebuildCommonEventNames() {
  g_CommonEventIndexByName.clear();
  g_ImportedCommonFiles.clear();
  g_importedCommonFileKeys.clear();
  for (int32_t i = 0; i < CommonEventCount(); ++i) {
    const std::string& name = g_CommonEvents[static_cast<size_t>(i)].name;
    if (!name.empty()) g_CommonEventIndexByName[name] = i;
  }
}

void RestoreCommonEventsAfterReload() {
  std::vector<std::pair<int32_t, std::string>> imported;
  for (const auto& [name, first] : g_ImportedCommonFiles) imported.emplace_back(first, name);
  std::sort(imported.begin(), imported.end());
  RebuildCommonEventNames();
  // Mended: a reload dropped the imported events, and calls by name of them
  // found nothing until the game imported the file again; they are read
  // again in their order, after the reloaded list.
  for (const auto& [oldFirst, name] : imported) {
    const int32_t first = AppendCommonFile(name);
    if (first >= 0) g_ImportedCommonFiles[name] = first;
  }
}

void UpdateParallelCommonEventTrigger(ParallelCommonEvent& slot) {
  bool run = false;
  if (slot.number >= 0 && slot.number < CommonEventCount()) {
    const CommonEvent& event = g_CommonEvents[static_cast<size_t>(slot.number)];
    switch (static_cast<CommonEventTrigger>(event.trigger & 0x0F)) {
      case CommonEventTrigger::ParallelAlways: run = true; break;
      case CommonEventTrigger::ParallelWhileTrue: {
        int32_t id = event.conditionVariable;
        if (id >= ValueId::kThisCommonFirst && id <= ValueId::kThisCommonLast)
          id = CommonSelfId(slot.number, id % ValueId::kCommonSelfStride);
        run = CompareValues(event.trigger >> 4, g_Variables.GetNumber(id), event.conditionValue);
        break;
      }
      default: break;
    }
  }
  if (!run) {
    slot.contexts.clear();
    return;
  }
  if (!slot.contexts.empty()) return;
  slot.contexts.emplace_back();
  EventContext& context = slot.contexts.back();
  context.Reset(false);
  context.isParallel = 1;
}

void UpdateParallelCommonEventTriggers() {
  for (ParallelCommonEvent& slot : g_ParallelCommonEvents) UpdateParallelCommonEventTrigger(slot);
}

void RegisterCommonEventCommands() {
  RegisterCommand(EventCommandCode::CallCommonEvent, HandlerKind::Return, ExecCallCommonEvent);
  RegisterCommand(EventCommandCode::ReserveEvent, HandlerKind::Return, ExecReserveEvent);
  RegisterCommand(EventCommandCode::CallCommonEventByName, HandlerKind::Return, ExecCallCommonEventByName);
}
