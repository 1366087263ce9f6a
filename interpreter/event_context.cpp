// Execution contexts: lifetime (copies, moves, destruction), start and stop,
// and the value-id rewriting of this event and this common event.
#include "interpreter/event_context.h"


#include <algorithm>
#include <utility>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/character_access.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/downloader.h"
#include "interpreter/event_world_access.h"
#include "mapworld/game_map.h"
#include "platform/text_entry.h"
#include "presentation/system_state.h"
#include "presentation/text/text_expansion.h"
#include "services/debug_text.h"
#include "services/error_report.h"

int32_t g_StepCounter = 0;
uint8_t g_LoadedThisFrame = 0;
int32_t g_CurrentEventId = -1;
int32_t g_CurrentCommonEventId = -1;
int32_t g_CurrentLine = 0;
EventContext* g_RunningContext = nullptr;
int32_t g_StopForegroundRequest = 0;
std::set<int32_t> g_ValWatchSet;

namespace {

// Self variables of a map event: ten per event.
constexpr int32_t kMapSelfStride = 10;
// From this data version on a common event's self variables of map events
// address the current map, not the map its list started on.
constexpr int32_t kCommonEventCurrentMapVersion = 317;
// System variable that shows the text-input state.
constexpr size_t kSysTextInputState = 39;

// After the orderly shutdown: destructors leave the game and the platform alone.
bool g_contextsReleasedForExit = false;

// Never freed: contexts embedded in globals are destroyed at exit after any
// function-local static would be.
std::vector<EventContext**>& WatchedPointers() {
  static auto* slots = new std::vector<EventContext**>();
  return *slots;
}

void ForgetContext(const EventContext* dying) {
  if (g_RunningContext == dying) g_RunningContext = nullptr;
  Downloader::RetargetWaitFlag(&dying->waitDownload, nullptr);
  for (EventContext** slot : WatchedPointers())
    if (*slot == dying) *slot = nullptr;
}

void RetargetContext(const EventContext* from, EventContext* to) {
  if (g_RunningContext == from) g_RunningContext = to;
  Downloader::RetargetWaitFlag(&from->waitDownload, &to->waitDownload);
  for (EventContext** slot : WatchedPointers())
    if (*slot == from) *slot = to;
}

int32_t WrapToInt32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

const std::vector<EventCommandLine>& EmptyLines() {
  static const auto* empty = new std::vector<EventCommandLine>();
  return *empty;
}

}  // namespace

EventContext& ForegroundContext() { return g_SystemState.foregroundContext; }

