// Values read and changed inside save files without loading them into the
// running game, and the deferred writing of changed files.
#include "catalogue/text_catalogue.h"
#include "gamedata/saves/save_manager.h"
#include "gamedata/value_ids.h"
#include "platform/files.h"
#include "services/game_globals.h"

namespace {

bool InThisEventRange(int32_t id) { return id >= ValueId::kThisEventSelfFirst && id <= ValueId::kThisEventSelfLast; }
bool InThisCommonRange(int32_t id) { return id >= ValueId::kThisCommonFirst && id <= ValueId::kThisCommonLast; }
bool InMapSelfRange(int32_t id) { return id >= ValueId::kMapSelfBase && id <= ValueId::kMapSelfLast; }

bool g_flushing = false;

}  // namespace

int32_t SaveManager::GetNumberFromSave(int32_t slot, int32_t id, const std::string& name) {
  if (slot < 0 || InThisEventRange(id) || InThisCommonRange(id)) return 0;
  std::string path, key;
  if (!BuildSavePath(slot, name, &path, &key)) return 0;
  if (!LoadSaveFile(slot, false, false, name)) return 0;
  SaveSnapshot& snapshot = SnapshotFor(key);
  snapshot.LinkVariables();
  return snapshot.variables.GetNumber(id, &snapshot.changeableDatabase);
}

std::string SaveManager::GetStringFromSave(int32_t slot, int32_t id, const std::string& name) {
  if (slot < 0) return TranslateText("ERROR -1番目以下のデータを読みに行っています");
  if (InThisCommonRange(id)) return {};
  std::string path, key;
  if (!BuildSavePath(slot, name, &path, &key)) return {};
  if (!LoadSaveFile(slot, false, false, name)) return {};
  SaveSnapshot& snapshot = SnapshotFor(key);
  snapshot.LinkVariables();
  return snapshot.variables.GetString(id, &snapshot.changeableDatabase);
}

void SaveManager::SetValueInSave(int32_t slot, int32_t id, const std::string& name, bool isText, int32_t value,
                                 const std::string& text) {
  std::string path, key;
  if (!BuildSavePath(slot, name, &path, &key)) return;
  const bool wasUpToDate = IsSet(upToDate, key);
  LoadSaveFile(slot, false, false, name);
  // A file kept because this build cannot read it yet is not replaced by a
  // new game's state: the player's save outlives the change.
  if (lastLoadKeptUnreadable_) return;
  SaveSnapshot& snapshot = SnapshotFor(key);
  // A file that cannot be read takes a new game's state, counted whole
  // once it holds the value.
  const bool fresh = !IsSet(upToDate, key);
  if (fresh) snapshot.ResetParts();
  snapshot.LinkVariables();
  if (isText) {
    // The text counts with the snapshots until the file is written, once
    // per id: mended, a text written in a loop counted at every pass and
    // gave back every other snapshot. A text past the lists' end grows them
    // (string variable 3,999,999 makes a million).
    const int64_t listsBefore = TextListBytesAt(snapshot.variables, id);
    snapshot.variables.SetString(id, &snapshot.changeableDatabase, text);
    NoteSnapshotParts(key, snapshot);
    NoteSnapshotText(key, id, static_cast<int64_t>(text.size()),
                     TextListBytesAt(snapshot.variables, id) - listsBefore);
  } else {
    snapshot.variables.SetNumber(id, value, &snapshot.changeableDatabase);
    NoteSnapshotParts(key, snapshot);
    // A use, and the snapshot's count where it has none yet (a file that is
    // there but could not be read); a self variable may add places.
    if (InMapSelfRange(id)) {
      NoteSnapshotPlaces(key, snapshot);
    } else {
      NoteSnapshotBytes(key, 0, true);
    }
  }
  if (fresh) NoteSnapshotHeld(key, snapshot);
  // One pending write per file: a second spelling of the name joins the
  // first. Mended: it kept a write of its own, which outlived the snapshot
  // being given back and replaced the save with a blank state.
  const std::string pending = PendingWriteOf(key);
  pendingWrites[pending.empty() ? path : pending] = 1;
  missing.erase(key);
  upToDate[key] = 1;
  // A file that does not exist yet is written whole at once, so it exists
  // from now on and is never an empty file; an existing file is left as it
  // is until the deferred write replaces it whole.
  if (!wasUpToDate && Platform::ResolveExistingPath(path).empty()) WriteSaveFile(SaveWriteMode::SaveCommand, path);
}

void SaveManager::SetNumberInSave(int32_t slot, int32_t id, int32_t value, const std::string& name) {
  if (InThisEventRange(id) || InThisCommonRange(id)) return;
  SetValueInSave(slot, id, name, false, value, std::string());
}

void SaveManager::SetStringInSave(int32_t slot, int32_t id, const std::string& text, const std::string& name) {
  if (InThisCommonRange(id)) return;
  SetValueInSave(slot, id, name, true, 0, text);
}

bool SaveManager::ForgetSaveFile(const std::string& relativePath) { return ForgetSaveFileAt(g_ExeFolder + relativePath); }

bool SaveManager::ForgetSaveFileAt(const std::string& fullPath) {
  // Every spelling of the file's name (letter case, backslashes, doubled
  // separators: a "<<MYGAMES>>/" name keeps the "/" after the base folder's
  // own) has its one key.
  const std::string key = KeyOf(fullPath);
  const bool known = upToDate.count(key) != 0 || snapshots.count(key) != 0;
  auto found = snapshots.find(key);
  if (found != snapshots.end() && found->second) found->second->SystemRecord().values[kSnapshotHoldsFileVariable] = 0;
  upToDate.erase(key);
  NoteMissing(key);
  for (std::string pending = PendingWriteOf(key); !pending.empty(); pending = PendingWriteOf(key))
    pendingWrites.erase(pending);
  return known;
}

bool FlushPendingSaves() {
  if (g_flushing) return true;
  g_flushing = true;
  SaveManager& manager = g_SaveManager;
  std::vector<std::string> due;
  for (const auto& entry : manager.pendingWrites) {
    if (entry.second == 1) due.push_back(entry.first);
  }
  // Ascending byte order of the paths (the order of the map).
  for (const std::string& path : due) {
    auto found = manager.pendingWrites.find(path);
    if (found == manager.pendingWrites.end() || found->second != 1) continue;
    manager.WriteSaveFile(SaveWriteMode::FrameEnd, path);
  }
  for (auto it = manager.pendingWrites.begin(); it != manager.pendingWrites.end();) {
    it = it->second == 1 ? std::next(it) : manager.pendingWrites.erase(it);
  }
  g_flushing = false;
  return true;
}
