// The test-side writer of save files: builds save files byte by byte from
// plain descriptions, independently of the runtime's save writer, so tests
// and fuzz seeds can make files of older format versions, damaged files and
// files of other games.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/database/database.h"
#include "tests/support/game_file_writer.h"

namespace savefiles {

// The variable store's part, as plain values.
struct VariablesPart {
  int32_t randomState = 12345;
  std::vector<std::vector<std::vector<int32_t>>> maps;  // map -> event -> slots
  std::vector<std::vector<int32_t>> sets;
  std::vector<std::string> strings;                     // UTF-8; stored as the file's texts
  std::vector<std::vector<int32_t>> commonNumbers;
  std::vector<std::vector<std::string>> commonStrings;
};
// Writes the part; strings get int16 lengths for versions below 111, and are
// stored in the game's code page unless w.utf8.
void WriteVariablesPart(gamefiles::ByteWriter& w, const VariablesPart& part, int16_t version);

// The changeable-database part: marker 0x6F, type count, types in the
// marker form (rows written with the cell counts of their slots).
void WriteDatabasePart(gamefiles::ByteWriter& w, const std::vector<DatabaseTypeValues>& types);

// Replay part: marker, then (marker 1) entry count and entries.
void WriteReplayPart(gamefiles::ByteWriter& w, uint8_t marker, const std::vector<std::pair<uint8_t, int32_t>>& entries);

// A whole save file.
struct SaveFileSpec {
  std::string title = "Game";
  int16_t version = 143;
  bool utf8 = true;                       // header byte 6 "U"; texts as UTF-8
  std::array<uint8_t, 3> seeds{3, 7, 11}; // all zero: plain payload, no check
  uint8_t startMarker = 0x19;
  // The parts from the map state through the replay marker.
  std::vector<uint8_t> parts;
  bool endMarker = true;
  uint8_t endMarkerValue = 0x19;
  size_t trailingBytes = 0;               // after the end marker (not checked)
  bool breakCheckByte = false;            // store a wrong check byte
};
std::vector<uint8_t> MakeSaveFile(const SaveFileSpec& layout);

// The title header alone (int16 length, title, zero, int16 version).
void WriteTitleHeader(gamefiles::ByteWriter& w, const std::string& title, int16_t version);

// Undoes the header scrambling of a whole save file (for inspecting what
// the runtime wrote): returns the plain payload from byte 20 on.
std::vector<uint8_t> PlainPayload(const std::vector<uint8_t>& file);

}  // namespace savefiles
