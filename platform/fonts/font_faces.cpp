// Face lookup: Windows face names, private font files and fontconfig.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/fonts/font_internal.h"
#include "platform/text.h"

// Leak-checked builds (the sanitizer build) leave fontconfig's start-up out
// of the leak check; see FontconfigReady.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define RUNNER_FONTS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_FONTS_LEAK_CHECKED 1
#endif
#ifdef RUNNER_FONTS_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace Platform::Internal {

// Guards the private font list, its generation counter, the probe library and the cached Japanese
// face. It is recursive, so code that already holds it may call the locking functions below. Being
// a local static, it is constructed on first use, whatever the order in which other statics start.
std::recursive_mutex& FontMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The position must be inside the text, as the first byte is read unchecked. Malformed input gives
// U+FFFD and moves on by one byte, so a caller's loop makes progress and picks up again at the
// next good character. Example: E3 81 82 gives 3, then 3 << 6 | 1 = 0xC1, then 0xC1 << 6 | 2 =
// 0x3042.
char32_t DecodeUtf8(std::string_view text, size_t* pos) {
  size_t i = *pos;
  auto b0 = static_cast<unsigned char>(text[i]);
  int length = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is refused before its following bytes are read.
  if (i + length > text.size()) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses values written with more bytes than they need (E0 80 80 would give 0), values above
  // the Unicode range, and surrogates, which have no place in UTF-8.
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + length;
  return cp;
}

namespace {

// The reverse of DecodeUtf8: the lead byte takes the top bits and the following bytes six bits
// each, so 0x3042 becomes E3 81 82. The value itself is not checked.
void AppendUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

// Makes a key for comparing names, not for showing them. Full-width forms are turned into ASCII
// first so that the later steps catch them too: "Ｍ" (0xFF2D) becomes 0x4D and then "m", and "ＭＳ
// ゴシック" ends as "msゴシック". Normalising a key again changes nothing, which FindPrivateFace relies
// on. A name of blanks alone gives an empty key.
std::string NormalizeFaceName(std::string_view utf8Name) {
  std::string key;
  size_t pos = 0;
  while (pos < utf8Name.size()) {
    char32_t cp = DecodeUtf8(utf8Name, &pos);
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp = cp - 0xFF01 + 0x21;  // full-width ASCII
    if (cp == 0x3000 || cp == ' ' || cp == '\t') continue;
    if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
    AppendUtf8(&key, cp);
  }
  return key;
}

namespace {

// Windows face names and the installed families that stand in for them.
struct FaceMapping {
  const char* windowsName;
  const char* family;
};
// Both sides are normalised when compared, so case, blanks and full-width letters need no rows of
// their own. Japanese and English names do, because normalising does not translate.
constexpr FaceMapping kFaceMappings[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"MS PGothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS PMincho", "IPAPMincho"},
    {"MS UI Gothic", "IPAPGothic"},
    {"Meiryo", "IPAPGothic"},
    {"メイリオ", "IPAPGothic"},
    {"Meiryo UI", "IPAPGothic"},
    {"MS Shell Dlg", "IPAPGothic"},
    {"Osaka", "IPAPGothic"},
    {"Osaka－等幅", "IPAGothic"},
};

// The default face when a caller names none.
constexpr const char* kDefaultFamily = "IPAGothic";

// ---- Private font files ----

struct PrivateFace {
  // The face's place in its file; a font collection holds several.
  int index = 0;
  std::string family;                // as stored
  std::vector<std::string> keys;     // normalised family names (all languages)
};

struct PrivateFile {
  std::string path;      // as given
  std::string pathKey;   // case folded, "/" separators
  // FindPrivateFace hands on this same buffer with the face it finds, so the font data need not be
  // read from disk again.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::vector<PrivateFace> faces;
};

// Files stay in the order they were added, and lookups take the first match, so an earlier file
// wins over a later one with the same family. Hold FontMutex while using the list; adding or
// erasing makes references into it invalid.
std::vector<PrivateFile>& PrivateFiles() {
  static std::vector<PrivateFile> files;
  return files;
}

// Goes up when the private list changes, so a holder of earlier lookup results can compare numbers
// and see that they may be out of date.
uint64_t g_privateFontsGeneration = 0;

// Compares paths as text: "Font\A.TTF" and "font/a.ttf" give one key. No file is looked up, so a
// file can still be removed by its path after it is gone from the disk.
std::string PathKey(const std::string& path) {
  std::string key = path;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return key;
}

// One library kept for the life of the process, used to read the names in private files. A failed
// start leaves null, so the next call tries again. Callers hold FontMutex.
FT_Library ProbeLibrary() {
  static FT_Library library = nullptr;
  if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
  return library;
}

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra
// step of two skips the second half. An odd last byte is ignored.
std::string Utf16BeToUtf8(const FT_Byte* data, FT_UInt length) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t cp = char32_t(data[i] << 8 | data[i + 1]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < length) {
      char32_t lo = char32_t(data[i + 2] << 8 | data[i + 3]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Reached by a low surrogate with no high one before it, or a high one with no room left for
      // its partner.
      cp = 0xFFFD;
    }
    AppendUtf8(&out, cp);
  }
  return out;
}

