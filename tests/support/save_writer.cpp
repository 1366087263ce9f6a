/*
 * Builds save files in memory, byte by byte, for tests to read back. The part writers append their
 * fields to a ByteWriter in a fixed order, with the version deciding which fields exist and
 * sometimes how wide they are, so a field moved or gated differently shifts whatever follows it.
 * The bytes collected this way go into a spec, and MakeSaveFile puts a header and title before
 * them, computes a check byte and scrambles the result. PlainPayload takes the seeds back out of
 * such a file and recovers the bytes after the header. Text is encoded by the writer's utf8 and
 * localeName, so both must be set before the first text is written.
 */
#include "tests/support/save_writer.h"

#include "gamedata/data_file.h"

namespace savefiles {

namespace {

// The stored length counts the closing zero byte and is taken from the encoded text, not from the
// input, since encoding can change the size. An encoded "abc" gets length 4, then its three bytes
// and the zero. With shortLength the length takes 16 bits instead of 32, so the encoded text must
// stay below 32767 bytes.
void StoredText(gamefiles::ByteWriter& w, const std::string& text, bool shortLength) {
  const std::string stored = gamefiles::EncodeText(text, w.utf8, w.localeName);
  if (shortLength) {
    w.I16(static_cast<int16_t>(stored.size() + 1));
  } else {
    w.I32(static_cast<int32_t>(stored.size() + 1));
  }
  w.Raw(stored);
  w.U8(0);
}

// Writes the values alone, with no count before them: whoever reads them must know how many there
// are.
void Ints(gamefiles::ByteWriter& w, const int32_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) w.I32(v[i]);
}
// For fixed arrays the count is part of the type, so changing an array's size in the record
// changes the file layout.
template <size_t N>
void Ints(gamefiles::ByteWriter& w, const std::array<int32_t, N>& v) {
  Ints(w, v.data(), N);
}
// Unlike the fixed arrays, a vector's length is known only at run time, so it goes first.
void IntList(gamefiles::ByteWriter& w, const std::vector<int32_t>& v) {
  w.I32(static_cast<int32_t>(v.size()));
  Ints(w, v.data(), v.size());
}
void LongTexts(gamefiles::ByteWriter& w, const std::vector<std::string>& texts) {
  w.I32(static_cast<int32_t>(texts.size()));
  for (const std::string& t : texts) StoredText(w, t, false);
}

}  // namespace

// Used for map events, the player and followers alike, so a change here moves the bytes of both
// the map part and the player part.
void WriteCharacterRecord(gamefiles::ByteWriter& w, const CharacterRecord& c, int16_t version) {
  w.I32(c.id);
  w.I32(c.x);
  w.I32(c.y);
  w.I32(c.height);
  w.U8(c.erased);
  w.I32(c.tileGraphic);
  StoredText(w, c.graphic, true);
  for (int16_t v : {c.opacity, c.blendMode, c.direction, c.pattern}) w.I16(v);
  w.U8(c.forcedRoute);
  w.U8(c.passThrough);
  gamefiles::WriteMoveRoute(w, c.route);
  gamefiles::WriteMoveRoute(w, c.savedRoute);
  for (int16_t v : {c.moveType, c.moveSpeed, c.moveFrequency, c.animSpeed, c.routeIndex, c.savedRouteIndex}) w.I16(v);
  w.U8(c.fixedDirection);
  w.U8(c.drawAbove);
  w.U8(c.turnedForEvent);
  IntList(w, c.reservedInts);
  if (version >= 112) {
    w.U8(c.walkAnim);
    w.U8(c.stepAnim);
  }
  if (version >= 115) Ints(w, c.blink);
  if (version >= 120) w.I32(c.step);
  // The remaining fields exist only from version 138 on, so an older record ends here.
  if (version < 138) return;
  Ints(w, c.tween);
  w.I16(static_cast<int16_t>(c.overlays.size()));
  for (const std::string& o : c.overlays) StoredText(w, o, true);
  w.I32(c.effectValue);
  w.U8(c.effectFlag);
  w.I32(c.offsetX);
  w.I32(c.offsetY);
  w.I32(c.standAnimation);
  // Two 16-bit values share one number: lastPageDirection in the upper half, basePattern in the
  // lower. Going through uint16_t first keeps a negative basePattern from spreading its sign bits
  // over the upper half: direction 2 with pattern -1 gives 0x0002FFFF.
  w.I32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(c.lastPageDirection)) << 16) |
                             static_cast<uint16_t>(c.basePattern)));
}

