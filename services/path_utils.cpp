// Paths, folders, text files and the clipboard.
#include "services/path_utils.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/error_report.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

namespace fs = std::filesystem;

namespace {

std::string& ExeFolderStore() {
  static std::string folder;
  return folder;
}

std::string WithSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

std::string FoldCase(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool IsControlByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// The "<<MYGAMES>>" folder of a game, or empty without a documents folder.
std::string MyGamesFolder(const std::string& gameTitle) {
  std::string documents = Platform::DocumentsFolder();
  if (documents.empty()) return std::string();
  std::string folder = WithTrailingSlash(WithSlashes(documents)) + "My Games/";
  std::string title;
  for (char c : gameTitle) {
    // A control byte in a folder name is refused or misread by other
    // programs: it becomes "_".
    if (IsControlByte(c)) title.push_back('_');
    else if (c != '\\' && c != '/') title.push_back(c);
  }
  // Mended: a title of "." or ".." made the base the "My Games" folder
  // itself or the documents folder; such a title gets a folder of its own.
  if (title == "." || title == "..") title.assign(title.size(), '_');
  if (!title.empty()) folder += title + "/";
  return folder;
}

// Segments of a path split at "/" and "\".
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

// Replaces the first "%s" of a translated message with the argument.
std::string FillPlaceholder(const std::string& format, const std::string& argument) {
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && !filled) {
        out += argument;
        filled = true;
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}

int32_t MoveContents(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directory(target, ec);  // may exist already
  fs::directory_iterator it(source, ec);
  if (ec) return 0;
  std::vector<fs::directory_entry> entries;
  for (const fs::directory_entry& e : it) entries.push_back(e);
  for (const fs::directory_entry& e : entries) {
    std::string name = e.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    fs::path from = e.path();
    // A name that exists in the target in another letter case is the same
    // file to the game: replace that one.
    std::string existing = Platform::ResolveExistingPath((target / name).string());
    fs::path to = existing.empty() ? target / name : fs::path(existing);
    fs::file_status st = fs::symlink_status(from, ec);
    if (ec) return 0;
    fs::file_status targetStatus = fs::symlink_status(to, ec);
    bool targetExists = !ec && fs::exists(targetStatus);
    ec.clear();
    if (fs::is_symlink(st)) {
      // Moved as a link: never followed into.
      fs::path link = fs::read_symlink(from, ec);
      if (ec) return 0;
      if (targetExists && !fs::is_directory(targetStatus)) fs::remove(to, ec);
      ec.clear();
      fs::create_symlink(link, to, ec);
      if (ec) return 0;
      fs::remove(from, ec);
    } else if (fs::is_directory(st)) {
      if (targetExists && !fs::is_directory(targetStatus)) return 0;
      if (!MoveContents(from, to)) return 0;
      fs::remove(from, ec);  // fails (ignored) when something stayed behind
    } else if (fs::is_regular_file(st)) {
      if (targetExists && fs::is_symlink(targetStatus)) fs::remove(to, ec);  // never write through a link
      ec.clear();
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return 0;
      fs::remove(from, ec);
    }
    ec.clear();
  }
  return 1;
}

}  // namespace

std::string GetExeFolder() {
  std::string& folder = ExeFolderStore();
  if (folder.empty()) {
    folder = WithTrailingSlash(WithSlashes(Platform::ReadCurrentFolder()));
    Platform::SetGameFolder(folder);
  }
  return folder;
}

std::u16string GetExeFolderW() { return Utf8ToWide(GetExeFolder()); }

void SetExeFolder(const std::string& folder) {
  ExeFolderStore() = folder.empty() ? std::string() : WithTrailingSlash(WithSlashes(folder));
  // Reads below this folder keep to the path rule (Platform::ResolveReadPath).
  Platform::SetGameFolder(ExeFolderStore());
}

std::string ExpandMyGamesPath(const std::string& path, const std::string& gameTitle, int32_t mode) {
  static const std::string kMarker = "<<MYGAMES>>";
  std::string folder;
  if (path.compare(0, kMarker.size(), kMarker) == 0) folder = MyGamesFolder(gameTitle);
  if (folder.empty()) {
    if (mode == 0 || mode == 2) return path;
    if (mode == 1) return GetExeFolder();
    return std::string();
  }
  switch (mode) {
    // Built one byte past the longest path an event may name: the path
    // rule refuses it there as too long, as it refused the whole expansion
    // (a name holding the marker millions of times built 250 MB a line).
    case 0: return ReplaceAll(path, kMarker, folder, kMaxEventPathBytes + 1);
    case 1: return folder;
    case 2: return ReplaceAll(path, kMarker, "");
    case 4: return "1";
    default: return std::string();
  }
}

std::string MakeFoldersForPath(const std::string& relativePath, const std::string& baseFolder) {
  if (relativePath.empty()) return std::string();
  if (relativePath[0] == '/' || relativePath[0] == '\\') return std::string();
  if (relativePath.find(':') != std::string::npos) return std::string();
  std::vector<std::string> parts = Segments(relativePath);
  std::string folders;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") return std::string();
    if (i + 1 < parts.size()) folders += parts[i] + "/";
  }
  const std::string base = baseFolder.empty() ? std::string() : WithTrailingSlash(WithSlashes(baseFolder));
  // Mended: the folders were made by following whatever stood at each name,
  // so a link the game ships ("lnk -> /elsewhere") had "lnk/new/" made
  // outside the game. The folders are made only along the path the one rule
  // resolves: a link that leaves the base or leads nowhere refuses the whole
  // path before anything is made.
  if (!Platform::ResolveBeneath(base, folders, true, nullptr)) return std::string();
  // Failures to make a folder show when the file is written.
  Platform::MakeFoldersBeneath(base, folders, nullptr);
  return parts.back();
}