// Every family name a face stores (name ids 1 and 16, all platforms).
void CollectFamilyNames(FT_Face face, PrivateFace* out) {
  // FreeType's own choice of name goes first and becomes the family reported to callers. The names
  // from the table below mainly add keys, so that a font can be found by its Japanese name as well
  // as its English one.
  if (face->family_name) {
    out->family = face->family_name;
    out->keys.push_back(NormalizeFaceName(face->family_name));
  }
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY)
      continue;
    std::string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      text = Utf16BeToUtf8(name.string, name.string_len);
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      // Bytes from 0x80 up mean other characters in Mac Roman than in UTF-8, so just the ASCII
      // part is kept. Names in other encodings leave the text empty and are skipped.
      for (FT_UInt k = 0; k < name.string_len; ++k)
        if (name.string[k] < 0x80) text.push_back(char(name.string[k]));
    }
    if (text.empty()) continue;
    std::string key = NormalizeFaceName(text);
    // Fonts commonly store the same name for several platforms and languages; one key is enough.
    if (std::find(out->keys.begin(), out->keys.end(), key) == out->keys.end())
      out->keys.push_back(key);
    if (out->family.empty()) out->family = text;
  }
}

// Through the raw-file open and its path rule: a font file shipped in the
// game folder as a link leaving it, or as a pipe, is never read.
bool ReadWholeFile(const std::string& utf8Path, std::vector<uint8_t>* out) {
  RawFile* file = OpenRawFile(utf8Path);
  if (!file) return false;
  const int64_t size = RawFileSize(file);
  // The limit is 256 << 20 = 268435456 bytes, tested before the buffer is allocated.
  bool ok = size >= 0 && size <= (int64_t(256) << 20);  // no font file is this large
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    // A short read counts as failure, and the buffer is then emptied, so the caller does not get
    // half a font.
    ok = ReadRawFile(file, out->data(), size) == size;
  }
  CloseRawFile(file);
  if (!ok) out->clear();
  return ok;
}

// ---- fontconfig ----

bool FontconfigReady() {
  // Runs once, on the first call, and the outcome stays for the life of the process: unlike
  // ProbeLibrary, a failed start is not tried again.
  static bool ready = [] {
#ifdef RUNNER_FONTS_LEAK_CHECKED
    // FcInit keeps two blocks of its parsed configuration unreachable for
    // the life of the process. Matching them against the suppression below
    // at every exit started the symbolizer process: a fifth of the CPU time
    // of each start of the runner under the sanitizers.
    __lsan::ScopedDisabler notLeakChecked;
#endif
    return FcInit() == FcTrue;
  }();
  return ready;
}

// Installed faces whose family is exactly the name (fontconfig compares
// family names ignoring case and blanks).
std::vector<FaceSource> InstalledFacesNamed(const std::string& family) {
  std::vector<FaceSource> faces;
  if (!FontconfigReady() || family.empty()) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // FcFontList fills in just the properties named here, so one that is read below must also be in
  // this list. The null ends the argument list.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      FaceSource source;
      // The strings fontconfig returns belong to the font set, so they must be taken over before
      // the set is destroyed below.
      source.path = reinterpret_cast<const char*>(file);
      source.index = index;
      FcChar8* name = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
        source.family = reinterpret_cast<const char*>(name);
      // These defaults stand when a font gives no weight or slant, so such a font counts as
      // regular.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      // Regular upright faces first: bold and italic are made by the renderer.
      bool regular = weight <= FC_WEIGHT_MEDIUM && weight >= FC_WEIGHT_BOOK && slant == FC_SLANT_ROMAN;
      // ResolveFace and JapaneseFallbackFace take the front entry, so this order decides which
      // face is used. Inserting at the front reverses the regular faces: if A and then B are
      // listed, B ends up first.
      if (regular)
        faces.insert(faces.begin(), source);
      else
        faces.push_back(source);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return faces;
}

