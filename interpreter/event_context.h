// Execution contexts of the event interpreter (one running command list
// each), the values that tell every subsystem which event line runs, and the
// frame run that the shell drives.
//
// A context runs a command list a few lines per frame: RunFrame runs its
// child first, honours its waits, lets the idle foreground context start the
// next automatic event, then dispatches lines until one has to wait (the
// dispatch and the handler API are in interpreter/command_dispatch.h).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/event_command.h"
#include "presentation/text/text_expansion.h"

// Indent levels that keep a branch result.
inline constexpr int32_t kBranchResultSlots = 500;
// The slots that Clear and Start zero (the indents lists use in practice).
inline constexpr int32_t kBranchResultSlotsCleared = 50;
// A branch result slot with no result pending.
inline constexpr int32_t kNoBranchResult = -100;
// waitCharacterId when no move-route wait holds.
inline constexpr int32_t kNoCharacterWait = -1000;
// Rounds of an endless loop.
inline constexpr int32_t kEndlessLoopRounds = 2000000000;
// Depth of common-event calls that the call command refuses to exceed.
inline constexpr int32_t kMaxCallDepth = 500;

// What the foreground context keeps of an AutoRun common event: its id,
// trigger byte (high nibble the compare operation), condition and lines.
struct AutoRunEntry {
  int32_t id = 0;
  uint8_t trigger = 0;
  int32_t conditionVariable = 0;
  int32_t conditionValue = 0;
  // The common event's own list, shared by every start (it was a copy).
  SharedCommandLines lines;
};

class EventContext;

// The fields of a context. They live in this plain record so that copies and
// moves are member-wise by construction; EventContext adds the fix-ups that
// keep children, list and location pointers right.
struct EventContextFields {
  uint8_t isForeground = 0;  // the foreground context and the calls it makes
  int32_t callDepth = 0;     // 0 at top level; a called child is its caller's + 1
  int32_t line = 0;          // the current line; -1 after Stop
  uint8_t waitMessage = 0;   // until the message or choice window releases it
  uint8_t waitMoves = 0;     // until no character runs a forced move route
  uint8_t waitKey = 0;       // until the key input answers
  int32_t mapIdAtStart = 0;
  int32_t mapEventId = -1;     // -1 when no map event's list runs
  int32_t commonEventId = -1;  // -1 when no common event's list runs
  int32_t waitFrames = 0;
  // None or one: the context running a called common event or page. A list
  // keeps the child's address stable while the parent is copied or moved
  // (the child's parent pointer is re-pointed then).
  std::list<EventContext> children;
  EventContext* parent = nullptr;  // the caller of a child; not owned
  std::array<int32_t, kBranchResultSlots> branchResult{};
  // The list being run (null while idle): the list ownLines holds or the
  // lines of a common event (then listCommonEvent names it, and the frame
  // run looks the list up again, so reloading or importing common events
  // never leaves it pointing at a freed list).
  const std::vector<EventCommandLine>* commandList = nullptr;
  int32_t listCommonEvent = -1;
  // The shared list this context started (a map event's page, an AutoRun
  // entry, a copy): copies of the context share it, and it lives while any
  // holder runs it.
  SharedCommandLines ownLines;
  std::vector<AutoRunEntry> autoRunQueue;  // foreground only
  // Open loops, innermost last; they grow and shrink together.
  std::vector<int32_t> loopIndents;
  std::vector<int32_t> loopCounts;
  int32_t keyInputLastKey = 0;
  int32_t keyInputLastButton = 0;
  int32_t textInputHandle = 0;  // 0: no text input open
  int32_t textInputTargetId = 0;
  int32_t textInputMaxLength = 0;
  std::string textInputText;
  int32_t textInputNoCancel = 0;
  int32_t keyInputCode = 0;
  int32_t waitDownload = 0;
  int32_t waitCharacterId = kNoCharacterWait;
  int32_t isParallel = 0;
  const EventCommandLine* currentLine = nullptr;  // set by the dispatch
  // The index of currentLine in the list: a list looked up again after the
  // common events changed is pointed at by index, not by the line after it.
  int32_t currentLineIndex = -1;
  int32_t returnTargetId = 0;
  int32_t returnSourceId = 0;
  uint8_t waitScroll = 0;
};

