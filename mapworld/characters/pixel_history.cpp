// The ring of the player's pixel moves.
#include "mapworld/characters/pixel_history.h"

#include <algorithm>

namespace {

// Stores moves in a ring where head_ marks the newest and older ones follow, so adding a move
// shifts nothing. The ring grows only when full and below its bound; after that each push
// overwrites the oldest.
constexpr size_t kFirstRingSize = 64;

}  // namespace

void PixelHistory::Grow() {
  const size_t size = std::min(bound_, std::max(kFirstRingSize, 2 * ring_.size()));
  std::vector<PixelStep> grown(size);
  // Reading through operator[] unrolls the ring, so the newest lands at 0; head_ may be reset only
  // afterwards.
  for (size_t i = 0; i < count_; ++i) grown[i] = (*this)[i];
  ring_ = std::move(grown);
  head_ = 0;
}

void PixelHistory::PushNewest(PixelStep step) {
  if (bound_ == 0) return;
  if (count_ == ring_.size() && ring_.size() < bound_) Grow();
  // Adding size - 1 steps back without unsigned underflow: 0 becomes 63 in a ring of 64.
  head_ = (head_ + ring_.size() - 1) % ring_.size();
  ring_[head_] = step;
  count_ = std::min(count_ + 1, ring_.size());
}

void PixelHistory::DropOldest() {
  if (count_ > 0) --count_;
}

void PixelHistory::Clear() {
  ring_.clear();
  ring_.shrink_to_fit();
  head_ = count_ = 0;
}

std::vector<PixelStep> PixelHistory::NewestFirst() const {
  std::vector<PixelStep> steps(count_);
  for (size_t i = 0; i < count_; ++i) steps[i] = (*this)[i];
  return steps;
}

void PixelHistory::AssignNewestFirst(const std::vector<PixelStep>& steps) {
  Clear();
  const size_t kept = std::min(steps.size(), bound_);
  ring_.assign(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(kept));
  count_ = kept;
}