void WatchContextPointer(EventContext** slot) {
  auto& slots = WatchedPointers();
  if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

void UnwatchContextPointer(EventContext** slot) {
  auto& slots = WatchedPointers();
  slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
}

// ---- Lifetime ----

EventContext::EventContext(const EventContext& other) : EventContextFields(other) { FixAfterCopy(); }

EventContext::EventContext(EventContext&& other) noexcept : EventContextFields(std::move(other)) {
  FixAfterMove(other);
  ownsTextEntry_ = other.ownsTextEntry_;
  other.ownsTextEntry_ = false;
}

EventContext& EventContext::operator=(const EventContext& other) {
  // Through a copy: `other` may be a descendant of this context.
  if (this != &other) {
    EventContext copy(other);
    *this = std::move(copy);
  }
  return *this;
}

EventContext& EventContext::operator=(EventContext&& other) noexcept {
  if (this == &other) return *this;
  EventContext taken(std::move(other));
  ReleaseOwnedTextEntry();
  ForgetContext(this);
  EventContextFields::operator=(std::move(taken));
  FixAfterMove(taken);
  ownsTextEntry_ = taken.ownsTextEntry_;
  taken.ownsTextEntry_ = false;
  taken.children.clear();
  return *this;
}

EventContext::~EventContext() {
  // Mended: the contexts inside globals are destroyed at process exit, and
  // one with an open text entry wrote the game's variables after they were
  // freed, and asked the platform after it had shut down (a crash when
  // quitting during a name entry). The orderly shutdown releases the entries.
  if (!g_contextsReleasedForExit) ReleaseOwnedTextEntry();
  // Mended: the running-context pointer and the waiters outlived their
  // context and were read after it was gone.
  ForgetContext(this);
}

// The list and line pointers need no fix-up: a copy shares the list, and a
// move takes it without moving it.
void EventContext::FixAfterCopy() {
  for (EventContext& child : children) child.parent = this;
}

void EventContext::FixAfterMove(EventContext& other) {
  for (EventContext& child : children) child.parent = this;
  RetargetContext(&other, this);
  other.commandList = nullptr;
  other.currentLine = nullptr;
}

void EventContext::ReleaseOwnedTextEntry() {
  if (!ownsTextEntry_ || textInputHandle == 0) return;
  ownsTextEntry_ = false;
  g_RuntimeState.textEntryOpen = 0;
  g_SystemState.variables.values[kSysTextInputState] = -1;
  // Mended: the platform entry outlived its context (and the platform
  // keeps at most 256 of them); it is destroyed with the context.
  Platform::DestroyTextEntry(textInputHandle);
  textInputHandle = 0;
  SetString(textInputTargetId, textInputText);
}

void EventContext::ReleaseTextEntryForExit() {
  if (ownsTextEntry_ && textInputHandle != 0) Platform::DestroyTextEntry(textInputHandle);
  ownsTextEntry_ = false;
  textInputHandle = 0;
  for (EventContext& child : children) child.ReleaseTextEntryForExit();
}

void SetContextsReleasedForExit(bool released) { g_contextsReleasedForExit = released; }

const std::vector<EventCommandLine>& EventContext::Lines() const {
  return commandList ? *commandList : EmptyLines();
}

// ---- Start and stop ----

void EventContext::Reset(bool foreground) {
  textInputHandle = 0;
  ownsTextEntry_ = false;
  callDepth = 0;
  isForeground = foreground ? 1 : 0;
  if (foreground) {
    autoRunQueue.clear();
    for (const CommonEvent& event : g_CommonEvents) {
      if (event.TriggerKind() != CommonEventTrigger::AutoRun) continue;
      autoRunQueue.push_back(
          AutoRunEntry{event.id, event.trigger, event.conditionVariable, event.conditionValue, event.commands.Shared()});
    }
  }
  Clear();
}

void EventContext::Clear() {
  mapIdAtStart = 0;
  mapEventId = -1;
  commonEventId = -1;
  waitMessage = waitMoves = waitKey = 0;
  waitFrames = 0;
  commandList = nullptr;
  listCommonEvent = -1;
  currentLine = nullptr;
  currentLineIndex = -1;
  children.clear();
  std::fill_n(branchResult.begin(), kBranchResultSlotsCleared, 0);
  // Mended: only the indents were emptied, so counts of interrupted loops
  // piled up and were later taken for the counts of other loops.
  loopIndents.clear();
  loopCounts.clear();
  keyInputLastKey = keyInputLastButton = 0;
  returnTargetId = returnSourceId = 0;
}

void EventContext::Start(const std::vector<EventCommandLine>& lines, int32_t newMapEventId,
                         int32_t newCommonEventId) {
  Clear();
  mapIdAtStart = g_Map.mapId;
  mapEventId = newMapEventId;
  commonEventId = newCommonEventId;
  commandList = &lines;
  if (newCommonEventId >= 0 && static_cast<size_t>(newCommonEventId) < g_CommonEvents.size() &&
      &lines == &g_CommonEvents[static_cast<size_t>(newCommonEventId)].commands.List())
    listCommonEvent = newCommonEventId;
  line = 0;
  std::fill_n(branchResult.begin(), kBranchResultSlotsCleared, 0);
}

void EventContext::StartShared(SharedCommandLines lines, int32_t newMapEventId, int32_t newCommonEventId) {
  // The list held before may be the one started again: it is let go only
  // once the new one is held.
  ownLines = std::move(lines);
  if (!ownLines) ownLines = NoCommandLines();
  Start(*ownLines, newMapEventId, newCommonEventId);
  // A common event's own list held here (the AutoRun queue's, a reserved
  // start's) runs as held: a reload of the common events leaves it running
  // its lines, as a copy did.
  listCommonEvent = -1;
}

void EventContext::StartOwnCopy(const std::vector<EventCommandLine>& lines, int32_t newMapEventId,
                                int32_t newCommonEventId) {
  StartShared(ShareCommandLines(lines), newMapEventId, newCommonEventId);
}

void EventContext::RefreshListPointer() {
  if (listCommonEvent < 0 || !commandList) return;
  if (static_cast<size_t>(listCommonEvent) >= g_CommonEvents.size()) {
    Stop();
    return;
  }
  commandList = &g_CommonEvents[static_cast<size_t>(listCommonEvent)].commands.List();
  // Mended: the line pointer was set to `line`, which the frame run has
  // already advanced past the line that set a wait, so a wait on a character
  // in a common event read the character of the next line.
  currentLine = currentLineIndex >= 0 && static_cast<size_t>(currentLineIndex) < commandList->size()
                    ? &(*commandList)[static_cast<size_t>(currentLineIndex)]
                    : nullptr;
}

void EventContext::Stop() {
  commandList = nullptr;
  listCommonEvent = -1;
  line = -1;
  // Mended: a list stopped because a reload took its common event away kept
  // its line pointer and its wait on a character named by that line, and the
  // next frame's wait test read the freed line. A stopped context reads
  // nothing of its old list.
  currentLine = nullptr;
  currentLineIndex = -1;
  waitCharacterId = kNoCharacterWait;
  loopIndents.clear();
  loopCounts.clear();
  if (g_RuntimeState.reloadPending) return;
  if (isForeground && callDepth == 0 && mapEventId >= 0 && g_Map.mapData.FindEventIndex(mapEventId) >= 0) {
    EventWorld().RestoreTurnedEvent(mapEventId);
    mapEventId = -1;
  }
}

void EventContext::SkipToNextSameIndent() {
  const auto& lines = Lines();
  if (line < 0 || static_cast<size_t>(line) >= lines.size()) return;
  const int8_t indent = lines[static_cast<size_t>(line)].indent;
  for (size_t i = static_cast<size_t>(line) + 1; i < lines.size(); ++i) {
    if (lines[i].indent == indent) {
      line = static_cast<int32_t>(i) - 1;
      return;
    }
  }
  // No later line of that indent (a malformed list): the list ends.
  line = static_cast<int32_t>(lines.size()) - 1;
}

// ---- Value ids ----

int32_t EventContext::RewriteId(int32_t id) const {
  using namespace ValueId;
  if (id >= kThisEventSelfFirst && id <= kThisEventSelfLast) {
    if (mapEventId < 0) return 0;
    return WrapToInt32(kMapSelfBase + int64_t{mapEventId} * kMapSelfStride + id % kMapSelfStride);
  }
  if (id >= kThisCommonFirst && id <= kThisCommonLast)
    return WrapToInt32(kCommonSelfBase + int64_t{commonEventId} * kCommonSelfStride + id % kCommonSelfStride);
  if (id >= kThisEventAttributeFirst && id <= kThisEventAttributeLast)
    return WrapToInt32(kEventAttributeBase + int64_t{mapEventId} * kMapSelfStride + id % kMapSelfStride);
  return id;
}

namespace {

void SelectMapForAccess(const EventContext& context) {
  if (context.commonEventId == -1 || g_DataVersion < kCommonEventCurrentMapVersion)
    g_Variables.selectedMapId = context.mapIdAtStart;
}

std::string WatchLocation() {
  std::string text = "\r\n     -->[";
  if (g_CurrentEventId != -1) text += FormatCatalogText("MapEv%d/", g_CurrentEventId);
  if (g_CurrentCommonEventId != -1) text += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), g_CurrentCommonEventId);
  text += FormatCatalogText(TranslateText("%d行]"), g_CurrentLine);
  return text;
}