void WriteMapPart(gamefiles::ByteWriter& w, const MapPart& m, int16_t version) {
  w.I32(m.mapId);
  w.I32(m.scrollX);
  w.I32(m.scrollY);
  if (version >= 105) {
    w.I32(m.width);
    w.I32(m.height);
    // A single -1 takes the place of all layer cells, in the position where the first cell would
    // otherwise stand.
    if (m.omitLayers) {
      w.I32(-1);
    } else {
      // Neither the number of layers nor their lengths are stored. Each layer therefore fills
      // exactly width * height cells: on a 20 by 15 map a layer holding 298 values gets two zeros
      // to reach 300, and surplus values are dropped.
      for (const auto& layer : m.layers) {
        for (int32_t i = 0; i < m.width * m.height; ++i)
          w.I32(static_cast<size_t>(i) < layer.size() ? layer[static_cast<size_t>(i)] : 0);
      }
    }
  }
  StoredText(w, m.tilesetImage, false);
  // The number of image names follows from the version and is not written. Missing names are
  // stored as empty texts and surplus ones are left out, so the tile flag count that follows stays
  // in place.
  const size_t names = version < 115 ? 7 : version < 138 ? 15 : 31;
  for (size_t i = 0; i < names; ++i) StoredText(w, i < m.imageNames.size() ? m.imageNames[i] : "", false);
  w.I32(static_cast<int32_t>(m.tileFlags.size()));
  for (int32_t f : m.tileFlags) {
    // Before version 100 a tile flag has one byte, so only its low eight bits are kept.
    if (version < 100) {
      w.U8(static_cast<uint8_t>(f));
    } else {
      w.I32(f);
    }
  }
  w.I32(static_cast<int32_t>(m.events.size()));
  for (const CharacterRecord& e : m.events) WriteCharacterRecord(w, e, version);
  if (version >= 114) Ints(w, m.view);
  IntList(w, m.savedInts);
}

// The player's own record comes before the follower count and is not included in it.
void WritePlayerPart(gamefiles::ByteWriter& w, const PlayerPart& p, int16_t version) {
  WriteCharacterRecord(w, p.player, version);
  w.I32(static_cast<int32_t>(p.followers.size()));
  for (const CharacterRecord& f : p.followers) WriteCharacterRecord(w, f, version);
  w.U8(p.followMode);
  w.U8(p.stepRecorded);
  IntList(w, p.stepHistory);
  if (version < 138) return;
  w.I32(static_cast<int32_t>(p.pixelHistory.size()));
  for (const auto& [x, y] : p.pixelHistory) {
    w.I32(x);
    w.I32(y);
  }
}