// The best installed face for a name that also covers Japanese.
bool FallbackFace(const std::string& family, FaceSource* out) {
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // One hiragana and one kanji stand as samples for Japanese text. They steer the match but do not
  // bind it: fontconfig returns the nearest font even if it lacks them.
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, 0x3042);  // あ
  FcCharSetAddChar(chars, 0x6F22);  // 漢
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  // Fontconfig expects both substitutions before a match: the first applies the configured aliases
  // and preferences, the second fills in properties left open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  if (match) {
    FcChar8* file = nullptr;
    FcCharSet* matchChars = nullptr;
    bool coversJapanese = FcPatternGetCharSet(match, FC_CHARSET, 0, &matchChars) == FcResultMatch &&
                          FcCharSetHasChar(matchChars, 0x3042);
    if (coversJapanese && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      out->path = reinterpret_cast<const char*>(file);
      out->index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
      FcChar8* name = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        out->family = reinterpret_cast<const char*>(name);
      out->bytes.reset();
      out->fallback = true;
      found = true;
    }
    FcPatternDestroy(match);
  }
  // The pattern keeps its own hold on the character set, so this gives up just the one taken at
  // creation.
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

// Declared ahead because PrivateFaceMatches calls it. It has to stand outside the unnamed
// namespace, or it would declare a different function from the one defined below.
std::string MappedFaceFamily(std::string_view utf8Name);

