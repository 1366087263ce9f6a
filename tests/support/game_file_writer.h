// The test-side writer of game data files: the exact inverse of the loaders
// in gamedata/. Tests, fuzz seeds and the demo-game generator make their
// files with it. Texts are given as UTF-8 and written as UTF-8 or converted
// to the game's code page, as the file's UTF-8 marker says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/basic_game_data.h"
#include "gamedata/common_event.h"
#include "gamedata/data_file.h"
#include "gamedata/event_command.h"
#include "gamedata/event_page.h"
#include "gamedata/map_data.h"
#include "gamedata/tileset.h"

namespace gamefiles {

// Little-endian byte writer with the data files' text form.
class ByteWriter {
 public:
  std::vector<uint8_t> bytes;
  bool utf8 = false;          // texts as UTF-8 as they stand
  std::string localeName;     // code page of non-UTF-8 texts; empty: the current locale
  // When set, every int16 and int32 written (counts and text lengths
  // included) is listed by offset and width, so that a test can change a
  // part's numbers field by field.
  bool listNumbers = false;
  std::vector<std::pair<size_t, size_t>> numberFields;  // offset, bytes

  void U8(uint8_t v) { bytes.push_back(v); }
  void I8(int8_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void I16(int16_t v);
  void I32(int32_t v);
  void Raw(const std::vector<uint8_t>& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  void Raw(const std::string& data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
  // int32 length counting the terminating zero, the encoded text, the zero.
  void Text(const std::string& utf8Text);
  void PatchI32(size_t at, int32_t v);
  size_t Size() const { return bytes.size(); }
};

// The bytes a UTF-8 text is stored as: itself when utf8, else the code page
// of localeName (the current locale when empty).
std::string EncodeText(const std::string& utf8Text, bool utf8, const std::string& localeName = "");

// Header of a data file with a 10-byte header.
struct HeaderOptions {
  HeaderForm form = HeaderForm::Plain;
  std::array<uint8_t, 3> seeds{0, 0, 0};  // seed 1, seed 2, seed 3
  bool utf8 = false;
  // Extended form: the payload of the extra block (after its 5 bytes and length).
  std::vector<uint8_t> extraPayload = std::vector<uint8_t>(3, 0x11);
  // Bytes after the end byte, not covered by the check byte.
  std::vector<uint8_t> trailer;
};

// ---- Records ----
void WriteMoveRoute(ByteWriter& w, const MoveRoute& route);
void WriteCommandLine(ByteWriter& w, const EventCommandLine& line);
// int32 count, then the lines.
void WriteCommandList(ByteWriter& w, const std::vector<EventCommandLine>& lines);
// A page as stored in a map file; the stored command count is commands.size().
void WriteEventPage(ByteWriter& w, const EventPage& page);
// A tile set in the stored layout of `format` (1..4): tileBytes and
// tileFlags are written as given (the old layouts without the inserted
// entries), images past the format's count are not written.
void WriteTileset(ByteWriter& w, const Tileset& tileset, int format);

// How a common event is stored: how many of the blocks A to D follow the
// note (0 none .. 4 all), the start marker, and markers that replace the
// natural ones (-1 keeps the natural marker; index 0 is M1 .. 4 is M5).
struct StoredCommonEvent {
  CommonEvent event;
  int blocks = 4;
  uint8_t startMarker = 1;
  std::array<int, 5> markers{-1, -1, -1, -1, -1};
};
void WriteCommonEvent(ByteWriter& w, const StoredCommonEvent& stored);

// ---- Whole files ----

// A data file with a 10-byte header: header, extra block (extended form),
// body (which ends with the file's end byte), trailer; check byte over the
// plain bytes from 10 through the end byte; scrambled unless plain.
std::vector<uint8_t> AssembleDataFile(const HeaderOptions& header, uint8_t kindLetter,
                                      const std::vector<uint8_t>& body);

// Game.dat contents.
struct GameDatContents {
  std::vector<uint8_t> byteSettings;
  std::vector<std::string> strings;
  std::vector<int16_t> shortSettings;
  int32_t reservedCount = 2;             // K of the two reserved tables
  std::vector<uint8_t> gapBeforeEnd;     // bytes between the tables and the closing byte
  uint8_t endByte = 0xC2;
};
// Defaults of a fresh BasicGameData (the title "Game").
GameDatContents DefaultGameDat();
// Game.dat has its own header placement: seeds at 0, 8, 6, "U" at 9, no
// check byte. header.seeds are seed 1, 2, 3.
std::vector<uint8_t> MakeGameDat(const GameDatContents& contents, const HeaderOptions& header);

// TileSetData.dat.
std::vector<uint8_t> MakeTilesetFile(const std::vector<Tileset>& tilesets, int format,
                                     const HeaderOptions& header, uint8_t endByte = 0xCF);

// CommonEvent.dat.
std::vector<uint8_t> MakeCommonEventFile(const std::vector<StoredCommonEvent>& events,
                                         const HeaderOptions& header, uint8_t formatByte = 0x90,
                                         uint8_t endByte = 0x90);
// A ".common" import file (no header, no scrambling, no end byte).
std::vector<uint8_t> MakeCommonImport(const std::vector<StoredCommonEvent>& events, bool utf8);

// Map file options.
struct MapFileOptions {
  bool plain = true;                     // "ZARNM" at 10..14: not scrambled
  std::array<uint8_t, 3> seeds{0, 0, 0};
  bool utf8 = false;
  uint8_t formatByte = 102;
  bool omitTiles = false;                // -1 in place of the tile data
  std::vector<uint8_t> trailer;
};
// A map file of `map`: header fields, layers (when not omitted; they must
// hold width x height values each) and events (each stores its pageCount and
// writes all its pages; eventCount is the number of events).
std::vector<uint8_t> MakeMapFile(const MapData& map, const MapFileOptions& options);

// Writes bytes to a file (creating or replacing it). False on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace gamefiles
