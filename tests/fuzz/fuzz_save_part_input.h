// The input form of the save-part fuzz targets: the format version (two
// bytes, low first), a byte whose low bit says whether texts are UTF-8, then
// the part's bytes. Targets that fuzz several readers put a byte that picks
// the reader before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gamedata/saves/save_buffer.h"

inline constexpr size_t kSavePartHeaderBytes = 3;

// A seed of a part written at `version`.
inline std::vector<uint8_t> SavePartSeed(int16_t version, bool utf8, const std::vector<uint8_t>& part) {
  std::vector<uint8_t> out{static_cast<uint8_t>(version), static_cast<uint8_t>(static_cast<uint16_t>(version) >> 8),
                           static_cast<uint8_t>(utf8 ? 1 : 0)};
  out.insert(out.end(), part.begin(), part.end());
  return out;
}
// The same behind the byte that picks the reader.
inline std::vector<uint8_t> SavePartSeed(uint8_t reader, int16_t version, bool utf8, const std::vector<uint8_t>& part) {
  std::vector<uint8_t> out{reader};
  const std::vector<uint8_t> rest = SavePartSeed(version, utf8, part);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Loads an input into `in` (version, text form, the part); false when it is
// too short to hold the header.
inline bool ReadSavePartInput(const uint8_t* data, size_t size, SaveBuffer& in) {
  if (size < kSavePartHeaderBytes) return false;
  in.Reset(std::vector<uint8_t>(data + kSavePartHeaderBytes, data + size));
  in.version = static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  in.textIsUtf8 = data[2] & 1;
  return true;
}
