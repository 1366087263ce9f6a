// The common-event precompiler's entry point: every common event's lines are
// returned to their plain form and prepared again (interpreter/precompile/
// holds the rules and the running of the prepared forms).
#include <map>
#include <optional>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/common_event.h"
#include "gamedata/variables/variables.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/event_context.h"
#include "interpreter/precompile/precompile_steps.h"
#include "platform/timing.h"
#include "platform/window.h"
#include "services/end_look.h"
#include "services/game_globals.h"
#include "services/resource_budgets.h"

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

// The common events whose lines name self numbers of common events the
// store did not hold when they were prepared (such lines stayed plain), each
// with the lowest index it names: an import that adds that event prepares
// them again.
std::map<size_t, size_t> g_awaitingSelves;

constexpr int32_t kCommonSelfLast = ValueId::kCommonSelfBase + 999999;

// The lowest common event past the store's that a line of the list names by
// a self number, or none.
std::optional<size_t> LowestMissingCommonEvent(const std::vector<EventCommandLine>& lines) {
  const size_t held = g_Variables.commonSelfNumbers.size();
  std::optional<size_t> lowest;
  for (const EventCommandLine& line : lines)
    for (int32_t id : line.args) {
      if (id < ValueId::kCommonSelfBase || id > kCommonSelfLast) continue;
      const size_t event = static_cast<size_t>((id - ValueId::kCommonSelfBase) / ValueId::kCommonSelfStride);
      if (event >= held && (!lowest || event < *lowest)) lowest = event;
    }
  return lowest;
}

// Prepares the common events at the indices, in their order. In test play a
// line of the value-watch rule undoes this run: the events it prepared are
// restored to their form before it.
void PrepareEvents(const std::vector<size_t>& indices) {
  const bool testPlay = g_TestPlay != 0;
  // The value-watch rule can undo the whole run; it applies in test play
  // only, so only then is the list kept.
  std::vector<std::vector<EventCommandLine>> before;
  if (testPlay)
    for (size_t i : indices) before.push_back(g_CommonEvents[i].commands);
  // What the lines hold in the event-command budget, summed once and kept as
  // each event is prepared: summed over every event for each one, 20,000
  // common events took 0.6 s to prepare where they took 6 ms.
  int64_t held = LoadedMapCommandBytes() + CommonEventCommandBytes();
  for (size_t n = 0; n < indices.size(); ++n) {
    if (n % kEventsPerMessagePump == 0) Platform::PumpMessages();
    // A close asked for while a list was prepared: the rest stay plain.
    if (EndRequestedDuringWork(0)) return;
    const size_t i = indices[n];
    CommonEvent& event = g_CommonEvents[i];
    std::vector<EventCommandLine>& lines = event.commands;
    ReturnToPlainForm(lines);
    held -= event.preparedBytes;
    event.preparedBytes = 0;
    // What preparing adds (up to ~2 KB a jump to a label) is held beside
    // the lines: it counts in the event-command budget with them, and a
    // line the budget has no room for stays plain.
    bool prepared = false;
    {
      CommandMeter meter(Budgets().eventCommandBytes - held);
      prepared = PrepareCommandList(lines, static_cast<int32_t>(i), testPlay);
    }
    event.preparedBytes = static_cast<int64_t>(PreparedBytes(lines));
    held += event.preparedBytes;
    if (!prepared) {
      for (size_t j = 0; j < before.size(); ++j) {
        CommonEvent& restored = g_CommonEvents[indices[j]];
        restored.commands = before[j];
        restored.preparedBytes = static_cast<int64_t>(PreparedBytes(restored.commands));
      }
      g_valueWatchUndid = true;
      Platform::SetWindowTitle(TranslateText("* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
      Platform::PumpMessages();
      Platform::WaitMilliseconds(kValueWatchNoticeMilliseconds);
      return;
    }
    if (const std::optional<size_t> missing = LowestMissingCommonEvent(lines))
      g_awaitingSelves[i] = *missing;
    else
      g_awaitingSelves.erase(i);
  }
}

}  // namespace

void PrecompileCommonEvents() {
  g_valueWatchUndid = false;
  g_awaitingSelves.clear();
  std::vector<size_t> all(g_CommonEvents.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  PrepareEvents(all);
}

void PrecompileAddedCommonEvents(size_t first) {
  // Mended: every import prepared every common event again, so thousands of
  // imports of large files took minutes in one frame. The events before
  // first do not change when events are added, except for lines that name
  // the self numbers of an added event: those events are prepared again,
  // so the result is that of a run over all of them.
  if (g_valueWatchUndid || first >= g_CommonEvents.size()) return;
  std::vector<size_t> indices;
  const size_t held = g_Variables.commonSelfNumbers.size();
  for (const auto& [event, missing] : g_awaitingSelves)
    if (event < first && missing < held) indices.push_back(event);
  for (size_t i = first; i < g_CommonEvents.size(); ++i) indices.push_back(i);
  PrepareEvents(indices);
}
