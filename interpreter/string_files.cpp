// Text files, folder lists, Base64 reads and keyword queries of the string operation command.
#include "interpreter/string_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/string_budget.h"
#include "interpreter/command_dispatch.h"
#include "interpreter/commands/common_events.h"
#include "interpreter/event_context.h"
#include "interpreter/event_world_access.h"
#include "platform/files.h"
#include "presentation/picture_list.h"
#include "presentation/sound_manager.h"
#include "services/end_look.h"
#include "services/file_causes.h"
#include "services/error_report.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "services/text/control_codes.h"
#include "services/text/escaped_text.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNoFile[] = "<NoFile>";
constexpr char kNotFound[] = "<<NotFound>>";
constexpr char kUtf8Signature[] = "\xEF\xBB\xBF";
constexpr size_t kUtf8SignatureLength = 3;
// A byte that no expanded text holds: stands in for backslashes while a
// text is expanded and stripped.
constexpr char kBackslashStandIn = '\x04';
// args[4]: the text encoding of ReadFile and WriteFile.
constexpr size_t kEncodingArg = 4;
constexpr int32_t kEncodingUtf8 = 1;
constexpr int32_t kEncodingCodePage = 2;
constexpr int32_t kMyGamesMarkerApplies = 4;
constexpr int32_t kTileImageCount = 32;

bool GameDataIsUtf8() { return g_BasicGameData.isUtf8 == 1; }

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

int32_t EncodingOf(const EventCommandLine& line) {
  return line.args.size() > kEncodingArg ? line.args[kEncodingArg] : 0;
}

const char* const kOutsideFolderLine = "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)";

