// Helpers shared by the font tests.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace font_test {

// The file of an installed family ("" when it is not installed).
inline std::string InstalledFontFile(const char* family) {
  FcInit();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_STYLE, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::string path;
  if (set) {
    for (int i = 0; i < set->nfont && path.empty(); ++i) {
      FcChar8* style = nullptr;
      FcChar8* file = nullptr;
      FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style);
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
          (!style || std::string(reinterpret_cast<char*>(style)) == "Book" ||
           std::string(reinterpret_cast<char*>(style)) == "Regular"))
        path = reinterpret_cast<char*>(file);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return path;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}

// UTF-16 code units of UTF-8 text (characters of the Basic Multilingual
// Plane, as font names use).
inline std::vector<uint32_t> Utf16Units(const std::string& utf8) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    units.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return units;
}

// A copy of an sfnt font file whose 'name' table is replaced by one that
// names the family `family` (Windows platform, UTF-16BE, ASCII family,
// American English) and, when given, `localisedFamily` in Japanese (the
// name a Japanese system shows and a game names it by) and, when given,
// `macFamily` in a Macintosh Roman record (single bytes, as older fonts
// store their names).
inline std::vector<uint8_t> RenameFontFamily(std::vector<uint8_t> font, const std::string& family,
                                             const std::string& localisedFamily = "",
                                             const std::string& macFamily = "") {
  auto u16 = [&](size_t at) { return uint32_t(font[at] << 8 | font[at + 1]); };
  if (font.size() < 12) return {};
  uint32_t tables = u16(4);
  std::vector<uint8_t> name;
  struct Record {
    uint32_t language, id;
    std::string text;
    uint32_t platform;  // 3 Windows (Unicode BMP), 1 Macintosh (Roman)
  };
  std::string postscript = family;
  for (char& c : postscript)  // PostScript names have no spaces
    if (c == ' ') c = '-';
  std::vector<Record> records;
  if (!macFamily.empty()) records.push_back({0, 1, macFamily, 1});  // records sorted by platform
  records.insert(records.end(), {
      {0x409, 1, family, 3}, {0x409, 2, "Regular", 3}, {0x409, 4, family + " Regular", 3}, {0x409, 6, postscript, 3}});
  if (!localisedFamily.empty()) {
    records.push_back({0x411, 1, localisedFamily, 3});
    records.push_back({0x411, 2, "Regular", 3});
  }
  Put16(&name, 0);
  Put16(&name, uint32_t(records.size()));
  Put16(&name, uint32_t(6 + records.size() * 12));
  std::vector<uint8_t> strings;
  for (const Record& r : records) {
    const bool mac = r.platform == 1;
    const std::vector<uint32_t> units = Utf16Units(r.text);
    Put16(&name, r.platform);
    Put16(&name, mac ? 0 : 1);
    Put16(&name, r.language);
    Put16(&name, r.id);
    Put16(&name, uint32_t(mac ? r.text.size() : units.size() * 2));
    Put16(&name, uint32_t(strings.size()));
    if (mac)
      strings.insert(strings.end(), r.text.begin(), r.text.end());
    else
      for (uint32_t u : units) Put16(&strings, u);
  }
  name.insert(name.end(), strings.begin(), strings.end());
  while (font.size() % 4) font.push_back(0);
  uint32_t offset = uint32_t(font.size());
  bool found = false;
  for (uint32_t t = 0; t < tables; ++t) {
    size_t entry = 12 + 16 * t;
    if (entry + 16 > font.size()) return {};
    if (font[entry] == 'n' && font[entry + 1] == 'a' && font[entry + 2] == 'm' && font[entry + 3] == 'e') {
      for (int k = 0; k < 4; ++k) font[entry + 8 + k] = uint8_t(offset >> (24 - 8 * k));
      for (int k = 0; k < 4; ++k) font[entry + 12 + k] = uint8_t(uint32_t(name.size()) >> (24 - 8 * k));
      found = true;
    }
  }
  if (!found) return {};
  font.insert(font.end(), name.begin(), name.end());
  return font;
}

// A copy of an sfnt font file whose em square ('head' unitsPerEm) is
// `units`: every outline is scaled by the old size over the new one.
inline std::vector<uint8_t> WithUnitsPerEm(std::vector<uint8_t> font, uint32_t units) {
  if (font.size() < 12) return {};
  const uint32_t tables = uint32_t(font[4] << 8 | font[5]);
  for (uint32_t t = 0; t < tables; ++t) {
    const size_t entry = 12 + 16 * t;
    if (entry + 16 > font.size()) return {};
    if (font[entry] == 'h' && font[entry + 1] == 'e' && font[entry + 2] == 'a' && font[entry + 3] == 'd') {
      size_t offset = 0;
      for (int k = 0; k < 4; ++k) offset = offset << 8 | font[entry + 8 + k];
      if (offset + 20 > font.size()) return {};
      font[offset + 18] = uint8_t(units >> 8);
      font[offset + 19] = uint8_t(units);
      return font;
    }
  }
  return {};
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace font_test
