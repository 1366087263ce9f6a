/*
 * Builds the bytes of game data files in memory, for tests and the demo game. The record writers
 * append to a ByteWriter in stored order, and the Make functions chain them into a body.
 * AssembleDataFile then wraps that body with its header, check byte and trailer, while Game.dat
 * and map files lay out their own headers. Order matters throughout: counts come before their
 * items, offsets are patched once their targets exist, and scrambling comes last because the check
 * byte covers plain bytes.
 */
#include "tests/support/game_file_writer.h"

#include <cstdio>

#include "services/text/text_encoding.h"

namespace gamefiles {

void ByteWriter::I16(int16_t v) {
  // Listed before the bytes are pushed, so bytes.size() is still the number's own offset.
  if (listNumbers) numberFields.emplace_back(bytes.size(), 2);
  uint16_t u = static_cast<uint16_t>(v);
  bytes.push_back(static_cast<uint8_t>(u));
  bytes.push_back(static_cast<uint8_t>(u >> 8));
}

void ByteWriter::I32(int32_t v) {
  if (listNumbers) numberFields.emplace_back(bytes.size(), 4);
  uint32_t u = static_cast<uint32_t>(v);
  // Low byte first: 0x3039 becomes 39 30 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Overwrites four bytes that must already be there, such as an I32(0) placeholder. It adds nothing
// to numberFields, since the placeholder was listed when written.
void ByteWriter::PatchI32(size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string EncodeText(const std::string& utf8Text, bool utf8, const std::string& localeName) {
  if (utf8 || utf8Text.empty()) return utf8Text;
  return Utf8ToGameText(utf8Text, localeName.empty() ? CurrentLocaleName() : localeName);
}

void ByteWriter::Text(const std::string& utf8Text) {
  std::string stored = EncodeText(utf8Text, utf8, localeName);
  // The length is taken after encoding, so it counts stored bytes, not characters: "Game" stores
  // 5, and an empty text stores 1 followed by its zero.
  I32(static_cast<int32_t>(stored.size() + 1));
  Raw(stored);
  U8(0);
}

// ---- Records ----

void WriteMoveRoute(ByteWriter& w, const MoveRoute& route) { route.AppendStored(w.bytes); }

void WriteCommandLine(ByteWriter& w, const EventCommandLine& line) {
  // The count has a single byte, so the list must stay short enough to fit: 256 args would be
  // stored as 0.
  w.I8(static_cast<int8_t>(line.args.size()));
  for (int32_t a : line.args) w.I32(a);
  w.I8(line.indent);
  w.I8(static_cast<int8_t>(line.strings.size()));
  for (const auto& s : line.strings) w.Text(s);
  // One byte tells whether a route follows. Only the first route is stored, even if the line holds
  // more.
  if (line.moveRoutes.empty()) {
    w.I8(0);
  } else {
    w.I8(1);
    WriteMoveRoute(w, line.moveRoutes[0]);
  }
}

void WriteCommandList(ByteWriter& w, const std::vector<EventCommandLine>& lines) {
  w.I32(static_cast<int32_t>(lines.size()));
  for (const auto& line : lines) WriteCommandLine(w, line);
}

void WriteEventPage(ByteWriter& w, const EventPage& page) {
  w.U8(0x79);
  w.I32(page.tileGraphic);
  w.Text(page.graphicFile);
  w.U8(page.direction);
  w.U8(page.pattern);
  w.U8(page.opacity);
  w.U8(page.blend);
  w.U8(page.trigger);
  // The conditions are stored as three runs, all operators, then all variables, then all values,
  // and not condition by condition.
  for (uint8_t op : page.conditionOps) w.U8(op);
  for (int32_t v : page.conditionVariables) w.I32(v);
  for (int32_t v : page.conditionValues) w.I32(v);
  WriteMoveRoute(w, page.route);
  WriteCommandList(w, page.commands);
  w.I32(static_cast<int32_t>(page.options.size()));
  w.Raw(page.options);
  w.U8(0x7A);
}

void WriteTileset(ByteWriter& w, const Tileset& tileset, int format) {
  w.Text(tileset.name);
  // Formats 1 and 2 store 8 images, format 3 stores 16 and format 4 stores 32. tileset.images must
  // hold at least that many entries.
  size_t imageCount = format >= 4 ? 32 : format >= 3 ? 16 : 8;
  for (size_t i = 0; i < imageCount; ++i) w.Text(tileset.images[i]);
  w.U8(0xFF);
  w.I32(static_cast<int32_t>(tileset.tileBytes.size()));
  w.Raw(tileset.tileBytes);
  w.U8(0);
  w.I32(static_cast<int32_t>(tileset.tileFlags.size()));
  for (int32_t f : tileset.tileFlags) {
    // Format 1 keeps only the low 8 bits of each flag. The count before the flags is in entries,
    // not bytes, in every format.
    if (format == 1) {
      w.U8(static_cast<uint8_t>(f));
    } else {
      w.I32(f);
    }
  }
}

// Writes the fixed part, then as many optional blocks as stored.blocks asks for, returning early
// after the last one. The marker closing each part shows whether more follows: blocks 0 gives 8E,
// blocks 2 gives 90 90 90, and blocks 4 gives 90 90 91 92 92.
void WriteCommonEvent(ByteWriter& w, const StoredCommonEvent& stored) {
  const CommonEvent& e = stored.event;
  const int blocks = stored.blocks;
  auto marker = [&](int index, uint8_t natural) {
    int m = stored.markers[static_cast<size_t>(index)];
    w.U8(m < 0 ? natural : static_cast<uint8_t>(m));
  };
  w.U8(stored.startMarker);
  w.I32(e.id);
  w.U8(e.trigger);
  w.I32(e.conditionVariable);
  w.I32(e.conditionValue);
  w.U8(e.extraByte1);
  w.U8(e.extraByte2);
  w.Text(e.name);
  WriteCommandList(w, e.commands);
  w.I32(static_cast<int32_t>(e.noteBytes.size()));
  w.Raw(e.noteBytes);
  // The note text is present only when there are note bytes. Without them the zero count is
  // followed directly by the first marker.
  if (!e.noteBytes.empty()) w.Text(e.noteText);
  marker(0, blocks == 0 ? 0x8E : blocks == 1 ? 0x8F : 0x90);
  if (blocks < 1) return;
  w.I32(static_cast<int32_t>(e.textSettings.size()));
  for (const auto& s : e.textSettings) w.Text(s);
  w.I32(static_cast<int32_t>(e.extraBytes.size()));
  w.Raw(e.extraBytes);
  w.I32(static_cast<int32_t>(e.textLists.size()));
  for (const auto& list : e.textLists) {
    w.I32(static_cast<int32_t>(list.size()));
    for (const auto& s : list) w.Text(s);
  }
  w.I32(static_cast<int32_t>(e.valueLists.size()));
  for (const auto& list : e.valueLists) {
    w.I32(static_cast<int32_t>(list.size()));
    for (int32_t v : list) w.I32(v);
  }
  w.I32(static_cast<int32_t>(e.values.size()));
  for (int32_t v : e.values) w.I32(v);
  marker(1, blocks == 1 ? 0x8F : 0x90);
  if (blocks < 2) return;
  w.I32(e.extraValue);
  // This block has no count, so exactly 100 names are written: missing ones become empty texts of
  // five bytes each, and names past 100 are dropped.
  for (size_t i = 0; i < 100; ++i) w.Text(i < e.slotNames.size() ? e.slotNames[i] : std::string());
  marker(2, blocks == 2 ? 0x90 : 0x91);
  if (blocks < 3) return;
  w.Text(e.extraText);
  marker(3, blocks == 3 ? 0x91 : 0x92);
  if (blocks < 4) return;
  w.Text(e.returnLabel);
  w.I32(e.returnSlot);
  marker(4, 0x92);
}

// ---- Whole files ----

namespace {

// A separate ByteWriter makes the little-endian length. A payload of 3 bytes adds 5 + 4 + 3 = 12
// bytes to the file.
void AppendExtraBlock(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload) {
  const uint8_t lead[5] = {0x45, 0x58, 0x54, 0x01, 0x00};
  out.insert(out.end(), lead, lead + 5);
  ByteWriter w;
  w.I32(static_cast<int32_t>(payload.size()));
  out.insert(out.end(), w.bytes.begin(), w.bytes.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::vector<uint8_t> AssembleDataFile(const HeaderOptions& header, uint8_t kindLetter,
                                      const std::vector<uint8_t>& body) {
  const auto& s = header.seeds;
  const uint8_t u = header.utf8 ? 'U' : 0;
  std::vector<uint8_t> out;
  // All three forms keep the seeds at 0, 3 and 9 and the UTF-8 mark at 6. kindLetter appears only
  // in the plain form; the others store 0 there.
  switch (header.form) {
    case HeaderForm::Plain:
      out = {s[0], 'Z', 0, s[1], 'A', 'R', u, 'N', kindLetter, s[2]};
      break;
    case HeaderForm::Extended:
      out = {s[0], 'P', 0, s[1], 0, 'T', u, 'K', 0, s[2]};
      break;
    case HeaderForm::Scrambled:
      out = {s[0], 0, 0, s[1], 0, 0, u, 0, 0, s[2]};
      break;
  }
  if (header.form == HeaderForm::Extended) AppendExtraBlock(out, header.extraPayload);
  out.insert(out.end(), body.begin(), body.end());
  // Taken before the trailer is added, so the check byte leaves the trailer out, while the
  // scrambling below is given the full size.
  const int32_t checkedEnd = static_cast<int32_t>(out.size());
  out.insert(out.end(), header.trailer.begin(), header.trailer.end());
  const bool allZero = s[0] == 0 && s[1] == 0 && s[2] == 0;
  // Must run before scrambling. With all three seeds zero, byte 2 stays 0.
  if (!allZero) out[2] = DataFileCheckSum(out.data(), 10, checkedEnd);
  if (header.form != HeaderForm::Plain) {
    ScrambleDataFile(out.data(), 10, static_cast<int32_t>(out.size()), 3, s.data(), 0, nullptr);
  }
  return out;
}

// Only the title is set here. The reserved count, gap and end byte keep the initial values of
// GameDatContents.
GameDatContents DefaultGameDat() {
  BasicGameData defaults(false);
  GameDatContents c;
  c.byteSettings = defaults.byteSettings;
  c.strings = defaults.strings;
  c.strings[0] = "Game";
  c.shortSettings = defaults.shortSettings;
  return c;
}

std::vector<uint8_t> MakeGameDat(const GameDatContents& c, const HeaderOptions& header) {
  const auto& s = header.seeds;
  const uint8_t u = header.utf8 ? 'U' : 0;
  std::vector<uint8_t> out;
  switch (header.form) {
    case HeaderForm::Plain:
      // The plain form has 'M' at byte 8, so seed 2 is not stored in it.
      out = {s[0], 'Z', 0, 0, 'A', 'R', s[2], 'N', 'M', u};
      break;
    case HeaderForm::Extended:
      out = {s[0], 'P', 0, 0, 0, 'T', s[2], 'K', s[1], u};
      break;
    case HeaderForm::Scrambled:
      out = {s[0], 0, 0, 0, 0, 0, s[2], 0, s[1], u};
      break;
  }
  if (header.form == HeaderForm::Extended) AppendExtraBlock(out, header.extraPayload);

  // The locale the loader takes from byte 17 for the texts.
  int8_t b17 = c.byteSettings.size() > 17 ? static_cast<int8_t>(c.byteSettings[17]) : 1;
  // Values outside 1..9 fall back to 1, so both 0 and 12 select locale 1. The choice matters only
  // when the texts are not UTF-8.
  int localeIndex = b17 >= 1 && b17 < 10 ? b17 : 1;
  ByteWriter w;
  // The writer continues from the header bytes, so Size() is an offset from the start of the file,
  // as the patched offsets below need.
  w.bytes = std::move(out);
  w.utf8 = header.utf8;
  w.localeName = g_LocaleNames[localeIndex];
  w.I32(static_cast<int32_t>(c.byteSettings.size()));
  w.Raw(c.byteSettings);
  w.I32(static_cast<int32_t>(c.strings.size()));
  for (const auto& str : c.strings) w.Text(str);
  // Placeholder for the offset of the end byte, which is known only after the tables and the gap
  // are written.
  size_t endOffsetAt = w.Size();
  w.I32(0);
  w.I32(c.reservedCount);
  w.I32(static_cast<int32_t>(c.shortSettings.size()));
  for (int16_t v : c.shortSettings) w.I16(v);
  // Two offsets, one for each reserved table of reservedCount int16 zeros. If offsetsAt is 500 and
  // the count is 2, the tables start at 508 and 512, and the second ends at 516.
  size_t offsetsAt = w.Size();
  w.I32(0);
  w.I32(0);
  w.PatchI32(offsetsAt, static_cast<int32_t>(w.Size()));
  for (int32_t i = 0; i < c.reservedCount; ++i) w.I16(0);
  w.PatchI32(offsetsAt + 4, static_cast<int32_t>(w.Size()));
  for (int32_t i = 0; i < c.reservedCount; ++i) w.I16(0);
  w.Raw(c.gapBeforeEnd);
  w.PatchI32(endOffsetAt, static_cast<int32_t>(w.Size()));
  w.U8(c.endByte);
  w.Raw(header.trailer);
  if (header.form != HeaderForm::Plain) {
    ScrambleDataFile(w.bytes.data(), 10, static_cast<int32_t>(w.Size()), 3, s.data(), 0, nullptr);
  }
  return w.bytes;
}

std::vector<uint8_t> MakeTilesetFile(const std::vector<Tileset>& tilesets, int format,
                                     const HeaderOptions& header, uint8_t endByte) {
  ByteWriter w;
  w.utf8 = header.utf8;
  // The first byte encodes the format: 1 gives 0xCF and 4 gives 0xD2.
  w.U8(static_cast<uint8_t>(0xCF + format - 1));
  w.I32(static_cast<int32_t>(tilesets.size()));
  for (const auto& t : tilesets) WriteTileset(w, t, format);
  w.U8(endByte);
  return AssembleDataFile(header, 'M', w.bytes);
}

std::vector<uint8_t> MakeCommonEventFile(const std::vector<StoredCommonEvent>& events,
                                         const HeaderOptions& header, uint8_t formatByte,
                                         uint8_t endByte) {
  ByteWriter w;
  w.utf8 = header.utf8;
  w.U8(formatByte);
  w.I32(static_cast<int32_t>(events.size()));
  for (const auto& e : events) WriteCommonEvent(w, e);
  // The end byte belongs to the body, so that AssembleDataFile includes it in the check byte.
  w.U8(endByte);
  return AssembleDataFile(header, 'C', w.bytes);
}

std::vector<uint8_t> MakeCommonImport(const std::vector<StoredCommonEvent>& events, bool utf8) {
  ByteWriter w;
  w.utf8 = utf8;
  // With no header to carry a 'U', the magic number tells how the texts are encoded.
  w.I32(utf8 ? kCommonImportMagicUtf8 : kCommonImportMagic);
  w.I32(static_cast<int32_t>(events.size()));
  for (const auto& e : events) WriteCommonEvent(w, e);
  return w.bytes;
}

std::vector<uint8_t> MakeMapFile(const MapData& map, const MapFileOptions& o) {
  const auto& s = o.seeds;
  ByteWriter w;
  w.utf8 = o.utf8;
  // A 20-byte header: seeds at 0, 3 and 9, the check byte at 2 and the UTF-8 mark at 16.
  w.bytes = {s[0], 0, 0, s[1], 0, 0, 0, 0, 0, s[2], 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(o.utf8 ? 'U' : 0),
             0, 0, 0};
  if (o.plain) {
    const char* word = "ZARNM";
    for (int i = 0; i < 5; ++i) w.bytes[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(word[i]);
  }
  w.I32(0);
  w.U8(o.formatByte);
  const MapHeader& h = map.header;
  w.Text(h.name);
  w.I32(h.tilesetId);
  w.I32(h.width);
  w.I32(h.height);
  w.I32(static_cast<int32_t>(map.events.size()));
  if (o.omitTiles) {
    w.I32(-1);
  } else {
    for (const auto& layer : map.layers) {
      for (int32_t v : layer) w.I32(v);
    }
  }
  for (const auto& e : map.events) {
    w.U8(0x6F);
    w.I32(0x3039);
    w.I32(e.id);
    w.Text(e.name);
    w.I32(e.x);
    w.I32(e.y);
    // Stored as given, not derived from pages.size(), so the caller must keep the two equal for a
    // consistent file.
    w.I32(e.pageCount);
    w.I32(static_cast<int32_t>(e.extra.size()));
    w.Raw(e.extra);
    for (const auto& page : e.pages) WriteEventPage(w, page);
    w.U8(0x70);
  }
  w.U8(0x66);
  const int32_t checkedEnd = static_cast<int32_t>(w.Size());
  w.Raw(o.trailer);
  // Same order as in AssembleDataFile, but the checked range starts at 20, after the longer
  // header.
  if (s[0] != 0 || s[1] != 0 || s[2] != 0) w.bytes[2] = DataFileCheckSum(w.bytes.data(), 20, checkedEnd);
  if (!o.plain) ScrambleDataFile(w.bytes.data(), 20, static_cast<int32_t>(w.Size()), 3, s.data(), 0, nullptr);
  return w.bytes;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector skips fwrite and leaves an empty file, which counts as success.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a failed write. Its result counts
  // because buffered bytes may reach the file only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace gamefiles
