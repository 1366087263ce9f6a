// Picture watch lines of test play.
#include "presentation/pictures/picture_watch.h"

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "presentation/picture_list.h"
#include "presentation/pictures/picture_record.h"
#include "services/debug_text.h"
#include "interpreter/event_context.h"

std::string PictureWatchLine(int32_t number, const std::string& label) {
  std::string line = FormatCatalogText(TranslateText("# PictureWatch=> %d <%s>"), number, label.c_str());
  line += "\r\n     -->[";
  // The map event's part is not translated in any language.
  if (g_CurrentEventId != -1) line += "MapEv" + std::to_string(g_CurrentEventId) + "/";
  // An id of -1 drops its part, so the map event and common event parts can both appear, or
  // neither.
  if (g_CurrentCommonEventId != -1) line += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), g_CurrentCommonEventId);
  line += FormatCatalogText(TranslateText("%d行]"), g_CurrentLine);
  return line;
}

void WritePictureWatchLines(int32_t first, int32_t last, const std::string& label) {
  if (g_DebugWindowOpen < 1 || g_PictureWatchSet.empty()) return;
  // Walks the watched set rather than the range, so a wide range costs no extra; first > last
  // writes nothing.
  for (int32_t n : g_PictureWatchSet)
    if (n >= first && n <= last) AppendDebugTextIfOpen(PictureWatchLine(n, label) + "\r\n");
}

std::string Game_Picture::FormatWatchLine(PictureWatchKind kind) const {
  // An empty result means there is no line to write; these tests come before any text is
  // translated.
  if (g_DebugWindowOpen < 1 || g_PictureWatchSet.empty() || g_PictureWatchSet.count(number) == 0) return {};
  std::string label;
  switch (kind) {
    case PictureWatchKind::New: label = TranslateText("New"); break;
    case PictureWatchKind::Move: label = TranslateText("Move"); break;
    case PictureWatchKind::Delete: label = TranslateText("Delete"); break;
  }
  label += std::string("/") + TranslateText("D");
  return PictureWatchLine(number, label);
}
