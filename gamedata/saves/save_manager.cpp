#include "gamedata/saves/save_manager.h"

#include <algorithm>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "gamedata/basic_game_data.h"
#include "gamedata/runtime_state.h"
#include "gamedata/saves/input_replay.h"
#include "gamedata/saves/save_buffer.h"
#include "gamedata/saves/save_file.h"
#include "platform/files.h"
#include "platform/system.h"
#include "services/crt_random.h"
#include "services/error_report.h"
#include "services/fatal_error.h"
#include "services/file_causes.h"
#include "services/file_writer.h"
#include "services/game_globals.h"
#include "services/path_utils.h"
#include "services/resource_budgets.h"
#include "services/text/escaped_text.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

SaveManager g_SaveManager;

namespace {

constexpr size_t kMaxFileNameBytes = 255;
// Modes of ExpandMyGamesPath.
constexpr int32_t kMyGamesRelativePath = 2;
constexpr int32_t kMyGamesBaseFolder = 1;
constexpr int32_t kMyGamesMarkerApplies = 4;
constexpr char kMyGamesMarker[] = "<<MYGAMES>>";
// Spare zero bytes after the measured length of a file.
constexpr size_t kWriteSlack = 100;

// Where a slot and a name put a save file: the folder (the executable's,
// or the game's "My Games" folder for a "<<MYGAMES>>" name), the file name
// relative to it, and the file name as formatted or expanded.
struct SaveName {
  std::string base, relative, fileName;
  // Save names come from the game's commands: a save path stays under its
  // folder; an absolute path, a drive or a climb out of the folder does not.
  // The check is the one every event path goes through (links resolved).
  // A link at the save's own name is never followed (the load and the save
  // tell it and leave it): there only the folders on the way count.
  // Mended: a save linked out of the game (to a backup folder) was refused
  // here without a word, and every later save of the player was lost.
  bool StaysInside() const {
    const std::string folder = base.empty() ? GetExeFolder() : base;
    if (ResolveUnderFolder(folder, relative, nullptr)) return true;
    const size_t slash = relative.find_last_of("/\\");
    return Platform::IsSymbolicLink(folder + relative) &&
           ResolveUnderFolder(folder, slash == std::string::npos ? std::string() : relative.substr(0, slash + 1),
                              nullptr, true);
  }
};

SaveName SplitSaveName(int32_t slot, const std::string& name) {
  SaveName split;
  split.base = g_ExeFolder;
  if (slot >= 1) {
    split.relative = FormatCatalogText("%s%.2i.sav", name.c_str(), slot);
    split.fileName = split.relative;
    return split;
  }
  const std::string title = g_BasicGameData.GameTitle();
  if (ExpandMyGamesPath(name, title, kMyGamesMarkerApplies) == "1")
    split.base = ExpandMyGamesPath(name, title, kMyGamesBaseFolder);
  split.relative = ExpandMyGamesPath(name, title, kMyGamesRelativePath);
  split.fileName = split.base == g_ExeFolder ? split.relative : split.base + split.relative;
  return split;
}

// Seconds of the wall clock, for the seeds of the save header.
uint32_t ClockSeconds() {
  const Platform::LocalTime t = Platform::ReadLocalTime();
  int64_t days = int64_t{t.year} * 372 + int64_t{t.month} * 31 + t.day;
  return static_cast<uint32_t>(((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second);
}

std::string ThirdLine(SaveWriteMode mode) {
  return mode == SaveWriteMode::FrameEnd ? std::string(TranslateText("セーブデータへの変数の書き込み(フレーム終了時処理)"))
                                         : DescribeErrorLocation();
}

// Creates the folders of a save path below the folder it belongs to (the
// executable's, or the game's "My Games" folder, which is made first).
// Mended: the folders were made from the root, so a link the game ships
// took new folders anywhere; below its own folder the one rule refuses it.
void MakeSaveFolders(const std::string& path) {
  // Without an executable's folder (not yet set) names are relative to the
  // current folder.
  const bool belowExeFolder = g_ExeFolder.empty() ? !path.empty() && path[0] != '/'
                                                  : path.compare(0, g_ExeFolder.size(), g_ExeFolder) == 0;
  if (belowExeFolder) {
    MakeFoldersForPath(path.substr(g_ExeFolder.size()), g_ExeFolder);
    return;
  }
  const std::string myGames =
      ExpandMyGamesPath(kMyGamesMarker, g_BasicGameData.GameTitle(), kMyGamesBaseFolder);
  if (myGames.empty() || myGames == GetExeFolder() || path.compare(0, myGames.size(), myGames) != 0) return;
  MakeFoldersForPath(myGames.substr(1), "/");
  MakeFoldersForPath(path.substr(myGames.size()), myGames);
}

// The whole file as bytes (Ok), or why it could not be read. Save files
// share the file limit with the data files; the writer never writes a
// larger one.
// readFrom gets the stamp of the file read (the one a refusal may move
// aside), when given.
FileReadResult ReadWholeSaveFile(const std::string& path, std::vector<uint8_t>* bytes,
                                 Platform::FileStamp* readFrom = nullptr) {
  DataFileBuffer file;
  const FileReadResult read = ReadWholeDataFile(path, file, FormatLimits().fileBytes);
  if (read == FileReadResult::Ok) *bytes = std::move(file.data);
  if (readFrom != nullptr) *readFrom = file.readFrom;
  return read;
}

// The key folds letter case, and on this system a folded name is another
// file; a game may spell a save's name in any case: boxes name the file as
// it is spelled on disk (the part not yet there as the game wrote it).
std::string OnDiskName(const std::string& fullPath) {
  const std::string real = Platform::ResolvePathForCreate(fullPath);
  return real.empty() ? fullPath : real;
}

// A character of a path as its key holds it: ASCII letters lower-cased, a
// backslash as the separator it stands for. Mended: a name spelled with
// backslashes was a key of its own for the same file, with a snapshot and a
// pending write of its own: a value written through one spelling was not
// read through the other, and the frame's later write dropped the other's.
char KeyCharOf(char c) {
  if (c == '\\') return '/';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Calls take(c) with each character of a path's key: KeyCharOf of each, a
// run of separators as one.
template <typename Take>
bool ForEachKeyChar(const std::string& path, Take take) {
  char last = 0;
  for (char c : path) {
    c = KeyCharOf(c);
    if (c == '/' && last == '/') continue;
    last = c;
    if (!take(c)) return false;
  }
  return true;
}

// Why a save file that stands at fullPath cannot be read, as the cause line
// says it ("<file> cannot be read: <why>"); empty when nothing stands there
// or it opens. read: what the whole-file read gave (Missing when only the
// open is tried). plainFilesOnly: only a plain file refused by the system
// counts (a folder, a link or a device at the name the writer never
// replaces, and reports as it refuses). Mended: a save without read
// permission (put back by another user) was taken for no save, said
// nothing, and the next save replaced it. A link at the name is told as a
// link whatever the read gave: it is never followed.
std::string UnreadableSaveCause(const std::string& fullPath, FileReadResult read, bool plainFilesOnly = false) {
  if (Platform::IsSymbolicLink(fullPath))
    return FormatCatalogText(TranslateText("%s はシンボリックリンクです。リンクの先は読み込まず、上書きもしません"),
                             OnDiskName(fullPath).c_str());
  if (read == FileReadResult::Ok || read == FileReadResult::TooLarge) return {};
  if (Platform::ResolveExistingPath(fullPath).empty()) return {};
  std::string why;
  if (read == FileReadResult::Damaged) {
    why = TranslateText("読み取りが途中で失敗しました（媒体の読み取りエラーか、読み取り中にファイルが変わりました）");
  } else {
    if (Platform::RawFile* raw = Platform::OpenRawFile(fullPath)) {
      Platform::CloseRawFile(raw);
      return {};
    }
    why = ReadRefusalText(fullPath);
    if (plainFilesOnly && !why.empty()) return {};
    // The path rule lets it through and it is a plain file: the system
    // refused the open, which for a file that is there means its rights.
    if (why.empty()) why = NoReadPermissionText();
  }
  return CannotBeReadLine(OnDiskName(fullPath), why);
}

// A report that must reach the player even while the error box is silent.
void ShowFatalReport(const std::string& line1, const std::string& line2) {
  if (ErrorBoxShowsReports()) {
    ShowErrorBox(true, line1, line2, "");
  } else {
    ShowLoaderMessageBox(line1 + "\n" + line2, "Error!", false);
  }
}

}  // namespace

void WriteSaveHeader(SaveBuffer& out) {
  std::string title = g_BasicGameData.GameTitle();
  if (title.size() > 32766) title.resize(32766);
  out.PutInt16(static_cast<int16_t>(title.size() + 1));
  out.PutBytes(title.data(), title.size());
  out.PutByte(0);
  out.version = kSaveFormatVersion;
  out.PutInt16(kSaveFormatVersion);
  out.lastItemWidth = 2;
}

std::string SaveManager::KeyOf(const std::string& fullPath) {
  std::string key;
  key.reserve(fullPath.size());
  ForEachKeyChar(fullPath, [&key](char c) {
    key.push_back(c);
    return true;
  });
  return key;
}

bool SaveManager::BuildSavePath(int32_t slot, const std::string& name, std::string* fullPath, std::string* key) {
  if (slot < 0) return false;
  const SaveName split = SplitSaveName(slot, name);
  if (split.relative.empty() || !split.StaysInside() || split.fileName.size() > kMaxFileNameBytes) return false;
  *fullPath = split.base + split.relative;
  *key = KeyOf(*fullPath);
  return true;
}

SaveSnapshot& SaveManager::SnapshotFor(const std::string& key) {
  std::unique_ptr<SaveSnapshot>& slot = snapshots[key];
  if (!slot) slot = std::make_unique<SaveSnapshot>();
  return *slot;
}

bool SaveManager::SaveGame(int32_t slot, const std::string& name) {
  if (g_ReplayActive) return true;
  std::string path, key;
  if (!BuildSavePath(slot, name, &path, &key)) {
    if (g_TestPlay && slot >= 0 && !SplitSaveName(slot, name).StaysInside()) {
      ShowErrorBox(true, TranslateText("[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                   TranslateText("ゲームフォルダ外部にはファイル出力できません。"), DescribeErrorLocation());
    }
    return false;
  }
  SnapshotFor(key).CaptureLiveGame();
  LiveSystemRecord().values[kLastSaveSlotVariable] = slot;
  return WriteSaveFile(SaveWriteMode::SaveCommand, path);
}

bool SaveManager::WriteSaveFile(SaveWriteMode mode, const std::string& path) {
  const std::string key = KeyOf(path);
  // Mended: a write whose snapshot had been given back made a fresh one and
  // replaced the player's save with a blank state.
  const auto held = snapshots.find(key);
  if (held == snapshots.end() || !held->second || (mode == SaveWriteMode::FrameEnd && !IsSet(upToDate, key))) {
    pendingWrites.erase(path);
    return false;
  }
  SaveSnapshot& snapshot = *held->second;
  SaveBuffer buffer;
  ActiveSaveBuffer active(buffer);
  snapshot.LinkVariables();
  snapshot.SystemRecord().values[kSnapshotHoldsFileVariable] = 1;
  int32_t measured = 0;
  for (int pass = 0; pass < 2; ++pass) {
    buffer.StartPass(pass == 0);
    if (pass == 1) {
      // Mended: a save past the file budget was written but could never be
      // read back (the reader refused it as if it were missing).
      if (measured < 0 || measured > FormatLimits().fileBytes) {
        buffer.RefuseWrite(FormatCatalogText(TranslateText("%I64u バイトのファイル"), uint64_t{static_cast<uint32_t>(measured)}));
        break;
      }
      buffer.data.assign(static_cast<size_t>(measured) + kWriteSlack, 0);
    }
    buffer.position = kSaveHeaderSize;
    buffer.PutByte(kSaveStartMarker);
    WriteSaveHeader(buffer);
    snapshot.WriteParts(buffer);
    buffer.PutByte(kSaveEndMarker);
    if (pass == 0) measured = buffer.position;
  }
  const bool consistent = buffer.position == measured && !buffer.writeOverflowed();
  if (!buffer.refusal().empty()) {
    // A count or length that would wrap in its field: the file would not read
    // back. The old save (if any) stays as it was.
    buffer.Release();
    pendingWrites.erase(path);
    upToDate.erase(key);
    ShowErrorBox(false, TranslateText("エラー：セーブデータが保存形式の上限を超えているため、保存しませんでした"),
                 buffer.refusal() + " / " + OnDiskName(path), ThirdLine(mode));
    // A snapshot the refused save command made holds a copy of the live
    // game and was never counted: it goes (a loop of refused saves under
    // new names kept one each). The next read takes the file. One counted
    // before counts the copy it now holds.
    if (!counts.Holds(key)) {
      snapshots.erase(key);
    } else {
      NoteSnapshotHeld(key, snapshot);
    }
    return false;
  }

  FileWriteResult result = FileWriteResult::WriteFailed;
  // A file there that cannot be read is never replaced: what it holds was
  // never seen by the game, and the player may still get it back.
  const std::string keptUnread = consistent ? UnreadableSaveCause(path, FileReadResult::Missing, true) : std::string();
  if (consistent && keptUnread.empty()) {
    CrtRandom random(ClockSeconds());
    SealSaveFile(buffer.data, measured, random);
    MakeSaveFolders(path);
    result = WriteWholeFileAtomically(path, buffer.data.data(), static_cast<size_t>(measured));
  }
  buffer.Release();
  pendingWrites.erase(path);
  NoteSnapshotBytes(key, measured, false);
  NoteSnapshotHeld(key, snapshot);
  if (result == FileWriteResult::Ok) {
    upToDate[key] = 1;
    missing.erase(key);
    return true;
  }
  // The snapshot no longer matches the disk: the next read takes the file.
  upToDate.erase(key);
  if (!keptUnread.empty()) {
    ShowErrorBoxWithCause(keptUnread, false,
                          TranslateText("エラー：今あるセーブファイルを読み込めないため、上書きせずにそのまま残しました"),
                          OnDiskName(path), ThirdLine(mode));
  } else if (result == FileWriteResult::NoSpace) {
    // The cause names the file and which limit it met (a full disk, a
    // used-up quota, the file-size limit), which the box does not.
    ShowErrorBoxWithCause(WriteFailureCauseLine(OnDiskName(path), path), false,
                          TranslateText("セーブ処理エラー：ハードディスク容量が足りませんでした"),
                          TranslateText("不要なデータを削除して、ファイル容量を増やしてください"), ThirdLine(mode));
  } else {
    ShowErrorBoxWithCause(WriteFailureCauseLine(OnDiskName(path), path), false,
                          TranslateText("エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
                          OnDiskName(path), ThirdLine(mode));
  }
  return false;
}

bool SaveManager::ReadSaveHeader(SaveBuffer& in) {
  const int16_t length = in.ReadInt16();
  if (in.overrun()) return false;
  if (length < 0) {
    in.SetOverrun();
    return false;
  }
  std::string title = in.ReadZeroCutBytes(static_cast<uint64_t>(length));
  if (in.overrun()) return false;
  if (!in.textIsUtf8 && !title.empty()) title = EscapedGameTextToUtf8(title, CurrentLocaleName());
  in.version = in.ReadInt16();
  if (in.overrun()) return false;
  in.lastItemWidth = 2;
  const std::string current = g_BasicGameData.GameTitle();
  if (title != current) {
    const std::string moved = MoveFileAside(currentFileName, ".anotherGame", currentFileReadFrom);
    ShowErrorBox(true, TranslateText("【セーブエラー】"),
                 FormatCatalogText(TranslateText("異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"),
                                   title.c_str()),
                 FormatCatalogText(TranslateText("ファイル 「%s」 を削除して下さい"), moved.c_str()));
    return false;
  }
  if (in.version > kSaveFormatVersion) {
    const std::string moved = MoveFileAside(currentFileName, ".anotherGame", currentFileReadFrom);
    ShowErrorBox(true, TranslateText("【セーブエラー】"),
                 TranslateText("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"),
                 FormatCatalogText(TranslateText("ファイル 「%s」 を削除して下さい"), moved.c_str()));
    return false;
  }
  return true;
}


bool SaveManager::FailDamaged(const std::string& fullPath, const std::string& key) {
  SaveSnapshot& snapshot = SnapshotFor(key);
  snapshot.ResetParts();
  NoteSnapshotHeld(key, snapshot);
  const std::string onDisk = OnDiskName(fullPath);
  // The third line says where the file went (empty when it kept its name):
  // the player restores it from there.
  const std::string moved = MoveFileAside(fullPath, ".broken", currentFileReadFrom);
  ShowErrorBox(true, TranslateText("セーブデータが破損しています、.brokenファイルに置き換えました"), onDisk, moved);
  return false;
}

bool SaveManager::FailAfterHeader(const std::string& fullPath, const std::string& key) {
  if (EverySavePartReadable()) return FailDamaged(fullPath, key);
  SaveSnapshot& snapshot = SnapshotFor(key);
  snapshot.ResetParts();
  NoteSnapshotHeld(key, snapshot);
  lastLoadKeptUnreadable_ = true;
  ShowErrorBox(true, TranslateText("【セーブエラー】"),
               TranslateText("このセーブデータには、この実行ファイルではまだ読み込めないデータが含まれています。セーブファイルはそのまま残しました"),
               OnDiskName(fullPath));
  return false;
}

bool SaveManager::LoadSaveFile(int32_t slot, bool intoLiveGame, bool replayMode, const std::string& name) {
  lastLoadKeptUnreadable_ = false;
  std::string path, key;
  if (!BuildSavePath(slot, name, &path, &key)) return false;
  if (!intoLiveGame && !replayMode) {
    if (IsSet(upToDate, key)) return true;
    if (IsSet(missing, key)) return false;
  }
  currentFileName = path;
  currentFileReadFrom = {};
  SaveBuffer buffer;
  ActiveSaveBuffer active(buffer);
  std::vector<uint8_t> bytes;
  // A link at the save's name is told, never followed (where it leads is
  // no file of this game's).
  const FileReadResult read =
      Platform::IsSymbolicLink(path) ? FileReadResult::Missing : ReadWholeSaveFile(path, &bytes, &currentFileReadFrom);
  if (read != FileReadResult::Ok) {
    NoteMissing(key);
    // A file too large to read is there: say so (once; it then counts as
    // missing like a file that cannot be read).
    if (read == FileReadResult::TooLarge)
      ShowErrorBox(true, FormatCatalogText(TranslateText("ファイル %s は大きすぎるため読み込めません。"),
                                           OnDiskName(path).c_str()),
                   "", "");
    // A file that is there but cannot be read is no missing save: it is
    // said with its cause, kept, and never written over (WriteSaveFile).
    if (const std::string cause = UnreadableSaveCause(path, read); !cause.empty())
      ShowErrorBoxWithCause(cause, true, TranslateText("【セーブエラー】"),
                            TranslateText("セーブファイルを読み込めませんでした。ファイルはそのまま残し、上書きしません"),
                            OnDiskName(path));
    return false;
  }
  missing.erase(key);
  NoteSnapshotBytes(key, static_cast<int64_t>(bytes.size()), false);
  SaveSnapshot& snapshot = SnapshotFor(key);
  snapshot.ResetParts();
  NoteSnapshotHeld(key, snapshot);

  buffer.Reset(std::move(bytes));
  const SaveFileHeader header = OpenSaveFile(buffer.data);
  buffer.textIsUtf8 = header.textIsUtf8 ? 1 : 0;
  buffer.measureOnly = 0;
  buffer.position = kSaveHeaderSize;
  const int32_t size = static_cast<int32_t>(buffer.Size());

  // A file too short for its start marker or header (empty, cut, a few
  // zero bytes) is damaged like one with a wrong marker. Mended: it was
  // taken for no save without a word, and the next save replaced it.
  const uint8_t start = buffer.ReadByte();
  if (buffer.overrun() || start != kSaveStartMarker) return FailDamaged(path, key);
  if (!ReadSaveHeader(buffer)) return buffer.overrun() ? FailDamaged(path, key) : false;
  const int32_t partsStart = buffer.position;

  // The whole file is checked in the snapshot before the running game is
  // touched: a damaged file never leaves the live game half replaced.
  // A part that refuses what it read (a negative picture count) fails the
  // file here too: the live game must never meet a part its reader refuses.
  const bool partsRead = snapshot.ReadSaveData(buffer);
  NoteSnapshotHeld(key, snapshot);
  if (!partsRead || buffer.overrun() || buffer.position < size - kSaveTrailingSlack)
    return FailAfterHeader(path, key);
  const uint8_t end = buffer.ReadByte();
  if (buffer.overrun() || end != kSaveEndMarker) return FailAfterHeader(path, key);
  if (!header.SeedsAllZero() && !SaveFileCheckMatches(buffer.data, buffer.position, header))
    return FailAfterHeader(path, key);

  if (intoLiveGame) {
    SaveBuffer live;
    ActiveSaveBuffer liveActive(live);
    live.data = buffer.data;
    live.textIsUtf8 = buffer.textIsUtf8;
    live.version = buffer.version;
    live.position = partsStart;
    const bool read = SaveSnapshot::ReadIntoLiveGame(live);
    if (!read || live.overrun()) return FailAfterHeader(path, key);
    if (g_ChangeableDatabase.TypeCount() == 0) {
      ShowFatalReport(TranslateText("マップならびに可変DB情報が保存されていないセーブデータをロードしました、ゲームを終了します"),
                      DescribeErrorLocation());
      g_RuntimeState.sceneState = SceneState::Quit;
      // A failed end like an unloadable map's: exit code 1, not the 0 of an
      // orderly end that would tell a launcher all went well.
      RequestFatalShutdown(1);
      return false;
    }
  }

  snapshot.LinkVariables();
  snapshot.SystemRecord().values[kSnapshotHoldsFileVariable] = 1;
  upToDate[key] = 1;
  buffer.Release();

  if (replayMode) {
    g_RuntimeState.sceneState = SceneState::ReturnToTitle;
    g_ReplayActive = 1;
    g_ReplayEnded = 0;
    g_InputReplay = snapshot.replay;
  }
  if (intoLiveGame) {
    LiveSystemRecord().values[kLastSaveSlotVariable] = slot;
    Clear();
  }
  return true;
}

void SaveManager::Clear() {
  snapshots.clear();
  counts.Clear();
  upToDate.clear();
  missing.clear();
}

std::string SaveManager::PendingWriteOf(const std::string& key) const {
  // Compared in place: a frame may write values into many saves, and each
  // write asks this.
  const auto sameKey = [&key](const std::string& path) {
    size_t at = 0;
    return ForEachKeyChar(path, [&](char c) { return at < key.size() && key[at++] == c; }) && at == key.size();
  };
  for (const auto& pending : pendingWrites)
    if (pending.second == 1 && sameKey(pending.first)) return pending.first;
  return {};
}

void SaveManager::NoteSnapshotText(const std::string& key, int32_t id, int64_t bytes, int64_t listGrowth) {
  // Mended: every id written made an entry, the refused ones too (any
  // int32), and the entries counted nothing.
  if (!SaveHoldsTextAt(id)) {
    NoteSnapshotBytes(key, 0, true);
    return;
  }
  NoteSnapshotBytes(key, counts.NoteText(key, id, bytes, listGrowth), true);
}

void SaveManager::NoteSnapshotBytes(const std::string& key, int64_t bytes, bool grow) {
  SnapshotCounts::Use& use = counts.ChangeUse(key, [&](SnapshotCounts::Use& changed) {
    changed.bytes = grow ? changed.bytes + bytes : bytes;
    // The file's own bytes hold every text written before.
    if (!grow) {
      changed.textBytes.clear();
      changed.textTotal = 0;
    }
  });
  // The write of a snapshot being given back records its size only.
  if (givingBack_) return;
  counts.Touch(use);
  givingBack_ = true;
  // The total is kept as each count changes. Mended: it was summed over
  // every snapshot here, at every value written into a save.
  while (counts.Total() > Budgets().saveSnapshotBytes) {
    const std::string given = counts.LeastRecentlyUsedBut(key);
    if (given.empty()) break;
    // Every change not yet on disk goes there first, under whichever
    // spelling it is pending (a failed write is reported, and the file keeps
    // what it held, which the game reads next). Each write clears its entry.
    for (std::string pending = PendingWriteOf(given); !pending.empty(); pending = PendingWriteOf(given))
      WriteSaveFile(SaveWriteMode::FrameEnd, pending);
    counts.Forget(given);
    snapshots.erase(given);
    upToDate.erase(given);
  }
  givingBack_ = false;
}

bool SaveManager::IsSet(const std::map<std::string, uint8_t>& flags, const std::string& key) {
  const auto found = flags.find(key);
  return found != flags.end() && found->second == 1;
}

void SaveManager::NoteSnapshotPlaces(const std::string& key, const SaveSnapshot& snapshot) {
  counts.ChangeUse(key, [&](SnapshotCounts::Use& use) { use.placeBytes = PlaceBytesOf(snapshot.variables); });
  NoteSnapshotBytes(key, 0, true);
}

void SaveManager::NoteSnapshotParts(const std::string& key, const SaveSnapshot& snapshot) {
  counts.ChangeUse(key, [&](SnapshotCounts::Use& use) { use.partBytes = snapshot.HeldBeyondFile(); });
}

void SaveManager::NoteSnapshotHeld(const std::string& key, const SaveSnapshot& snapshot) {
  counts.ChangeUse(key, [&](SnapshotCounts::Use& use) {
    use.placeBytes = PlaceBytesOf(snapshot.variables);
    use.listBytes = ListBytesOf(snapshot.variables);
    use.partBytes = snapshot.HeldBeyondFile();
  });
  NoteSnapshotBytes(key, 0, true);
}

void SaveManager::NoteMissing(const std::string& key) {
  missing[key] = 1;
  // Mended: a game reading a new save name every line (slot 1 to 2^31, or
  // names spelled anew) kept a flag for each for the whole run. The flags
  // of names without a snapshot are only what a look at the disk tells:
  // past their budget they are forgotten, and a name named again is looked
  // up again. A file deleted through the file command while its snapshot is
  // held keeps its flag with the snapshot.
  if (static_cast<int64_t>(missing.size()) <= Budgets().saveNames + static_cast<int64_t>(snapshots.size())) return;
  for (auto it = missing.begin(); it != missing.end();)
    it = it->first != key && snapshots.count(it->first) == 0 ? missing.erase(it) : std::next(it);
}

void SaveManager::MoveFrom(SaveManager& other) {
  if (&other == this) return;
  snapshots = std::move(other.snapshots);
  upToDate = std::move(other.upToDate);
  missing = std::move(other.missing);
  currentFileName = std::move(other.currentFileName);
  currentFileReadFrom = other.currentFileReadFrom;
  pendingWrites = std::move(other.pendingWrites);
  counts.MoveFrom(other.counts);
  other.snapshots.clear();
  other.upToDate.clear();
  other.missing.clear();
  other.pendingWrites.clear();
}
