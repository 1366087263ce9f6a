// The common-event precompiler's entry point: every common event's lines are
// returned to their plain form and prepared again (interpreter/precompile/
// holds the rules and the running of the prepared forms).
#include <deque>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "services/game_globals.h"

namespace {

// Window messages are handled between every this many common events, so a
// long run keeps the window responsive.
constexpr size_t kEventsPerMessagePump = 40;
constexpr int32_t kValueWatchNoticeMilliseconds = 400;

}  // namespace

namespace {

// Whether the last run over every common event was undone by the value-watch
// rule: the events then stay in their plain form, and so do those an import
// adds later (as a run over all of them would leave them).
bool g_valueWatchUndid = false;

// Prepares the common events from index first on. In test play a line of
// the value-watch rule undoes this run: the events it prepared are restored
// to their form before it.
void PrepareFrom(size_t first) {
  const bool testPlay = g_TestPlay != 0;
  // The value-watch rule can undo the whole run; it applies in test play
  // only, so only then is the list kept.
  std::vector<std::vector<EventCommandLine>> before;
  if (testPlay)
    for (size_t i = first; i < g_CommonEvents.size(); ++i) before.push_back(g_CommonEvents[i].commands);
  for (size_t i = first; i < g_CommonEvents.size(); ++i) {
    if ((i - first) % kEventsPerMessagePump == 0) Platform::PumpMessages();
    std::vector<EventCommandLine>& lines = g_CommonEvents[i].commands;
    ReturnToPlainForm(lines);
    if (!PrepareCommandList(lines, static_cast<int32_t>(i), testPlay)) {
      for (size_t j = 0; j < before.size() && first + j < g_CommonEvents.size(); ++j)
        g_CommonEvents[first + j].commands = before[j];
      g_valueWatchUndid = true;
      Platform::SetWindowTitle(TranslateText("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      Platform::PumpMessages();
      Platform::WaitMilliseconds(kValueWatchNoticeMilliseconds);
      return;
    }
  }
}

}  // namespace

void PrecompileCommonEvents() {
  g_valueWatchUndid = false;
  PrepareFrom(0);
}

void PrecompileAddedCommonEvents(size_t first) {
  // Mended: every import prepared every common event again, so thousands of
  // imports of large files took minutes in one frame. The events before
  // first are prepared already and do not change when events are added.
  if (g_valueWatchUndid || first >= g_CommonEvents.size()) return;
  PrepareFrom(first);
}
