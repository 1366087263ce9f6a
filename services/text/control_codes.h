// Text escapes (control codes), the display-code markers they are stored as
// once expanded, and the converters between the two forms.
//
// An expanded text carries each display escape as a marker: the byte 0x01, a
// length byte N (the bytes after the 0x01), the op and N - 2 operand bytes.
// Numbers in operands are base-64 digits stored plus 14, so no operand byte is
// ever 0x00, 0x01, LF or CR. Expanded texts live in string variables and save
// files, so these bytes are a stored format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ControlCode : int32_t {
  EscapedBackslash = 1,
  OtherEscape = 2,
  Variable = 10,
  VariableSet1 = 11,
  VariableSet9 = 19,
  StringVariable = 20,
  SelfVariable = 30,
  CommonSelfVariable = 31,
  SystemVariable = 40,
  SystemString = 41,
  UserDbCell = 50,
  ChangeableDbCell = 51,
  SystemDbCell = 52,
  LineBreak = 100,
  Color = 101,
  FontFace = 102,
  FontSize = 103,
  LineHeight = 104,
  EdgeOn = 105,
  EdgeOff = 106,
  NarrowSpacing = 107,
  Ruby = 108,
  InstantOn = 112,
  InstantOff = 113,
  Speed = 114,
  Pause = 116,
  WaitKey = 117,
  AutoClose = 120,
  LineSpacing = 122,
  AlignLeft = 123,
  AlignCenter = 124,
  AlignRight = 125,
  Icon = 126,
  Image = 127,
  MoveX = 130,
  MoveY = 131,
  AntialiasOn = 132,
  AntialiasOff = 133,
  PositionX = 135,
  PositionY = 136,
  IconAlt = 137,
  EdgeColor = 141,
  ImageAlt = 142,
  EdgeWidth = 143,
  ShadowColor = 144,
  IconSize = 145,
  LineStartX = 146,
  FontSizeDelta = 147,
  ShadowOn = 148,
  ShadowOff = 149,
  PictureFileName = 150,
};

// True for the codes that expansion replaces by a value (10..52).
inline bool IsValueCode(ControlCode code) {
  const int32_t c = static_cast<int32_t>(code);
  return c >= 10 && c <= 52;
}

// The escape text of a code as the author writes it ("\v[", "<C>", ...);
// empty for the special codes 1, 2 and 100. Codes 11..19 give "\v1[".."\v9[".
std::string EscapeTextOf(ControlCode code);

enum class DisplayCode : uint8_t {
  LiteralBackslash = 1,
  Color = 2,
  FontSize = 3,
  LineHeight = 4,
  EdgeOn = 5,
  EdgeOff = 6,
  NarrowSpacing = 7,
  Ruby = 9,
  InstantOff = 11,
  Speed = 12,
  Pause = 14,
  WaitKey = 15,
  AutoClose = 16,
  FontFace = 17,
  LineSpacing = 18,
  AlignLeft = 19,
  AlignCenter = 20,
  AlignRight = 21,
  Icon = 22,
  Image = 23,
  MoveX = 24,
  MoveY = 25,
  AntialiasOn = 26,
  AntialiasOff = 27,
  PositionX = 29,
  PositionY = 30,
  IconAlt = 31,
  InstantOn = 32,
  EdgeColor = 33,
  ImageAlt = 34,
  EdgeWidth = 35,
  ShadowColor = 36,
  IconSize = 37,
  LineStartX = 38,
  FontSizeDelta = 39,
  ShadowOn = 40,
  ShadowOff = 41,
};

inline constexpr char kMarkerStart = '\x01';
// Added to every base-64 digit of an operand.
inline constexpr int32_t kMarkerDigitBias = 14;
// The literal-backslash marker: drawn as one backslash.
inline constexpr char kLiteralBackslashMarker[] = "\x01\x02\x01";

// The operand layout of a marker.
enum class MarkerOperands : uint8_t {
  None,          // N = 2
  OneByte,       // N = 3: one raw byte
  FaceSlot,      // N = 4: one byte (slot + 14), then 0x01
  TwoDigits,     // N = 4: two digits
  TwoDigitsEnd,  // N = 5: two digits, then 0x01
  ThreeDigits,   // N = 5: three digits
  ThreeDigitsEnd,  // N = 6: three digits, then 0x01
};

// The length byte N of a marker of the op; 0 for an op that is never written.
uint8_t MarkerLengthByte(uint8_t op);
MarkerOperands MarkerLayout(DisplayCode op);

// The stored marker of an op with its value (ignored by the layouts without
// operands; a OneByte or FaceSlot value is stored as given).
std::string MakeMarker(DisplayCode op, int32_t value = 0);

// Length in bytes of the marker that starts at offset at (text[at] is 0x01):
// N + 1, or 0 when the length byte is missing or the marker runs past the
// end (a text cut inside a marker).
size_t MarkerSpan(const std::string& text, size_t at);

// Appends one code and its byte position per escape found, in increasing
// position order. valueCodesOnly reports only the value codes 10..52. Markers
// are jumped over by their length byte; a marker cut by the end of the text
// ends the walk.
void ScanControlCodes(const std::string& text, std::vector<ControlCode>& codes, std::vector<size_t>& positions,
                      bool valueCodesOnly);

// The same walk from offset from (0, or a place an earlier call returned)
// that stops once maxCodes codes were appended; returns where the walk goes
// on, the text's size when it ended. A text of millions of codes is handled
// a part at a time without lists of all its codes.
size_t ScanControlCodesFrom(const std::string& text, size_t from, size_t maxCodes, std::vector<ControlCode>& codes,
                            std::vector<size_t>& positions, bool valueCodesOnly);

// Turns every old marker (0x01 and the op, no length byte) into the current
// form. Only for text stored by older formats: a current marker's length
// byte 2 reads as the old Color op.
std::string UpgradeOldCodeMarkers(const std::string& text);

// Text for views outside the drawer: markers without operands become their
// escapes again, the six-byte markers of font size, icons, moves, positions,
// edge width and edge and shadow colours vanish, the others stay as stored.
std::string MarkersToEscapeText(const std::string& text);
// MarkersToEscapeText, then every LF written as the two characters "\n".
std::string MarkersToOneLineText(const std::string& text);
// Every literal-backslash marker replaced by one backslash.
std::string RestoreBackslashMarkers(const std::string& text);
