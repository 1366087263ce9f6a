// The colour shift of the vector kernels in whole numbers and single
// precision, and why it gives HsbShiftPixel's bytes. Internal to
// platform/graphics/.
//
// For a pixel of channels R, G, B (0..255) with largest M and smallest m,
// d = M - m, and a shift of hue steps h (0..359), saturation S and
// brightness L (-255..255), the reference's values are, exactly:
//   V  = clamp(M + L, 0, 255)
//   sat = Ns / Dl, Dl = 255 max(M, 1), Ns = clamp(255 d + S max(M, 1), 0, Dl)
//   hue / 60 = num / T, T = 60 max(d, 1), num in [0, 6 T): for the largest
//     channel red 60 (G - B), green 60 (B - R) + 120 T', blue
//     60 (R - G) + 240 T' (T' = max(d, 1)), plus h T', reduced by 6 T
//     (the absolute mode: num = h, T = 60)
//   f = |num mod 2T - T| / T
// and every channel is one of three values: the largest V, the smallest
// lo = V (Dl - Ns) / Dl, the middle mid = V - V Ns f / Dl; the sector
// floor(num / T) says which channel takes which (kHsbSectorBytes). The
// reference rounds each to the nearest integer, ties away from zero.
//
// Every whole number above, and V (Dl - Ns) and V Ns (at most 255 * 65025
// < 2^24), is exact in single precision. The kernels form lo and mid as
// V (Dl - Ns) / Dl and V - V Ns Nf / (Dl T) with rounded divisions (AVX2,
// SSE4.1), or as V (Dl - Ns) T * y and V - V Ns Nf * y with y the inverse
// of Dl T from a 14-bit estimate and a Newton step (AVX-512: within
// 2^-28 + 2^-24 (1 + 2^-24) of it, relative). Either way each of lo and
// V Ns Nf / (Dl T) (both at most 255) comes from at most four roundings and
// that inverse: relative error below 4.1 * 2^-24, so within 6.3e-5; mid's
// subtraction from V adds half a step at 256 (2^-17): within 7.1e-5. The
// reference's doubles stay within 1e-8 of the exact values: each of its
// steps rounds once with relative error 2^-53 on values of at most 2^21
// (the hue with its steps added), the division by d keeps the relative
// error, and the output moves by at most 255 per unit of hue / 60, so a
// slip across a sector boundary moves it no further (the sectors meet
// continuously).
//
// A value x_f is taken when |x_f - rint(x_f)| < kHsbRoundingEdge (0.4999
// and 1.3e-8). Then the exact x lies within 0.4999 + 7.2e-5 of rint(x_f),
// so it rounds there, and at least 2.5e-5 from the half-way point, so the
// reference, within 1e-8 of it, rounds there too. Any other pixel goes
// through the double-precision kernel: the exact ties themselves and the
// values within about 1e-4 of them (counted over the cube for hue 30,
// saturation -40, brightness 20: 0.26% of the colours tie, 0.016% lie near).
#pragma once

#include <cstdint>

namespace Platform::Internal {

inline constexpr float kHsbRoundingEdge = 0.4999f;

// The hue steps plus the offset of a largest channel (0, 120 or 240)
// brought into 60..419: then 60 (channel difference) + offset * max(d, 1),
// the hue in 60ths of max(d, 1), lies in 0 .. 480 max(d, 1), and one
// subtraction of 360 max(d, 1) reduces it.
inline constexpr int HsbHueOffset(int hue, int degrees) { return (hue + degrees + 300) % 360 + 60; }

// 2^23: added to a float in -1/4 .. 2^22 (mid may fall below 0 by its
// rounding error, under 1e-4), rounds it to the nearest integer (ties to
// even) and leaves that integer in the low mantissa bits, the exponent bits
// above them; taking it off again gives the rounded value exactly.
inline constexpr float kHsbRoundingBias = 8388608.0f;

// For each sector 0..5, the byte of (lo | mid << 8 | V << 16) that blue,
// green and red take, as the index bytes of a byte shuffle (0x80: zero).
inline constexpr uint32_t HsbSectorOrder(uint32_t blue, uint32_t green, uint32_t red) {
  return blue | (green << 8) | (red << 16) | (0x80u << 24);
}
inline constexpr uint32_t kHsbSectorBytes[6] = {
    HsbSectorOrder(0, 1, 2),  // red V, green mid, blue lo
    HsbSectorOrder(0, 2, 1),  // red mid, green V
    HsbSectorOrder(1, 2, 0),  // green V, blue mid
    HsbSectorOrder(2, 1, 0),  // green mid, blue V
    HsbSectorOrder(2, 0, 1),  // red mid, blue V
    HsbSectorOrder(1, 0, 2),  // red V, blue mid
};

}  // namespace Platform::Internal
