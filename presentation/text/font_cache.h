// The font cache (g_FontCache): a platform font for every face slot, size,
// edge width and anti-alias choice asked for, made once and kept; the
// default faces chosen for the game's language; the face slots the game sets
// at run time; the text scale and code page the text drawer reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

// Face slots 0..3 for text, slot 4 for the text entry; edge widths 0..9;
// anti-alias index 0..1.
inline constexpr int32_t kFontKeyFaces = 5;
inline constexpr int32_t kFontKeyEdges = 10;
inline constexpr int32_t kFontKeyCount = kFontKeyFaces * kFontKeyEdges * 2;
inline constexpr int32_t kTextFaceSlots = 4;
// Largest font size in pixels: text asks for no more (ClampFontSize), and a
// larger request of GetFont is made at this size, so a game setting a huge
// size (system variable 23 once grew every size list to its value, 4 GB a
// list at 1,000,000,000) holds a fixed table of sizes.
inline constexpr int32_t kMaxFontPixels = 128;

// Anti-alias modes of GetFont: 0 off, 1 on, any other the default.
inline constexpr int32_t kAntialiasOff = 0;
inline constexpr int32_t kAntialiasOn = 1;
inline constexpr int32_t kAntialiasDefault = -1;

class FontCache {
 public:
  FontCache();

  // Makes sure the font exists and returns its handle (kNoHandle when no
  // face can be made at all). size is in pixels, taken as 0..kMaxFontPixels.
  Platform::Handle GetFont(int32_t face, int32_t size, int32_t thickness, int32_t edge, int32_t mode);
  // Releases every font and forgets them.
  void Clear();
  // Slot 0..4 takes the face when it is installed, else its default face;
  // records the request and whether it was found in the system state.
  void SetFace(int32_t slot, const std::string& name);

  // The anti-alias index a mode selects (0 or 1).
  int32_t AntialiasIndex(int32_t mode) const;

  int32_t plainStyle = 34;
  int32_t edgedStyle = 35;
  int32_t creationCount = 0;
  // "This font was not generable." was shown (once per run).
  bool unmakeableReported = false;
  std::array<int32_t, kTextFaceSlots> charsets{7, 7, 7, 7};
  int32_t defaultAntialias = 1;
  std::string defaultFaceName;
  std::array<std::string, kTextFaceSlots> faceNames;

  // For tests: the handle kept at a key without making it (0 not made).
  Platform::Handle CachedHandle(int32_t face, int32_t edge, int32_t antialiasIndex, int32_t size) const;
  // For tests: the size entries of every key together.
  size_t HeldSizeEntries() const;

 private:
  // Per key face x 20 + edge x 2 + anti-alias index, handles by size
  // (kMaxFontPixels + 1 entries each, never more).
  std::vector<std::vector<Platform::Handle>> handles_;
};

extern FontCache g_FontCache;

// 100, or 200 when the game renders text at double scale.
extern int32_t g_TextScale;
// The code page of text (UTF-8).
extern int32_t g_TextCodePage;

// Fills the four face slots from the basic game data, picks the default face
// for the game's language and sets the rendering style.
void SelectDefaultFonts();
