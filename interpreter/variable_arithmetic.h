// The arithmetic of the variable operation command: how two operands are
// calculated and how the result is assigned to a target, in integer and in
// real arithmetic, with the clamps of stored numbers.
//
// Integer results are clamped to -2,000,000,000..2,000,000,000 where they
// are added, subtracted or multiplied; a divisor of 0 is replaced by 1. The
// quotient INT_MIN / -1 and the remainder INT_MIN % -1 (which trap in
// hardware division) wrap around as in unsigned 32-bit arithmetic: INT_MIN
// and 0. The assigned absolute value is clamped like a sum.
#pragma once

#include <cstdint>
#include <optional>

namespace VariableCalcOp {
inline constexpr int32_t Add = 0;
inline constexpr int32_t Subtract = 1;
inline constexpr int32_t Multiply = 2;
inline constexpr int32_t Divide = 3;
inline constexpr int32_t Remainder = 4;
inline constexpr int32_t BitAnd = 5;
inline constexpr int32_t Random = 6;
}  // namespace VariableCalcOp

namespace VariableAssignOp {
inline constexpr int32_t Set = 0;
inline constexpr int32_t Add = 1;
inline constexpr int32_t Subtract = 2;
inline constexpr int32_t Multiply = 3;
inline constexpr int32_t Divide = 4;
inline constexpr int32_t Remainder = 5;
inline constexpr int32_t AtLeast = 6;
inline constexpr int32_t AtMost = 7;
inline constexpr int32_t Absolute = 8;
inline constexpr int32_t Angle = 9;
inline constexpr int32_t Sine = 10;
inline constexpr int32_t Cosine = 11;
}  // namespace VariableAssignOp

inline constexpr int32_t kValueClamp = 2000000000;
inline constexpr int32_t kSixDigitClamp = 999999;

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t ClampValue(int64_t v) {
  return static_cast<int32_t>(v < -kValueClamp ? -kValueClamp : (v > kValueClamp ? kValueClamp : v));
}
inline int32_t ClampSixDigitValue(int32_t v) {
  return v < -kSixDigitClamp ? -kSixDigitClamp : (v > kSixDigitClamp ? kSixDigitClamp : v);
}
// Truncating division and remainder that never trap: a divisor of 0 counts
// as 1; INT_MIN / -1 wraps to INT_MIN and INT_MIN % -1 is 0.
int32_t SafeDivide(int32_t a, int32_t b);
int32_t SafeRemainder(int32_t a, int32_t b);
// |v| with |INT_MIN| wrapping to INT_MIN.
int32_t WrapAbs(int32_t v);

// A random number between a and b inclusive from one draw: the smaller one
// plus the draw modulo (|a - b| + 1), the difference taken in 32 bits.
int32_t RandomBetween(int32_t a, int32_t b, uint32_t draw);

// Integer calculation of A and B (codes 7..15 give 0). `draw` is called
// only for Random.
int32_t CalculateInteger(int32_t calc, int32_t a, int32_t b, uint32_t (*draw)());
// Real calculation of A and B (Random and codes 7..15 give 0).
double CalculateReal(int32_t calc, int32_t a, int32_t b);

// The value stored into a target holding t, or nothing for assignment codes
// 12..15. Angle uses A and B; the others use the calculation result.
std::optional<int32_t> AssignInteger(int32_t assign, int32_t t, int32_t r, int32_t a, int32_t b);
std::optional<int32_t> AssignReal(int32_t assign, int32_t t, double x, int32_t a, int32_t b);
// Whether the assignment code stores a value (Set .. Cosine).
inline bool AssignmentStores(int32_t assign) { return assign >= VariableAssignOp::Set && assign <= VariableAssignOp::Cosine; }
// The value of a code that stores one, as a plain number: a walk over
// millions of targets calls these (the optional, built in memory and read
// back as one word, cost more than the arithmetic).
int32_t AssignedInteger(int32_t assign, int32_t t, int32_t r, int32_t a, int32_t b);
int32_t AssignedReal(int32_t assign, int32_t t, double x, int32_t a, int32_t b);

// The angle of the vector (a, b) in tenths of a degree, 0..3599.
int32_t AngleOf(int32_t a, int32_t b);
// 1000 x sin and 1000 x cos of tenths of a degree, truncated.
int32_t SineOf(double tenths);
int32_t CosineOf(double tenths);
