#include "gamedata/saves/snapshot_counts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/value_ids.h"
#include "gamedata/variables/variables.h"

namespace {

// The bytes a list of `count` slots of T takes with its container.
template <typename T>
int64_t ListBytes(size_t count) {
  return static_cast<int64_t>(sizeof(std::vector<T>) + count * sizeof(T));
}

}  // namespace

int64_t SnapshotCounts::Counted(const Use& use) {
  // The lists hold the values the file holds (a number in 4 bytes in both):
  // counted where they pass the bytes, not beside them, with the texts
  // written since the file was read (theirs are not in the lists).
  return std::max({use.bytes, kLeastBytes, use.listBytes + use.textTotal}) + use.placeBytes + use.partBytes;
}

int64_t SnapshotCounts::NoteText(const std::string& key, int32_t id, int64_t bytes, int64_t listGrowth) {
  int64_t added = 0;
  ChangeUse(key, [&](Use& use) {
    const auto [entry, made] = use.textBytes.try_emplace(id, 0);
    int64_t& counted = entry->second;
    added = bytes - counted + (made ? kTextEntryBytes : 0);
    counted = bytes;
    use.textTotal += added;
    use.listBytes += listGrowth;
  });
  return added;
}

std::string SnapshotCounts::LeastRecentlyUsedBut(const std::string& key) const {
  // A walk of every snapshot: it runs only once the budget is passed, and
  // each walk gives one back.
  auto oldest = uses_.end();
  for (auto it = uses_.begin(); it != uses_.end(); ++it)
    if (it->first != key && (oldest == uses_.end() || it->second.lastUse < oldest->second.lastUse)) oldest = it;
  return oldest == uses_.end() ? std::string() : oldest->first;
}

void SnapshotCounts::Forget(const std::string& key) {
  const auto found = uses_.find(key);
  if (found == uses_.end()) return;
  total_ -= Counted(found->second);
  uses_.erase(found);
}

void SnapshotCounts::Clear() {
  uses_.clear();
  total_ = 0;
}

void SnapshotCounts::MoveFrom(SnapshotCounts& other) {
  if (&other == this) return;
  uses_ = std::move(other.uses_);
  total_ = other.total_;
  clock_ = other.clock_;
  other.uses_.clear();
  other.total_ = 0;
}

int64_t PlaceBytesOf(const Game_Variables& variables) {
  int64_t containers = static_cast<int64_t>(variables.mapSelfVariables.size());
  for (const auto& map : variables.mapSelfVariables) containers += static_cast<int64_t>(map.size());
  return containers * static_cast<int64_t>(sizeof(std::vector<int32_t>));
}

// Mended: a save's lists are as long as the loaded game's (common events,
// the System database's rows), whatever the file holds, and only the file's
// bytes counted: a save of 2 KB in a game of 20,000 common events held
// 12 MB, and the snapshots within the budget could hold gigabytes.
int64_t ListBytesOf(const Game_Variables& variables) {
  int64_t bytes = ListBytes<std::string>(variables.stringVariables.size());
  for (const auto& slots : variables.commonSelfNumbers) bytes += ListBytes<int32_t>(slots.size());
  for (const auto& slots : variables.commonSelfStrings) bytes += ListBytes<std::string>(slots.size());
  for (const auto& set : variables.variableSets) bytes += ListBytes<int32_t>(set.size());
  return bytes;
}

int64_t TextListBytesAt(const Game_Variables& variables, int32_t id) {
  int64_t bytes = ListBytes<std::string>(variables.stringVariables.size()) +
                  static_cast<int64_t>(variables.commonSelfStrings.size() * sizeof(std::vector<std::string>));
  if (id < ValueId::kCommonSelfBase || id > ValueId::kCommonSelfLast) return bytes;
  const size_t event = static_cast<size_t>(id % ValueId::kCommonSelfEventIds / ValueId::kCommonSelfStride);
  if (event < variables.commonSelfStrings.size())
    bytes += static_cast<int64_t>(variables.commonSelfStrings[event].size() * sizeof(std::string));
  return bytes;
}

bool SaveHoldsTextAt(int32_t id) {
  using namespace ValueId;
  if (id >= kStringVariableFirst && id <= kStringVariableLast) return true;
  if (id >= kChangeableDatabaseFirst && id <= kChangeableDatabaseLast) return true;
  const int32_t slot = id % kCommonSelfStride;
  return id >= kCommonSelfBase && id <= kCommonSelfLast && slot >= kCommonSelfTextSlotFirst &&
         slot <= kCommonSelfTextSlotLast;
}