void WriteSystemStatePart(gamefiles::ByteWriter& w, const SystemStatePart& s, int16_t version) {
  const auto& v = s.values;
  // Writes entries of s.values as 32-bit numbers in the order listed. That order is the file's,
  // not the index order, so the lists below must not be sorted.
  auto vars = [&](std::initializer_list<int> numbers) {
    for (int n : numbers) w.I32(v[static_cast<size_t>(n)]);
  };
  w.U8(s.reservedBytes[0]);
  w.U8(s.reservedBytes[1]);
  w.I32(v[29]);
  w.I32(s.reservedNumber);
  w.I32(s.bgmId);
  w.I32(s.bgsId);
  w.I32(s.drawRatioBits);
  w.I32(s.frameSkipLevel);
  vars({0, 1, 2, 3, 4, 17, 18, 19, 7});
  for (const auto* rgb : {&s.toneCurrent, &s.toneTarget, &s.toneStart})
    for (int16_t c : *rgb) w.I16(c);
  w.I16(s.toneRemaining);
  w.I16(s.toneTotal);
  for (int16_t c : s.flashColor) w.I16(c);
  w.I16(s.flashFrames);
  w.I16(s.flashTotal);
  vars({8, 66, 67, 68, 61, 62, 63, 64, 65});
  w.U8(s.autoMove);
  w.I16(static_cast<int16_t>(v[36]));
  vars({15, 16});
  for (int n : {5, 6, 40, 41}) w.I16(static_cast<int16_t>(v[static_cast<size_t>(n)]));
  vars({9, 11, 10});
  w.U8(static_cast<uint8_t>(v[14]));
  // Up to version 96 a fixed 32-bit value sits between v[14] and scrollLocked. Version 97 has
  // neither this value nor the pair that begins with version 98.
  if (version <= 96) w.I32(0x5A5A5A5A);
  w.I32(s.scrollLocked);
  if (version >= 98) vars({21, 73});
  // From here on newer versions only add to the end, so the first version check that fails ends
  // the part.
  if (version < 100) return;
  w.I32(s.transitionType);
  w.I32(s.transitionFrames);
  w.U8(s.transitionHold);
  LongTexts(w, s.partyStrings);
  IntList(w, s.followerSlots);
  w.I32(v[22]);
  w.I32(s.panoramaParallax);
  w.I32(s.fogParallax);
  vars({59, 60});
  if (version < 101) return;
  Ints(w, s.keyAssignments);
  if (version < 102) return;
  w.I16(static_cast<int16_t>(v[37]));
  if (version < 103) return;
  StoredText(w, s.messagePrefix, true);
  StoredText(w, s.messageSuffix, true);
  if (version < 104) return;
  vars({28});
  if (version < 106) return;
  vars({100, 101, 102});
  if (version < 108) return;
  StoredText(w, s.bgmFile, true);
  Ints(w, s.bgmSettings);
  StoredText(w, s.bgsFile, true);
  Ints(w, s.bgsSettings);
  if (version < 109) return;
  StoredText(w, s.panoramaFile, true);
  StoredText(w, s.fogFile, true);
  w.U8(static_cast<uint8_t>(v[74]));
  if (version < 110) return;
  w.U8(s.followersActive);
  if (version < 119) return;
  // The file holds the third text before the second.
  for (int i : {0, 2, 1}) StoredText(w, s.reservedTexts[static_cast<size_t>(i)], true);
  // Pairs of the first version that has a value and its index in s.values. They must stay ordered
  // by version, because the loop leaves the whole function at the first pair that is too new:
  // version 126 writes entries 49, 42, 50 and 23, then stops at the pair for 128.
  const std::pair<int, int> singles[] = {{121, 49}, {122, 42}, {124, 50},  {126, 23},  {128, 121}, {129, 123}, {129, 125},
                                         {130, 122}, {131, 127}, {132, 129}, {132, 130}, {132, 131}, {132, 132}};
  for (const auto& [since, number] : singles) {
    if (version < since) return;
    w.I32(v[static_cast<size_t>(number)]);
  }
  if (version < 134) return;
  w.U8(static_cast<uint8_t>(v[134]));
  if (version < 136) return;
  w.U8(static_cast<uint8_t>(v[135]));
  if (version < 137) return;
  w.I32(v[139]);
  w.I32(s.effectActive);
  Ints(w, s.filterModes);
  Ints(w, s.effectBlocks);
  if (version < 138) return;
  w.I32(s.effectCommandValue);
  vars({26, 27});
  w.I32(s.uiLanguageOverride);
  StoredText(w, s.titleTemplate, false);
  LongTexts(w, s.fontFaces);
  if (version < 141) return;
  for (uint8_t f : s.inputGroups) w.U8(f);
  for (uint8_t f : s.keyEnable) w.U8(f);
  for (uint8_t f : s.inputExtra) w.U8(f);
  if (version < 142) return;
  vars({146});
}

