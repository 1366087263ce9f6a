// The location text that error reports end with: the map event or common
// event and line that runs, and the chain of calls above a called event.
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/runtime_state.h"
#include "interpreter/event_context.h"
#include "services/error_report.h"
#include "services/text/text_utils.h"

// Turns execution contexts into readable positions by walking their parent and child links, one
// entry per context. The location text names the running context itself and takes only its callers
// from the trace. Installation hands that location function to the error reports, which get their
// position through it.
std::string FormatEventCallTrace(const EventContext* context, bool innermostFirst) {
  if (!context) return {};
  auto describe = [](const EventContext* c) {
    const int32_t mapId = c->mapEventId;
    const int32_t commonId = c->commonEventId;
    const std::string mapText = mapId != -1 ? IntToText(mapId) : "";
    const std::string commonText = commonId != -1 ? IntToText(commonId) : "";
    const int32_t line = !c->children.empty() ? c->line - 1 : c->line;
    return FormatCatalogText("%s%s%s%s%s line%d", mapId != -1 ? "Ev" : "", mapText.c_str(), mapId != -1 ? " " : "",
                             commonId != -1 ? "Common" : "", commonText.c_str(), line);
  };
  std::string text;
  if (innermostFirst) {
    for (const EventContext* c = context; c; c = c->parent) {
      if (!text.empty()) text += " <- \r\n";
      text += describe(c);
    }
    return text;
  }
  const EventContext* outermost = context;
  while (outermost->parent) outermost = outermost->parent;
  // AddChild clears the list before adding, so the front child continues the chain, down past the
  // given context to the deepest call.
  for (const EventContext* c = outermost; c; c = c->children.empty() ? nullptr : &c->children.front()) {
    if (!text.empty()) text += " -> \r\n";
    text += describe(c);
  }
  return text;
}

std::string DescribeInterpreterLocation() {
  std::string text = TranslateText("処理地点:【");
  const EventContext* running = g_RunningContext;
  // With no running context, the g_Current globals supply the position.
  const int32_t mapEventId = running ? running->mapEventId : g_CurrentEventId;
  const int32_t commonEventId = running ? running->commonEventId : g_CurrentCommonEventId;
  const int32_t line = running ? running->line : g_CurrentLine;
  if (mapEventId != -1) text += FormatCatalogText(TranslateText("マップEv %d "), mapEventId);
  if (commonEventId != -1) text += FormatCatalogText(TranslateText("コモンEv %d "), commonEventId);
  text += FormatCatalogText(TranslateText("行 %d 】"), line);
  if (running && running->parent) {
    // Starts at the parent, since the head already names the running context.
    std::string trace = FormatEventCallTrace(running->parent, true);
    std::string flat;
    for (size_t i = 0; i < trace.size(); ++i) {
      // Drops each line break, both characters, so the callers stay on one line joined by " <- ".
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
  // A watched slot also follows its context when that is moved, and watching it twice adds
  // nothing.
  WatchContextPointer(&g_RuntimeState.choiceWaiter);
}
