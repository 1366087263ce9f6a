// A name index of the databases: names as they were when it was built, each
// to the lowest number that bore it, held in one block of bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The names sit once each, in their order, in one block; an entry is 12
// bytes. A std::map of the same names took a node of 80 bytes and a copy
// of each name longer than 15 bytes: ~290 MB at 2.6 million names.
class DatabaseNameIndex {
 public:
  // A name and the number it names, as a build collects them.
  using NameAt = std::pair<std::string_view, int32_t>;

  // The number of the name, nullptr when the index does not hold it.
  const int32_t* Find(std::string_view name) const;
  // The number of a name the index holds (tests).
  int32_t at(std::string_view name) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Bytes the index holds beside its object: its two blocks and their
  // allocation headers.
  int64_t HeldBytes() const;
  // Bytes an index of these names would hold once built (SortNames first).
  static int64_t BytesFor(const std::vector<NameAt>& sortedNames);
  // Sorts the names and keeps, of a name given several times, the lowest
  // number.
  static void SortNames(std::vector<NameAt>& names);
  // Replaces the index by the sorted names (SortNames), copying their
  // bytes: the views may go once it returns.
  void Assign(const std::vector<NameAt>& sortedNames);

  // Numbers at or past first grow by delta (rows inserted); with delta < 0
  // those of the removed rows first .. first - delta - 1 become -1 and
  // those past them shrink.
  void Shift(int32_t first, int32_t delta);

 private:
  struct Entry {
    uint32_t offset;
    uint32_t length;
    int32_t number;
  };
  std::string_view NameOf(const Entry& entry) const { return {bytes_.data() + entry.offset, entry.length}; }

  std::vector<Entry> entries_;  // in the order of their names
  std::vector<char> bytes_;
};
