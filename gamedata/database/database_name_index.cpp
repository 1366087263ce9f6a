// The databases' name indexes: a sorted block of names, found by halving.
#include "gamedata/database/database_name_index.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "gamedata/database/database.h"

// Finds names by binary search over entries that point into one packed block of characters, and
// renumbers them as rows come and go. A build runs its names through SortNames, can weigh them
// with BytesFor, then hands them to Assign; the search relies on that order. Find returns a
// pointer into the entries, which the next Assign invalidates, while Shift changes the number
// behind it.
const int32_t* DatabaseNameIndex::Find(std::string_view name) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                      [this](const Entry& entry, std::string_view key) { return NameOf(entry) < key; });
  if (found == entries_.end() || NameOf(*found) != name) return nullptr;
  return &found->number;
}

int32_t DatabaseNameIndex::at(std::string_view name) const {
  const int32_t* number = Find(name);
  // A name whose row Shift removed is still held, so it yields -1 here and does not throw.
  if (!number) throw std::out_of_range("no such name in the index");
  return *number;
}

namespace {

int64_t IndexBlockBytes(int64_t bytes) { return bytes > 0 ? bytes + kDatabaseAllocationHeaderBytes : 0; }

}  // namespace

int64_t DatabaseNameIndex::HeldBytes() const {
  return IndexBlockBytes(static_cast<int64_t>(entries_.capacity() * sizeof(Entry))) +
         IndexBlockBytes(static_cast<int64_t>(bytes_.capacity()));
}

int64_t DatabaseNameIndex::BytesFor(const std::vector<NameAt>& sortedNames) {
  uint64_t nameBytes = 0;
  for (const NameAt& name : sortedNames) nameBytes += name.first.size();
  // Offsets are 32 bits: more bytes than they reach never fit any budget.
  if (nameBytes > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<int64_t>::max();
  // "ab" and "cde" come to 24 bytes of entries and 5 of text, plus a header for each block.
  return IndexBlockBytes(static_cast<int64_t>(sortedNames.size() * sizeof(Entry))) +
         IndexBlockBytes(static_cast<int64_t>(nameBytes));
}

void DatabaseNameIndex::SortNames(std::vector<NameAt>& names) {
  // By name, then by number: the first of each name is its lowest number.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end(),
                          [](const NameAt& a, const NameAt& b) { return a.first == b.first; }),
              names.end());
}

void DatabaseNameIndex::Assign(const std::vector<NameAt>& sortedNames) {
  size_t nameBytes = 0;
  for (const NameAt& name : sortedNames) nameBytes += name.first.size();
  std::vector<Entry> entries;
  std::vector<char> bytes;
  entries.reserve(sortedNames.size());
  bytes.reserve(nameBytes);
  for (const auto& [name, number] : sortedNames) {
    // The offset is taken before the bytes are appended: "ab" then "cde" get offsets 0 and 2.
    entries.push_back({static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(name.size()), number});
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  // Both blocks are complete by now, so an allocation that throws above leaves the old index
  // whole.
  entries_ = std::move(entries);
  bytes_ = std::move(bytes);
}

void DatabaseNameIndex::Shift(int32_t first, int32_t delta) {
  if (delta == 0) return;
  const int64_t removedEnd = int64_t{first} - delta;  // first + |delta| when removing
  for (Entry& entry : entries_) {
    int32_t& number = entry.number;
    if (delta > 0) {
      if (number >= first) number += delta;
    } else if (number >= first && number < removedEnd) {
      number = -1;
    } else if (number >= removedEnd) {
      number += delta;
    }
  }
}
