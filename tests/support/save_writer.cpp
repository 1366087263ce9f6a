#include "tests/support/save_writer.h"

#include "gamedata/data_file.h"

namespace savefiles {

namespace {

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

}  // namespace

void WriteVariablesPart(gamefiles::ByteWriter& w, const VariablesPart& part, int16_t version) {
  const bool shortLength = version < 111;
  w.I32(part.randomState);
  w.I32(static_cast<int32_t>(part.maps.size()));
  for (const auto& map : part.maps) {
    w.I32(static_cast<int32_t>(map.size()));
    for (const auto& event : map) {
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
      for (size_t i = 0; i < numbers; ++i) w.I32(i < row.numbers.size() ? row.numbers[i] : 0);
      for (size_t i = 0; i < strings; ++i) StoredText(w, i < row.strings.size() ? row.strings[i] : "", false);
    }
  }
}

void WriteReplayPart(gamefiles::ByteWriter& w, uint8_t marker, const std::vector<std::pair<uint8_t, int32_t>>& entries) {
  w.U8(marker);
  if (marker != 1) return;
  w.I32(static_cast<int32_t>(entries.size()));
  for (const auto& [count, value] : entries) {
    w.U8(count);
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

std::vector<uint8_t> MakeSaveFile(const SaveFileSpec& layout) {
  gamefiles::ByteWriter w;
  w.utf8 = layout.utf8;
  for (int i = 0; i < 20; ++i) w.U8(static_cast<uint8_t>(0xA0 + i));
  w.U8(layout.startMarker);
  WriteTitleHeader(w, layout.title, layout.version);
  w.Raw(layout.parts);
  if (layout.endMarker) w.U8(layout.endMarkerValue);
  const size_t checkedEnd = w.bytes.size();
  for (size_t i = 0; i < layout.trailingBytes; ++i) w.U8(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> bytes = std::move(w.bytes);
  uint32_t sum = 0;
  for (size_t i = 20; i < checkedEnd; ++i) sum += bytes[i];
  uint8_t check = static_cast<uint8_t>(sum);
  if (layout.breakCheckByte) check = static_cast<uint8_t>(check + 1);
  uint8_t unused = 0;
  ScrambleDataFile(bytes.data(), 20, static_cast<int32_t>(bytes.size()), 3, layout.seeds.data(), 0, &unused);
  bytes[0] = layout.seeds[0];
  bytes[3] = layout.seeds[1];
  bytes[9] = layout.seeds[2];
  bytes[2] = check;
  bytes[6] = layout.utf8 ? 'U' : 0;
  bytes[8] = 0;
  return bytes;
}

std::vector<uint8_t> PlainPayload(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> bytes = file;
  if (bytes.size() < 20) return {};
  const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
  ScrambleDataFile(bytes.data(), 20, static_cast<int32_t>(bytes.size()), 3, seeds, 0, nullptr);
  return std::vector<uint8_t>(bytes.begin() + 20, bytes.end());
}

}  // namespace savefiles