// Here the version checks skip single groups instead of returning, because the next picture's
// record still has to follow.
void WritePicturePart(gamefiles::ByteWriter& w, const std::vector<PictureRecord>& pictures, int16_t version) {
  w.I16(static_cast<int16_t>(pictures.size()));
  for (const PictureRecord& p : pictures) {
    w.I32(p.number);
    w.U8(p.erasePending);
    w.U8(p.erased);
    w.I16(p.anchor);
    w.U8(p.isText);
    w.U8(p.isWindow);
    StoredText(w, p.name, true);
    for (int32_t v : {p.x, p.y, p.divisionsX, p.divisionsY, p.pattern, p.opacity, p.blendMode, p.remainingFrames,
                      p.totalFrames, p.zoomX, p.zoomY, p.angle})
      w.I32(v);
    Ints(w, p.tint);
    if (version >= 105) Ints(w, p.effects);
    if (version >= 107) w.U8(p.followsMap);
    if (version >= 114) {
      w.U8(p.tiledSkin);
      w.U8(p.transformed);
      Ints(w, p.cornerX);
      Ints(w, p.cornerY);
    }
    // The creator values come last in this group, after the wave and patternAnim blocks that later
    // versions put in between. Version 115 writes blink and creator; version 116 writes blink,
    // wave and creator.
    if (version >= 115) {
      Ints(w, p.blink);
      if (version >= 116) Ints(w, p.wave);
      if (version >= 117) Ints(w, p.patternAnim);
      Ints(w, p.creator);
    }
    if (version >= 118) Ints(w, p.shape);
    if (version >= 129) Ints(w, p.extra);
    if (version >= 135) Ints(w, p.movie);
    if (version >= 137) {
      w.I32(static_cast<int32_t>(p.filters.size()));
      for (const auto& f : p.filters) IntList(w, f);
      Ints(w, p.cut);
    }
    if (version >= 143) w.I32(p.drawOrderKey);
  }
}

void WriteVariablesPart(gamefiles::ByteWriter& w, const VariablesPart& part, int16_t version) {
  // Applies to both string lists of this part: version 110 still has 16-bit text lengths, version
  // 111 has 32-bit ones.
  const bool shortLength = version < 111;
  w.I32(part.randomState);
  w.I32(static_cast<int32_t>(part.maps.size()));
  for (const auto& map : part.maps) {
    w.I32(static_cast<int32_t>(map.size()));
    for (const auto& event : map) {
      // The innermost counts take one byte, here and in the two common lists below, so such a list
      // may hold at most 255 entries for its count to match what follows.
      w.U8(static_cast<uint8_t>(event.size()));
      for (int32_t v : event) w.I32(v);
    }
  }
  w.I32(static_cast<int32_t>(part.sets.size()));
  for (const auto& set : part.sets) {
    w.I32(static_cast<int32_t>(set.size()));
    for (int32_t v : set) w.I32(v);
  }
  w.I32(static_cast<int32_t>(part.strings.size()));
  for (const auto& s : part.strings) StoredText(w, s, shortLength);
  w.I32(static_cast<int32_t>(part.commonNumbers.size()));
  for (const auto& entry : part.commonNumbers) {
    w.U8(static_cast<uint8_t>(entry.size()));
    for (int32_t v : entry) w.I32(v);
  }
  w.I32(static_cast<int32_t>(part.commonStrings.size()));
  for (const auto& entry : part.commonStrings) {
    w.U8(static_cast<uint8_t>(entry.size()));
    for (const auto& s : entry) StoredText(w, s, shortLength);
  }
}

// Takes no version: the layout is the same for all of them. A type's cell counts are not written
// out, only its field slots and its row count.
void WriteDatabasePart(gamefiles::ByteWriter& w, const std::vector<DatabaseTypeValues>& types) {
  w.U8(0x6F);
  w.I32(static_cast<int32_t>(types.size()));
  for (const DatabaseTypeValues& type : types) {
    w.I32(-2);
    w.I32(type.nameSource);
    w.I32(static_cast<int32_t>(type.fieldSlots.size()));
    for (int32_t slot : type.fieldSlots) w.I32(slot);
    const size_t numbers = static_cast<size_t>(type.NumberCellCount());
    const size_t strings = static_cast<size_t>(type.StringCellCount());
    w.I32(static_cast<int32_t>(type.data.size()));
    for (const DatabaseData& row : type.data) {
      // Rows carry no lengths of their own, so short ones are filled with zeros and empty texts
      // and long ones are cut to the type's cell counts.
      for (size_t i = 0; i < numbers; ++i) w.I32(i < row.numbers.size() ? row.numbers[i] : 0);
      for (size_t i = 0; i < strings; ++i) StoredText(w, i < row.strings.size() ? row.strings[i] : "", false);
    }
  }
}

