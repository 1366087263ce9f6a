// The list of image handles of a picture's cells, shared by the image
// cache's entry and every picture that shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The image handles of a picture's cells, one list shared by every holder:
// the image cache's entry and each picture that shows it (and each copy of
// such a picture) hold the same list, and a filter's copy gives its picture
// a list of its own. A copy of the list in every picture made a range of a
// million pictures of a 9,900-cell image ask for ~39 GB (39 KB a picture),
// counted nowhere. The handles stay the cache's (or the filter copy's):
// holding the list keeps no image alive.
class PictureCells {
 public:
  using value_type = int32_t;
  using const_iterator = std::vector<int32_t>::const_iterator;
  using iterator = const_iterator;

  PictureCells() = default;
  explicit PictureCells(std::vector<int32_t> cells)
      : list_(cells.empty() ? nullptr : std::make_shared<const std::vector<int32_t>>(std::move(cells))) {}

  size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  int32_t operator[](size_t i) const { return (*list_)[i]; }
  const int32_t* data() const { return list_ ? list_->data() : nullptr; }
  const_iterator begin() const { return List().begin(); }
  const_iterator end() const { return List().end(); }
  void clear() { list_.reset(); }
  const std::vector<int32_t>& List() const { return list_ ? *list_ : Empty(); }
  operator const std::vector<int32_t>&() const { return List(); }
  // The list itself, one for all its holders (nullptr when empty): what a
  // count of held lists counts once.
  const void* Identity() const { return list_.get(); }
  bool operator==(const PictureCells& other) const { return List() == other.List(); }
  bool operator==(const std::vector<int32_t>& other) const { return List() == other; }

 private:
  static const std::vector<int32_t>& Empty() {
    static const std::vector<int32_t> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<int32_t>> list_;
};
