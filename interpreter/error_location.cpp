// The location text that error reports end with: the map event or common
// event and line that runs, and the chain of calls above a called event.
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "interpreter/event_context.h"
#include "presentation/runtime_state.h"
#include "shell/errors/error_report.h"
#include "shell/debug/title_bar.h"

std::string DescribeInterpreterLocation() {
  std::string text = TranslateText("処理地点:【");
  const EventContext* running = g_RunningContext;
  const int32_t mapEventId = running ? running->mapEventId : g_CurrentEventId;
  const int32_t commonEventId = running ? running->commonEventId : g_CurrentCommonEventId;
  const int32_t line = running ? running->line : g_CurrentLine;
  if (mapEventId != -1) text += FormatCatalogText(TranslateText("マップEv %d "), mapEventId);
  if (commonEventId != -1) text += FormatCatalogText(TranslateText("コモンEv %d "), commonEventId);
  text += FormatCatalogText(TranslateText("行 %d 】"), line);
  if (running && running->parent) {
    std::string trace = FormatEventCallTrace(running->parent, true);
    std::string flat;
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace.compare(i, 2, "\r\n") == 0) {
        ++i;
        continue;
      }
      flat += trace[i];
    }
    text += "       <=[ " + flat + " ]";
  }
  return text;
}

void InstallInterpreter() {
  SetErrorLocationFunction(DescribeInterpreterLocation);
  // The windows' waiting contexts are forgotten when those contexts go.
  WatchContextPointer(&g_RuntimeState.messageWaiter);
  WatchContextPointer(&g_RuntimeState.choiceWaiter);
}