void WriteReplayPart(gamefiles::ByteWriter& w, uint8_t marker, const std::vector<std::pair<uint8_t, int32_t>>& entries) {
  w.U8(marker);
  // With a marker other than 1 the part is that single byte, and the entries are ignored.
  if (marker != 1) return;
  w.I32(static_cast<int32_t>(entries.size()));
  for (const auto& [count, value] : entries) {
    w.U8(count);
    // The count also tells how wide the value is: below 250 it takes one byte, from 250 on four.
    // The entry {3, 7} needs two bytes, {250, 7} five.
    if (count < 250) {
      w.U8(static_cast<uint8_t>(value));
    } else {
      w.I32(value);
    }
  }
}

void WriteTitleHeader(gamefiles::ByteWriter& w, const std::string& title, int16_t version) {
  const std::string stored = gamefiles::EncodeText(title, w.utf8, w.localeName);
  w.I16(static_cast<int16_t>(stored.size() + 1));
  w.Raw(stored);
  w.U8(0);
  w.I16(version);
}

// The parts are copied in as they are, so the caller must have written them for the same version
// and text encoding as the spec gives.
std::vector<uint8_t> MakeSaveFile(const SaveFileSpec& layout) {
  gamefiles::ByteWriter w;
  w.utf8 = layout.utf8;
  // Fills the 20 header bytes with recognisable values, 0xA0 to 0xB3. Six of them are overwritten
  // at the end; the others keep these values.
  for (int i = 0; i < 20; ++i) w.U8(static_cast<uint8_t>(0xA0 + i));
  w.U8(layout.startMarker);
  WriteTitleHeader(w, layout.title, layout.version);
  w.Raw(layout.parts);
  if (layout.endMarker) w.U8(layout.endMarkerValue);
  // The check byte covers the bytes up to here; the trailing bytes added next do not count.
  const size_t checkedEnd = w.bytes.size();
  for (size_t i = 0; i < layout.trailingBytes; ++i) w.U8(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> bytes = std::move(w.bytes);
  uint32_t sum = 0;
  // The sum has to be taken before scrambling, as it is over the plain bytes. Only its low eight
  // bits are kept: a sum of 300 gives 44.
  for (size_t i = 20; i < checkedEnd; ++i) sum += bytes[i];
  uint8_t check = static_cast<uint8_t>(sum);
  // One more than the right value, wrapping from 255 to 0, never matches the sum.
  if (layout.breakCheckByte) check = static_cast<uint8_t>(check + 1);
  uint8_t unused = 0;
  ScrambleDataFile(bytes.data(), 20, static_cast<int32_t>(bytes.size()), 3, layout.seeds.data(), 0, &unused);
  // The seeds go to offsets 0, 3 and 9, where PlainPayload looks for them.
  bytes[0] = layout.seeds[0];
  bytes[3] = layout.seeds[1];
  bytes[9] = layout.seeds[2];
  bytes[2] = check;
  bytes[6] = layout.utf8 ? 'U' : 0;
  bytes[8] = 0;
  return bytes;
}

// Runs the same scrambling with the seeds found in the header, which undoes it. It works on a
// copy, so the caller's file stays scrambled, and input shorter than the 20-byte header gives an
// empty result.
std::vector<uint8_t> PlainPayload(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> bytes = file;
  if (bytes.size() < 20) return {};
  const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
  ScrambleDataFile(bytes.data(), 20, static_cast<int32_t>(bytes.size()), 3, seeds, 0, nullptr);
  return std::vector<uint8_t>(bytes.begin() + 20, bytes.end());
}

}  // namespace savefiles
