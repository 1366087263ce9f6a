// The escape table, the scanner, the marker table and the marker converters.
#include "services/text/control_codes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace {

constexpr int kUtf8CodePage = 65001;

struct Escape {
  std::string_view text;
  ControlCode code;
  // Offset from the backslash of the last byte that must exist.
  uint8_t needs;
};

// In matching order: the first escape of the letter that matches is taken
// ("\v1[" before "\v[").
constexpr Escape kEscapes[] = {
    {"\\v1[", ControlCode{11}, 3},
    {"\\v2[", ControlCode{12}, 3},
    {"\\v3[", ControlCode{13}, 3},
    {"\\v4[", ControlCode{14}, 3},
    {"\\v5[", ControlCode{15}, 3},
    {"\\v6[", ControlCode{16}, 3},
    {"\\v7[", ControlCode{17}, 3},
    {"\\v8[", ControlCode{18}, 3},
    {"\\v9[", ControlCode{19}, 3},
    // One byte after the "[" must exist as well (compatibility).
    {"\\v[", ControlCode::Variable, 3},
    {"\\cself[", ControlCode::CommonSelfVariable, 6},
    {"\\c[", ControlCode::Color, 2},
    {"\\cE[", ControlCode::EdgeColor, 3},
    {"\\cS[", ControlCode::ShadowColor, 3},
    {"\\cdb[", ControlCode::ChangeableDbCell, 4},
    {"\\f[", ControlCode::FontSize, 2},
    {"\\font[", ControlCode::FontFace, 5},
    {"\\f+[", ControlCode::FontSizeDelta, 3},
    {"\\i[", ControlCode::Icon, 2},
    {"\\img[", ControlCode::Image, 4},
    {"\\iS[", ControlCode::IconAlt, 3},
    {"\\imgS[", ControlCode::ImageAlt, 5},
    {"\\isize[", ControlCode::IconSize, 6},
    {"\\m[", ControlCode::LineHeight, 2},
    {"\\mx[", ControlCode::MoveX, 3},
    {"\\my[", ControlCode::MoveY, 3},
    {"\\s[", ControlCode::StringVariable, 2},
    {"\\sdb[", ControlCode::SystemDbCell, 4},
    {"\\self[", ControlCode::SelfVariable, 5},
    {"\\sh+", ControlCode::ShadowOn, 3},
    {"\\sh-", ControlCode::ShadowOff, 3},
    {"\\sp[", ControlCode::Speed, 3},
    {"\\space[", ControlCode::LineSpacing, 6},
    {"\\sys[", ControlCode::SystemVariable, 4},
    {"\\sysS[", ControlCode::SystemString, 5},
    {"\\ax[", ControlCode::PositionX, 3},
    {"\\ay[", ControlCode::PositionY, 3},
    {"\\A+", ControlCode::AntialiasOn, 2},
    {"\\A-", ControlCode::AntialiasOff, 2},
    {"\\E", ControlCode::EdgeOn, 1},
    {"\\N", ControlCode::EdgeOff, 1},
    {"\\-[", ControlCode::NarrowSpacing, 2},
    {"\\r[", ControlCode::Ruby, 2},
    {"\\>", ControlCode::InstantOn, 1},
    {"\\<", ControlCode::InstantOff, 1},
    {"\\.", ControlCode::Pause, 1},
    {"\\!", ControlCode::WaitKey, 1},
    {"\\^", ControlCode::AutoClose, 1},
    {"\\udb[", ControlCode::UserDbCell, 4},
    {"\\bx[", ControlCode::LineStartX, 3},
    {"\\wE[", ControlCode::EdgeWidth, 3},
    {"\\pic[", ControlCode::PictureFileName, 4},
};

// The escapes of each letter in table order, so that a text of millions of
// escapes is not matched against the whole table at each one, and each
// code's escape text, looked up by the code.
struct EscapeIndex {
  std::array<std::vector<const Escape*>, 256> byLetter;
  // Letters that begin an escape of the table: a backslash before one of
  // them that completes no escape is an ordinary character.
  std::array<bool, 256> isLetter{};
  std::array<std::string_view, 256> textOfCode{};
  // The bytes the scanner stops at: a marker, a code's first byte, or the
  // lead byte of a character of more than one byte.
  std::array<bool, 256> stopsScan{};
  EscapeIndex() {
    for (size_t b = 0x80; b < 256; ++b) stopsScan[b] = true;
    for (const char c : {kMarkerStart, '\r', '<', '\\'}) stopsScan[static_cast<unsigned char>(c)] = true;
    for (const Escape& e : kEscapes) {
      byLetter[static_cast<unsigned char>(e.text[1])].push_back(&e);
      std::string_view& text = textOfCode[static_cast<size_t>(e.code)];
      if (text.empty()) text = e.text;
    }
    for (const char c : std::string_view("!-.<>AEN\\^abcfimprsuvw")) isLetter[static_cast<unsigned char>(c)] = true;
    textOfCode[static_cast<size_t>(ControlCode::AlignLeft)] = "<L>";
    textOfCode[static_cast<size_t>(ControlCode::AlignCenter)] = "<C>";
    textOfCode[static_cast<size_t>(ControlCode::AlignRight)] = "<R>";
  }
};

