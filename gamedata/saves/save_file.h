// The save-file container: the 20-byte header (seeds, check byte, text
// flag) in front of the scrambled payload, the markers of the payload, the
// atomic writing of a whole file and the moving aside of refused files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CrtRandom;

inline constexpr int32_t kSaveHeaderSize = 20;
inline constexpr uint8_t kSaveStartMarker = 0x19;
inline constexpr uint8_t kSaveEndMarker = 0x19;
inline constexpr uint8_t kDatabaseSaveMarker = 0x6F;
// Bytes after the end marker that a file may hold (at most this minus one).
inline constexpr int32_t kSaveTrailingSlack = 200;

// The fields of a save header.
struct SaveFileHeader {
  uint8_t seeds[3] = {0, 0, 0};  // bytes 0, 3, 9
  uint8_t checkByte = 0;         // byte 2
  bool textIsUtf8 = false;       // byte 6 is "U"
  bool SeedsAllZero() const { return seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0; }
};

// Draws the three seeds (drawn again once when all three came out 0),
// scrambles bytes [20, length) of `bytes` with them, and writes the header
// into bytes 0..19: filler drawn after scrambling, then the seeds, the check
// byte of the plain payload, "U" at 6 and 0 at 8. `random` is the C
// runtime generator, already seeded.
SaveFileHeader SealSaveFile(std::vector<uint8_t>& bytes, int32_t length, CrtRandom& random);

// Takes the header of a whole file and unscrambles bytes [20, size). A file
// shorter than the header is left as it is (its header reads as zeros).
SaveFileHeader OpenSaveFile(std::vector<uint8_t>& bytes);

// True when the plain bytes [20, end) sum to the header's check byte.
bool SaveFileCheckMatches(const std::vector<uint8_t>& bytes, int32_t end, const SaveFileHeader& header);