bool Watched(int32_t id) { return g_DebugWindowOpen && !g_ValWatchSet.empty() && g_ValWatchSet.count(id) != 0; }

}  // namespace

void EventContext::SelectMapForNumberAccess() const { SelectMapForAccess(*this); }

bool EventContext::WatchesValue(int32_t id) { return Watched(id); }

bool EventContext::WatchesAnyValue() { return g_DebugWindowOpen && !g_ValWatchSet.empty(); }

int32_t EventContext::GetNumber(int32_t id) {
  if (id < ValueId::kLiteralLimit) return id;
  if (id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast && mapEventId < 0) return 0;
  const int32_t absolute = RewriteId(id);
  SelectMapForAccess(*this);
  return g_Variables.GetNumber(absolute);
}

void EventContext::SetNumber(int32_t id, int32_t value) {
  if (id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast && mapEventId < 0) {
    ShowErrorBox(true,
                 FormatCatalogText(TranslateText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                                   id),
                 DescribeErrorLocation(), "");
    return;
  }
  const int32_t absolute = RewriteId(id);
  SelectMapForAccess(*this);
  if (Watched(absolute))
    AppendDebugTextIfOpen(FormatCatalogText(TranslateText("# ValWatch=>  %d = %s"), absolute,
                                            std::to_string(value).c_str()) +
                          WatchLocation() + "\r\n");
  g_Variables.SetNumber(absolute, value);
}