const EscapeIndex& Escapes() {
  static const EscapeIndex index;
  return index;
}

const Escape* MatchEscape(const EscapeIndex& escapes, const std::string& text, size_t pos) {
  for (const Escape* e : escapes.byLetter[static_cast<unsigned char>(text[pos + 1])]) {
    const std::string_view want = e->text;
    if (pos + e->needs >= text.size() || pos + want.size() > text.size()) continue;
    // The backslash and the letter match already.
    size_t i = 2;
    while (i < want.size() && text[pos + i] == want[i]) ++i;
    if (i == want.size()) return e;
  }
  return nullptr;
}

struct MarkerDef {
  DisplayCode op;
  MarkerOperands layout;
};

constexpr MarkerDef kMarkers[] = {
    {DisplayCode::LiteralBackslash, MarkerOperands::None},
    {DisplayCode::Color, MarkerOperands::ThreeDigitsEnd},
    {DisplayCode::FontSize, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::LineHeight, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::EdgeOn, MarkerOperands::None},
    {DisplayCode::EdgeOff, MarkerOperands::None},
    {DisplayCode::NarrowSpacing, MarkerOperands::OneByte},
    {DisplayCode::Ruby, MarkerOperands::None},
    {DisplayCode::InstantOff, MarkerOperands::None},
    {DisplayCode::Speed, MarkerOperands::ThreeDigitsEnd},
    {DisplayCode::Pause, MarkerOperands::None},
    {DisplayCode::WaitKey, MarkerOperands::None},
    {DisplayCode::AutoClose, MarkerOperands::None},
    {DisplayCode::FontFace, MarkerOperands::FaceSlot},
    {DisplayCode::LineSpacing, MarkerOperands::TwoDigits},
    {DisplayCode::AlignLeft, MarkerOperands::None},
    {DisplayCode::AlignCenter, MarkerOperands::None},
    {DisplayCode::AlignRight, MarkerOperands::None},
    {DisplayCode::Icon, MarkerOperands::ThreeDigits},
    {DisplayCode::Image, MarkerOperands::None},
    {DisplayCode::MoveX, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::MoveY, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::AntialiasOn, MarkerOperands::None},
    {DisplayCode::AntialiasOff, MarkerOperands::None},
    {DisplayCode::PositionX, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::PositionY, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::IconAlt, MarkerOperands::ThreeDigits},
    {DisplayCode::InstantOn, MarkerOperands::None},
    {DisplayCode::EdgeColor, MarkerOperands::ThreeDigits},
    {DisplayCode::ImageAlt, MarkerOperands::None},
    {DisplayCode::EdgeWidth, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::ShadowColor, MarkerOperands::ThreeDigits},
    {DisplayCode::IconSize, MarkerOperands::ThreeDigits},
    {DisplayCode::LineStartX, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::FontSizeDelta, MarkerOperands::TwoDigitsEnd},
    {DisplayCode::ShadowOn, MarkerOperands::None},
    {DisplayCode::ShadowOff, MarkerOperands::None},
};

const MarkerDef* FindMarker(uint8_t op) {
  static const std::array<const MarkerDef*, 256> byOp = [] {
    std::array<const MarkerDef*, 256> table{};
    for (const MarkerDef& m : kMarkers)
      if (table[static_cast<uint8_t>(m.op)] == nullptr) table[static_cast<uint8_t>(m.op)] = &m;
    return table;
  }();
  return byOp[op];
}

uint8_t LengthOfLayout(MarkerOperands layout) {
  switch (layout) {
    case MarkerOperands::None: return 2;
    case MarkerOperands::OneByte: return 3;
    case MarkerOperands::FaceSlot: return 4;
    case MarkerOperands::TwoDigits: return 4;
    case MarkerOperands::TwoDigitsEnd: return 5;
    case MarkerOperands::ThreeDigits: return 5;
    case MarkerOperands::ThreeDigitsEnd: return 6;
  }
  return 0;
}

// The ops a text stored by older formats may hold (markers without length byte).
constexpr uint8_t kOldOps[] = {1,  2,  3,  4,  5,  6,  7,  9,  11, 12, 14, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32};

