// The save buffer: the bytes of one save file while it is written or read,
// and the rules every saved part follows on it.
//
// Writers append at `position` and advance it by each item's width; in the
// measuring pass (`measureOnly` 1) they only advance it. A writer produces
// exactly the same number of bytes in both passes.
//
// Readers test before each item that it fits; when it does not they set the
// overrun flag and return false (they never report the shortage themselves).
// A count read from the file is checked against the bytes left (count times
// the smallest width of one item) before anything is sized by it.
//
// Every save or load has a buffer of its own, so a write started while a
// load is in progress (an error box flushing pending writes) never touches
// the bytes of that load. `g_SaveBuffer` names the buffer of the innermost
// operation in progress, for parts that are not handed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/data_file.h"

// The save format this runtime writes; files of a higher version are refused.
inline constexpr int16_t kSaveFormatVersion = 143;
// The first save format whose display-code markers carry a length byte.
inline constexpr int16_t kFirstVersionWithMarkerLengths = 125;

class SaveBuffer : public ByteReader {
 public:
  // 1 during the measuring pass of a write.
  int32_t measureOnly = 0;
  // Width in bytes of the item last written (or read by the helpers below).
  int32_t lastItemWidth = 0;
  // 1 when the strings of the file being read are UTF-8 (header byte 6 "U").
  int32_t textIsUtf8 = 1;
  // Format version of the file being read; 143 while a file is written.
  int16_t version = kSaveFormatVersion;

  bool overrun() const { return damaged(); }
  void SetOverrun() { MarkDamaged(); }
  // Starts a pass: position 0, overrun cleared.
  void StartPass(bool measuring);
  // True when a writer wrote past the end of the buffer in the writing pass
  // (its two passes differed); such bytes are dropped.
  bool writeOverflowed() const { return writeOverflow_; }

  // ---- Writing (both passes) ----
  void PutByte(uint8_t value);
  void PutInt16(int16_t value);
  void PutInt32(int32_t value);
  void PutBytes(const void* bytes, size_t count);
  void PutBytes(const std::vector<uint8_t>& bytes) { PutBytes(bytes.data(), bytes.size()); }
  // int32 (byte length + 1), the bytes, a zero byte. Texts longer than
  // maxBytes are cut to at most maxBytes at a character boundary (negative:
  // no limit).
  void PutText(const std::string& text, int32_t maxBytes = -1);
  // int16 (byte length + 1), the bytes, a zero byte. A text the 16-bit
  // length cannot hold (32,767 bytes or more) refuses the save: a wrapped
  // length would make the file unreadable.
  void PutShortText(const std::string& text);

  // A writer met a value the format cannot hold: the save is refused with
  // this reason (the first one given) and no file is written. Kept across
  // both passes.
  void RefuseWrite(const std::string& reason) {
    if (refusal_.empty()) refusal_ = reason;
  }
  const std::string& refusal() const { return refusal_; }

  // ---- Reading ----
  // A stored text: length n (int32, or int16 when shortLength), then n
  // bytes; the text ends at the first zero. Converted from the game's code
  // page unless textIsUtf8, and old-form display-code markers upgraded
  // for versions below kFirstVersionWithMarkerLengths. A negative length or one past the end sets the
  // overrun flag and gives "".
  std::string ReadSavedText(bool shortLength = false);
  // The same without the marker upgrade (file names and texts that never
  // held display codes).
  std::string ReadSavedPlainText(bool shortLength = false);
  // True when count items of at least minWidth bytes each can still follow;
  // sets the overrun flag otherwise (and for a negative count).
  bool CountFits(int64_t count, uint64_t minWidth);

  // The conversion of ReadSavedText for a text already taken from the file.
  std::string ConvertSavedText(std::string raw) const;
  std::string ConvertSavedPlainText(std::string raw) const;

 private:
  bool writeOverflow_ = false;
  std::string refusal_;
  std::string ReadStoredText(bool shortLength, bool upgradeMarkers);
};

// The largest text a 16-bit length field holds (the length counts the
// terminating zero).
inline constexpr size_t kMaxShortTextBytes = 32766;

// The buffer of the save operation in progress (innermost), or null.
extern SaveBuffer* g_SaveBuffer;

// Makes a buffer the current one for its lifetime, then restores the one
// before it.
class ActiveSaveBuffer {
 public:
  explicit ActiveSaveBuffer(SaveBuffer& buffer);
  ~ActiveSaveBuffer();
  ActiveSaveBuffer(const ActiveSaveBuffer&) = delete;
  ActiveSaveBuffer& operator=(const ActiveSaveBuffer&) = delete;

 private:
  SaveBuffer* previous_;
};
