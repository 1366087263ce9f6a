// The font cache, the default faces for the game's language and the face
// slots that the game sets at run time.
#include "presentation/text/font_cache.h"

#include <algorithm>

#include "gamedata/basic_game_data.h"
#include "platform/text.h"
#include "presentation/system_state.h"
#include "services/error_report.h"
#include "services/resource_budgets.h"

// Makes platform fonts on demand and keeps their handles in a table indexed by face slot, edge,
// anti-alias index and size. SelectDefaultFonts fills the face names, default face and styles from
// the basic game data, and GetFont reads them whenever it has to make a font, so it should run
// before text asks for fonts. SetFace changes one slot later. The table keys a font by slot number
// and not by face name, so both functions end their name changes with Clear. A handle from GetFont
// is good only until the next Clear, which GetFont itself may trigger.
FontCache g_FontCache;
int32_t g_TextScale = 100;
int32_t g_TextCodePage = 65001;

namespace {

// Sizes each key's list holds: every size GetFont makes.
constexpr size_t kSizesPerKey = static_cast<size_t>(kMaxFontPixels) + 1;
// More creations than this since the last clear throw the cache away, so a
// game that keeps asking for new sizes or faces does not hold fonts forever.
constexpr int32_t kMaxCreationsBeforeClear = 100;
constexpr int kGlyphCacheCharacters = 170;
constexpr int kDefaultFontSize = 10;
constexpr int kDefaultFontWeight = 5;

// Basic game data: the language byte, the text-rendering byte and the four
// face names.
constexpr size_t kLanguageByte = 17;
constexpr size_t kRenderingByte = 14;
constexpr size_t kFirstFaceNameString = 3;

// Text-rendering settings.
constexpr int kRenderAntialiased = 0;
constexpr int kRenderPlain = 1;
constexpr int kRenderDoubleScale = 2;

// Default faces by language setting, tried in order; the last is taken
// without a test.
const std::vector<std::string>& DefaultFaceCandidates(int language) {
  static const std::vector<std::string> kJapanese{"Yu Gothic UI", "Meiryo", "MS Gothic"};
  // The first name is repeated at the end so that it, and not "Gulim", is the one taken untested
  // when no candidate is found.
  static const std::vector<std::string> kKorean{"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"};
  static const std::vector<std::string> kTraditional{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體",
                                                     "Microsoft JhengHei"};
  static const std::vector<std::string> kSimplified{"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体",
                                                    "SimSun", "宋体", "SimSun-ExtB", "中易宋体",
                                                    "Microsoft YaHei"};
  static const std::vector<std::string> kWestern5{"Tahoma", "Segoe UI", "Times New Roman", "MS Serif", "System"};
  static const std::vector<std::string> kWestern{"Segoe UI", "Times New Roman", "MS Serif", "Arial"};
  // An empty list makes the search loop in SelectDefaultFonts do nothing, so the default face
  // keeps its earlier value.
  static const std::vector<std::string> kNone;
  // Negative settings land here too, along with 0 and 1.
  if (language <= 1) return kJapanese;
  switch (language) {
    case 2: return kKorean;
    case 3: return kTraditional;
    case 4: return kSimplified;
    case 5: return kWestern5;
    case 6: case 7: return kWestern;
    default: return kNone;
  }
}

// Slot 0 reads string 3 and slot 3 reads string 6. Game data with fewer strings gives an empty
// name, which the callers replace with the default face.
std::string BasicFaceName(int32_t slot) {
  const size_t index = kFirstFaceNameString + static_cast<size_t>(slot);
  return index < g_BasicGameData.strings.size() ? g_BasicGameData.strings[index] : std::string();
}

// Packs the three parts without overlap: face 2, edge 3, index 1 gives 40 + 6 + 1 = 47. With every
// part in range the result runs from 0 to 99, so callers must clamp or check the parts first.
int32_t KeyOf(int32_t face, int32_t edge, int32_t antialiasIndex) {
  return face * kFontKeyEdges * 2 + edge * 2 + antialiasIndex;
}

}  // namespace

