/*
 * Encodes the items of a save into a byte buffer and decodes stored texts from it. The Put methods
 * all end in PutBytes, which advances position in both passes but copies only in the writing pass,
 * so the same calls first measure the file and then fill it. StartPass must precede each pass.
 * Read failures stay in damaged_ until it is reset.
 */
#include "gamedata/saves/save_buffer.h"

#include <cstring>
#include <string>

#include "catalogue/catalog_format.h"
#include "catalogue/text_catalogue.h"
#include "services/text/control_codes.h"
#include "services/text/escaped_text.h"
#include "services/text/text_encoding.h"
#include "services/text/text_utils.h"

SaveBuffer* g_SaveBuffer = nullptr;

void SaveBuffer::StartPass(bool measuring) {
  measureOnly = measuring ? 1 : 0;
  position = 0;
  damaged_ = false;
  writeOverflow_ = false;
}

void SaveBuffer::PutBytes(const void* bytes, size_t count) {
  lastItemWidth = static_cast<int32_t>(count);
  if (!measureOnly && count > 0) {
    // The sum is made in 64 bits so that it cannot wrap before it is compared with the buffer
    // size.
    const uint64_t end = static_cast<uint64_t>(position) + count;
    if (position < 0 || end > data.size()) {
      writeOverflow_ = true;
    } else {
      std::memcpy(data.data() + position, bytes, count);
    }
  }
  // Dropped bytes are counted too, so the caller can still compare position with the measured
  // length.
  position += static_cast<int32_t>(count);
}

void SaveBuffer::PutByte(uint8_t value) { PutBytes(&value, 1); }

void SaveBuffer::PutInt16(int16_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  PutBytes(bytes, 2);
}

void SaveBuffer::PutInt32(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  PutBytes(bytes, 4);
}

void SaveBuffer::PutText(const std::string& text, int32_t maxBytes) {
  // Mended: the cut split a character whose first bytes then loaded back
  // as text that is not UTF-8.
  const size_t length = maxBytes >= 0 ? Utf8CutLength(text, static_cast<size_t>(maxBytes)) : text.size();
  // The length includes the closing zero: "abc" is stored as the int32 4, three letters and a
  // zero, 8 bytes in all.
  PutInt32(static_cast<int32_t>(length + 1));
  PutBytes(text.data(), length);
  PutByte(0);
}

void SaveBuffer::PutShortText(const std::string& text) {
  size_t length = text.size();
  if (length > kMaxShortTextBytes) {
    RefuseWrite(FormatCatalogText(TranslateText("%I64u バイトの文字列"), uint64_t{length}));
    // Both passes go on with the cut text, so length + 1 is at most 32,767 and still fits the
    // int16.
    length = kMaxShortTextBytes;
  }
  PutInt16(static_cast<int16_t>(length + 1));
  PutBytes(text.data(), length);
  PutByte(0);
}

bool SaveBuffer::CountFits(int64_t count, uint64_t minWidth) {
  if (damaged_) return false;
  if (count < 0) {
    damaged_ = true;
    return false;
  }
  if (minWidth == 0) return true;
  // Dividing avoids the overflow that count times minWidth could cause. With 10 bytes left and a
  // width of 4, two items pass and three fail.
  if (static_cast<uint64_t>(count) > Remaining() / minWidth) {
    damaged_ = true;
    return false;
  }
  return true;
}

std::string SaveBuffer::ConvertSavedText(std::string raw) const {
  if (!textIsUtf8 && !raw.empty()) raw = EscapedGameTextToUtf8(raw, CurrentLocaleName());
  // The markers are upgraded after the code page conversion, so UpgradeOldCodeMarkers works on
  // converted text.
  if (version < kFirstVersionWithMarkerLengths) raw = UpgradeOldCodeMarkers(raw);
  return raw;
}

std::string SaveBuffer::ConvertSavedPlainText(std::string raw) const {
  if (!textIsUtf8 && !raw.empty()) raw = EscapedGameTextToUtf8(raw, CurrentLocaleName());
  return raw;
}

std::string SaveBuffer::ReadSavedText(bool shortLength) { return ReadStoredText(shortLength, true); }
std::string SaveBuffer::ReadSavedPlainText(bool shortLength) { return ReadStoredText(shortLength, false); }

std::string SaveBuffer::ReadStoredText(bool shortLength, bool upgradeMarkers) {
  int32_t length = shortLength ? ReadInt16() : ReadInt32();
  if (damaged_) return {};
  lastItemWidth = shortLength ? 2 : 4;
  if (length < 0) {
    damaged_ = true;
    return {};
  }
  std::string raw = ReadZeroCutBytes(static_cast<uint64_t>(length));
  if (damaged_) return {};
  // Callers find the stored text length here, without the width of the length field itself.
  lastItemWidth = length;
  return upgradeMarkers ? ConvertSavedText(std::move(raw)) : ConvertSavedPlainText(std::move(raw));
}

// previous_ is set before the body replaces the global, so nested objects form a stack and must
// end in reverse order, as locals do.
ActiveSaveBuffer::ActiveSaveBuffer(SaveBuffer& buffer) : previous_(g_SaveBuffer) { g_SaveBuffer = &buffer; }
ActiveSaveBuffer::~ActiveSaveBuffer() { g_SaveBuffer = previous_; }