namespace {

// Limits of names an event may give: the longest file name that the file
// systems the games target accept (the longest path: kMaxEventPathBytes).
constexpr size_t kMaxEventPathSegment = 255;
constexpr char kMyGamesMarker[] = "<<MYGAMES>>";

}  // namespace

namespace {

// The rule of ResolveUnderFolder a relative path breaks before any file is
// looked at, in words a game's author can act on (from the catalogue, in
// the game's language); "" when it keeps them.
std::string BrokenNameRule(const std::string& rel, bool allowEmpty) {
  if (rel.size() > kMaxEventPathBytes)
    return FormatCatalogText(TranslateText("パスが %I64u バイトより長いです"), uint64_t{kMaxEventPathBytes});
  if (rel.empty() && !allowEmpty) return TranslateText("名前が空です");
  // "%" is an ordinary letter of a file name ("100%.png"); nothing here
  // expands it. ":" only ever names a drive or a stream.
  for (char c : rel) {
    if (IsControlByte(c)) return TranslateText("名前に制御文字が含まれています");
    if (c == ':') return TranslateText("名前に \":\" が含まれています(ドライブかストリームの指定です)");
  }
  if (rel.empty()) return {};
  if (rel[0] == '/') return TranslateText("名前が区切り文字で始まっています(絶対パスです)");
  std::vector<std::string> parts = Segments(rel);
  // One trailing separator names a folder; a file name never ends with
  // one ("DataBase.dat/" must not pass as another name of a data file).
  if (allowEmpty && parts.size() > 1 && parts.back().empty()) parts.pop_back();
  for (const std::string& part : parts) {
    if (part.empty()) return TranslateText("名前に空のフォルダー名があります(区切り文字が二つ続いているか、末尾にあります)");
    if (part == "." || part == "..") return TranslateText("名前に \".\" か \"..\" のフォルダー名が含まれています");
    if (part.size() > kMaxEventPathSegment)
      return FormatCatalogText(TranslateText("フォルダー名かファイル名が %I64u バイトより長いです"),
                               uint64_t{kMaxEventPathSegment});
  }
  return {};
}

}  // namespace

bool ResolveUnderFolder(const std::string& baseFolder, const std::string& relative, EventPath* out,
                        bool allowEmpty, std::string* brokenRule) {
  auto refuse = [brokenRule](const std::string& rule) {
    if (brokenRule) *brokenRule = rule;
    return false;
  };
  if (baseFolder.empty()) return refuse(TranslateText("探すフォルダーがありません"));
  const std::string rel = WithSlashes(relative);
  if (const std::string rule = BrokenNameRule(rel, allowEmpty); !rule.empty()) return refuse(rule);
  std::string base = WithTrailingSlash(WithSlashes(baseFolder));
  if (base[0] != '/') base = WithTrailingSlash(Platform::MakeFullPath(base));
  // Every existing segment is looked at without following it first: a link
  // that leaves the base or leads nowhere is refused.
  if (!Platform::ResolveBeneath(base, rel, true, nullptr))
    return refuse(TranslateText("途中のシンボリックリンクがゲームのフォルダーの外を指しているか、先に何もありません"));
  std::string real = rel.empty() ? base : Platform::ResolvePathForCreate(base + rel);
  if (real.empty()) return refuse(TranslateText("パスをたどれません"));
  if (out) {
    out->base = base;
    out->relative = rel;
    out->full = real;
  }
  if (brokenRule) brokenRule->clear();
  return true;
}

