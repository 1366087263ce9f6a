// Execution contexts of the event interpreter and the values it keeps about
// the command line being executed.
//
// This is the form the program shell drives today: a context holds a command
// list and its position, the foreground context queues the auto-run common
// events, and RunFrame walks the list without executing commands (the
// command handlers arrive with the interpreter and replace its body).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

class EventContext {
 public:
  int32_t line = 0;            // the command line being executed
  int32_t mapEventId = -1;     // -1 when the context runs no map event
  int32_t commonEventId = -1;  // -1 when the context runs no common event
  int32_t mapId = -1;          // the map current when the context started
  std::vector<EventContext> children;
  EventContext* parent = nullptr;
  std::vector<EventCommandLine> commands;  // empty while the context does not run
  // Common-event numbers waiting to run in this context (auto-run events of
  // the foreground context), oldest first.
  std::vector<int32_t> queuedCommonEvents;

  // True when the context has no list or its list has ended.
  bool IsIdle() const;
  // With foreground, refills the queue with every common event whose
  // trigger is AutoRun; then clears the running list.
  void Reset(bool foreground);
  // Clears the context and starts the list at line 0.
  void Start(const std::vector<EventCommandLine>& list, int32_t mapEventId, int32_t commonEventNumber);
  // One frame of this context: children first, then its own lines. Takes
  // the next queued common event when idle. Returns at once while
  // g_LoadedThisFrame is set.
  void RunFrame();
  // Draws the context's text-input box, if any (none yet).
  void DrawTextInput();
};

// Lines all interpreters ran in this frame; at 5,000,000 or more no
// interpreter runs a further line in the frame.
inline constexpr int32_t kStepCounterLimit = 5000000;
extern int32_t g_StepCounter;
// Set when a save was loaded into the live game during this frame.
extern uint8_t g_LoadedThisFrame;
extern int32_t g_CurrentEventId;
extern int32_t g_CurrentCommonEventId;
extern int32_t g_CurrentLine;
// The context now executing (none between frames).
extern EventContext* g_RunningContext;

// The foreground context (embedded at the start of g_SystemState).
EventContext& ForegroundContext();

// Rewrites the command lines of every common event into their precompiled
// forms (nothing to rewrite until the command handlers exist).
void PrecompileCommonEvents();

// Moves a download staged in the data folder's "_NetDownloadData" folder into
// the data folder and removes the staging folder. Failures are not reported.
void ApplyDownloadedData();

// The download command's worker: published each frame, aborted at shutdown.
namespace Downloader {
void Poll();
void Abort();
bool IsRunning();
}  // namespace Downloader
