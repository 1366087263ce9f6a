// What the save snapshots count against their budget: one use for each
// snapshot held (its file's bytes, the texts written into it since, what
// its variable store and parts hold beyond the file) and the total of all,
// kept as each use changes, with the order in which they were last used.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class Game_Variables;

class SnapshotCounts {
 public:
  // What one snapshot stands for and when it was last used. Each counts at
  // least kLeastBytes (its name and records: files of no bytes do not make
  // snapshots without end).
  struct Use {
    int64_t bytes = 0;
    uint64_t lastUse = 0;
    // The bytes counted for each text id written since the file was last
    // read or written: a text written again replaces its count.
    std::map<int32_t, int64_t> textBytes;
    int64_t textTotal = 0;  // their sum
    // The containers of its map self variables (a place the file holds in
    // a byte takes 24), counted beside the bytes.
    int64_t placeBytes = 0;
    // The lists of its variable store as held (ListBytesOf): the common
    // events' self values are as many as the loaded game's events, 100
    // numbers and 5 texts each, and the first variable sets as long as the
    // game's, whatever the file holds. Counted where they pass the bytes: a
    // save of 2 KB in a game of 20,000 common events holds 12 MB.
    int64_t listBytes = 0;
    // What its map, system-state, player and picture parts, its changeable
    // database and its replay hold in memory beyond their bytes in the file
    // (SaveSnapshot::HeldBeyondFile), counted beside the bytes. Mended: a
    // map part's move routes (a 64-B record for 3 bytes in the file) and
    // character records (544 B for 72) counted as the file's bytes, and
    // four snapshots of 64 MB of routes could hold about 5 GB.
    int64_t partBytes = 0;
  };
  static constexpr int64_t kLeastBytes = 1024;
  // What an entry of textBytes holds (its tree node), counted in textTotal
  // with its text: a loop writing texts into many ids of one save between
  // two frames otherwise grew the entries without a count.
  static constexpr int64_t kTextEntryBytes = 48;

  // What a snapshot counts against the budget.
  static int64_t Counted(const Use& use);
  // What all snapshots count together, kept as each count changes: a value
  // written into a save costs the same however many snapshots are held.
  int64_t Total() const { return total_; }
  const std::map<std::string, Use>& Uses() const { return uses_; }
  bool Holds(const std::string& key) const { return uses_.count(key) != 0; }

  // Changes the key's use (made when there is none) through change(use),
  // keeping the total in step with its count.
  template <typename Change>
  Use& ChangeUse(const std::string& key, Change change) {
    const auto [found, made] = uses_.try_emplace(key);
    if (!made) total_ -= Counted(found->second);
    change(found->second);
    total_ += Counted(found->second);
    return found->second;
  }
  // The count of a text of `bytes` written at id, and the bytes the lists
  // grew by for it; what the count grew by. A text written again replaces
  // its count.
  int64_t NoteText(const std::string& key, int32_t id, int64_t bytes, int64_t listGrowth);
  // Notes the use as the latest.
  void Touch(Use& use) { use.lastUse = ++clock_; }
  // The key used least recently, `key` left out; empty when there is none.
  std::string LeastRecentlyUsedBut(const std::string& key) const;
  // Drops the key's use and its count.
  void Forget(const std::string& key);
  void Clear();
  // Takes over other's uses, total and clock; other is left empty.
  void MoveFrom(SnapshotCounts& other);

 private:
  std::map<std::string, Use> uses_;
  int64_t total_ = 0;
  uint64_t clock_ = 0;
};

// What a variable store holds beyond its file's bytes, as the counts take
// it: its map self variables' containers (a container for each map and
// each event's place, 24 bytes where the file holds four a map and one a
// place), and its lists (common events' self numbers and texts, variable
// sets, string variables; the texts' own bytes count with the file's).
int64_t PlaceBytesOf(const Game_Variables& variables);
int64_t ListBytesOf(const Game_Variables& variables);
// The part of ListBytesOf that a text written at id may grow: the list of
// the string variables, and for a common event's self text the list of the
// events and that event's texts. Measured around a text write, in constant
// time.
int64_t TextListBytesAt(const Game_Variables& variables, int32_t id);
// Whether a save holds the text at id: its string variables, its common
// events' self texts and its changeable database. Other ids are refused, or
// write the running game (system strings, graphics, the user and system
// databases).
bool SaveHoldsTextAt(int32_t id);
