// The player's moves, newest first, kept for the followers to repeat (its
// pixel moves and its tile steps): a ring that adds the newest and drops the
// oldest in constant time and keeps at most what a follower can ever read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct PixelStep {
  int32_t dx = 0, dy = 0;
  bool operator==(const PixelStep&) const = default;
};

template <typename Step>
class NewestFirstHistory {
 public:
  explicit NewestFirstHistory(size_t bound) : bound_(bound) {}

  // The moves kept.
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t bound() const { return bound_; }
  // Step i back from the newest (0 the newest); i < size().
  const Step& operator[](size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
  // Adds the newest; with the bound reached the oldest kept is dropped, and
  // counted as one an unbounded history would still hold.
  void PushNewest(Step step) {
    if (bound_ == 0) return;
    if (count_ == ring_.size() && ring_.size() < bound_) Grow();
    head_ = (head_ + ring_.size() - 1) % ring_.size();
    ring_[head_] = step;
    if (count_ == ring_.size())
      ++beyond_;
    else
      ++count_;
  }
  // Drops the oldest move an unbounded history holds: one past the bound
  // first, so the moves kept stay the newest of that history.
  void DropOldest() {
    if (beyond_ > 0)
      --beyond_;
    else if (count_ > 0)
      --count_;
  }
  void Clear() {
    ring_.clear();
    ring_.shrink_to_fit();
    head_ = count_ = beyond_ = 0;
  }
  // The steps newest first, as a save holds them; those past the bound are
  // dropped.
  std::vector<Step> NewestFirst() const {
    std::vector<Step> steps(count_);
    for (size_t i = 0; i < count_; ++i) steps[i] = (*this)[i];
    return steps;
  }
  void AssignNewestFirst(const std::vector<Step>& steps) {
    Clear();
    const size_t kept = std::min(steps.size(), bound_);
    ring_.assign(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(kept));
    count_ = kept;
  }

 private:
  static constexpr size_t kFirstRingSize = 64;

  void Grow() {
    const size_t size = std::min(bound_, std::max(kFirstRingSize, 2 * ring_.size()));
    std::vector<Step> grown(size);
    for (size_t i = 0; i < count_; ++i) grown[i] = (*this)[i];
    ring_ = std::move(grown);
    head_ = 0;
  }

  size_t bound_;
  // ring_[head_] is the newest; the ring doubles up to the bound, so a short
  // history takes little memory.
  std::vector<Step> ring_;
  size_t head_ = 0, count_ = 0;
  // Moves older than those kept that an unbounded history would still hold
  // (nothing reads them; they are dropped before any kept move is).
  size_t beyond_ = 0;
};

using PixelHistory = NewestFirstHistory<PixelStep>;
// The player's tile steps (directions).
using StepHistory = NewestFirstHistory<int32_t>;
