// The frame run of a context: its child, a stop request, an open text input,
// the waits, the next automatic event of the idle foreground context, then
// the dispatch; the step limit and its report.
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/database/database.h"
#include "gamedata/runtime_state.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "interpreter/event_world_access.h"
#include "mapworld/game_map.h"
#include "platform/timing.h"
#include "presentation/windows/choice_window.h"
#include "presentation/windows/message_window.h"
#include "services/error_report.h"
#include "services/game_globals.h"

namespace {

// Frames a context pauses after the step-limit report.
constexpr int32_t kStepLimitPauseFrames = 3;
// The frame-time line of the step-limit report appears from 17 ms per
// frame-ratio unit; it advises 16 ms.
constexpr int32_t kSlowFrameMs = 17;
constexpr int32_t kAdvisedFrameMs = 16;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;

class DefaultEventWorldAccess : public EventWorldAccess {};
DefaultEventWorldAccess g_defaultWorld;
EventWorldAccess* g_world = &g_defaultWorld;

void SetLocation(const EventContext& context, int32_t line) {
  g_CurrentEventId = context.mapEventId;
  g_CurrentCommonEventId = context.commonEventId;
  g_CurrentLine = line;
}

// A load or a reload requested during this frame (the reload key in an error
// box raised by a line) ends every context's frame: the dispatch refuses to run
// lines then, and a context that went on would spin to the step limit.
bool FrameEndsEarly() { return g_LoadedThisFrame || g_RuntimeState.reloadPending; }

// Destroys the children of every descendant, deepest first, then the own child.
void ClearDescendants(EventContext& context) {
  if (context.children.empty()) return;
  ClearDescendants(context.children.front());
  context.children.clear();
}

}  // namespace

EventWorldAccess& EventWorld() { return *g_world; }
void SetEventWorldAccess(EventWorldAccess* access) { g_world = access ? access : &g_defaultWorld; }