FontCache::FontCache() { handles_.assign(kFontKeyCount, std::vector<Platform::Handle>(kSizesPerKey, 0)); }

int32_t FontCache::AntialiasIndex(int32_t mode) const {
  if (mode == kAntialiasOff) return 0;
  if (mode == kAntialiasOn) return 1;
  return defaultAntialias != 0 ? 1 : 0;
}

Platform::Handle FontCache::GetFont(int32_t face, int32_t size, int32_t thickness, int32_t edge, int32_t mode) {
  Platform::SetFontCacheCapacity(kGlyphCacheCharacters);
  Platform::SetGlyphLimits(GlyphCacheBytes(Budgets()), Budgets().glyphPixels);
  // The three values index the handle table below, so they are clamped before any lookup; a size
  // of 500 shares the entry of size 128.
  face = std::clamp(face, 0, kFontKeyFaces - 1);
  edge = std::clamp(edge, 0, kFontKeyEdges - 1);
  size = std::clamp(size, 0, kMaxFontPixels);
  int32_t plain = plainStyle, edged = edgedStyle;
  if (mode == kAntialiasOff) {
    plain = Platform::kFontStyleNormal;
    edged = Platform::kFontStyleEdge;
  } else if (mode == kAntialiasOn) {
    plain = Platform::kFontStyleAntialias8x8;
    edged = Platform::kFontStyleAntialias8x8Edge;
  }
  const int32_t index = AntialiasIndex(mode);
  // This comes before the lookup, so the call after the 101st creation empties the table even if
  // its own font was held.
  if (creationCount > kMaxCreationsBeforeClear) Clear();
  const Platform::Handle entry = handles_[static_cast<size_t>(KeyOf(face, edge, index))][static_cast<size_t>(size)];
  if (entry != 0) return entry;

  // Slot 4 (the text entry's face) has no face name of its own here: it uses
  // the current font name of the system state.
  auto faceName = [&]() -> std::string {
    if (face < kTextFaceSlots) return faceNames[static_cast<size_t>(face)];
    return g_SystemState.currentFontName;
  };
  const int32_t charset = face < kTextFaceSlots ? charsets[static_cast<size_t>(face)] : Platform::kCharsetUtf8;
  const int32_t style = edge >= 1 ? edged : plain;
  // The face name is looked up again at each call, so the last attempt below sees a name replaced
  // in between.
  auto make = [&]() {
    return Platform::MakeFont(faceName(), size, thickness, style, charset, edge, false, Platform::kNoHandle);
  };
  Platform::Handle handle = make();
  // The first retry uses the same face after every held font has been released.
  if (handle <= 0) {
    Clear();
    handle = make();
  }
  if (handle <= 0) {
    // Where no face loads at all, every character of every frame comes here:
    // the report, which waits for a key, is given once.
    if (!unmakeableReported) ShowErrorBox(true, faceName(), "This font was not generable.", "");
    unmakeableReported = true;
    // The slot keeps the default face from here on, so later sizes of this slot no longer ask for
    // the face that failed.
    if (face < kTextFaceSlots) faceNames[static_cast<size_t>(face)] = defaultFaceName;
    handle = make();
  }
  // Clear may have replaced the lists: store through a fresh lookup.
  handles_[static_cast<size_t>(KeyOf(face, edge, index))][static_cast<size_t>(size)] = handle > 0 ? handle : 0;
  // Failed attempts count as well. Their entry stays 0, so the next request for the same key tries
  // again.
  ++creationCount;
  return handle > 0 ? handle : Platform::kNoHandle;
}

// The platform's fonts and the table must go together: an entry left behind would make GetFont
// return a released handle.
void FontCache::Clear() {
  Platform::ReleaseAllFonts();
  creationCount = 0;
  handles_.assign(kFontKeyCount, std::vector<Platform::Handle>(kSizesPerKey, 0));
}

