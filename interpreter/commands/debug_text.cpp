// Debug text commands: writing to and clearing the debug window's text.
#include <cstdint>
#include <set>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/event_context.h"
#include "platform/system.h"
#include "presentation/picture_list.h"
#include "services/debug_text.h"
#include "services/end_look.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"
#include "services/text/escaped_text.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

namespace {

constexpr char kMessageBoxPrefix[] = "MessageBox:";
constexpr char kPictureWatchPrefix[] = "PictureWatch:";
constexpr char kValWatchPrefix[] = "ValWatch:";
constexpr char kWatchOn[] = "ON=";
constexpr char kWatchOff[] = "OFF=";

// Value ids of the running event's own values, made absolute for a watch.
constexpr int32_t kCommonSelfFirst = 1600000, kCommonSelfLast = 1699999;
constexpr int32_t kCommonSelfBase = 15000000, kCommonSelfStride = 100;
constexpr int32_t kMapSelfFirst = 1100000, kMapSelfLast = 1199999;
constexpr int32_t kMapSelfBase = 1000000, kMapSelfStride = 10;
constexpr int32_t kEventValueFirst = 9190000, kEventValueLast = 9199999;
constexpr int32_t kEventValueBase = 9100000;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A number text: blanks and a sign allowed, 0 without digits, held at the
// int32 limits.
int32_t WatchNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n\v\f");
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// The rest of a watch text: ON= starts the watch, OFF= or nothing stops it.
bool SplitWatchMode(std::string* rest) {
  if (StartsWith(*rest, kWatchOn)) {
    rest->erase(0, std::char_traits<char>::length(kWatchOn));
    return true;
  }
  if (StartsWith(*rest, kWatchOff)) rest->erase(0, std::char_traits<char>::length(kWatchOff));
  return false;
}

// The watch message: logged while the window is open, without a location.
void LogWatchMessage(const std::string& message) {
  if (!AppendDebugTextIfOpen(message + "\r\n")) g_DebugWindowDirty = 1;
}

// Whether the set may take one more number: a loop that watches a new
// number every line otherwise grows it for as long as the game runs (map
// events run their watch lines outside test play too).
bool MayWatch(const std::set<int32_t>& watched, int32_t number) {
  const int64_t budget = Budgets().watchedNumbers;
  if (static_cast<int64_t>(watched.size()) < budget || watched.count(number) != 0) return true;
  ShowErrorBox(true,
               FormatCatalogText(TranslateText("[デバッグ文] 監視する番号が上限 %lld 個に達しているため、監視を始めませんでした"),
                                 static_cast<long long>(budget)),
               FormatCatalogText("%d", number), DescribeErrorLocation());
  return false;
}

void WatchPicture(EventContext& context, std::string rest) {
  const bool start = SplitWatchMode(&rest);
  const int32_t number = WatchNumber(context.ExpandText(rest));
  if (start) {
    if (!MayWatch(g_PictureWatchSet, number)) return;
    g_PictureWatchSet.insert(number);
  } else {
    g_PictureWatchSet.erase(number);
  }
  LogWatchMessage(FormatCatalogText(
      TranslateText(start ? "# 開始 ﾋﾟｸﾁｬ番号監視 %d" : "# 終了 ﾋﾟｸﾁｬ番号監視 %d"), number));
}

void WatchValue(EventContext& context, std::string rest) {
  const bool start = SplitWatchMode(&rest);
  int32_t id = WatchNumber(context.ExpandText(rest));
  if (id >= kCommonSelfFirst && id <= kCommonSelfLast) {
    id = kCommonSelfBase + context.commonEventId * kCommonSelfStride + id % kCommonSelfStride;
  } else if (id >= kMapSelfFirst && id <= kMapSelfLast) {
    if (context.mapEventId == -1) {
      ShowErrorBox(true,
                   FormatCatalogText(TranslateText("マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvが"
                                                   "ありませんでした => %d"),
                                     id),
                   DescribeErrorLocation(), "");
      return;
    }
    id = kMapSelfBase + context.mapEventId * kMapSelfStride + id % kMapSelfStride;
  } else if (id >= kEventValueFirst && id <= kEventValueLast) {
    id = kEventValueBase + context.mapEventId * kMapSelfStride + id % kMapSelfStride;
  }
  if (start) {
    if (!MayWatch(g_ValWatchSet, id)) return;
    g_ValWatchSet.insert(id);
  } else {
    g_ValWatchSet.erase(id);
  }
  LogWatchMessage(FormatCatalogText(TranslateText(start ? "# 開始 変数監視=> %d" : "# 停止 変数監視=> %d"), id));
}

// The text and the place in the events that wrote it.
void LogDebugText(EventContext& context, const std::string& text) {
  if (!g_DebugWindowOpen) return;
  const std::string expanded = ReplaceAll(context.ExpandText(text), "\n", "\r\n");
  std::string location = " -->[";
  if (g_CurrentEventId != -1) location += FormatCatalogText("MapEv%d/", g_CurrentEventId);
  if (g_CurrentCommonEventId != -1) location += FormatCatalogText(TranslateText("ｺﾓﾝ%d/"), g_CurrentCommonEventId);
  location += FormatCatalogText(TranslateText("%d行]"), g_CurrentLine);
  AppendDebugTextIfOpen(StripTextEscapes(expanded) + location + "\r\n");
}

bool ExecDebugText(EventContext& context, const EventCommandLine& line) {
  const std::string& text = StringArg(line, 0);
  if (StartsWith(text, kMessageBoxPrefix)) {
    const std::string shown = context.ExpandText(text.substr(std::char_traits<char>::length(kMessageBoxPrefix)));
    Platform::ShowMessageBox(Utf8ToWide(shown), u"Message", Platform::MessageBoxButtons::Ok);
    // A box waits on the player as long work does: a close asked for
    // meanwhile ends the frame before the next line (a box straight after
    // it showed, and the game went on through box after box).
    CountWork(EndLook::kWorkPerLook);
  } else if (StartsWith(text, kPictureWatchPrefix)) {
    WatchPicture(context, text.substr(std::char_traits<char>::length(kPictureWatchPrefix)));
    return true;
  } else if (StartsWith(text, kValWatchPrefix)) {
    WatchValue(context, text.substr(std::char_traits<char>::length(kValWatchPrefix)));
    return true;
  }
  LogDebugText(context, text);
  return true;
}

bool ExecClearDebugText(EventContext&, const EventCommandLine&) {
  ClearDebugTextIfOpen();
  return true;
}

}  // namespace

void RegisterDebugTextCommands() {
  RegisterCommand(EventCommandCode::DebugText, HandlerKind::Continue, ExecDebugText);
  RegisterCommand(EventCommandCode::ClearDebugText, HandlerKind::Continue, ExecClearDebugText);
}
