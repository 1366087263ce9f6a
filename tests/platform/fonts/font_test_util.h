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

// A copy of an sfnt font file whose 'name' table is replaced by one that
// names the family `family` (Windows platform, UTF-16BE, ASCII family).
inline std::vector<uint8_t> RenameFontFamily(std::vector<uint8_t> font, const std::string& family) {
  auto u16 = [&](size_t at) { return uint32_t(font[at] << 8 | font[at + 1]); };
  if (font.size() < 12) return {};
  uint32_t tables = u16(4);
  std::vector<uint8_t> name;
  const std::string values[] = {family, "Regular", family + " Regular", family};
  const uint32_t ids[] = {1, 2, 4, 6};
  Put16(&name, 0);
  Put16(&name, 4);
  Put16(&name, 6 + 4 * 12);
  std::vector<uint8_t> strings;
  for (int i = 0; i < 4; ++i) {
    std::string text = values[i];
    if (ids[i] == 6)  // PostScript names have no spaces
      for (char& c : text)
        if (c == ' ') c = '-';
    Put16(&name, 3);
    Put16(&name, 1);
    Put16(&name, 0x409);
    Put16(&name, ids[i]);
    Put16(&name, uint32_t(text.size() * 2));
    Put16(&name, uint32_t(strings.size()));
    for (char c : text) Put16(&strings, uint8_t(c));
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

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace font_test