bool IsOldOp(uint8_t op) {
  for (uint8_t o : kOldOps)
    if (o == op) return true;
  return false;
}

char Digit(int32_t digit) { return static_cast<char>(digit + kMarkerDigitBias); }

// The operand-free markers and the escapes they turn back into.
struct EscapeBack {
  DisplayCode op;
  std::string_view text;
};
constexpr EscapeBack kEscapesBack[] = {
    {DisplayCode::LiteralBackslash, "\\"}, {DisplayCode::EdgeOn, "\\E"},       {DisplayCode::EdgeOff, "\\N"},
    {DisplayCode::Ruby, "\\r["},           {DisplayCode::InstantOff, "\\<"},   {DisplayCode::Pause, "\\."},
    {DisplayCode::WaitKey, "\\!"},         {DisplayCode::AutoClose, "\\^"},    {DisplayCode::AlignLeft, "<L>"},
    {DisplayCode::AlignCenter, "<C>"},     {DisplayCode::AlignRight, "<R>"},   {DisplayCode::Image, "\\img["},
    {DisplayCode::AntialiasOn, "\\A+"},    {DisplayCode::AntialiasOff, "\\A-"}, {DisplayCode::InstantOn, "\\>"},
    {DisplayCode::ImageAlt, "\\imgS["},    {DisplayCode::ShadowOn, "\\sh+"},   {DisplayCode::ShadowOff, "\\sh-"},
};