void EventContext::ReportStepLimit() {
  std::string second;
  const int64_t frameStart = g_FrameStartUs;
  if (frameStart >= 0) {
    const int64_t ms = (Platform::ReadMicroseconds() - frameStart) / kMicrosecondsPerMillisecond;
    if (ms >= int64_t{kSlowFrameMs} * g_FrameRatio)
      second = FormatCatalogText(
          TranslateText("1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
          static_cast<int32_t>(ms), kAdvisedFrameMs * g_FrameRatio);
  }
  ShowErrorBox(true, TranslateText("1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
               second, DescribeErrorLocation());
}

void EventContext::RunStopRequest() {
  g_StopForegroundRequest = 0;
  ClearDescendants(*this);
  CloseTextInput(*this);
  waitDownload = 0;
  if (waitMessage) {
    if (g_MessageWindow) g_MessageWindow->Close();
    if (g_ChoiceWindow) g_ChoiceWindow->Close();
    const int32_t indent = currentLine ? currentLine->indent : 0;
    for (int32_t i = 0; i < indent && i < kBranchResultSlots; ++i) branchResult[static_cast<size_t>(i)] = kNoBranchResult;
  }
  if (EventWorld().TransitionRunning()) EventWorld().CancelTransition();
  waitCharacterId = kNoCharacterWait;
  if (waitMoves) {
    EventWorld().ClearForcedRoutes();
    waitMoves = 0;
  }
  waitScroll = 0;
  waitKey = 0;
  waitFrames = 0;
  Stop();
}

void EventContext::FinishChild() {
  SetLocation(*this, line - 1);
  if (returnTargetId != 0) {
    constexpr int32_t kFirstStringSlot = 5, kLastStringSlot = 9;
    const int32_t slot = returnSourceId % ValueId::kCommonSelfStride;
    if (slot >= kFirstStringSlot && slot <= kLastStringSlot)
      SetString(returnTargetId, GetString(returnSourceId));
    else
      SetNumber(returnTargetId, GetNumber(returnSourceId));
  }
  returnTargetId = returnSourceId = 0;
  children.clear();
}

// True while a wait holds (the context's frame ends).
bool EventContext::WaitsHold() {
  EventWorldAccess& world = EventWorld();
  if (waitDownload != 0 || waitMessage) return true;
  if (world.TransitionRunning()) return true;
  if (waitCharacterId != kNoCharacterWait) {
    const int32_t character = currentLine ? FindCharacterId(Arg(*currentLine, 1)) : kNoCharacter;
    if (character != kNoCharacter && world.CharacterRunsForcedRoute(character)) return true;
    waitCharacterId = kNoCharacterWait;
  }
  if (waitMoves) {
    if (world.AnyForcedRoute()) return true;
    waitMoves = 0;
  }
  if (waitScroll) {
    if (world.ScrollRemaining()) return true;
    waitScroll = 0;
  }
  if (waitKey) {
    PollKeyInputWait(*this);
    return true;
  }
  if (waitFrames > 0) {
    waitFrames -= g_FrameRatio;
    return true;
  }
  if (g_RuntimeState.transferPending && g_RuntimeState.transferMap != g_Map.mapId) return true;
  return g_RuntimeState.sceneState == SceneState::ReturnToTitle;
}

void EventContext::RunFrame() {
  if (FrameEndsEarly()) return;
  SetLocation(*this, line);
  for (;;) {
    RefreshListPointer();
    if (++g_StepCounter > kStepCounterLimit) {
      ReportStepLimit();
      waitFrames = kStepLimitPauseFrames;
      g_StepCounter = 0;
    }
    if (g_StopForegroundRequest == 1 && isForeground) RunStopRequest();
    if (!children.empty()) {
      children.front().RunFrame();
      if (FrameEndsEarly() || g_RuntimeState.sceneState != SceneState::Running) return;
      if (children.front().IsIdle()) FinishChild();
      if (!children.empty()) return;
    }
    if (textInputHandle != 0 && ServeTextInput(*this)) return;
    if (WaitsHold()) return;
    if (!commandList) {
      if (isForeground && callDepth == 0) StartNextAutoEvent();
      if (!commandList) return;
    }
    SetLocation(*this, line);
    g_Map.eventsDirty = 1;
    g_RunningContext = this;
    // Only a miss of this line is reported with its location: windows and
    // the map read the database between lines too.
    g_DbReadMissed = 0;
    if (!ExecuteCommands()) return;
    if (g_RuntimeState.sceneState != SceneState::Running) return;
    if (g_DbReadMissed >= 1) {
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                                     mapEventId, commonEventId, line),
                   "", "");
      g_DbReadMissed = 0;
    }
    if (g_LoadedThisFrame) return;
    ++line;
    if (g_RuntimeState.reloadPending) return;
  }
}

void EventContext::StartNextAutoEvent() {
  EventWorldAccess& world = EventWorld();
  if (g_Map.eventsDirty) world.RefreshEventsIfDirty();

  int32_t& reserved = g_RuntimeState.reservedCommonEvent;
  if (reserved >= 0) {
    const int32_t number = reserved;
    reserved = -1;
    if (static_cast<size_t>(number) < g_CommonEvents.size())
      StartShared(g_CommonEvents[static_cast<size_t>(number)].commands.Shared(), mapEventId, number);
    return;
  }

  SharedCommandLines eventLines;
  const int32_t eventId = world.TakeStartingMapEvent(eventLines);
  if (eventId >= 0) {
    StartShared(std::move(eventLines), eventId, -1);
    return;
  }

  for (const AutoRunEntry& entry : autoRunQueue) {
    int32_t conditionId = entry.conditionVariable;
    if (conditionId >= ValueId::kThisCommonFirst && conditionId <= ValueId::kThisCommonLast)
      conditionId = static_cast<int32_t>(ValueId::kCommonSelfBase + int64_t{entry.id} * ValueId::kCommonSelfStride +
                                         conditionId % ValueId::kCommonSelfStride);
    const int32_t value = g_Variables.GetNumber(conditionId);
    if (!CompareValues(entry.trigger >> 4, value, entry.conditionValue)) continue;
    StartShared(entry.lines, -1, entry.id);
    return;
  }
}