bool ResolveGameFileName(const std::string& name, const std::string& folder, std::string* path,
                         std::string* brokenRule) {
  EventPath resolved;
  if (!ResolveUnderFolder(folder, name, &resolved, false, brokenRule)) return false;
  if (path) *path = resolved.base + resolved.relative;
  return true;
}

bool ResolveEventPath(const std::string& path, const std::string& defaultBase, const std::string& gameTitle,
                      EventPath* out, bool allowEmpty, std::string* brokenRule) {
  const size_t markerLength = sizeof(kMyGamesMarker) - 1;
  if (path.compare(0, markerLength, kMyGamesMarker) == 0) {
    const std::string folder = MyGamesFolder(gameTitle);
    if (folder.empty()) {
      if (brokenRule) *brokenRule = TranslateText("<<MYGAMES>> に当たるドキュメントフォルダーがありません");
      return false;
    }
    std::string rest = path.substr(markerLength);
    // "<<MYGAMES>>/x" and "<<MYGAMES>>x" name the same file.
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) rest.erase(0, 1);
    if (!ResolveUnderFolder(folder, rest, out, allowEmpty, brokenRule)) return false;
    if (out) out->myGames = true;
    return true;
  }
  if (!ResolveUnderFolder(defaultBase, path, out, allowEmpty, brokenRule)) return false;
  if (out) out->myGames = false;
  return true;
}

bool IsMovieFileName(const std::string& name) {
  if (name.size() < 4 || name[name.size() - 4] != '.') return false;
  std::string ext = FoldCase(name.substr(name.size() - 3));
  return ext == "avi" || ext == "mp4" || ext == "mpg" || ext == "ogv";
}

int32_t MoveFolderContents(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return 0;
  std::string from = Platform::ResolveExistingPath(source);
  if (from.empty()) return 0;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(from, ec))) return 0;  // a missing folder or a link
  std::string fullFrom = WithTrailingSlash(Platform::MakeFullPath(from));
  std::string to = Platform::ResolvePathForCreate(target);
  if (to.empty()) return 0;
  std::string fullTo = WithTrailingSlash(Platform::MakeFullPath(to));
  if (FoldCase(fullFrom) == FoldCase(fullTo)) return 0;
  if (FoldCase(fullTo).compare(0, fullFrom.size(), FoldCase(fullFrom)) == 0) return 0;  // inside the source
  int32_t result = MoveContents(fs::path(fullFrom), fs::path(fullTo));
  Platform::InvalidateFolderCache();
  return result;
}

bool WriteTextFile(const std::string& text, const std::string& fileName) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\0') break;
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  // Mended: the file was truncated first and a failed write went unreported;
  // the writer keeps the old file on any failure, and every failure shows
  // the write-error box.
  if (WriteWholeFileAtomically(fileName, out) == FileWriteResult::Ok) return true;
  const std::string cause = WriteFailureCauseLine(fileName, fileName);
  std::string message = FillPlaceholder(
      TranslateText("%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), fileName);
  std::u16string wideMessage = Utf8ToWide(message);
  std::u16string caption = Utf8ToWide(TranslateText("書き込みエラー"));
  ShowErrorMessageBox(wideMessage, caption, Platform::MessageBoxButtons::Ok, cause);
  return false;
}

std::string WriteFailureCauseLine(const std::string& shownName, const std::string& path) {
  return WordWriteFailure(shownName, path, LastFileWriteError());
}

bool SetClipboardText(const std::string& utf8Text) {
  if (utf8Text.empty() || utf8Text[0] == '\0') return false;
  return Platform::SetClipboardTextW(Utf8ToWide(utf8Text));
}

std::u16string GetClipboardText() { return Platform::GetClipboardTextW(); }

CurrentFolderGuard::~CurrentFolderGuard() { Platform::ChangeCurrentFolder(GetExeFolder()); }

std::string FileCacheKey(const std::string& path) {
  if (std::string real = Platform::ResolveExistingPath(path); !real.empty()) return real;
  return FoldedFileCacheKey(path);
}

std::string FoldedFileCacheKey(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}