// A refused path: explained in test play only.
void ReportRefusedPath() {
  if (!g_TestPlay) return;
  ShowErrorBox(true, TranslateText("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
               TranslateText(kOutsideFolderLine), DescribeErrorLocation());
}

// The name that the game-file reader opens: relative to the game folder, so
// that packed archives are searched first; a documents path in full.
std::string ReadName(const EventPath& path) {
  if (path.myGames) return path.full;
  // The real letter case of the existing segments, below the game folder.
  return path.full.compare(0, path.base.size(), path.base) == 0 ? path.full.substr(path.base.size()) : path.relative;
}

// A whole game file (archives first, then loose files); false when it cannot
// be opened. A file past the budget of files read whole is refused with a
// report before anything is read (tooLarge set).
bool ReadGameFile(const std::string& name, std::string* bytes, bool* tooLarge) {
  *tooLarge = false;
  const Platform::Handle file = Platform::OpenReadFile(name);
  if (file <= 0) return false;
  const int64_t size = Platform::QueryFileSize(name);
  if (size > Budgets().fileBytes) {
    Platform::ReleaseHandle(file);
    *tooLarge = true;
    ShowErrorBox(true, TranslateText("【文字列操作】ファイルが大きすぎるため読み込めません"), name, DescribeErrorLocation());
    return false;
  }
  bytes->assign(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  const int64_t read = bytes->empty() ? 0 : Platform::ReadFileBytes(bytes->data(), size, file);
  Platform::ReleaseHandle(file);
  bytes->resize(read > 0 ? static_cast<size_t>(read) : 0);
  return true;
}

// ---- Keyword queries ----

// Expands and strips a text whose backslashes must survive the expansion.
std::string ExpandWithLiteralBackslashes(EventContext& context, const std::string& text, char standIn) {
  std::string guarded = ReplaceAll(ReplaceAll(text, kLiteralBackslashMarker, std::string(1, standIn)), "\\",
                                   std::string(1, standIn));
  return StripTextEscapes(context.ExpandText(guarded));
}

// CR LF pairs and lone LFs deleted (a lone CR stays).
std::string WithoutLineBreaks(std::string text) {
  text = ReplaceAll(text, "\r\n", "");
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// The path argument of a query, checked and joined to the game folder;
// one trailing separator is dropped for folder queries.
// Mended: the argument was resolved as expanded, so a "\" that the
// expansion had turned into a literal-backslash marker made every Windows
// path ("Data\File.txt") unknown; it is turned back as file names are.
bool ResolveQueryPath(const std::string& argument, bool folder, EventPath* path) {
  std::string name = MarkersToEscapeText(argument);
  if (folder && !name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return ResolveEventPath(name, GetExeFolder(), g_BasicGameData.GameTitle(), path);
}

// Whether a file search finds an entry (a folder when wantFolder).
std::string SearchAnswer(const std::string& argument, bool wantFolder) {
  EventPath path;
  if (!ResolveQueryPath(argument, wantFolder, &path)) return "0";
  Platform::FileFindRecord record;
  const Platform::Handle search = Platform::BeginFileSearch(ReadName(path), &record);
  if (search == Platform::kNoHandle) return "0";
  Platform::EndFileSearch(search);
  return !wantFolder || record.isFolder ? "1" : "0";
}

// The call by name's index: of two events with one name the later one, and
// events without a name are not found.
int32_t CommonEventIdByName(const std::string& name) {
  const auto it = g_CommonEventIndexByName.find(name);
  return it == g_CommonEventIndexByName.end() ? -1 : it->second;
}

// The answer of a keyword query; false when the source names no keyword.
bool AnswerKeywordQuery(EventContext& context, const std::string& source, std::string* answer) {
  struct Keyword {
    const char* text;
    int id;
  };
  static const Keyword kKeywords[] = {
      {"<<GET_SOUNDTIME>>", 0},          {"<<GET_FILE_EXIST>>", 1},
      {"<<GET_DIRECTORY_EXIST>>", 2},    {"<<GET_MAPEVENT_ID_FROM_NAME>>", 3},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>", 4}, {"<<GET_COMMONEVENT_ID_FROM_NAME>>", 5},
      {"<<GET_FILENAME_FROM_PICTURE>>", 6}, {"<<GET_TILE_FILENAME>>", 7},
      {"<<GET_MAPEV_FILENAME>>", 8},      {"<<GET_STRING_WIDTH_COUNT>>", 9},
      {"<<CUT_STRING_WIDTH_COUNT=", 10},
  };
  for (const Keyword& keyword : kKeywords) {
    if (!StartsWith(source, keyword.text)) continue;
    const std::string arg = source.substr(std::char_traits<char>::length(keyword.text));
    switch (keyword.id) {
      case 0: {
        EventPath path;
        *answer = IntToText(ResolveQueryPath(arg, false, &path) ? MusicFileLengthMs(ReadName(path)) : -1);
        return true;
      }
      case 1:
        *answer = SearchAnswer(arg, false);
        return true;
      case 2:
        *answer = SearchAnswer(arg, true);
        return true;
      case 3:
        *answer = IntToText(EventWorld().MapEventIdByName(arg));
        return true;
      case 4: {
        std::string name;
        *answer = EventWorld().MapEventName(LeadingInteger(arg), &name) ? name : std::string(kNotFound);
        return true;
      }
      case 5:
        *answer = IntToText(CommonEventIdByName(arg));
        return true;
      case 6:
        *answer = GetPictureSourceText(LeadingInteger(arg));
        return true;
      case 7: {
        const int32_t index = LeadingInteger(arg);
        std::string name;
        const bool found = index >= 0 && index < kTileImageCount && EventWorld().TilesetImageName(index, &name);
        *answer = found ? name : std::string(kNotFound);
        return true;
      }
      case 8: {
        const int32_t id = LeadingInteger(arg);
        std::string text;
        *answer = id != -1 && EventWorld().CharacterGraphicText(id, &text) ? text : std::string(kNotFound);
        return true;
      }
      case 9: {
        const std::string text = WithoutLineBreaks(ExpandWithLiteralBackslashes(context, arg, 'X'));
        *answer = IntToText(CountTextWidth(text));
        return true;
      }
      default: {
        const size_t close = arg.find(">>");
        if (close == std::string::npos) {
          *answer = source;  // no text part: the source itself is stored
          return true;
        }
        std::string text = WithoutLineBreaks(
            ExpandWithLiteralBackslashes(context, arg.substr(close + 2), kBackslashStandIn));
        std::replace(text.begin(), text.end(), kBackslashStandIn, '\\');
        *answer = CutTextToWidth(text, LeadingInteger(arg), false);
        return true;
      }
    }
  }
  return false;
}

// Names refused by ReadBase64: the game's data files.
bool IsProtectedDataFile(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const char* const kEndings[] = {"commonevent.dat", "database.dat",    "database.project",
                                         "cdatabase.dat",   "cdatabase.project", "sysdatabase.dat",
                                         "sysdatabase.project", ".mps"};
  for (const char* ending : kEndings) {
    const std::string e = ending;
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

// Folder listings in the order a Windows file system gives them (names
// compared without letter case), so that games see the same order here.
bool ListOrder(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    const auto ca = static_cast<unsigned char>(fold(a[i]));
    const auto cb = static_cast<unsigned char>(fold(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

}  // namespace

bool StringFileRead(EventContext& context, const EventCommandLine& line, std::string* source) {
  if (StartsWith(*source, "<<") && ExpandMyGamesPath(*source, g_BasicGameData.GameTitle(), kMyGamesMarkerApplies) != "1") {
    std::string answer;
    if (AnswerKeywordQuery(context, *source, &answer)) {
      *source = answer;
      return true;
    }
  }
  const std::string name = MarkersToEscapeText(*source);
  EventPath path;
  if (!ResolveEventPath(name, GetExeFolder(), g_BasicGameData.GameTitle(), &path)) {
    ReportRefusedPath();
    return false;
  }
  std::string bytes;
  bool tooLarge = false;
  if (!ReadGameFile(ReadName(path), &bytes, &tooLarge)) {
    if (tooLarge) return false;
    *source = kNoFile;
    return true;
  }
  std::string text = bytes.substr(0, bytes.find('\0'));
  const bool signature = StartsWith(text, kUtf8Signature);
  const int32_t encoding = EncodingOf(line);
  const bool codePage = encoding != 0 ? encoding == kEncodingCodePage : !IsValidUtf8(text.c_str());
  if (!GameDataIsUtf8() || (codePage && !signature)) text = GameTextToUtf8(text, nullptr, CurrentLocaleName());
  if (StartsWith(text, kUtf8Signature)) text.erase(0, kUtf8SignatureLength);
  *source = text;
  return true;
}

namespace {

// The box's advice speaks of a missing folder or restricted access; the
// cause line under it says what stood in the way (a full disk was told as
// a folder that may not exist). error: the failed write's, 0 where no
// write was tried.
void ReportWriteFailed(const std::string& relative, const std::string& full = "", int error = 0) {
  const std::string cause = full.empty() ? std::string() : WordWriteFailure(relative, full, error);
  ShowErrorBoxWithCause(cause, true, TranslateText("【テキスト出力】 ファイルを出力できませんでした。"),
                        TranslateText("フォルダが存在しないか、アクセス制限されている可能性があります"), relative);
}

}  // namespace

void StringFileWrite(EventContext& context, const EventCommandLine& line, const std::string& source,
                     const std::string& text) {
  (void)context;
  // No name: test play says so; in normal play no file of no name can be
  // opened, which is told as any write that fails.
  if (source.empty()) {
    if (g_TestPlay)
      ShowErrorBox(true,
                   TranslateText("[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
                   "", DescribeErrorLocation());
    else
      ReportWriteFailed("");
    return;
  }
  const std::string name = MarkersToEscapeText(source);
  // A drive or a climb out of the folder is refused as by the reads: told in
  // test play only. Every other path the one rule refuses is told always.
  if (name.find(':') != std::string::npos || name.find("..") != std::string::npos) {
    ReportRefusedPath();
    return;
  }
  EventPath path;
  if (!ResolveEventPath(name, GetExeFolder(), g_BasicGameData.GameTitle(), &path)) {
    ReportPathOutsideGame(source);
    return;
  }
  std::string upper = path.relative;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper.find("BASICDATA/") != std::string::npos &&
      (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
    ShowErrorBox(true,
                 TranslateText("【文字列操作】Basicdataと名の付くフォルダ内に.datや.projectファイルを出力することはできません。"),
                 path.relative, DescribeErrorLocation());
    return;
  }
  // Mended: a "<<MYGAMES>>" file was written beside the executable while
  // its folders were made under the documents base; both go under the base.
  // The game's documents folder is made on its first write, as the save
  // files made there are.
  if (path.myGames) MakeFoldersForPath(path.base.substr(1), "/");
  MakeFoldersForPath(path.relative, path.base);
  // The folders may have been made just now: resolve the real names again.
  std::string body = MarkersToEscapeText(text);
  body = body.substr(0, body.find('\0'));
  if (!GameDataIsUtf8()) body = WideToCodePage(Utf8ToWide(body), CurrentLocaleName());
  if (EncodingOf(line) == kEncodingUtf8 && !StartsWith(body, kUtf8Signature)) body.insert(0, kUtf8Signature);
  std::string out;
  out.reserve(body.size() + body.size() / 16);
  for (char c : body) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  // Mended: the old file was truncated before the write and a failed write
  // went unreported; the one writer keeps it whole on any failure.
  EventPath made;
  if (!ResolveUnderFolder(path.base, path.relative, &made)) {
    ReportWriteFailed(path.relative, path.base + path.relative);
    return;
  }
  if (WriteWholeFileAtomically(made.full, out) != FileWriteResult::Ok)
    ReportWriteFailed(path.relative, made.full, LastFileWriteError());
}

// Work of one name read from a folder (a system call's share, a copy): a
// couple of microseconds.
constexpr size_t kWorkPerListedName = 2048;

std::string StringFolderList(const std::string& source) {
  const std::string folder = MarkersToEscapeText(source);
  EventPath path;
  if (!ResolveEventPath(folder, GetExeFolder(), g_BasicGameData.GameTitle(), &path, true)) {
    if (g_TestPlay)
      ShowErrorBox(true, TranslateText("[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   folder, DescribeErrorLocation());
    return kErrorText;
  }
  // Mended: the listing refused every path on this system (it tested for a
  // leading "/"); the resolved folder is listed. Folders inside packed
  // archives cannot be listed.
  std::error_code ec;
  if (!fs::is_directory(fs::path(path.full), ec)) {
    if (g_TestPlay)
      ShowErrorBox(true,
                   TranslateText("[文字列操作]ﾃｽﾄ専用ｴﾗｰ:指定されたフォルダが存在しないか、暗号化データ内のファイルリストは読み込めません。"),
                   folder, DescribeErrorLocation());
    return kErrorText;
  }
  // A folder of a million names (a game may ship one) takes seconds to read
  // and sort: a close is looked for after each name, and the list stops
  // there, left as read.
  // Mended: a folder of a million long names was read whole (~290 MB) and
  // joined (~255 MB more) before the string kept 64 MiB of it. The names
  // stop once what they hold passes the budget of one string, with the
  // string's cut report.
  const int64_t budget = Budgets().stringBytes;
  std::vector<std::string> names;
  int64_t held = 0;
  bool stoppedForEnd = false, cut = false;
  for (fs::directory_iterator it(fs::path(path.full), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
    held += static_cast<int64_t>(sizeof(std::string) + names.back().size());
    if (held > budget) {
      names.pop_back();
      cut = true;
      break;
    }
    if (EndRequestedDuringWork(kWorkPerListedName)) {
      stoppedForEnd = true;
      break;
    }
  }
  if (!stoppedForEnd) std::sort(names.begin(), names.end(), ListOrder);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += names[i];
  }
  if (cut) ReportStringCut(out.size());
  return out;
}

bool StringFileReadBase64(const std::string& source, std::string* result) {
  const std::string name = MarkersToEscapeText(source);
  EventPath path;
  if (!ResolveEventPath(name, GetExeFolder(), g_BasicGameData.GameTitle(), &path)) {
    ReportRefusedPath();
    return false;
  }
  if (IsProtectedDataFile(name) || IsProtectedDataFile(path.relative)) {
    ShowErrorBox(true, TranslateText("【文字列操作】セキュリティの都合で、Base64読込では以下のファイルを読み込めません。"),
                 name, DescribeErrorLocation());
    return false;
  }
  std::string bytes;
  bool tooLarge = false;
  *result = ReadGameFile(ReadName(path), &bytes, &tooLarge) ? EncodeBase64(bytes) : std::string(kNoFile);
  return !tooLarge;
}