class EventContext : public EventContextFields {
 public:
  EventContext() = default;
  // Copies are deep (children included) and share the original's lines;
  // they never own the platform text entry of the original.
  EventContext(const EventContext& other);
  EventContext& operator=(const EventContext& other);
  // A move relocates: references to the source (the running context, the
  // watched pointers) follow it to the new address.
  EventContext(EventContext&& other) noexcept;
  EventContext& operator=(EventContext&& other) noexcept;
  // Clears every global reference to this context (and to its children);
  // an owned open text input stores its text first.
  ~EventContext();

  bool IsIdle() const { return commandList == nullptr; }
  // The list as a reference (empty when idle).
  const std::vector<EventCommandLine>& Lines() const;

  // isForeground := foreground, depth 0; the foreground context refills
  // its AutoRun queue from g_CommonEvents; then Clear.
  void Reset(bool foreground);
  void Clear();
  // Clear, then run `lines` from line 0. `lines` must outlive the run: pass
  // the lines of an element of g_CommonEvents or a list the caller keeps.
  void Start(const std::vector<EventCommandLine>& lines, int32_t mapEventId, int32_t commonEventId);
  // Holds `lines` in ownLines and starts them (no copy).
  void StartShared(SharedCommandLines lines, int32_t mapEventId, int32_t commonEventId);
  // Starts a shared copy of `lines`.
  void StartOwnCopy(const std::vector<EventCommandLine>& lines, int32_t mapEventId, int32_t commonEventId);
  // Ends the list (the handler of the end-of-list line).
  void Stop();

  // The only way handlers read and write value ids: this event's and this
  // common event's relative ids become absolute ids first.
  int32_t GetNumber(int32_t id);
  void SetNumber(int32_t id, int32_t value);
  std::string GetString(int32_t id);
  void SetString(int32_t id, std::string text);
  // SetString(id, GetString(id) + tail), growing a string variable's text in
  // place.
  void AppendString(int32_t id, std::string_view tail);
  // The text GetString(id) reads, in place, where a string variable or a
  // common event's self text holds it (Game_Variables::HeldString); null
  // otherwise.
  const std::string* HeldString(int32_t id);
  // The id after the rewriting of the relative ranges (for handlers that
  // resolve an id once and use it several times).
  int32_t RewriteId(int32_t id) const;
  // For a walk that reads and writes held database cells itself: what
  // GetNumber and SetNumber do beside the cell (the map chosen for the
  // access), and whether the write of an absolute id must go through
  // SetNumber (the debug window watches it).
  void SelectMapForNumberAccess() const;
  static bool WatchesValue(int32_t id);
  static bool WatchesAnyValue();

  // The CharacterId the value id names (-2 player, -3..-7 followers, 0 and
  // above map events), or kNoCharacter when it names none.
  static constexpr int32_t kNoCharacter = -1000;
  int32_t FindCharacterId(int32_t valueId);

  // Moves line so that the next line executed is the first later line with
  // the current line's indent; without one the list ends.
  void SkipToNextSameIndent();
  // Makes line k run next (the dispatch advances before it executes).
  void JumpTo(int32_t k) { line = k - 1; }

  // Where this context's texts read "\self[" and "\cself[" from.
  ExpansionSource ExpansionWhere() const { return ExpansionSource{mapEventId, commonEventId, mapIdAtStart}; }
  // Control-code expansion of an event text with this context's ids (full
  // expansion; the first-line "@" form is left alone). stopped, when given,
  // is set when the expansion stopped before its end (ExpansionOptions).
  std::string ExpandText(std::string text, bool* stopped = nullptr) const;
  // Only the value codes of a text expanded, the rest kept as written: the
  // names and paths that file, system and download commands take.
  std::string ExpandValueCodes(const std::string& text) const;

  // Makes the child context of a call (replacing one that exists): its
  // parent is this context, it copies isForeground and isParallel and has
  // this context's call depth + 1. Its address stays valid while it lives.
  EventContext& AddChild();
  // The number of callers above this context (along the parent chain);
  // the call commands compare it with kMaxCallDepth.
  int32_t ChainDepth() const;

