// Effects and image filters of pictures, and the effect command's operations
// over a range of picture numbers (effects, mask use, copies and moves).
#pragma once

#include <cstdint>

// Effect codes of Game_Picture::ApplyEffect and ApplyPictureRangeEffect.
namespace PictureEffect {
inline constexpr int32_t FlashFade = 0, ColorTone = 1, Shift = 2, Shake = 3, ZoomAroundPoint = 4,
                         ColorBlinkTriangle = 5, ColorBlinkSaw = 6, ZoomWave = 7, PatternAnimOnce = 8,
                         PatternAnimLoop = 9, PatternAnimRoundTrip = 10, RotateAroundPoint = 11, ExtraZoom = 12,
                         ExtraAngle = 13, ExtraOpacity = 14, CopyPictures = 15, MovePictures = 16, FlashPulse = 17,
                         MovieSpeed = 18, MovieSeek = 19, MovieVolume = 20, FilterHue = 21, FilterHsb = 22,
                         FilterBlur = 23, FilterInvert = 24, ResetEffects = 25, FilterLevels = 26,
                         ClearFilters = 27, DrawOrder = 28;
}  // namespace PictureEffect
inline constexpr int32_t kPictureEffectMaskOn = 1001;
inline constexpr int32_t kPictureEffectMaskOff = 1002;

// Filter record kinds (effect code - 21; there is no kind 4).
enum class PictureFilterKind : int32_t { Hue = 0, Hsb = 1, Blur = 2, Invert = 3, Levels = 5 };

// Copies and moves (15, 16), mask use (1001, 1002) or an effect on every
// picture numbered first..last, in number order.
void ApplyPictureRangeEffect(int32_t first, int32_t last, int32_t code, int32_t p1, int32_t p2, int32_t p3,
                             int32_t frames);
// Puts a copy of picture source on every number first..first + |last - first|
// (move: the source leaves the list first). Each copy filters its own copy
// of the image.
void CopyPictureToRange(int32_t first, int32_t last, int32_t source, bool move);
