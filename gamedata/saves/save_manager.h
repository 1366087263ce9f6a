// Save files: the save manager (g_SaveManager) with one in-memory snapshot
// per save file, saving and loading by slot or by name, values read and
// changed inside save files, and the deferred writes that FlushPendingSaves
// carries out at the end of every frame.
//
// A save file is written in one piece: the whole file goes to a temporary
// file in the same folder, every write is checked, and only a complete file
// replaces the old save. A failed write leaves the old save as it was,
// reports the failure and marks the file's snapshot as not matching the
// disk, so the game never reads values that did not reach the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gamedata/saves/save_snapshot.h"
#include "gamedata/saves/snapshot_counts.h"
#include "platform/files.h"

class SaveBuffer;

// Why a save file is written; decides the last line of a failure report.
enum class SaveWriteMode : int32_t {
  SaveCommand = 1,  // the save command or a value write: the event location
  FrameEnd = 2,     // the deferred writes at the end of the frame
};

class SaveManager {
 public:
  // Snapshot per file, keyed by its full path's key (KeyOf).
  std::map<std::string, std::unique_ptr<SaveSnapshot>> snapshots;
  // 1: the snapshot holds exactly what the file holds. Kept only while set,
  // and only for a held snapshot: given back, its name leaves.
  std::map<std::string, uint8_t> upToDate;
  // 1: the file is known not to exist (or could not be read). Kept only
  // while set; past Budgets().saveNames the names without a snapshot are
  // forgotten and looked up on the disk again when next named.
  std::map<std::string, uint8_t> missing;
  // Key of the file being loaded.
  std::string currentFileName;
  // The stamp of the file being loaded, as it was read: only that file is
  // moved aside when it is refused.
  Platform::FileStamp currentFileReadFrom;
  // 1: the file (full path, letter case kept) is written at the end of the
  // frame. One entry per file, as the snapshots are keyed: a file the game
  // names in several spellings keeps the spelling its first change used.
  // An entry leaves when its file is written (or its write refused), so
  // the pending writes are bounded by the snapshots they belong to.
  std::map<std::string, int32_t> pendingWrites;
  // What each snapshot stands for (its file's bytes when last read or
  // written, the texts written into it since, what it holds beyond them)
  // and when it was last used. All together stay within
  // Budgets().saveSnapshotBytes: past it the least recently used snapshots
  // are given back (written first when a change is pending) and read from
  // their files again when next needed. Changed only through the notes
  // below, which give back.
  SnapshotCounts counts;

  SaveManager() = default;
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;

  // The full path and key of a save file. Slots 1 and up: g_ExeFolder +
  // name + the slot with at least two digits + ".sav"; slot 0: g_ExeFolder
  // + the name, or for a "<<MYGAMES>>" name the game's "My Games" folder +
  // the rest of the name. False for a negative slot, a file name longer
  // than 255 bytes, and a name that would leave its folder (absolute paths,
  // drives, "..": refused by ResolveUnderFolder).
  static bool BuildSavePath(int32_t slot, const std::string& name, std::string* fullPath, std::string* key);
  // The key of a full path: ASCII letters lower-cased, backslashes as
  // slashes, a run of separators as one, so every spelling of one file's
  // name has one key, one snapshot and one pending write.
  static std::string KeyOf(const std::string& fullPath);
  // The snapshot of a key (a fresh one is inserted when there is none).
  SaveSnapshot& SnapshotFor(const std::string& key);

  // The save command: copies the live game into the file's snapshot and
  // writes it. Refuses names that would leave the save folder (reported in
  // test play). Saving while a replay plays does nothing and returns true.
  bool SaveGame(int32_t slot, const std::string& name);
  // Writes the snapshot of path to its file (two passes, scrambled, atomic).
  // A file is only replaced by a snapshot that is held; at the frame's end
  // only by one that holds what the file held with the game's changes (not
  // one given back, which a write would bring back as a blank state).
  bool WriteSaveFile(SaveWriteMode mode, const std::string& path);
  // Reads a file into its snapshot; with intoLiveGame into the running game
  // (after the whole file was checked); with replayMode starts the playback
  // of its key-input replay. Without either flag a file whose snapshot is up
  // to date, or that is known to be missing, is not read again.
  bool LoadSaveFile(int32_t slot, bool intoLiveGame, bool replayMode, const std::string& name);
  // The title and version after the start marker. A file of another game
  // or of a newer format is moved aside (".anotherGame") and reported.
  bool ReadSaveHeader(SaveBuffer& in);
  // Drops every snapshot and the upToDate and missing flags.
  void Clear();
  // Takes over every member of other.
  void MoveFrom(SaveManager& other);

