// The test-side writer of save files: builds save files byte by byte from
// plain descriptions, independently of the runtime's save writer, so tests
// and fuzz seeds can make files of older format versions, damaged files and
// files of other games.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/database/database.h"
#include "gamedata/event_command.h"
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

// ---- The map world's parts ----

// One character record (map event, player, follower) as plain values.
struct CharacterRecord {
  int32_t id = 0, x = 0, y = 0, height = 0;
  uint8_t erased = 0;
  int32_t tileGraphic = -1;
  std::string graphic;
  int16_t opacity = 255, blendMode = 0, direction = 2, pattern = 1;
  uint8_t forcedRoute = 0, passThrough = 0;
  MoveRoute route, savedRoute;
  int16_t moveType = 0, moveSpeed = 3, moveFrequency = 6, animSpeed = 2, routeIndex = 0, savedRouteIndex = 0;
  uint8_t fixedDirection = 0, drawAbove = 0, turnedForEvent = 0;
  std::vector<int32_t> reservedInts;
  uint8_t walkAnim = 1, stepAnim = 0;                   // from version 112
  std::array<int32_t, 4> blink{};                        // 115: colour, period, phase, mode
  int32_t step = 1;                                      // 120
  std::array<int32_t, 3> tween{};                        // 138: target, total, left
  std::vector<std::string> overlays;                     // 138
  int32_t effectValue = 0;                               // 138
  uint8_t effectFlag = 0;
  int32_t offsetX = 0, offsetY = 0, standAnimation = 0;
  int16_t basePattern = 1, lastPageDirection = 2;
};
// Writes the fields the version holds; texts with 16-bit lengths.
void WriteCharacterRecord(gamefiles::ByteWriter& w, const CharacterRecord& c, int16_t version);

struct MapPart {
  int32_t mapId = 0, scrollX = 0, scrollY = 0;
  int32_t width = 0, height = 0;                         // from version 105
  bool omitLayers = false;                               // the marker -1
  std::array<std::vector<int32_t>, 3> layers;            // x * height + y
  std::string tilesetImage;
  std::vector<std::string> imageNames = std::vector<std::string>(31);  // as many as the version holds
  std::vector<int32_t> tileFlags;                        // bytes below version 100
  std::vector<CharacterRecord> events;
  std::array<int32_t, 11> view{0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100};  // from 114
  std::vector<int32_t> savedInts;
};
void WriteMapPart(gamefiles::ByteWriter& w, const MapPart& part, int16_t version);

struct PlayerPart {
  CharacterRecord player;
  std::vector<CharacterRecord> followers = std::vector<CharacterRecord>(5);
  uint8_t followMode = 0, stepRecorded = 0;
  std::vector<int32_t> stepHistory;
  std::vector<std::pair<int32_t, int32_t>> pixelHistory;  // from 138
};
void WritePlayerPart(gamefiles::ByteWriter& w, const PlayerPart& part, int16_t version);

// ---- The system-state part ----

struct SystemStatePart {
  // System variables by number; the part stores the ones it names.
  std::array<int32_t, 149> values{};
  std::array<uint8_t, 2> reservedBytes{};
  int32_t reservedNumber = 0, bgmId = -1, bgsId = -1, drawRatioBits = 0x3F800000, frameSkipLevel = 0;
  std::array<int16_t, 3> toneCurrent{}, toneTarget{}, toneStart{};
  int16_t toneRemaining = -1, toneTotal = -1;
  std::array<int16_t, 3> flashColor{};
  int16_t flashFrames = -1, flashTotal = -1;
  uint8_t autoMove = 0;
  int32_t scrollLocked = 0, transitionType = -1, transitionFrames = 20;
  uint8_t transitionHold = 0;
  std::vector<std::string> partyStrings;
  std::vector<int32_t> followerSlots{-1, -1, -1, -1, -1};
  int32_t panoramaParallax = 0, fogParallax = 0;
  std::array<int32_t, 6> keyAssignments{144, 16, 145, 32, 146, 64};  // keyboard, pad per key
  std::string messagePrefix, messageSuffix, bgmFile, bgsFile, panoramaFile, fogFile;
  std::array<int32_t, 3> bgmSettings{}, bgsSettings{};
  uint8_t followersActive = 1;
  std::array<std::string, 3> reservedTexts;              // stored first, third, second
  int32_t effectActive = 0;
  std::array<int32_t, 2> filterModes{};
  std::array<int32_t, 24> effectBlocks{};                // block A then block B
  int32_t effectCommandValue = 0, uiLanguageOverride = -1;
  std::string titleTemplate;
  std::vector<std::string> fontFaces = std::vector<std::string>(5);
  std::array<uint8_t, 14> inputGroups{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::array<uint8_t, 256> keyEnable = [] {
    std::array<uint8_t, 256> all{};
    all.fill(1);
    return all;
  }();
  std::array<uint8_t, 2> inputExtra{1, 1};
};
// Writes the fixed head and the items the version holds.
void WriteSystemStatePart(gamefiles::ByteWriter& w, const SystemStatePart& part, int16_t version);

// ---- The picture part ----

struct PictureRecord {
  int32_t number = 1;
  uint8_t erasePending = 0, erased = 0;
  int16_t anchor = 0;
  uint8_t isText = 0, isWindow = 0;
  std::string name;
  int32_t x = 0, y = 0, divisionsX = 1, divisionsY = 1, pattern = 1, opacity = 255, blendMode = 0;
  int32_t remainingFrames = -1, totalFrames = 0, zoomX = 100, zoomY = 100, angle = 0;
  std::array<int32_t, 6> tint{};
  std::array<int32_t, 18> effects{0x646464, 0x646464, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100};  // 105
  uint8_t followsMap = 0;                                // 107
  uint8_t tiledSkin = 0, transformed = 0;                // 114
  std::array<int32_t, 4> cornerX{}, cornerY{};
  std::array<int32_t, 4> blink{};                        // 115
  std::array<int32_t, 5> wave{};                         // 116
  std::array<int32_t, 6> patternAnim{};                  // 117
  std::array<int32_t, 6> creator{-1, -1, -1, -1, -1, -1};  // 115
  std::array<int32_t, 3> shape{-1, -1, 1};               // 118
  std::array<int32_t, 21> extra{0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 129
  std::array<int32_t, 5> movie{-1, -1, 0, 0, 0};         // 135
  std::vector<std::vector<int32_t>> filters;             // 137
  std::array<int32_t, 7> cut{};                          // 137: mask, screenshot kind, cut used, x, w, y, h
  int32_t drawOrderKey = 0;                              // 143
};
// The int16 count and the records in the fields the version holds.
void WritePicturePart(gamefiles::ByteWriter& w, const std::vector<PictureRecord>& pictures, int16_t version);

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