// Out-of-range arguments give 0 here, whereas GetFont clamps them to the nearest valid key.
Platform::Handle FontCache::CachedHandle(int32_t face, int32_t edge, int32_t antialiasIndex, int32_t size) const {
  if (face < 0 || face >= kFontKeyFaces || edge < 0 || edge >= kFontKeyEdges || antialiasIndex < 0 ||
      antialiasIndex > 1 || size < 0)
    return 0;
  const auto& list = handles_[static_cast<size_t>(KeyOf(face, edge, antialiasIndex))];
  return static_cast<size_t>(size) < list.size() ? list[static_cast<size_t>(size)] : 0;
}

size_t FontCache::HeldSizeEntries() const {
  size_t entries = 0;
  for (const std::vector<Platform::Handle>& list : handles_) entries += list.size();
  return entries;
}

// The requested name is recorded even when it is not installed. Slots 0 to 3 then change
// faceNames, while slot 4 changes the system state's current font name, which GetFont reads for
// that slot.
void FontCache::SetFace(int32_t slot, const std::string& name) {
  if (slot < 0 || slot >= kFontSlotCount) return;
  SystemVariableRecord& record = g_SystemState.variables;
  const size_t s = static_cast<size_t>(slot);
  record.faceNames[s] = name;
  if (!name.empty() && Platform::CountFontsNamed(name, Platform::kCharsetUtf8) > 0) {
    record.faceFound[s] = 1;
    if (slot < kTextFaceSlots)
      faceNames[s] = name;
    else
      g_SystemState.currentFontName = name;
  } else {
    if (slot < kTextFaceSlots) {
      const std::string basic = BasicFaceName(slot);
      // A text slot falls back first to its name in the basic game data, and to the default face
      // only if that is empty.
      faceNames[s] = basic.empty() ? defaultFaceName : basic;
    } else {
      g_SystemState.currentFontName = defaultFaceName;
    }
    // Together with the 1 set above, the record tells three cases apart: 1 found, 0 an empty name,
    // -1 a name that is not installed.
    record.faceFound[s] = name.empty() ? 0 : -1;
  }
  Clear();
}

void SelectDefaultFonts() {
  FontCache& cache = g_FontCache;
  for (int32_t slot = 0; slot < kTextFaceSlots; ++slot) cache.faceNames[static_cast<size_t>(slot)] = BasicFaceName(slot);
  Platform::SetDefaultFontSize(kDefaultFontSize);
  Platform::SetDefaultFontWeight(kDefaultFontWeight);

  // Only the remainder by 100 selects the list, so a setting of 102 picks the same faces as 2.
  const std::vector<std::string>& candidates = DefaultFaceCandidates(g_BasicGameData.SignedByteSetting(kLanguageByte) % 100);
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (i + 1 == candidates.size() || Platform::CountFontsNamed(candidates[i], -1) > 0) {
      cache.defaultFaceName = candidates[i];
      break;
    }
  }

  g_TextCodePage = 65001;
  g_SystemState.currentFontName = cache.defaultFaceName;
  Platform::SetDefaultFontFace(cache.defaultFaceName, Platform::kCharsetUtf8);
  // Has to follow the candidate search, because slots without a name of their own take the default
  // face chosen there.
  for (std::string& name : cache.faceNames)
    if (name.empty()) name = cache.defaultFaceName;
  cache.charsets.fill(Platform::kCharsetUtf8);
  cache.Clear();

  // Reset first, so that only the double-scale case raises it; an unknown rendering setting gets
  // 100 and keeps the styles already in the cache.
  g_TextScale = 100;
  switch (g_BasicGameData.SignedByteSetting(kRenderingByte)) {
    case kRenderAntialiased:
      cache.plainStyle = Platform::kFontStyleAntialias8x8;
      cache.edgedStyle = Platform::kFontStyleAntialias8x8Edge;
      cache.defaultAntialias = 1;
      break;
    case kRenderPlain:
      cache.defaultAntialias = 0;
      cache.plainStyle = Platform::kFontStyleNormal;
      cache.edgedStyle = Platform::kFontStyleEdge;
      break;
    case kRenderDoubleScale:
      g_TextScale = 200;
      cache.plainStyle = Platform::kFontStyleNormal;
      cache.edgedStyle = Platform::kFontStyleEdge;
      break;
    default: break;
  }
}