std::string EventContext::GetString(int32_t id) {
  const int32_t absolute = id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast ? id : RewriteId(id);
  SelectMapForAccess(*this);
  return g_Variables.GetString(absolute);
}

const std::string* EventContext::HeldString(int32_t id) {
  const int32_t absolute = id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast ? id : RewriteId(id);
  SelectMapForAccess(*this);
  return g_Variables.HeldString(absolute);
}

void EventContext::SetString(int32_t id, std::string text) {
  const int32_t absolute = id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast ? id : RewriteId(id);
  SelectMapForAccess(*this);
  if (Watched(absolute)) {
    std::string head = TranslateText("# ValWatch=>  %d = %s");
    const size_t cut = head.find("%d = %s");
    if (cut != std::string::npos) head.erase(cut);
    AppendDebugTextIfOpen(head + std::to_string(absolute) + " = " + text + WatchLocation() + "\r\n");
  }
  g_Variables.SetString(absolute, nullptr, std::move(text));
}

void EventContext::AppendString(int32_t id, std::string_view tail) {
  const int32_t absolute = id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast ? id : RewriteId(id);
  if (Watched(absolute)) {
    // The watch line shows the whole new text.
    std::string text = GetString(id);
    text.append(tail);
    SetString(id, std::move(text));
    return;
  }
  SelectMapForAccess(*this);
  g_Variables.AppendString(absolute, nullptr, tail);
}

int32_t EventContext::FindCharacterId(int32_t valueId) {
  constexpr int32_t kLastFollower = -7, kFirstFollower = -3, kPlayer = -2, kThisEvent = -1;
  const int32_t v = GetNumber(valueId);
  if (v < kLastFollower) return kNoCharacter;
  if (v <= kFirstFollower || v == kPlayer) return v;
  if (v == kThisEvent) {
    if (mapEventId == -1) return kNoCharacter;
    return MapWorld().HasCharacter(mapEventId) ? mapEventId : kNoCharacter;
  }
  return MapWorld().HasCharacter(v) ? v : kNoCharacter;
}

std::string EventContext::ExpandText(std::string text, bool* stopped) const {
  ExpansionOptions options;
  options.stopped = stopped;
  return ExpandControlCodes(std::move(text), ExpansionWhere(), options);
}

std::string EventContext::ExpandValueCodes(const std::string& text) const {
  ExpansionOptions options;
  options.valueCodesOnly = true;
  return ExpandControlCodes(text, ExpansionWhere(), options);
}

EventContext& EventContext::AddChild() {
  children.clear();
  EventContext& child = children.emplace_back();
  child.parent = this;
  child.isForeground = isForeground;
  child.isParallel = isParallel;
  child.callDepth = callDepth + 1;
  return child;
}

int32_t EventContext::ChainDepth() const {
  int32_t depth = 0;
  for (const EventContext* c = parent; c; c = c->parent) ++depth;
  return depth;
}

