#include "interpreter/event_context.h"

#include <filesystem>
#include <system_error>

#include "gamedata/common_event.h"
#include "platform/files.h"
#include "presentation/system_state.h"
#include "shell/game_globals.h"
#include "shell/path_utils.h"

int32_t g_StepCounter = 0;
uint8_t g_LoadedThisFrame = 0;
int32_t g_CurrentEventId = -1;
int32_t g_CurrentCommonEventId = -1;
int32_t g_CurrentLine = 0;
EventContext* g_RunningContext = nullptr;

EventContext& ForegroundContext() { return g_SystemState.foregroundContext; }

bool EventContext::IsIdle() const {
  return commands.empty() || line < 0 || static_cast<size_t>(line) >= commands.size() ||
         commands[static_cast<size_t>(line)].Code() == -1;
}

void EventContext::Reset(bool foreground) {
  if (foreground) {
    queuedCommonEvents.clear();
    for (size_t i = 0; i < g_CommonEvents.size(); ++i)
      if (g_CommonEvents[i].TriggerKind() == CommonEventTrigger::AutoRun)
        queuedCommonEvents.push_back(static_cast<int32_t>(i));
  }
  commands.clear();
  children.clear();
  line = 0;
  mapEventId = -1;
  commonEventId = -1;
}

void EventContext::Start(const std::vector<EventCommandLine>& list, int32_t eventId, int32_t commonEventNumber) {
  children.clear();
  commands = list;
  line = 0;
  mapEventId = eventId;
  commonEventId = commonEventNumber;
  mapId = -1;
}

void EventContext::RunFrame() {
  if (g_LoadedThisFrame) return;
  for (EventContext& child : children) child.RunFrame();
  if (IsIdle() && !queuedCommonEvents.empty()) {
    int32_t number = queuedCommonEvents.front();
    queuedCommonEvents.erase(queuedCommonEvents.begin());
    if (number >= 0 && static_cast<size_t>(number) < g_CommonEvents.size())
      Start(g_CommonEvents[static_cast<size_t>(number)].commands, -1, number);
  }
  if (IsIdle() || g_StepCounter >= kStepCounterLimit) return;
  // Without command handlers every line is passed over; the list ends.
  EventContext* previous = g_RunningContext;
  g_RunningContext = this;
  while (!IsIdle() && g_StepCounter < kStepCounterLimit) {
    g_CurrentEventId = mapEventId;
    g_CurrentCommonEventId = commonEventId;
    g_CurrentLine = line;
    ++line;
    ++g_StepCounter;
  }
  g_RunningContext = previous;
}

void EventContext::DrawTextInput() {}

void PrecompileCommonEvents() {}

void ApplyDownloadedData() {
  std::string staging = g_GameDataPath + "_NetDownloadData";
  if (Platform::ResolveExistingPath(staging).empty()) return;
  std::string real = Platform::ResolveExistingPath(staging);
  if (MoveFolderContents(real, g_GameDataPath) != 1) return;
  std::error_code ignored;
  std::filesystem::remove(real, ignored);  // only when it is empty now
  Platform::InvalidateFolderCache();
}

namespace Downloader {
void Poll() {}
void Abort() {}
bool IsRunning() { return false; }
}  // namespace Downloader
