// The player's pixel moves, newest first, kept for the followers to repeat:
// a ring that adds the newest and drops the oldest in constant time and
// keeps at most what a follower can ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelStep {
  int32_t dx = 0, dy = 0;
  bool operator==(const PixelStep&) const = default;
};

class PixelHistory {
 public:
  explicit PixelHistory(size_t bound) : bound_(bound) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t bound() const { return bound_; }
  // Step i back from the newest (0 the newest); i < size().
  const PixelStep& operator[](size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
  // Adds the newest; with the bound reached the oldest is dropped.
  void PushNewest(PixelStep step);
  void DropOldest();
  void Clear();
  // The steps newest first, as a save holds them; those past the bound are
  // dropped.
  std::vector<PixelStep> NewestFirst() const;
  void AssignNewestFirst(const std::vector<PixelStep>& steps);

 private:
  void Grow();

  size_t bound_;
  // ring_[head_] is the newest; the ring doubles up to the bound, so a short
  // history takes little memory.
  std::vector<PixelStep> ring_;
  size_t head_ = 0, count_ = 0;
};
