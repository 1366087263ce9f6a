// The arithmetic of the variable operation command.
#include "interpreter/variable_arithmetic.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The stored games were made with this value of pi; angles and sines depend
// on its last digits.
constexpr double kPi = 3.1415926535;
// Half a turn is 1800 tenths of a degree, so tenths * kPi / 1800 gives radians and radians / kPi *
// 1800 gives tenths.
constexpr double kTenthsPerHalfTurn = 1800.0;
constexpr int32_t kFullTurnTenths = 3600;
constexpr double kSineScale = 1000.0;

// Truncates toward zero after clamping, so that no double outside int64
// is converted.
int32_t TruncClamp(double v) {
  // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
  // becomes 0 first.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -static_cast<double>(kValueClamp), static_cast<double>(kValueClamp));
  return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

int32_t SafeDivide(int32_t a, int32_t b) {
  if (b == 0) return a;
  // Negating in unsigned arithmetic gives plain -a for every other a and stays defined for
  // INT_MIN.
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}

int32_t SafeRemainder(int32_t a, int32_t b) {
  if (b == 0 || b == 1 || b == -1) return 0;
  return a % b;
}

int32_t WrapAbs(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }

int32_t RandomBetween(int32_t a, int32_t b, uint32_t draw) {
  // Unsigned subtraction avoids signed overflow. With a = 5, b = 2 and draw = 10 the difference is
  // 3, the range 4, the offset 10 % 4 = 2, and the result 2 + 2 = 4.
  const uint32_t difference = static_cast<uint32_t>(WrapAbs(static_cast<int32_t>(static_cast<uint32_t>(a) -
                                                                                 static_cast<uint32_t>(b))));
  const uint32_t range = difference + 1u;
  const uint32_t offset = range == 0 ? draw : draw % range;
  return static_cast<int32_t>(static_cast<uint32_t>(std::min(a, b)) + offset);
}

int32_t CalculateInteger(int32_t calc, int32_t a, int32_t b, uint32_t (*draw)()) {
  switch (calc) {
    // Widening to 64 bits lets the exact result reach the clamp: 1,500,000,000 + 1,500,000,000 is
    // stored as 2,000,000,000 instead of overflowing.
    case VariableCalcOp::Add: return ClampValue(int64_t{a} + b);
    case VariableCalcOp::Subtract: return ClampValue(int64_t{a} - b);
    case VariableCalcOp::Multiply: return ClampValue(int64_t{a} * b);
    case VariableCalcOp::Divide: return SafeDivide(a, b);
    case VariableCalcOp::Remainder: return SafeRemainder(a, b);
    case VariableCalcOp::BitAnd: return a & b;
    case VariableCalcOp::Random: return RandomBetween(a, b, draw());
    default: return 0;
  }
}

double CalculateReal(int32_t calc, int32_t a, int32_t b) {
  const double da = a, db = b;
  switch (calc) {
    // Sums and differences of two 32-bit integers are exact in a double, so they stay unclamped
    // here; AssignedReal limits what is stored.
    case VariableCalcOp::Add: return da + db;
    case VariableCalcOp::Subtract: return da - db;
    case VariableCalcOp::Multiply: return std::clamp(da * db, -static_cast<double>(kValueClamp),
                                                     static_cast<double>(kValueClamp));
    case VariableCalcOp::Divide: return da / (b == 0 ? 1.0 : db);
    case VariableCalcOp::Remainder: return SafeRemainder(a, b);
    case VariableCalcOp::BitAnd: return a & b;
    default: return 0.0;
  }
}

int32_t AngleOf(int32_t a, int32_t b) {
  // The division by -kPi flips the sign, which the subtraction below undoes. As kPi lies just
  // under pi, a quarter turn comes out slightly above 900 and truncates to 900, not 899. For (0,
  // -1) turned is 900 and the angle 2700; for (0, 1) it is -900, and 4500 % 3600 gives 900.
  const int32_t turned = static_cast<int32_t>(std::trunc(std::atan2(static_cast<double>(b), static_cast<double>(a)) / -kPi * kTenthsPerHalfTurn));
  return (kFullTurnTenths - turned) % kFullTurnTenths;
}

int32_t SineOf(double tenths) {
  // The short kPi shows in the results: 300 tenths give just under 500 and truncate to 499, while
  // CosineOf(600) lands just above and gives 500.
  return TruncClamp(std::sin(tenths * kPi / kTenthsPerHalfTurn) * kSineScale);
}
int32_t CosineOf(double tenths) {
  return TruncClamp(std::cos(tenths * kPi / kTenthsPerHalfTurn) * kSineScale);
}

std::optional<int32_t> AssignInteger(int32_t assign, int32_t t, int32_t r, int32_t a, int32_t b) {
  // Checked first because AssignedInteger returns t for these codes, which a caller could not tell
  // from a stored t.
  if (!AssignmentStores(assign)) return std::nullopt;
  return AssignedInteger(assign, t, r, a, b);
}

int32_t AssignedInteger(int32_t assign, int32_t t, int32_t r, int32_t a, int32_t b) {
  switch (assign) {
    case VariableAssignOp::Set: return r;
    case VariableAssignOp::Add: return ClampValue(int64_t{t} + r);
    case VariableAssignOp::Subtract: return ClampValue(int64_t{t} - r);
    case VariableAssignOp::Multiply: return ClampValue(int64_t{t} * r);
    case VariableAssignOp::Divide: return SafeDivide(t, r);
    case VariableAssignOp::Remainder: return SafeRemainder(t, r);
    // Raises t to at least r: t = 5 and r = 8 give 8. Like Set, this does not clamp.
    case VariableAssignOp::AtLeast: return std::max(t, r);
    case VariableAssignOp::AtMost: return std::min(t, r);
    // Mended: |INT_MIN| wrapped to INT_MIN, a value outside the range every
    // other operation keeps; it is clamped like the other results.
    case VariableAssignOp::Absolute: return ClampValue(r < 0 ? -int64_t{r} : int64_t{r});
    case VariableAssignOp::Angle: return AngleOf(a, b);
    case VariableAssignOp::Sine: return SineOf(r);
    case VariableAssignOp::Cosine: return CosineOf(r);
    default: return t;  // the codes that store nothing keep the target
  }
}

std::optional<int32_t> AssignReal(int32_t assign, int32_t t, double x, int32_t a, int32_t b) {
  if (!AssignmentStores(assign)) return std::nullopt;
  return AssignedReal(assign, t, x, a, b);
}

int32_t AssignedReal(int32_t assign, int32_t t, double x, int32_t a, int32_t b) {
  // The truncated, clamped operand serves the cases that need an integer; the others keep the
  // fraction of x until the end, so t = -1 plus 0.5 gives 0, not -1.
  const int32_t whole = TruncClamp(x);
  switch (assign) {
    case VariableAssignOp::Set: return whole;
    case VariableAssignOp::Add: return TruncClamp(t + x);
    case VariableAssignOp::Subtract: return TruncClamp(t - x);
    case VariableAssignOp::Multiply: {
      // The whole part alone decides early saturation; below the limit the fraction counts, so t =
      // 3 and x = 2.5 give 7, not 6. TruncClamp still catches a fraction that pushes the product
      // past the limit.
      const int64_t product = int64_t{whole} * t;
      if (product >= kValueClamp) return kValueClamp;
      if (product <= -kValueClamp) return -kValueClamp;
      return TruncClamp(t * x);
    }
    // Only an exact 0 is replaced; a fraction divides as it is, so 10 / 0.5 gives 20.
    case VariableAssignOp::Divide: return TruncClamp(t / (x == 0.0 ? 1.0 : x));
    case VariableAssignOp::Remainder: return SafeRemainder(t, whole);
    // The comparison uses the full x but the truncated value is stored: t = 3 and x = 3.5 leave 3.
    case VariableAssignOp::AtLeast: return x > t ? whole : t;
    case VariableAssignOp::AtMost: return x < t ? whole : t;
    // TruncClamp keeps whole within the clamp, so WrapAbs never meets INT_MIN here.
    case VariableAssignOp::Absolute: return WrapAbs(whole);
    case VariableAssignOp::Angle: return AngleOf(a, b);
    case VariableAssignOp::Sine: return SineOf(x);
    case VariableAssignOp::Cosine: return CosineOf(x);
    default: return t;  // the codes that store nothing keep the target
  }
}