// Six-byte markers that one-line and debug views leave out.
bool IsDroppedSixByteOp(uint8_t op) {
  switch (static_cast<DisplayCode>(op)) {
    case DisplayCode::FontSize: case DisplayCode::Icon: case DisplayCode::MoveX: case DisplayCode::MoveY:
    case DisplayCode::PositionX: case DisplayCode::PositionY: case DisplayCode::IconAlt:
    case DisplayCode::EdgeColor: case DisplayCode::EdgeWidth: case DisplayCode::ShadowColor:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EscapeTextOf(ControlCode code) {
  const auto c = static_cast<uint32_t>(code);
  return c < 256 ? std::string(Escapes().textOfCode[c]) : std::string();
}

uint8_t MarkerLengthByte(uint8_t op) {
  const MarkerDef* m = FindMarker(op);
  return m ? LengthOfLayout(m->layout) : 0;
}

MarkerOperands MarkerLayout(DisplayCode op) {
  const MarkerDef* m = FindMarker(static_cast<uint8_t>(op));
  return m ? m->layout : MarkerOperands::None;
}

std::string MakeMarker(DisplayCode op, int32_t value) {
  const MarkerOperands layout = MarkerLayout(op);
  // Built in place and made a text once: expansion makes millions of them.
  char out[8];
  size_t n = 0;
  out[n++] = kMarkerStart;
  out[n++] = static_cast<char>(LengthOfLayout(layout));
  out[n++] = static_cast<char>(op);
  switch (layout) {
    case MarkerOperands::None: break;
    case MarkerOperands::OneByte: out[n++] = static_cast<char>(value & 0xFF); break;
    case MarkerOperands::FaceSlot:
      out[n++] = static_cast<char>((value + kMarkerDigitBias) & 0xFF);
      out[n++] = kMarkerStart;
      break;
    case MarkerOperands::TwoDigits:
    case MarkerOperands::TwoDigitsEnd:
      // The first digit may pass 63 (moves store up to 10000): the drawer
      // reads it back as (byte - 14) x 64.
      out[n++] = Digit(value / 64);
      out[n++] = Digit(value % 64);
      if (layout == MarkerOperands::TwoDigitsEnd) out[n++] = kMarkerStart;
      break;
    case MarkerOperands::ThreeDigits:
    case MarkerOperands::ThreeDigitsEnd:
      out[n++] = Digit(value >> 12);
      out[n++] = Digit((value >> 6) & 63);
      out[n++] = Digit(value & 63);
      if (layout == MarkerOperands::ThreeDigitsEnd) out[n++] = kMarkerStart;
      break;
  }
  return std::string(out, n);
}

size_t MarkerSpan(const std::string& text, size_t at) {
  if (at + 1 >= text.size()) return 0;
  const size_t span = static_cast<size_t>(static_cast<uint8_t>(text[at + 1])) + 1;
  return at + span > text.size() ? 0 : span;
}

size_t ScanControlCodesFrom(const std::string& text, size_t from, size_t maxCodes, std::vector<ControlCode>& codes,
                            std::vector<size_t>& positions, bool valueCodesOnly) {
  const size_t size = text.size();
  size_t found = 0;
  auto report = [&](ControlCode code, size_t at) {
    if (valueCodesOnly && !IsValueCode(code)) return;
    codes.push_back(code);
    positions.push_back(at);
    ++found;
  };
  const EscapeIndex& escapes = Escapes();
  const char* const data = text.data();
  size_t pos = from;
  while (pos < size && found < maxCodes) {
    // Bytes that start nothing are stepped over without the tests below.
    while (!escapes.stopsScan[static_cast<unsigned char>(data[pos])])
      if (++pos == size) return size;
    const char c = data[pos];
    if (c == kMarkerStart) {
      // A marker cut by the end of the text (a string command cut it, or a
      // damaged save) ends the walk instead of reading past the end.
      const size_t span = MarkerSpan(text, pos);
      if (span == 0) return size;
      pos += span;
    } else if (c == '\r') {
      report(ControlCode::LineBreak, pos);
      ++pos;
    } else if (c == '<') {
      if (pos + 2 < size && text[pos + 2] == '>' &&
          (text[pos + 1] == 'C' || text[pos + 1] == 'L' || text[pos + 1] == 'R')) {
        const char a = text[pos + 1];
        report(a == 'L' ? ControlCode::AlignLeft : a == 'C' ? ControlCode::AlignCenter : ControlCode::AlignRight,
               pos);
        pos += 3;
      } else {
        ++pos;
      }
    } else if (c == '\\') {
      if (pos + 1 >= size) {
        report(ControlCode::OtherEscape, pos);
        ++pos;
      } else if (text[pos + 1] == '\\') {
        report(ControlCode::EscapedBackslash, pos);
        pos += 2;
      } else if (escapes.isLetter[static_cast<unsigned char>(text[pos + 1])]) {
        if (const Escape* e = MatchEscape(escapes, text, pos)) report(e->code, pos);
        ++pos;  // the escape's own bytes are scanned again: escapes nest
      } else {
        report(ControlCode::OtherEscape, pos);
        ++pos;
      }
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++pos;  // one byte, without asking the platform
    } else {
      const int length = Platform::GetCharByteLength(kUtf8CodePage, std::string_view(text).substr(pos));
      pos += length < 1 ? 1 : static_cast<size_t>(length);
    }
  }
  return std::min(pos, size);
}

void ScanControlCodes(const std::string& text, std::vector<ControlCode>& codes, std::vector<size_t>& positions,
                      bool valueCodesOnly) {
  ScanControlCodesFrom(text, 0, SIZE_MAX, codes, positions, valueCodesOnly);
}

std::string UpgradeOldCodeMarkers(const std::string& text) {
  if (text.find(kMarkerStart) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t op = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    if (text[i] != kMarkerStart || !IsOldOp(op)) {
      out.push_back(text[i++]);
      continue;
    }
    const uint8_t length = MarkerLengthByte(op);
    out.push_back(kMarkerStart);
    out.push_back(static_cast<char>(length));
    // The op and its operands as stored (a text cut inside them keeps what is there).
    const size_t copied = std::min<size_t>(length - 1u, text.size() - (i + 1));
    out.append(text, i + 1, copied);
    i += 1 + copied;
  }
  return out;
}

std::string MarkersToEscapeText(const std::string& text) {
  // Operand-free markers back to their escapes; a bare 0x01 0x02 at the end
  // or before a zero byte goes. Replacements hold no 0x01, so one walk finds
  // what repeated searches from the start would.
  std::string first;
  first.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kMarkerStart || i + 1 >= text.size() || text[i + 1] != '\x02') {
      first.push_back(text[i++]);
      continue;
    }
    if (i + 2 >= text.size() || text[i + 2] == '\0') {
      i += 2;
      continue;
    }
    const uint8_t op = static_cast<uint8_t>(text[i + 2]);
    std::string_view back;
    for (const EscapeBack& e : kEscapesBack)
      if (static_cast<uint8_t>(e.op) == op) back = e.text;
    if (back.empty()) {
      // An op without an escape (stray bytes of a file text) stays as it is.
      first.append(text, i, 3);
    } else {
      first.append(back);
    }
    i += 3;
  }
  std::string out;
  out.reserve(first.size());
  for (size_t i = 0; i < first.size();) {
    if (first[i] == kMarkerStart && i + 5 < first.size() && first[i + 1] == '\x05' &&
        IsDroppedSixByteOp(static_cast<uint8_t>(first[i + 2]))) {
      i += 6;
      continue;
    }
    out.push_back(first[i++]);
  }
  return out;
}

std::string MarkersToOneLineText(const std::string& text) {
  std::string out;
  for (char c : MarkersToEscapeText(text)) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string RestoreBackslashMarkers(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, kLiteralBackslashMarker, 3) == 0) {
      out.push_back('\\');
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
