// Arithmetic on numbers a game or a save can hold (any 32-bit value): worked
// out in 64 bits and clamped to the 32-bit range, where plain 32-bit
// arithmetic overflowed (undefined, and a wrapped sign in practice).
#pragma once

#include <algorithm>
#include <cstdint>

inline int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

inline int32_t SaturatingAdd(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} + b); }
inline int32_t SaturatingSubtract(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} - b); }
inline int32_t SaturatingMultiply(int32_t a, int32_t b) { return ClampToInt32(int64_t{a} * b); }

// A double's whole part (toward zero, as a cast takes it) clamped to the
// 32-bit range; NaN gives 0. A cast of a double outside the range is
// undefined.
inline int32_t TruncateToInt32(double value) {
  if (!(value == value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(value);
}