namespace {

// True when a private face answers to the name key: by one of its family
// names, or because both stand for the same Windows face ("MS Gothic" in a
// file answers to "ＭＳ ゴシック").
bool PrivateFaceMatches(const PrivateFace& face, const std::string& key, const std::string& mapped) {
  for (const std::string& own : face.keys) {
    if (own == key) return true;
    if (!mapped.empty() && MappedFaceFamily(own) == mapped) return true;
  }
  return false;
}

// A private face whose family has the key.
bool FindPrivateFace(const std::string& key, FaceSource* out) {
  // Passing the key in place of the name works because the mapping normalises its input anyway.
  const std::string mapped = MappedFaceFamily(key);
  for (const PrivateFile& file : PrivateFiles()) {
    for (const PrivateFace& face : file.faces) {
      if (PrivateFaceMatches(face, key, mapped)) {
        out->bytes = file.bytes;
        out->path = file.path;
        out->index = face.index;
        out->family = face.family;
        out->fallback = false;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// An empty result means the name is not in the table; callers then go on with the name as given.
std::string MappedFaceFamily(std::string_view utf8Name) {
  std::string key = NormalizeFaceName(utf8Name);
  for (const FaceMapping& mapping : kFaceMappings)
    if (NormalizeFaceName(mapping.windowsName) == key) return mapping.family;
  return {};
}

bool ResolveFace(const std::string& utf8Name, FaceSource* out) {
  std::lock_guard lock(FontMutex());
  std::string key = NormalizeFaceName(utf8Name);
  if (!key.empty() && FindPrivateFace(key, out)) return true;
  // An empty or blank name goes straight to the default family, and private faces are not searched
  // for it. A name outside the table, such as "Arial", is looked up as it stands.
  std::string family = key.empty() ? std::string(kDefaultFamily) : MappedFaceFamily(utf8Name);
  if (family.empty()) family = utf8Name;
  std::vector<FaceSource> installed = InstalledFacesNamed(family);
  if (!installed.empty()) {
    *out = installed.front();
    return true;
  }
  if (FallbackFace(family, out)) return true;
  // Nothing with Japanese glyphs: take whatever fontconfig offers.
  installed = InstalledFacesNamed(kDefaultFamily);
  if (!installed.empty()) {
    *out = installed.front();
    out->fallback = true;
    return true;
  }
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    out->path = reinterpret_cast<const char*>(file);
    out->index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
    out->bytes.reset();
    out->fallback = true;
    found = true;
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

// Finds an installed font that has one given character; private files are not searched. The family
// is a preference that affects the order, not a condition, so the result may be of another family.
bool FaceForCharacter(char32_t ch, const std::string& family, FaceSource* out) {
  std::lock_guard lock(FontMutex());
  if (!FontconfigReady()) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, FcChar32(ch));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The sorted list, not the one best match: the best may still lack the
  // character when nothing of the family's kind has it.
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  bool found = false;
  // The list runs from best to worst match, so the first font that really has the character and
  // names a file is the closest one. The list itself may be null.
  for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, FcChar32(ch)) ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    out->path = reinterpret_cast<const char*>(file);
    out->index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &out->index);
    FcChar8* name = nullptr;
    // The family is set to empty when the font gives no name, so an earlier value in the caller's
    // struct does not remain.
    out->family = FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch ? reinterpret_cast<const char*>(name) : "";
    out->bytes.reset();
    out->fallback = true;
    found = true;
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  return found;
}

// The search runs once and its outcome is kept, failure included, so repeated calls are cheap, but
// a font installed while the program runs is not noticed. On failure the caller's struct is left
// untouched.
bool JapaneseFallbackFace(FaceSource* out) {
  std::lock_guard lock(FontMutex());
  static bool tried = false;
  static bool found = false;
  static FaceSource cached;
  if (!tried) {
    tried = true;
    std::vector<FaceSource> installed = InstalledFacesNamed(kDefaultFamily);
    if (!installed.empty()) {
      cached = installed.front();
      found = true;
    } else {
      found = FallbackFace("", &cached);
    }
  }
  if (found) *out = cached;
  return found;
}

int CountFacesNamed(const std::string& utf8Name) {
  std::lock_guard lock(FontMutex());
  std::string key = NormalizeFaceName(utf8Name);
  if (key.empty()) return 0;
  int count = 0;
  std::string family = MappedFaceFamily(utf8Name);
  for (const PrivateFile& file : PrivateFiles())
    for (const PrivateFace& face : file.faces)
      if (PrivateFaceMatches(face, key, family)) ++count;
  if (family.empty()) family = utf8Name;
  count += int(InstalledFacesNamed(family).size());
  return count;
}

uint64_t PrivateFontsGeneration() {
  std::lock_guard lock(FontMutex());
  return g_privateFontsGeneration;
}

}  // namespace Platform::Internal

// fontconfig keeps a few blocks of its parsed configuration unreachable for
// the life of the process; they are not ours to free (those of FcInit are
// not leak-checked at all, see FontconfigReady).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace Platform {

using namespace Platform::Internal;

int CountFontsNamed(const std::string& face, int /*charset*/) { return CountFacesNamed(face); }

// Adding a path that is already listed succeeds without reading the file again and leaves the
// generation alone. One RemoveFontFile therefore undoes any number of adds of the same path.
bool AddFontFile(const std::string& utf8Path) {
  std::lock_guard lock(FontMutex());
  std::string key = PathKey(utf8Path);
  for (const PrivateFile& file : PrivateFiles())
    if (file.pathKey == key) return true;
  // FreeType reads from this buffer without copying it, so it has to outlive the faces opened
  // below. They are closed before the buffer is handed to the list entry.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (!ReadWholeFile(utf8Path, bytes.get()) || bytes->empty()) return false;
  FT_Library library = ProbeLibrary();
  if (!library) return false;
  PrivateFile file;
  file.path = utf8Path;
  file.pathKey = key;
  FT_Face face = nullptr;
  // Face 0 is opened first because it tells how many faces the file holds. The loop then uses it
  // as it is and opens the others from index 1 on.
  if (FT_New_Memory_Face(library, bytes->data(), FT_Long(bytes->size()), 0, &face) != 0) return false;
  long faceCount = face->num_faces;
  // At most 64 faces are taken from one file, whatever number it claims. A later face that cannot
  // be opened is passed over without giving up the rest.
  for (long index = 0; index < faceCount && index < 64; ++index) {
    if (index > 0) {
      face = nullptr;
      if (FT_New_Memory_Face(library, bytes->data(), FT_Long(bytes->size()), index, &face) != 0)
        continue;
    }
    PrivateFace entry;
    entry.index = int(index);
    CollectFamilyNames(face, &entry);
    FT_Done_Face(face);
    // Lookups go by key, so a face without one could not be found and is left out.
    if (!entry.keys.empty()) file.faces.push_back(std::move(entry));
  }
  // Keeps the rule that a listed file has at least one face. As the list is changed only after
  // this point, a failed add leaves both it and the generation as they were.
  if (file.faces.empty()) return false;
  file.bytes = std::move(bytes);
  PrivateFiles().push_back(std::move(file));
  ++g_privateFontsGeneration;
  return true;
}

bool RemoveFontFile(const std::string& utf8Path) {
  std::lock_guard lock(FontMutex());
  std::string key = PathKey(utf8Path);
  auto& files = PrivateFiles();
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->pathKey == key) {
      // Erasing makes the iterator invalid, so the loop must end here. One erase is enough, since
      // AddFontFile does not list a key twice.
      files.erase(it);
      ++g_privateFontsGeneration;
      return true;
    }
  }
  return false;
}

void RemoveAllFontFiles() {
  std::lock_guard lock(FontMutex());
  PrivateFiles().clear();
  // Counted even if the list was already empty; a needless step costs holders of old results no
  // more than a new lookup.
  ++g_privateFontsGeneration;
}

// Answers for files added before, without opening the file. For a collection it gives the family
// of the first face that was kept; an unknown path gives an empty string.
std::string FontFileFamilyName(const std::string& utf8Path) {
  std::lock_guard lock(FontMutex());
  std::string key = PathKey(utf8Path);
  for (const PrivateFile& file : PrivateFiles())
    if (file.pathKey == key && !file.faces.empty()) return file.faces.front().family;
  return {};
}

}  // namespace Platform
