/*
 * Seals a finished save in memory and opens it again. SealSaveFile scrambles the payload and
 * leaves the seeds and check byte at fixed header places, from which OpenSaveFile takes them to
 * run ScrambleDataFile over the payload again. The check is a separate step: SaveFileCheckMatches
 * needs plain bytes, so it comes after opening, once the caller knows where the payload ends.
 */
#include "gamedata/saves/save_file.h"

#include <cstdio>

#include "gamedata/data_file.h"
#include "platform/files.h"
#include "services/crt_random.h"

namespace {

uint8_t DrawSeed(CrtRandom& random) { return static_cast<uint8_t>((random.Next() >> 4) & 0xFF); }


}  // namespace

SaveFileHeader SealSaveFile(std::vector<uint8_t>& bytes, int32_t length, CrtRandom& random) {
  SaveFileHeader header;
  for (uint8_t& seed : header.seeds) seed = DrawSeed(random);
  if (header.SeedsAllZero()) {
    for (uint8_t& seed : header.seeds) seed = DrawSeed(random);
  }
  if (bytes.size() < static_cast<size_t>(kSaveHeaderSize)) bytes.resize(kSaveHeaderSize, 0);
  // The buffer may be longer than length; spare bytes behind it are not scrambled.
  if (length > static_cast<int32_t>(bytes.size())) length = static_cast<int32_t>(bytes.size());
  uint8_t check = 0;
  ScrambleDataFile(bytes.data(), kSaveHeaderSize, length, 3, header.seeds, -1, &check);
  header.checkByte = header.SeedsAllZero() ? 0 : check;
  // The filler covers the whole header, so the meaningful bytes must be set after this loop.
  for (int32_t i = 0; i < kSaveHeaderSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((random.Next() >> 8) & 0xFF);
  bytes[0] = header.seeds[0];
  bytes[3] = header.seeds[1];
  bytes[9] = header.seeds[2];
  bytes[2] = header.checkByte;
  bytes[8] = 0;
  bytes[6] = 'U';
  header.textIsUtf8 = true;
  return header;
}

SaveFileHeader OpenSaveFile(std::vector<uint8_t>& bytes) {
  SaveFileHeader header;
  if (bytes.size() < static_cast<size_t>(kSaveHeaderSize)) return header;
  header.seeds[0] = bytes[0];
  header.seeds[1] = bytes[3];
  header.seeds[2] = bytes[9];
  header.checkByte = bytes[2];
  header.textIsUtf8 = bytes[6] == 'U';
  ScrambleDataFile(bytes.data(), kSaveHeaderSize, static_cast<int32_t>(bytes.size()), 3, header.seeds, 0, nullptr);
  return header;
}

bool SaveFileCheckMatches(const std::vector<uint8_t>& bytes, int32_t end, const SaveFileHeader& header) {
  if (end > static_cast<int32_t>(bytes.size())) end = static_cast<int32_t>(bytes.size());
  // An end at or before the header leaves nothing to sum, which counts as 0.
  const uint8_t sum = end > kSaveHeaderSize ? DataFileCheckSum(bytes.data(), kSaveHeaderSize, end) : 0;
  return sum == header.checkByte;
}
