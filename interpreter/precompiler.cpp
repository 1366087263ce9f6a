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

void PrecompileCommonEvents() {
  const bool testPlay = g_TestPlay != 0;
  // The value-watch rule can undo the whole run; it applies in test play
  // only, so only then is the list kept.
  std::vector<std::vector<EventCommandLine>> before;
  if (testPlay)
    for (const CommonEvent& event : g_CommonEvents) before.push_back(event.commands);
  for (size_t i = 0; i < g_CommonEvents.size(); ++i) {
    if (i % kEventsPerMessagePump == 0) Platform::PumpMessages();
    std::vector<EventCommandLine>& lines = g_CommonEvents[i].commands;
    ReturnToPlainForm(lines);
    if (!PrepareCommandList(lines, static_cast<int32_t>(i), testPlay)) {
      for (size_t j = 0; j < before.size() && j < g_CommonEvents.size(); ++j) g_CommonEvents[j].commands = before[j];
      Platform::SetWindowTitle(TranslateText("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      Platform::PumpMessages();
      Platform::WaitMilliseconds(kValueWatchNoticeMilliseconds);
      return;
    }
  }
}