  // ---- Values inside save files (save_values.cpp) ----
  int32_t GetNumberFromSave(int32_t slot, int32_t id, const std::string& name);
  std::string GetStringFromSave(int32_t slot, int32_t id, const std::string& name);
  // Changes the file's snapshot at once; the file is written at the end of
  // the frame. A file that does not exist yet is created at once, whole.
  void SetNumberInSave(int32_t slot, int32_t id, int32_t value, const std::string& name);
  void SetStringInSave(int32_t slot, int32_t id, const std::string& text, const std::string& name);
  // The file command deleted a save file (path relative to g_ExeFolder, or
  // in full): its snapshot is dropped and it is known as missing, under
  // every spelling of its name that the game used.
  bool ForgetSaveFile(const std::string& relativePath);
  bool ForgetSaveFileAt(const std::string& fullPath);

 private:
  // Records the bytes the key's snapshot stands for (added to them with
  // grow) and gives back other snapshots until all fit the budget.
  void NoteSnapshotBytes(const std::string& key, int64_t bytes, bool grow);
  // Records the containers of the key's map self variables (as read,
  // captured or written to) and gives back other snapshots as above.
  void NoteSnapshotPlaces(const std::string& key, const SaveSnapshot& snapshot);
  // Records what the key's snapshot holds beyond its file's bytes (the
  // places, the lists and its parts as measured), walking its variable
  // store: after it was read, made fresh or written, as costly as those.
  void NoteSnapshotHeld(const std::string& key, const SaveSnapshot& snapshot);
  // Records what the key's parts hold beyond their bytes (a database cell
  // written past its rows grows the database), in constant time; the next
  // count of bytes gives back other snapshots where the total passes.
  void NoteSnapshotParts(const std::string& key, const SaveSnapshot& snapshot);
  // Records that the key's snapshot now holds a text of `bytes` at id, and
  // the bytes its lists grew by for it. An id whose text a save does not
  // hold (a refused write, or one into the running game) is a use only.
  void NoteSnapshotText(const std::string& key, int32_t id, int64_t bytes, int64_t listGrowth);
  // Whether a flag map holds 1 for the key (never adds an entry).
  static bool IsSet(const std::map<std::string, uint8_t>& flags, const std::string& key);
  // Flags the key's file as missing, within the budget of names.
  void NoteMissing(const std::string& key);
  // The path of the key's pending write (any spelling), or empty.
  std::string PendingWriteOf(const std::string& key) const;
  bool givingBack_ = false;
  bool FailDamaged(const std::string& fullPath, const std::string& key);
  // A file that failed after its header: damaged, or, while a part has no
  // reader in this build (EverySavePartReadable), refused and kept as it is.
  bool FailAfterHeader(const std::string& fullPath, const std::string& key);
  // Set by LoadSaveFile when it refused a file it kept; a value write then
  // leaves that file alone instead of replacing it with a new game's state.
  bool lastLoadKeptUnreadable_ = false;
  void SetValueInSave(int32_t slot, int32_t id, const std::string& name, bool isText, int32_t value,
                      const std::string& text);
};

extern SaveManager g_SaveManager;

// Writes every deferred save file, in ascending order of their paths. The
// shell calls it at the end of every frame step and once before shutdown;
// the error box calls it when asked to. Always true.
bool FlushPendingSaves();

// The title-and-version header of a save payload: int16 title length + 1,
// the title bytes and a zero, int16 format version.
void WriteSaveHeader(SaveBuffer& out);