  // One frame of this context (children first, then its own lines).
  void RunFrame();
  // Executes lines from `line` until one has to wait. True: the last line is
  // done (or the frame must end); false: it runs again next frame.
  bool ExecuteCommands();
  // The idle foreground context at depth 0 starts the reserved common event,
  // a map event that asked to start, or the first AutoRun common event whose
  // condition holds.
  void StartNextAutoEvent();
  // Draws the context's text-input box, if any.
  void DrawTextInput();
  // Member-wise copies (save snapshots).
  void CopyFrom(const EventContext& other) { *this = other; }

  // The platform text entry opened by this context is released with it.
  void TakeTextEntryOwnership() { ownsTextEntry_ = true; }
  bool OwnsTextEntry() const { return ownsTextEntry_; }
  // The orderly shutdown: the entries this context and its callees own are
  // destroyed while the platform still runs, and forgotten without storing
  // anything (the game ends; its saves were written before).
  void ReleaseTextEntryForExit();

 private:
  void FixAfterCopy();
  void FixAfterMove(EventContext& other);
  void ReleaseOwnedTextEntry();
  void RefreshListPointer();
  void RunStopRequest();
  void FinishChild();
  bool WaitsHold();
  void ReportStepLimit();

  bool ownsTextEntry_ = false;
};

// Lines all interpreters ran in this frame; at 5,000,000 or more no
// interpreter runs a further line in the frame.
inline constexpr int32_t kStepCounterLimit = 5000000;
extern int32_t g_StepCounter;
// Set when a save was loaded into the live game during this frame.
extern uint8_t g_LoadedThisFrame;
// The location of the line being run, for error and watch texts.
extern int32_t g_CurrentEventId;
extern int32_t g_CurrentCommonEventId;
extern int32_t g_CurrentLine;
// The context that last entered ExecuteCommands (null once it is gone).
extern EventContext* g_RunningContext;
// 1 after the stop-foreground command; the foreground context consumes it.
extern int32_t g_StopForegroundRequest;

// Value ids whose writes are logged to the debug text while the debug window
// is open (filled by the debug-text command).
extern std::set<int32_t> g_ValWatchSet;

// The foreground context (embedded at the start of g_SystemState).
EventContext& ForegroundContext();

// Set by the orderly shutdown once it has released every context's text
// entry: a context destroyed after that (the ones inside globals go at
// process exit, after or among the game data and the platform they would
// reach) neither stores its input nor asks the platform. A new run clears it.
void SetContextsReleasedForExit(bool released);

// A pointer held outside the interpreter (a window's waiting context, the
// downloader's waiter) is registered here: it is set to null when its
// context is destroyed and follows the context when it is moved.
void WatchContextPointer(EventContext** slot);
void UnwatchContextPointer(EventContext** slot);

// The interpreter's location text ("処理地点:【..."), installed into the
// error reporter by InstallInterpreter.
std::string DescribeInterpreterLocation();
// The chain of contexts as text: innermostFirst walks from the context up
// through its parents joined by " <- " and CR LF; otherwise from the
// outermost context down through first children joined by " -> " and CR LF.
// A null context gives the empty text.
std::string FormatEventCallTrace(const EventContext* context, bool innermostFirst);
// Installs the location text and the command handlers (start-up, tests).
void InstallInterpreter();

// Prepares the command lines of every common event once: jump targets, case
// tables, resolved variable and database slots and fast arithmetic forms,
// kept beside each line's stored arguments (interpreter/precompile/).
void PrecompileCommonEvents();
// Prepares the common events an import appended, from index first on, and
// again the earlier ones whose lines name their self numbers: the result is
// that of PrecompileCommonEvents over all of them.
void PrecompileAddedCommonEvents(size_t first);

// Moves a download staged in the data folder's "_NetDownloadData" folder into
// the data folder and removes the staging folder. Failures are not reported.
void ApplyDownloadedData();

// The download command's worker: published each frame, aborted at shutdown.
namespace Downloader {
void Poll();
void Abort();
bool IsRunning();
}  // namespace Downloader
