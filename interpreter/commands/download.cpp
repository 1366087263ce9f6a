// Download command: opens a URL in the browser or hands a download job to
// the downloader.
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/command_families.h"
#include "interpreter/downloader.h"
#include "interpreter/event_context.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/path_utils.h"
#include "services/text/control_codes.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

namespace {

// args[1] bits.
constexpr uint32_t kNoFileBit = 0x1;
constexpr uint32_t kWaitBit = 0x2;
// args[3] options.
constexpr uint32_t kUrlStaysUtf8 = 0x2;
// The query and POST options below act only when the line has the fourth argument, since
// ExecDownload reads them behind hasOptions.
constexpr uint32_t kEncodeQuery = 0x4;
constexpr uint32_t kPostRequest = 0x10;
constexpr uint32_t kPostStaysUtf8 = 0x20;
constexpr uint32_t kEncodePost = 0x40;
constexpr uint32_t kKeepReceivedText = 0x100;
constexpr size_t kOptionsArgCount = 4;
constexpr size_t kPostStringCount = 3;

// The destination as the one resolver sees it (a folder's trailing
// separators taken off); false when it could leave the game's folders.
bool DestinationIsSafe(std::string destination) {
  while (!destination.empty() && (destination.back() == '/' || destination.back() == '\\')) destination.pop_back();
  EventPath path;
  // An empty name, or one that ExpandMyGamesPath turns into an empty string, names the base folder
  // rather than something inside it, so ResolveEventPath is told to expect that case.
  const bool folderItself = destination.empty() || ExpandMyGamesPath(destination, g_BasicGameData.GameTitle(), 2).empty();
  return ResolveEventPath(destination, GetExeFolder(), g_BasicGameData.GameTitle(), &path, folderItself);
}

bool ExecDownload(EventContext& context, const EventCommandLine& line) {
  std::string url = context.ExpandValueCodes(StringArg(line, 0));
  const std::string destination = MarkersToEscapeText(context.ExpandValueCodes(StringArg(line, 1)));
  const uint32_t flags = static_cast<uint32_t>(Arg(line, 1));
  int32_t mode = Arg(line, 2);
  // A mode given as one of the running common event's own values becomes an absolute id. The
  // offset within the range, modulo the stride, picks the slot, and commonEventId picks the block.
  if (mode >= ValueId::kThisCommonFirst && mode <= ValueId::kThisCommonLast)
    mode = ValueId::kCommonSelfBase + context.commonEventId * ValueId::kCommonSelfStride +
           (mode - ValueId::kThisCommonFirst) % ValueId::kCommonSelfStride;
  const bool hasOptions = line.args.size() >= kOptionsArgCount;
  const uint32_t options = hasOptions ? static_cast<uint32_t>(Arg(line, 3)) : 0;
  // The conversion has to come before UrlEncode, which must see the bytes that are really sent.
  // Encoding first would leave only ASCII escapes and fix the UTF-8 bytes in them.
  if (!Flag(options, kUrlStaysUtf8)) url = Utf8ToGameText(url, CurrentLocaleName());
  DownloadRequest request;
  request.convertReceivedText = !Flag(options, kKeepReceivedText);
  if (hasOptions) {
    // Only the part after the first '?' is encoded: in "a?b c" the "a?" stays as written and "b c"
    // goes through UrlEncode. A URL without '?' is left alone.
    const size_t query = url.find('?');
    if (Flag(options, kEncodeQuery) && query != std::string::npos)
      url = url.substr(0, query + 1) + UrlEncode(url.substr(query + 1));
    // The POST text is the third string, so a line with fewer strings stays a plain request even
    // with the bit set.
    if (Flag(options, kPostRequest) && line.strings.size() >= kPostStringCount) {
      request.post = true;
      std::string content = MarkersToEscapeText(context.ExpandValueCodes(StringArg(line, 2)));
      if (!Flag(options, kPostStaysUtf8)) content = Utf8ToGameText(content, CurrentLocaleName());
      if (Flag(options, kEncodePost)) content = UrlEncode(content);
      request.requestText = content;
    }
  }
  // Browser modes return before the destination is checked or a job is started, so the destination
  // and the POST text have no effect here.
  if (mode == DownloadMode::OpenInBrowser || mode == DownloadMode::OpenInBrowserToo) {
    // The scheme must stand at the very start and in lower case, because rfind with position 0
    // compares only there.
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
      // An argument vector to the desktop opener, never a shell string.
      Platform::OpenWithDesktop(url);
    } else {
      ShowErrorBox(true, TranslateText("【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
                   url, DescribeErrorLocation());
    }
    return true;
  }
  if (!DestinationIsSafe(destination)) {
    ReportPathOutsideGame(destination);
    return true;
  }
  request.url = url;
  request.destination = destination;
  request.noFile = Flag(flags, kNoFileBit);
  request.resultMode = mode;
  // The request holds a pointer into the context, not a copy, so the context must stay alive for
  // as long as that pointer is used. Null means the wait bit is clear.
  request.waitFlag = Flag(flags, kWaitBit) ? &context.waitDownload : nullptr;
  request.expansion = context.ExpansionWhere();
  // On refusal the box shows the URL argument as the event wrote it, before expansion and
  // encoding.
  if (!Downloader::Start(request))
    ShowErrorBox(true, TranslateText("前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                 StringArg(line, 0), "");
  return true;
}

}  // namespace

void RegisterDownloadCommands() { RegisterCommand(EventCommandCode::Download, HandlerKind::Return, ExecDownload); }
