// The cause lines of failed writes, worded from the catalogue.
#include "services/file_causes.h"

#include <cerrno>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"

namespace {

// The key is translated before it is filled in, so the catalogue's wording for it must also hold a
// single %s for text.
std::string CauseText(const char* key, const std::string& text) {
  return FormatCatalogText(TranslateText(key), text.c_str());
}

// The folder of a file's path, as the player finds it ("" stands for the
// current folder).
std::string ContainingFolderOf(const std::string& path) {
  // Both separators count, so a path spelled with backslashes is cut at its last one too.
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A slash at index 0 is the root itself: "/a.dat" gives "/", where substr(0, 0) would leave the
  // folder name blank. "/saves/a.dat" gives "/saves", without the trailing slash.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What the errno of the failed write itself says, "" where the file system's
// state says more (a missing permission, a file in a folder's place).
std::string WordWriteError(const std::string& path, int error) {
  switch (error) {
    case ENOSPC: return CauseText("ディスクがいっぱいで、%s を書き込む空きがありません", path);
    case EDQUOT: return CauseText("このユーザーに許されたディスク容量を使い切り、%s を書き込む空きがありません", path);
    case EFBIG: return CauseText("%s がこのシステムで許されるファイルの大きさを超えます", path);
    // Names the folder and not the file, in the same words WordWriteRefusal uses for
    // ReadOnlyFileSystem.
    case EROFS: return CauseText("フォルダー %s は読み取り専用のファイルシステムにあります", ContainingFolderOf(path));
    default: return {};
  }
}

}  // namespace

// The results name no path, because callers set them after a colon in a sentence that already
// names the file or folder.
std::string WordSystemError(int error) {
  switch (error) {
    case ENOSPC: return TranslateText("ディスクに空きがありません");
    case EDQUOT: return TranslateText("このユーザーに許されたディスク容量を使い切りました");
    case EFBIG: return TranslateText("ファイルがこのシステムで許される大きさを超えます");
    case EACCES:
    case EPERM: return TranslateText("権限がありません");
    case EROFS: return TranslateText("読み取り専用のファイルシステムです");
    case EIO: return TranslateText("入出力エラーです(ディスクや媒体の故障の可能性があります)");
    case ENAMETOOLONG: return TranslateText("名前が長すぎます");
    case ENOTDIR: return TranslateText("パスの途中にフォルダーではないものがあります");
    case EISDIR: return TranslateText("フォルダーです");
    case ENOENT: return TranslateText("ファイルまたはフォルダーがありません");
    // The limit of the process and that of the whole system share one wording.
    case EMFILE:
    case ENFILE: return TranslateText("開いているファイルが多すぎます");
    case ENOMEM: return TranslateText("メモリが足りません");
    case ELOOP: return TranslateText("リンクが多すぎるか、循環しています");
    case EBUSY:
    case ETXTBSY: return TranslateText("使用中です");
    case EEXIST: return TranslateText("同じ名前のものがすでにあります");
    default: return FormatCatalogText(TranslateText("システムのエラー(番号 %d)"), error);
  }
}

// refusal.path is worded as a folder for some kinds and as the file itself for others, so each
// text must match what its kind stores there. refusal.error is read for FolderNotWritable only.
std::string WordWriteRefusal(const Platform::WriteRefusal& refusal) {
  using Kind = Platform::WriteRefusalKind;
  switch (refusal.kind) {
    case Kind::None: return {};
    case Kind::EmptyName: return TranslateText("名前が空です");
    case Kind::FileWhereFolderMustBe: return CauseText("フォルダー %s があるべき場所にファイルがあります", refusal.path);
    case Kind::IsFolder: return CauseText("%s はフォルダーで、ファイルではありません", refusal.path);
    case Kind::NotPlainFile: return CauseText("%s は通常のファイルではありません(パイプ、ソケット、デバイスなど)", refusal.path);
    case Kind::ReadOnlyFileSystem: return CauseText("フォルダー %s は読み取り専用のファイルシステムにあります", refusal.path);
    case Kind::NoPermission: return CauseText("フォルダー %s に書き込む権限がありません", refusal.path);
    case Kind::FolderNotWritable:
      return FormatCatalogText(TranslateText("フォルダー %s に書き込めません：%s"), refusal.path.c_str(),
                               WordSystemError(refusal.error).c_str());
  }
  // The switch has no default, so a compiler that checks enum switches can point out a kind
  // without a case; a value outside the enum ends here with no cause.
  return {};
}

// Tries three sources in turn and keeps the first that gives words. With ENOSPC the first answers
// and the file system is not asked; with EACCES the first is empty, so WriteRefusalReason is
// asked, and only if that finds nothing does the errno's own wording serve.
std::string WordWriteFailure(const std::string& shownName, const std::string& path, int error) {
  std::string why = WordWriteError(Platform::MakeFullPath(path), error);
  // This looks at the file system after the failure, so it describes the state now, not at the
  // moment of the write.
  if (why.empty()) why = WordWriteRefusal(Platform::WriteRefusalReason(path));
  // Error 0 means no errno was recorded; without this test WordSystemError would report a system
  // error number 0.
  if (why.empty() && error != 0) why = CauseText("書き込みに失敗しました：%s", WordSystemError(error));
  if (why.empty()) return {};
  return FormatCatalogText(TranslateText("%sに書き込めません：%s"), shownName.c_str(), why.c_str());
}

// Apart from the two link kinds, the texts name no file: they fit as the why of CannotBeReadLine,
// which puts the path in front.
std::string WordReadRefusal(const Platform::ReadRefusal& refusal) {
  using Kind = Platform::ReadRefusalKind;
  switch (refusal.kind) {
    case Kind::None: return {};
    case Kind::EmptyName: return TranslateText("名前が空です");
    case Kind::EndsWithSeparator: return TranslateText("名前が区切り文字で終わっています");
    case Kind::ParentFolderName: return TranslateText("名前に \"..\" のフォルダー名が含まれています");
    case Kind::NoSuchFile: return TranslateText("ファイルがありません");
    case Kind::LinkToNothing: return CauseText("リンク %s の先に何もありません", refusal.link);
    case Kind::LinkOutOfGameFolder:
      return FormatCatalogText(
          TranslateText("リンク %s はゲームフォルダー %s の外(%s)を指しています。そこへのリンクは使えません"),
          refusal.link.c_str(), refusal.folder.c_str(), refusal.target.c_str());
    case Kind::IsFolder: return TranslateText("フォルダーです");
    case Kind::NotPlainFile: return TranslateText("通常のファイルではありません(パイプ、ソケット、デバイスなど)");
  }
  return {};
}

std::string ReadRefusalText(const std::string& path) { return WordReadRefusal(Platform::ReadRefusalReason(path)); }

std::string NoReadPermissionText() {
  return TranslateText("読み取る権限がありません（ファイルの所有者とアクセス権限を確認してください）");
}

std::string CannotBeReadLine(const std::string& path, const std::string& why) {
  // Unlike WordWriteFailure, this never returns an empty line for want of a cause: an empty why
  // becomes the missing-file reason.
  const std::string reason = why.empty() ? std::string(TranslateText("ファイルがありません")) : why;
  return FormatCatalogText(TranslateText("%sを読み込めません：%s"), path.c_str(), reason.c_str());
}

// failure.chosen picks the wording that names RUNNER_SOUNDFONT, so the player knows which setting
// to correct. Each wording is a catalogue key of its own, and both forms of a pair take the same
// arguments.
std::string WordSoundFontFailure(const Platform::SoundFontFailure& failure) {
  using Kind = Platform::SoundFontFailureKind;
  // Borrowed from failure.font, so it is valid only while failure is unchanged.
  const char* font = failure.font.c_str();
  switch (failure.kind) {
    case Kind::None: return {};
    case Kind::NoneFound:
      // For this kind failure.font holds the places searched, not one font file.
      return CauseText("General MIDI のサウンドフォントが見つかりません(探した場所：%s)。インストールするか、"
                       "RUNNER_SOUNDFONT に .sf2 ファイルを指定してください",
                       failure.font);
    case Kind::Missing:
      return CauseText(failure.chosen ? "RUNNER_SOUNDFONT が指すサウンドフォント %s がありません"
                                      : "サウンドフォント %s がありません",
                       failure.font);
    // The braces keep why local to this case; without them the jump to the next label would cross
    // its initialisation, which C++ rejects.
    case Kind::Unreadable: {
      // A missing right is said as the catalogue says it for saves.
      const std::string why = failure.error == EACCES || failure.error == EPERM ? NoReadPermissionText()
                                                                                : WordSystemError(failure.error);
      return FormatCatalogText(TranslateText(failure.chosen ? "RUNNER_SOUNDFONT が指すサウンドフォント %s を読み込めません：%s"
                                                            : "サウンドフォント %s を読み込めません：%s"),
                               font, why.c_str());
    }
    case Kind::NotASoundFont:
      return CauseText(failure.chosen ? "RUNNER_SOUNDFONT が指すファイル %s はサウンドフォントとして読み込めませんでした"
                                      : "ファイル %s はサウンドフォントとして読み込めませんでした",
                       failure.font);
  }
  return {};
}
